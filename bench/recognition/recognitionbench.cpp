// Mark recognition on frames of the simulated camera at 1280 x 960,
// 2592 x 1944 and 5472 x 3648 with 0, 100 and 1000 clutter blobs: ms per
// frame and position error (px) of our circle and cross, and beside them on
// the same frames cv::HoughCircles for the circle and cv::matchTemplate
// (normalised correlation over the 33 rotated cross templates) for the cross;
// the ref/ours column is their time as a ratio to ours. The locator of the
// vision library (platform/hexsight) runs on the same frames with its circle
// and cross models built as the recognizers build them (hs ms, hs err), and
// on a user outline whose model was built from a clean frame (row "model",
// beside template matching of that outline's picture). A second table times
// the line finder on a straight edge beside cv::HoughLinesP on the tool's
// box: distance (px) of the edge's point from the line found and the angle
// error (degrees).
//   bench_recognition [seed] [largest frame: 0, 1 (default) or 2; template
//   matching takes minutes per frame at 5472 x 3648]

#include "platform/cameras/camrender.h"
#include "platform/hexsight/hexsight.h"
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
    double angle = 0; // degrees, counter-clockwise on screen
};

// A user outline: an arrow-like hexagon, mm around its point at.
std::vector<camsim::Point> outlinePoints(camsim::Point at)
{
    const double p[][2] = {{-1.5, -1.0}, {1.0, -1.0}, {1.0, -1.6}, {2.2, 0.2}, {1.0, 1.6}, {1.0, 1.0}, {-1.5, 1.0}, {-0.7, 0.1}};
    std::vector<camsim::Point> out;
    for (const auto &q : p)
        out.push_back({at.x + q[0], at.y + q[1]});
    return out;
}

Frame render(camsim::Mark::Kind kind, cv::Size size, int clutter, unsigned seed, bool centred = false)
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
    if (centred)
        mark.at = {0, 0};
    mark.size = markSize;
    mark.inner = barWidth;
    mark.angle = kind == camsim::Mark::Circle ? 0 : std::uniform_real_distribution<double>(-8, 8)(rng);
    if (centred)
        mark.angle = 0;
    if (kind == camsim::Mark::Outline)
        mark.points = outlinePoints(mark.at);
    camsim::scatterClutter(scene, rng, hw, hh, mark, clutter);
    scene.marks.push_back(mark);
    camsim::View view;
    view.width = size.width;
    view.height = size.height;
    Frame f;
    f.image = camsim::render(scene, view);
    camsim::pixelOf(scene, view, mark.at, 0, f.u, f.v);
    f.angle = mark.angle;
    return f;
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
    // cv::rectangle fills whole pixels: the bars' middle lies half a pixel
    // before side / 2 in pixel-centre coordinates.
    l.build(picture, cv::Rect(0, 0, side, side), {side * 0.5 - 0.5, side * 0.5 - 0.5});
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

// Template matching over the 33 turns of a template; the best place's centre.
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

std::vector<cv::Mat> turnedTemplates(const cv::Mat &base, int background)
{
    std::vector<cv::Mat> out;
    for (int i = 0; i < 33; ++i) {
        cv::Mat turned;
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(base.cols / 2.f, base.rows / 2.f), crossRotationAngle(i, 33), 1);
        cv::warpAffine(base, turned, m, base.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(background));
        out.push_back(turned);
    }
    return out;
}

// The line finder on a straight edge through the frame's point, its tool
// along the edge, beside cv::HoughLinesP on the tool's upright box.
void lineTable(const cv::Size *sizes, int largest, unsigned seed)
{
    std::printf("\nline finder on an edge, tool 240 x 160 px\n");
    std::printf("%-10s %5s %9s %7s %7s %9s %7s %7s %8s\n", "frame", "blobs", "hs ms", "err px", "err deg", "ref ms",
                "err px", "err deg", "ref/hs");
    for (int si = 0; si <= largest && si < 3; ++si) {
        for (int clutter : {0, 100, 1000}) {
            const Frame f = render(camsim::Mark::Edge, sizes[si], clutter, seed);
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
            // The guideline (tool y) runs along the edge.
            finder.SetToolPositionX(f.u);
            finder.SetToolPositionY(f.v);
            finder.SetToolWidth(160);
            finder.SetToolHeight(240);
            finder.SetToolRotation(f.angle - 90);
            finder.Execute(); // warm
            const double ours = ms([&] { finder.Execute(); });
            auto distance = [&](cv::Point2d a, cv::Point2d b) {
                const cv::Point2d d = b - a;
                const double n = std::hypot(d.x, d.y);
                return n > 0 ? std::fabs(d.x * (f.v - a.y) - d.y * (f.u - a.x)) / n : -1;
            };
            auto angleError = [&](cv::Point2d a, cv::Point2d b) {
                double e = std::fmod(std::fabs(std::atan2(-(b.y - a.y), b.x - a.x) * 180 / CV_PI - f.angle), 180.0);
                return std::min(e, 180 - e);
            };
            double ourErr = -1, ourAngle = -1;
            if (finder.GetFound()) {
                const HSLine line = finder.GetOutputLine();
                const cv::Point2d a(line.GetStartPoint().GetWorldX(), line.GetStartPoint().GetWorldY());
                const cv::Point2d b(line.GetEndPoint().GetWorldX(), line.GetEndPoint().GetWorldY());
                ourErr = distance(a, b);
                ourAngle = angleError(a, b);
            }
            double refErr = -1, refAngle = -1;
            const double ref = ms([&] {
                const cv::Rect box = cv::Rect(int(f.u) - 130, int(f.v) - 130, 260, 260) & cv::Rect(0, 0, f.image.cols, f.image.rows);
                cv::Mat edges;
                cv::Canny(f.image(box), edges, 50, 150);
                std::vector<cv::Vec4i> lines;
                cv::HoughLinesP(edges, lines, 1, CV_PI / 360, 60, 80, 5);
                double longest = 0;
                for (const cv::Vec4i &l : lines) {
                    const cv::Point2d a(l[0] + box.x, l[1] + box.y), b(l[2] + box.x, l[3] + box.y);
                    const double length = cv::norm(b - a);
                    if (length > longest) {
                        longest = length;
                        refErr = distance(a, b);
                        refAngle = angleError(a, b);
                    }
                }
            });
            std::printf("%4dx%-5d %5d %9.2f %7.2f %7.2f %9.2f %7.2f %7.2f %8.2f\n", sizes[si].width, sizes[si].height,
                        clutter, ours, ourErr, ourAngle, ref, refErr, refAngle, ref / ours);
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const unsigned seed = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 1;
    const int largest = argc > 2 ? std::atoi(argv[2]) : 1;
    std::printf("seed %u\n", seed);
    std::printf("%-10s %5s %-7s %9s %7s %9s %7s %8s %9s %7s\n", "frame", "blobs", "mark", "ours ms", "err px", "ref ms",
                "err px", "ref/ours", "hs ms", "err px");
    const cv::Size sizes[] = {{1280, 960}, {2592, 1944}, {5472, 3648}};
    const std::vector<cv::Mat> templates = crossTemplates();
    // The locator's models, built once as the recognizers build them; the
    // user outline's from a clean frame with the outline in the middle.
    Locator circleLocator, crossLocator;
    buildCircle(circleLocator, markSize * ppm / 2);
    buildCross(crossLocator, int(markSize * ppm), int(barWidth * ppm));
    const Frame clean = render(camsim::Mark::Outline, sizes[0], 0, seed, true);
    const cv::Rect outlineBox(int(clean.u - 2 * ppm), int(clean.v - 2 * ppm), int(4.5 * ppm), int(4 * ppm));
    Locator modelLocator;
    modelLocator.build(clean.image, outlineBox, {clean.u, clean.v});
    const cv::Mat outlinePicture = clean.image(cv::Rect(int(clean.u - 2.5 * ppm), int(clean.v - 2.5 * ppm), int(5 * ppm), int(5 * ppm))).clone();
    const std::vector<cv::Mat> outlineTemplates = turnedTemplates(outlinePicture, 40);
    for (int si = 0; si <= largest && si < 3; ++si) {
        for (int clutter : {0, 100, 1000}) {
            for (auto kind : {camsim::Mark::Circle, camsim::Mark::Cross, camsim::Mark::Outline}) {
                const Frame f = render(kind, sizes[si], clutter, seed);
                KRecognitionSettings s;
                s.pixelsPerMM = ppm;
                s.cmRadius = markSize;
                s.crossSize = markSize;
                s.lineWidth = barWidth;
                KRecognitionResult r;
                double ours = -1, ref;
                cv::Point2d refAt(-1e9, -1e9);
                Locator *hs = &modelLocator;
                const char *name = "model";
                if (kind == camsim::Mark::Circle) {
                    hs = &circleLocator;
                    name = "circle";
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
                } else if (kind == camsim::Mark::Cross) {
                    hs = &crossLocator;
                    name = "cross";
                    KCrossTemplate cache;
                    recognizeCross(f.image, s, cache, r);
                    ours = ms([&] { recognizeCross(f.image, s, cache, r); });
                    ref = ms([&] { refAt = matchTurned(f.image, templates); });
                } else {
                    ref = ms([&] { refAt = matchTurned(f.image, outlineTemplates); });
                }
                cv::Point2d hsAt;
                bool hsFound = false;
                const double hsMs = ms([&] { hsFound = hs->find(f.image, hsAt); });
                const double ourErr = ours >= 0 && r.size > 0 ? error(r.point, f) : -1;
                std::printf("%4dx%-5d %5d %-7s %9.1f %7.2f %9.1f %7.2f %8.2f %9.1f %7.2f\n", sizes[si].width,
                            sizes[si].height, clutter, name, ours, ourErr, ref, error(refAt, f) > 1e6 ? -1 : error(refAt, f),
                            ours > 0 ? ref / ours : -1, hsMs, hsFound ? error(hsAt, f) : -1);
                std::fflush(stdout);
            }
        }
    }
    std::printf("err -1: not found; ours -1: no OpenCV form of that mark here\n");
    lineTable(sizes, largest, seed);
    return 0;
}
