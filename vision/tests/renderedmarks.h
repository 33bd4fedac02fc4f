#pragma once

// Frames of the simulated camera for the model and edge recognizers: an
// outline that shows its turn, the model an operator would cut from it, and
// a plate with two pairs of straight sides.
#include "platform/cameras/camrender.h"

#include <opencv2/imgproc.hpp>

#include <QPolygon>

#include <cmath>
#include <random>
#include <vector>

namespace renderedmarks {

constexpr double ppm = 40; // px/mm
constexpr double degree = M_PI / 180;

struct Rendered
{
    cv::Mat image;
    double u = 0, v = 0; // px, where the reference point shows
};

// A frame of w x h px centred on the drawing's origin; the reference point
// is a drawing point (mm). Clutter blobs keep clearMm + 1.5 mm off it.
inline Rendered render(const std::vector<camsim::Mark> &marks, camsim::Point reference, int w, int h,
                       int clutter = 0, unsigned seed = 7, double clearMm = 4, double pixelsPerMM = ppm)
{
    camsim::Scene scene;
    scene.pixelsPerMM = pixelsPerMM;
    scene.blur = 0.7;
    scene.noise = 2;
    scene.seed = seed;
    std::mt19937 rng(seed);
    if (clutter > 0) {
        // Kept clear of the whole mark, not only of its reference point.
        camsim::Mark keepClear = marks.front();
        keepClear.at = reference;
        keepClear.size = clearMm;
        camsim::scatterClutter(scene, rng, w / pixelsPerMM / 2, h / pixelsPerMM / 2, keepClear, clutter);
    }
    scene.marks = marks;
    camsim::View view;
    view.width = w;
    view.height = h;
    Rendered r;
    r.image = camsim::render(scene, view);
    camsim::pixelOf(scene, view, reference, 0, r.u, r.v);
    return r;
}

// An outline of the points (mm, about its reference point) turned by angle
// (deg, counter-clockwise) and moved to (x, y).
inline camsim::Mark outline(const std::vector<camsim::Point> &shape, double x, double y, double angle)
{
    camsim::Mark m;
    m.kind = camsim::Mark::Outline;
    m.at = {x, y};
    const double c = std::cos(angle * degree), s = std::sin(angle * degree);
    for (const camsim::Point &p : shape)
        m.points.push_back({x + c * p.x - s * p.y, y + s * p.x + c * p.y});
    return m;
}

// A flag-like outline that shows its turn; its reference point lies (1, 1)
// mm from its corner.
inline camsim::Mark flag(double x, double y, double angle)
{
    return outline({{-1, -1},
                    {2, -1},
                    {2, -0.2},
                    {0.2, -0.2},
                    {0.2, 0.6},
                    {1.2, 0.6},
                    {1.2, 1.3},
                    {0.2, 1.3},
                    {0.2, 2.2},
                    {-1, 2.2}},
                   x, y, angle);
}

// A plate of 20 x 12.5 mm (800 x 500 px) about its centre, its short sides
// upright when unturned.
inline camsim::Mark plate(double x, double y, double angle)
{
    return outline({{-10, -6.25}, {10, -6.25}, {10, 6.25}, {-10, 6.25}}, x, y, angle);
}

// The model an operator cuts from a picture of the flag taken at pixelsPerMM:
// the Otsu outline inside a box around it, less the points on or next to the
// box's border, then the identify point; all shifted to start at 0.
inline std::vector<cv::Point> modelOfFlag(double pixelsPerMM = ppm)
{
    const Rendered picture = render({flag(0, 0, 0)}, {0, 0}, 640, 480, 0, 7, 4, pixelsPerMM);
    const double k = pixelsPerMM / ppm; // the box below fits the flag at ppm
    const cv::Rect box(int(picture.u - 70 * k), int(picture.v - 110 * k), int(180 * k), int(180 * k));
    cv::Mat cut = picture.image(box).clone(), bin;
    cv::threshold(cut, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(bin, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    std::vector<cv::Point> model;
    for (const auto &contour : contours)
        for (const cv::Point &p : contour)
            if (p.x > 1 && p.y > 1 && p.x < box.width - 2 && p.y < box.height - 2)
                model.push_back(p);
    model.emplace_back(int(std::lround(picture.u)) - box.x, int(std::lround(picture.v)) - box.y);
    cv::Point least = model.front();
    for (const cv::Point &p : model)
        least = {std::min(least.x, p.x), std::min(least.y, p.y)};
    for (cv::Point &p : model)
        p -= least;
    return model;
}

// Points as the contour store keeps a model.
inline QPolygon polygonOf(const std::vector<cv::Point> &points)
{
    QPolygon polygon;
    for (const cv::Point &p : points)
        polygon << QPoint(p.x, p.y);
    return polygon;
}

} // namespace renderedmarks
