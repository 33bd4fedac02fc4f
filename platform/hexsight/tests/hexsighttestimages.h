#pragma once

// Rendered pictures for the vision library's tests and benchmark: polygons
// drawn with sub-pixel corners and anti-aliased edges at a known pose, on a
// background with a little seeded noise.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace hstest {

using Polygon = std::vector<cv::Point2d>;

// Counter-clockwise on screen by degrees (y downwards), scaled, about the
// origin, then moved to the position.
inline cv::Point2d place(const cv::Point2d& p, const cv::Point2d& origin, const cv::Point2d& position, double degrees,
                         double scale)
{
    const double a = degrees * CV_PI / 180.0;
    const double dx = p.x - origin.x, dy = p.y - origin.y;
    return {position.x + scale * (std::cos(a) * dx + std::sin(a) * dy),
            position.y + scale * (-std::sin(a) * dx + std::cos(a) * dy)};
}

inline Polygon crossPolygon(double side, double bar)
{
    const double h = side / 2, b = bar / 2;
    return {{-b, -h}, {b, -h}, {b, -b}, {h, -b}, {h, b}, {b, b}, {b, h}, {-b, h}, {-b, b}, {-h, b}, {-h, -b}, {-b, -b}};
}

inline Polygon rectanglePolygon(double left, double top, double right, double bottom)
{
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

inline Polygon circlePolygon(double radius, int corners = 720)
{
    Polygon p;
    for (int i = 0; i < corners; ++i)
        p.emplace_back(radius * std::cos(2 * CV_PI * i / corners), radius * std::sin(2 * CV_PI * i / corners));
    return p;
}

// Exact coverage to a sixteenth of a pixel: the polygons filled at four
// times the size and averaged down. Coordinates put (0, 0) on the centre of
// the top-left pixel.
inline void fill(cv::Mat& image, const std::vector<Polygon>& shapes, int grey)
{
    constexpr int k = 4, shift = 4;
    cv::Mat mask(image.rows * k, image.cols * k, CV_8UC1, cv::Scalar(0));
    std::vector<std::vector<cv::Point>> contours;
    for (const Polygon& polygon : shapes) {
        std::vector<cv::Point> c;
        for (const cv::Point2d& p : polygon)
            c.emplace_back(cvRound(((p.x + 0.5) * k - 0.5) * (1 << shift)), cvRound(((p.y + 0.5) * k - 0.5) * (1 << shift)));
        contours.push_back(c);
    }
    cv::fillPoly(mask, contours, cv::Scalar(255), cv::LINE_8, shift);
    cv::Mat coverage;
    cv::resize(mask, coverage, image.size(), 0, 0, cv::INTER_AREA);
    cv::Mat a, out;
    coverage.convertTo(a, CV_32F, 1 / 255.0);
    image.convertTo(out, CV_32F);
    out = out.mul(1 - a) + a * grey;
    out.convertTo(image, CV_8U);
}

// The shapes placed at a pose: the point origin of the shapes' own
// coordinates lands on position.
inline cv::Mat frame(cv::Size size, const std::vector<Polygon>& shapes, const cv::Point2d& origin,
                     const cv::Point2d& position, double degrees, double scale, int background = 40, int ink = 210,
                     unsigned seed = 7)
{
    cv::Mat image(size, CV_8UC1, cv::Scalar(background));
    std::vector<Polygon> placed;
    for (const Polygon& polygon : shapes) {
        Polygon p;
        for (const cv::Point2d& q : polygon)
            p.push_back(place(q, origin, position, degrees, scale));
        placed.push_back(p);
    }
    fill(image, placed, ink);
    cv::Mat noise(size, CV_16S);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    cv::Mat out;
    image.convertTo(out, CV_16S);
    out += noise;
    out.convertTo(image, CV_8U);
    return image;
}

} // namespace hstest
