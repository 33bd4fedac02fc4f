// Mark recognition on frames of the simulated camera at 1280 x 960,
// 2592 x 1944 and 5472 x 3648 with 0, 100 and 1000 clutter blobs: ms per
// frame and position error (px) of our circle, cross, user model and edge,
// and beside them on the same frames cv::HoughCircles for the circle,
// cv::matchTemplate (normalised correlation over the 33 rotated templates)
// for the cross and the model, and cv::HoughLinesP alone on the frame's
// Canny edges for the edge; the last columns are their times as ratios to
// ours. The edge's error is the distance of its middle from the plate's side
// it lies on. Last, the cost of building the model's templates again, as
// after every repaint of the contour preview.
//   bench_recognition [seed] [largest frame: 0, 1 (default) or 2; template
//   matching takes minutes per frame at 5472 x 3648]

#include "platform/cameras/camrender.h"
#include "vision/recognition/circlerecognizer.h"
#include "vision/recognition/crossrecognizer.h"
#include "vision/recognition/edgerecognizer.h"
#include "vision/recognition/modelrecognizer.h"
#include "vision/tests/renderedmarks.h"

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

constexpr double ppm = renderedmarks::ppm; // px/mm, the rendered frames' scale
constexpr double markSize = 3; // mm, circle diameter and cross arm to arm
constexpr double barWidth = 0.5; // mm

struct Frame
{
    cv::Mat image;
    double u = 0, v = 0; // px, the mark's centre (the model's identify point)
    double angle = 0; // deg, the mark's turn
};

enum Kind { Circle, Cross, Model, Edge };
const char *const kindNames[] = {"circle", "cross", "model", "edge"};

Frame render(Kind kind, cv::Size size, int clutter, unsigned seed)
{
    std::mt19937 rng(seed);
    const double hw = size.width / ppm / 2, hh = size.height / ppm / 2;
    std::uniform_real_distribution<double> x(-hw, hw), y(-hh, hh);
    const camsim::Point at {x(rng) * 0.5, y(rng) * 0.5};
    const double angle = kind == Circle ? 0 : std::uniform_real_distribution<double>(-8, 8)(rng);
    camsim::Mark mark;
    if (kind == Model) {
        mark = renderedmarks::flag(at.x, at.y, angle);
    } else if (kind == Edge) {
        // Near the centre: the plate's whole sides lie in the smallest frame.
        mark = renderedmarks::plate(at.x * 0.2, at.y * 0.2, angle);
    } else {
        mark.kind = kind == Cross ? camsim::Mark::Cross : camsim::Mark::Circle;
        mark.at = at;
        mark.size = markSize;
        mark.inner = barWidth;
        mark.angle = angle;
    }
    const renderedmarks::Rendered r = renderedmarks::render({mark}, mark.at, size.width, size.height, clutter,
                                                            seed, kind == Edge ? 13 : markSize + 1);
    Frame f;
    f.image = r.image;
    f.u = r.u;
    f.v = r.v;
    f.angle = angle;
    return f;
}

template<class F> double ms(F f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double error(const cv::Point2d &p, const Frame &f)
{
    return std::hypot(p.x - f.u, p.y - f.v);
}

// The 33 templates of matchTemplate: base turned from -8 to 8 degrees about
// its centre.
std::vector<cv::Mat> turnedTemplates(const cv::Mat &base)
{
    std::vector<cv::Mat> out;
    for (int i = 0; i < outlineRotationCount; ++i) {
        cv::Mat turned;
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(base.cols / 2.f, base.rows / 2.f),
                                                  outlineRotationAngle(i, outlineRotationCount), 1);
        cv::warpAffine(base, turned, m, base.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(40));
        out.push_back(turned);
    }
    return out;
}

// A filled cross on the background.
std::vector<cv::Mat> crossTemplates()
{
    const int s = int(markSize * ppm * 1.2), w = int(barWidth * ppm);
    cv::Mat base(s, s, CV_8UC1, cv::Scalar(40));
    cv::drawMarker(base, {s / 2, s / 2}, cv::Scalar(200), cv::MARKER_CROSS, int(markSize * ppm), w,
                   cv::LINE_8);
    return turnedTemplates(base);
}

// The unturned flag's picture centred on its identify point.
std::vector<cv::Mat> flagTemplates()
{
    const renderedmarks::Rendered f = renderedmarks::render({renderedmarks::flag(0, 0, 0)}, {0, 0}, 640, 480);
    const int half = int(2.6 * ppm);
    return turnedTemplates(
        f.image(cv::Rect(int(std::lround(f.u)) - half, int(std::lround(f.v)) - half, 2 * half, 2 * half))
            .clone());
}

// The best of the turned templates by normalised correlation: the centre of its place.
cv::Point2d matchTurned(const cv::Mat &image, const std::vector<cv::Mat> &templates)
{
    double best = -2;
    cv::Point2d found(-1e9, -1e9);
    for (const cv::Mat &t : templates) {
        cv::Mat score;
        cv::matchTemplate(image, t, score, cv::TM_CCOEFF_NORMED);
        double hi;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &hi, nullptr, &at);
        if (hi > best) {
            best = hi;
            found = {at.x + t.cols / 2.0, at.y + t.rows / 2.0};
        }
    }
    return found;
}

// px: how far p lies from the nearer short side of the plate of f.
double offShortSide(const cv::Point2d &p, const Frame &f)
{
    const double a = f.angle * M_PI / 180, half = 10 * ppm;
    const double along = (p.x - f.u) * std::cos(a) - (p.y - f.v) * std::sin(a);
    return std::abs(std::abs(along) - half);
}

} // namespace

int main(int argc, char **argv)
{
    const unsigned seed = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 1;
    const int largest = argc > 2 ? std::atoi(argv[2]) : 1;
    std::printf("seed %u\n", seed);
    std::printf("%-10s %5s %-7s %9s %7s %9s %7s %8s\n", "frame", "blobs", "mark", "ours ms", "err px", "ref ms",
                "err px", "ref/ours");
    const cv::Size sizes[] = {{1280, 960}, {2592, 1944}, {5472, 3648}};
    const std::vector<cv::Mat> crosses = crossTemplates();
    const std::vector<cv::Mat> flags = flagTemplates();
    KModelTemplate model;
    const std::vector<cv::Point> modelPoints = renderedmarks::modelOfFlag();
    buildModelTemplate(model, QStringLiteral("flag"), modelPoints);
    for (int si = 0; si <= largest && si < 3; ++si) {
        for (int clutter : {0, 100, 1000}) {
            for (Kind kind : {Circle, Cross, Model, Edge}) {
                const Frame f = render(kind, sizes[si], clutter, seed);
                KRecognitionSettings s;
                s.pixelsPerMM = ppm;
                s.cmRadius = markSize;
                s.crossSize = markSize;
                s.lineWidth = barWidth;
                KRecognitionResult r;
                double ours = 0, ref = 0;
                cv::Point2d refAt(-1e9, -1e9);
                if (kind == Circle) {
                    KCircleTemplate cache;
                    recognizeCircle(f.image, s, cache, r); // builds the template
                    ours = ms([&] { recognizeCircle(f.image, s, cache, r); });
                    ref = ms([&] {
                        cv::Mat blurred;
                        cv::GaussianBlur(f.image, blurred, cv::Size(5, 5), 1.5);
                        std::vector<cv::Vec3f> circles;
                        const double radius = markSize * ppm / 2;
                        cv::HoughCircles(blurred, circles, cv::HOUGH_GRADIENT, 1, radius * 2, 100, 30,
                                         int(radius * 0.9), int(radius * 1.1));
                        if (!circles.empty())
                            refAt = {circles[0][0], circles[0][1]};
                    });
                } else if (kind == Cross) {
                    KCrossTemplate cache;
                    recognizeCross(f.image, s, cache, r);
                    ours = ms([&] { recognizeCross(f.image, s, cache, r); });
                    ref = ms([&] { refAt = matchTurned(f.image, crosses); });
                } else if (kind == Model) {
                    ours = ms([&] { recognizeModel(f.image, s, model, r); });
                    ref = ms([&] { refAt = matchTurned(f.image, flags); });
                } else {
                    ours = ms([&] { recognizeEdge(f.image, s, r); });
                    cv::Mat edges;
                    cv::Canny(f.image, edges, 50, 200, 3, false);
                    ref = ms([&] {
                        std::vector<cv::Vec4i> segments;
                        cv::HoughLinesP(edges, segments, 1, CV_PI / 360, 200, 100, 20);
                        const KRecognitionResult shortest = shortestEdge(segments, {0, 0});
                        if (shortest.size > 0)
                            refAt = {double(shortest.point.x), double(shortest.point.y)};
                    });
                }
                auto errorOf = [&](const cv::Point2d &p) {
                    if (p.x < -1e8)
                        return -1.0;
                    return kind == Edge ? offShortSide(p, f) : error(p, f);
                };
                const double ourErr = r.size > 0 ? errorOf(cv::Point2d(r.point)) : -1;
                std::printf("%4dx%-5d %5d %-7s %9.1f %7.2f %9.1f %7.2f %8.2f\n", sizes[si].width,
                            sizes[si].height, clutter, kindNames[kind], ours, ourErr, ref, errorOf(refAt),
                            ref / ours);
                std::fflush(stdout);
            }
        }
    }
    std::printf("err -1: not found\n");
    KModelTemplate rebuilt;
    const int rebuilds = 100;
    const double rebuildMs = ms([&] {
        for (int i = 0; i < rebuilds; ++i)
            buildModelTemplate(rebuilt, QStringLiteral("flag"), modelPoints);
    });
    std::printf("model templates built again (%zu points, %d rotations): %.3f ms\n", modelPoints.size(),
                outlineRotationCount, rebuildMs / rebuilds);
    return 0;
}
