// Mark recognition on frames of the simulated camera at 1280 x 960,
// 2592 x 1944 and 5472 x 3648 with 0, 100 and 1000 clutter blobs: ms per
// frame and position error (px) of our circle and cross, and beside them on
// the same frames cv::HoughCircles for the circle and cv::matchTemplate
// (normalised correlation over the 33 rotated cross templates) for the cross;
// the last columns are their times as ratios to ours.
//   bench_recognition [seed] [largest frame: 0, 1 (default) or 2; template
//   matching takes minutes per frame at 5472 x 3648]

#include "platform/cameras/camrender.h"
#include "vision/recognition/circlerecognizer.h"
#include "vision/recognition/crossrecognizer.h"

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

constexpr double ppm = 40; // px/mm
constexpr double markSize = 3; // mm, circle diameter and cross arm to arm
constexpr double barWidth = 0.5; // mm

struct Frame
{
    cv::Mat image;
    double u = 0, v = 0; // px, the mark's centre
};

Frame render(camsim::Mark::Kind kind, cv::Size size, int clutter, unsigned seed)
{
    camsim::Scene scene;
    scene.pixelsPerMM = ppm;
    scene.blur = 0.7;
    scene.noise = 2;
    scene.seed = seed;
    std::mt19937 rng(seed);
    const double hw = size.width / ppm / 2, hh = size.height / ppm / 2;
    std::uniform_real_distribution<double> x(-hw, hw), y(-hh, hh);
    camsim::Mark mark;
    mark.kind = kind;
    mark.at = {x(rng) * 0.5, y(rng) * 0.5};
    mark.size = markSize;
    mark.inner = barWidth;
    mark.angle = kind == camsim::Mark::Cross ? std::uniform_real_distribution<double>(-8, 8)(rng) : 0;
    camsim::scatterClutter(scene, rng, hw, hh, mark, clutter);
    scene.marks.push_back(mark);
    camsim::View view;
    view.width = size.width;
    view.height = size.height;
    Frame f;
    f.image = camsim::render(scene, view);
    camsim::pixelOf(scene, view, mark.at, 0, f.u, f.v);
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

// The 33 cross templates of matchTemplate: a filled cross on the background,
// turned from -8 to 8 degrees.
std::vector<cv::Mat> crossTemplates()
{
    const int s = int(markSize * ppm * 1.2), w = int(barWidth * ppm);
    cv::Mat base(s, s, CV_8UC1, cv::Scalar(40));
    cv::drawMarker(base, {s / 2, s / 2}, cv::Scalar(200), cv::MARKER_CROSS, int(markSize * ppm), w, cv::LINE_8);
    std::vector<cv::Mat> out;
    for (int i = 0; i < 33; ++i) {
        cv::Mat turned;
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(s / 2.f, s / 2.f), crossRotationAngle(i, 33), 1);
        cv::warpAffine(base, turned, m, base.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(40));
        out.push_back(turned);
    }
    return out;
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
    const std::vector<cv::Mat> templates = crossTemplates();
    for (int si = 0; si <= largest && si < 3; ++si) {
        for (int clutter : {0, 100, 1000}) {
            for (auto kind : {camsim::Mark::Circle, camsim::Mark::Cross}) {
                const Frame f = render(kind, sizes[si], clutter, seed);
                KRecognitionSettings s;
                s.pixelsPerMM = ppm;
                s.cmRadius = markSize;
                s.crossSize = markSize;
                s.lineWidth = barWidth;
                KRecognitionResult r;
                double ours, ref;
                cv::Point2d refAt(-1e9, -1e9);
                if (kind == camsim::Mark::Circle) {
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
                } else {
                    KCrossTemplate cache;
                    recognizeCross(f.image, s, cache, r);
                    ours = ms([&] { recognizeCross(f.image, s, cache, r); });
                    ref = ms([&] {
                        double best = -2;
                        for (const cv::Mat &t : templates) {
                            cv::Mat score;
                            cv::matchTemplate(f.image, t, score, cv::TM_CCOEFF_NORMED);
                            double hi;
                            cv::Point at;
                            cv::minMaxLoc(score, nullptr, &hi, nullptr, &at);
                            if (hi > best) {
                                best = hi;
                                refAt = {at.x + t.cols / 2.0, at.y + t.rows / 2.0};
                            }
                        }
                    });
                }
                const double ourErr = r.size > 0 ? error(r.point, f) : -1;
                std::printf("%4dx%-5d %5d %-7s %9.1f %7.2f %9.1f %7.2f %8.2f\n", sizes[si].width, sizes[si].height,
                            clutter, kind == camsim::Mark::Circle ? "circle" : "cross", ours, ourErr, ref,
                            error(refAt, f) > 1e6 ? -1 : error(refAt, f), ref / ours);
                std::fflush(stdout);
            }
        }
    }
    std::printf("err -1: not found\n");
    return 0;
}
