// Mark recognition on frames of the simulated camera at 1280 x 960,
// 2592 x 1944 and 5472 x 3648 with 0, 100 and 1000 clutter blobs. The first
// table gives ms per frame and position error (px) of our circle, cross, user
// model and edge; beside them on the same frames cv::HoughCircles for the
// circle, cv::matchTemplate (normalised correlation over the 33 rotated
// templates) for the cross and the model, and cv::HoughLinesP alone on the
// frame's Canny edges for the edge, with their times as ratios to ours
// (ref/ours); last the locator of the vision library (platform/hexsight) with
// its circle and cross models built as the recognizers build them and a model
// of the user outline built from a clean picture of it (hs ms, the work its
// search did as coarse cells summed, hs err; it has no model for the edge),
// and the same three on a 2592 x 1944 frame at 50 px/mm. The edge's error is the distance of its middle from
// the plate's side it lies on. A second table times the vision library's line
// finder on the same edge frames, its tool along the plate's short side,
// beside cv::HoughLinesP on the tool's box: distance (px) of the side's
// middle from the line found and the angle error (degrees). Last, the cost of
// building the model's templates again, as after every repaint of the
// contour preview.
//   bench_recognition [seed] [largest frame: 0, 1 (default) or 2; template
//   matching takes minutes per frame at 5472 x 3648]

#include "platform/cameras/camrender.h"
#include "platform/hexsight/hexsight.h"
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
#include <vector>

namespace {

constexpr double ppm = renderedmarks::ppm; // px/mm, the rendered frames' scale
constexpr double markSize = 3; // mm, circle diameter and cross arm to arm
constexpr double barWidth = 0.5; // mm
constexpr double plateHalfLength = 10 * ppm; // px, from the plate's centre to its short sides

struct Frame
{
    cv::Mat image;
    double u = 0, v = 0; // px, the mark's centre (the model's identify point)
    double angle = 0; // deg, the mark's turn, counter-clockwise on screen
};

enum Kind { Circle, Cross, Model, Edge };
const char *const kindNames[] = {"circle", "cross", "model", "edge"};

Frame render(Kind kind, cv::Size size, int clutter, unsigned seed, double pixelsPerMM = ppm)
{
    std::mt19937 rng(seed);
    const double hw = size.width / pixelsPerMM / 2, hh = size.height / pixelsPerMM / 2;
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
                                                            seed, kind == Edge ? 13 : markSize + 1, pixelsPerMM);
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

// The unturned flag on a clean frame, its identify point in the middle.
renderedmarks::Rendered flagPicture(double pixelsPerMM = ppm)
{
    return renderedmarks::render({renderedmarks::flag(0, 0, 0)}, {0, 0}, 640, 480, 0, 7, 4, pixelsPerMM);
}

// The flag's picture centred on its identify point.
std::vector<cv::Mat> flagTemplates(const renderedmarks::Rendered &f)
{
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
    const double a = f.angle * M_PI / 180;
    const double along = (p.x - f.u) * std::cos(a) - (p.y - f.v) * std::sin(a);
    return std::abs(std::abs(along) - plateHalfLength);
}

// The locator as mark recognition sets it up, reading one image.
struct Locator
{
    Locator()
    {
        input = database.AddView("Acquisition")->AddImage("GreyImage");
        locator.SetDatabase(database.GetHandle(), 0);
        locator.SetInputGreyScaleImage("GreyImage");
        locator.SetInputGreyScaleImageView("Acquisition");
        locator.SetMinimumRotation(-10);
        locator.SetMaximumRotation(10);
        locator.SetMinimumScaleFactor(0.8);
        locator.SetMaximumScaleFactor(1.2);
        locator.SetMaximumInstanceCount(1);
        locator.SetToolUseEntireImage(true);
        locator.SetMinimumModelPercentage(70);
        locator.SetTimeoutEnabled(true);
        locator.SetTimeout(500);
    }
    // A model from a picture: area, origin (px), then the database it makes.
    void build(const cv::Mat &picture, cv::Rect area, cv::Point2d origin)
    {
        HSImage *image = database.AddView("Acquisition")->AddImage("Model");
        image->SetFromMat(picture);
        locator.SetInputGreyScaleImage("Model");
        locator.NewModelDatabase();
        HSModel *model = locator.GetModel(locator.AddModel("model"));
        model->SetBoundingAreaLeft(area.x);
        model->SetBoundingAreaTop(area.y);
        model->SetBoundingAreaRight(area.x + area.width);
        model->SetBoundingAreaBottom(area.y + area.height);
        model->SetOriginPositionX(origin.x);
        model->SetOriginPositionY(origin.y);
        model->SetFeatureSelection(2);
        model->SetContrastThresholdMode(1);
        model->Build();
        model->Crop();
        locator.SetInputGreyScaleImage("GreyImage");
    }
    // Runs on a frame; the origin found, or nothing.
    bool find(const cv::Mat &frame, cv::Point2d &at)
    {
        input->SetSize(frame.cols, frame.rows);
        input->SetRawImagePointer(frame.data, int(frame.step[0]));
        locator.Execute();
        if (locator.GetInstanceCount() < 1)
            return false;
        at = {locator.GetInstanceTranslationX(0), locator.GetInstanceTranslationY(0)};
        return true;
    }
    HSDatabase database;
    HSImage *input = nullptr;
    HSLocator locator;
};

// The circle model as the recognizer draws it: radius in px on a 1000 px
// square; the cross: side s with its bars, in a picture 1.2 s wide.
void buildCircle(Locator &l, double radius)
{
    HSImage *picture = l.database.AddView("Acquisition")->AddImage("Circle");
    picture->SetSize(1000, 1000);
    picture->SetBackgroundColor(0);
    picture->ResetShapes();
    picture->AddCircleShape(500, 500, radius);
    picture->Render();
    l.build(picture->ToMat(), cv::Rect(50, 50, 900, 900), {500, 500});
}

void buildCross(Locator &l, int s, int bar)
{
    const int side = int(s * 1.2), m = s / 10;
    cv::Mat picture(side, side, CV_8UC1, cv::Scalar(0));
    cv::rectangle(picture, cv::Rect(m, m + (s - bar) / 2, s, bar), cv::Scalar(255), cv::FILLED);
    cv::rectangle(picture, cv::Rect(m + (s - bar) / 2, m, bar, s), cv::Scalar(255), cv::FILLED);
    // cv::rectangle fills whole pixels: the bars' middle, in pixel-centre
    // coordinates, is the middle of their first and last pixel.
    const double middle = m + (s - bar) / 2 + (bar - 1) / 2.0;
    l.build(picture, cv::Rect(0, 0, side, side), {middle, middle});
}

// One row of the line finder's table.
struct LineRow
{
    cv::Size size;
    int clutter = 0;
    double hsMs = 0, hsErr = -1, hsDeg = -1;
    double refMs = 0, refErr = -1, refDeg = -1;
};

// The line finder on the plate's short side through the middle of that side,
// its tool along the side, beside cv::HoughLinesP on the tool's upright box.
LineRow findLine(const Frame &f)
{
    LineRow row;
    const double a = f.angle * M_PI / 180;
    const cv::Point2d side(f.u + plateHalfLength * std::cos(a), f.v - plateHalfLength * std::sin(a));
    const double sideAngle = f.angle + 90; // deg, counter-clockwise on screen
    HSDatabase database;
    HSImage *image = database.AddView("Acquisition")->AddImage("GrayImage");
    image->SetSize(f.image.cols, f.image.rows);
    image->SetRawImagePointer(f.image.data, int(f.image.step[0]));
    HSLineFinder finder;
    finder.SetDatabase(database.GetHandle(), 0);
    finder.SetInputImage("GrayImage");
    finder.SetInputView("Acquisition");
    finder.SetPolarityMode(HSLineFinder::Either);
    finder.SetSearchMode(HSLineFinder::BestLine);
    // The guideline (tool y) runs along the side.
    finder.SetToolPositionX(side.x);
    finder.SetToolPositionY(side.y);
    finder.SetToolWidth(160);
    finder.SetToolHeight(240);
    finder.SetToolRotation(sideAngle - 90);
    finder.Execute(); // warm
    row.hsMs = ms([&] { finder.Execute(); });
    auto distance = [&](cv::Point2d p, cv::Point2d q) {
        const cv::Point2d d = q - p;
        const double n = std::hypot(d.x, d.y);
        return n > 0 ? std::fabs(d.x * (side.y - p.y) - d.y * (side.x - p.x)) / n : -1;
    };
    auto angleError = [&](cv::Point2d p, cv::Point2d q) {
        const double e =
            std::fmod(std::fabs(std::atan2(-(q.y - p.y), q.x - p.x) * 180 / CV_PI - sideAngle), 180.0);
        return std::min(e, 180 - e);
    };
    if (finder.GetFound()) {
        const HSLine line = finder.GetOutputLine();
        const cv::Point2d p(line.GetStartPoint().GetWorldX(), line.GetStartPoint().GetWorldY());
        const cv::Point2d q(line.GetEndPoint().GetWorldX(), line.GetEndPoint().GetWorldY());
        row.hsErr = distance(p, q);
        row.hsDeg = angleError(p, q);
    }
    row.refMs = ms([&] {
        const cv::Rect box = cv::Rect(int(side.x) - 130, int(side.y) - 130, 260, 260) &
                             cv::Rect(0, 0, f.image.cols, f.image.rows);
        cv::Mat edges;
        cv::Canny(f.image(box), edges, 50, 150);
        std::vector<cv::Vec4i> lines;
        cv::HoughLinesP(edges, lines, 1, CV_PI / 360, 60, 80, 5);
        double longest = 0;
        for (const cv::Vec4i &l : lines) {
            const cv::Point2d p(l[0] + box.x, l[1] + box.y), q(l[2] + box.x, l[3] + box.y);
            const double length = cv::norm(q - p);
            if (length > longest) {
                longest = length;
                row.refErr = distance(p, q);
                row.refDeg = angleError(p, q);
            }
        }
    });
    return row;
}

} // namespace

int main(int argc, char **argv)
{
    const unsigned seed = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 1;
    const int largest = argc > 2 ? std::atoi(argv[2]) : 1;
    std::printf("seed %u\n", seed);
    std::printf("%-10s %5s %-7s %9s %7s %9s %7s %8s %9s %9s %7s\n", "frame", "blobs", "mark", "ours ms", "err px",
                "ref ms", "err px", "ref/ours", "hs ms", "hs Mcell", "hs err");
    const cv::Size sizes[] = {{1280, 960}, {2592, 1944}, {5472, 3648}};
    const std::vector<cv::Mat> crosses = crossTemplates();
    const renderedmarks::Rendered flag = flagPicture();
    const std::vector<cv::Mat> flags = flagTemplates(flag);
    KModelTemplate model;
    const std::vector<cv::Point> modelPoints = renderedmarks::modelOfFlag();
    buildModelTemplate(model, QStringLiteral("flag"), modelPoints);
    // The locator's models, built once: the circle and the cross as the
    // recognizers build them, the flag from its clean picture.
    Locator circleLocator, crossLocator, flagLocator;
    buildCircle(circleLocator, markSize * ppm / 2);
    buildCross(crossLocator, int(markSize * ppm), int(barWidth * ppm));
    flagLocator.build(flag.image, cv::Rect(int(flag.u) - 70, int(flag.v) - 110, 180, 180), {flag.u, flag.v});
    std::vector<LineRow> lineRows;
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
                Locator *locator = nullptr;
                if (kind == Circle) {
                    locator = &circleLocator;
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
                    locator = &crossLocator;
                    KCrossTemplate cache;
                    recognizeCross(f.image, s, cache, r);
                    ours = ms([&] { recognizeCross(f.image, s, cache, r); });
                    ref = ms([&] { refAt = matchTurned(f.image, crosses); });
                } else if (kind == Model) {
                    locator = &flagLocator;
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
                    LineRow row = findLine(f);
                    row.size = sizes[si];
                    row.clutter = clutter;
                    lineRows.push_back(row);
                }
                auto errorOf = [&](const cv::Point2d &p) {
                    if (p.x < -1e8)
                        return -1.0;
                    return kind == Edge ? offShortSide(p, f) : error(p, f);
                };
                const double ourErr = r.size > 0 ? errorOf(cv::Point2d(r.point)) : -1;
                std::printf("%4dx%-5d %5d %-7s %9.1f %7.2f %9.1f %7.2f %8.2f", sizes[si].width,
                            sizes[si].height, clutter, kindNames[kind], ours, ourErr, ref, errorOf(refAt),
                            ref / ours);
                if (locator) {
                    cv::Point2d hsAt(-1e9, -1e9);
                    const double hsMs = ms([&] { locator->find(f.image, hsAt); });
                    std::printf(" %9.1f %8.0f%s %7.2f\n", hsMs, locator->locator.GetWork() / 1e6,
                                locator->locator.GetTimedOut() ? "*" : " ", errorOf(hsAt));
                } else {
                    std::printf(" %9s %9s %7s\n", "-", "-", "-");
                }
                std::fflush(stdout);
            }
        }
    }
    std::printf("err -1: not found; hs -: the locator has no model of that mark; hs Mcell: the coarse cells its\n"
                "search summed (millions), * where it stopped at its work limit\n");

    // The marks of 3 mm on a 5 megapixel camera at 50 px/mm: the locator's
    // work limit lets each search complete.
    {
        const double fine = 50; // px/mm
        const cv::Size frame(2592, 1944);
        Locator circle, cross, flagged;
        buildCircle(circle, markSize * fine / 2);
        buildCross(cross, int(markSize * fine), int(barWidth * fine));
        const renderedmarks::Rendered picture = flagPicture(fine);
        const double k = fine / ppm;
        flagged.build(picture.image,
                      cv::Rect(int(picture.u - 70 * k), int(picture.v - 110 * k), int(180 * k), int(180 * k)),
                      {picture.u, picture.v});
        std::printf("\nlocator on %dx%d at %.0f px/mm, 100 blobs\n", frame.width, frame.height, fine);
        std::printf("%-7s %9s %9s %9s %7s\n", "mark", "hs ms", "hs Mcell", "complete", "hs err");
        for (Kind kind : {Circle, Cross, Model}) {
            Locator &l = kind == Circle ? circle : kind == Cross ? cross : flagged;
            const Frame f = render(kind, frame, 100, seed, fine);
            cv::Point2d at(-1e9, -1e9);
            const double hsMs = ms([&] { l.find(f.image, at); });
            std::printf("%-7s %9.1f %9.0f %9s %7.2f\n", kindNames[kind], hsMs, l.locator.GetWork() / 1e6,
                        l.locator.GetTimedOut() ? "no" : "yes", at.x < -1e8 ? -1.0 : error(at, f));
        }
    }

    std::printf("\nline finder on the plate's short side, tool 240 x 160 px\n");
    std::printf("%-10s %5s %9s %7s %7s %9s %7s %7s %8s\n", "frame", "blobs", "hs ms", "err px", "err deg",
                "ref ms", "err px", "err deg", "ref/hs");
    for (const LineRow &row : lineRows)
        std::printf("%4dx%-5d %5d %9.2f %7.2f %7.2f %9.2f %7.2f %7.2f %8.2f\n", row.size.width, row.size.height,
                    row.clutter, row.hsMs, row.hsErr, row.hsDeg, row.refMs, row.refErr, row.refDeg,
                    row.refMs / row.hsMs);

    KModelTemplate rebuilt;
    const int rebuilds = 100;
    const double rebuildMs = ms([&] {
        for (int i = 0; i < rebuilds; ++i)
            buildModelTemplate(rebuilt, QStringLiteral("flag"), modelPoints);
    });
    std::printf("\nmodel templates built again (%zu points, %d rotations): %.3f ms\n", modelPoints.size(),
                outlineRotationCount, rebuildMs / rebuilds);
    return 0;
}
