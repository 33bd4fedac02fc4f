/*
 * Measures a calibration grid in two steps: findGridDots picks round blobs out of a frame and
 * sorts them by nearness to the centre, and arrangeGrid takes the first num x num of them and puts
 * them in reading order. The second step relies on that sorting, since it simply cuts the list.
 */
#include "griddots.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

std::vector<KGridDot> findGridDots(const cv::Mat &frame, double pixelsPerMM)
{
    std::vector<KGridDot> dots;
    if (frame.empty())
        return dots;
    cv::Mat bin;
    cv::blur(frame, bin, cv::Size(5, 5));
    cv::threshold(bin, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const cv::Mat round = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
    // Opening removes small light specks, closing then fills small dark gaps.
    cv::morphologyEx(bin, bin, cv::MORPH_OPEN, round, cv::Point(-1, -1), 2);
    cv::morphologyEx(bin, bin, cv::MORPH_CLOSE, round, cv::Point(-1, -1), 2);
    std::vector<std::vector<cv::Point>> contours;
    // RETR_LIST returns hole outlines too, so dark dots on a light ground are found as well.
    cv::findContours(bin, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    const double smallest = 0.1 * pixelsPerMM * 0.1 * pixelsPerMM, largest = pixelsPerMM * pixelsPerMM;
    const float halfW = frame.cols / 2.0f, halfH = frame.rows / 2.0f;
    for (const auto &c : contours) {
        // fitEllipse needs at least five points.
        if (c.size() < 5)
            continue;
        const double a = cv::contourArea(c), p = cv::arcLength(c, true);
        // The ratio is 1 for a circle and about 0.79 for a square; a 1 x 3 rectangle, at 0.59, is
        // dropped.
        if (!(a > smallest && a < largest && 4 * CV_PI * a / (p * p) > 0.6))
            continue;
        const cv::RotatedRect e = cv::fitEllipse(c);
        KGridDot dot;
        dot.x = float((e.center.x - halfW) / pixelsPerMM);
        dot.y = float((halfH - e.center.y) / pixelsPerMM);
        // Taking the larger distance makes the nearest dots form a square block, not a disc.
        dot.distance = std::max(std::abs(e.center.x - halfW), std::abs(e.center.y - halfH));
        dots.push_back(dot);
    }
    std::stable_sort(dots.begin(), dots.end(),
                     [](const KGridDot &a, const KGridDot &b) { return a.distance < b.distance; });
    return dots;
}

QList<QPointF> arrangeGrid(std::vector<KGridDot> dots, int num, const QPointF &at, int &found)
{
    const size_t cells = size_t(std::max(num, 0)) * size_t(std::max(num, 0));
    found = int(std::min(dots.size(), cells));
    dots.resize(cells);
    std::vector<QPointF> points;
    points.reserve(cells);
    for (const KGridDot &d : dots)
        points.emplace_back(d.x + at.x(), d.y + at.y());
    std::stable_sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.y() > b.y(); });
    // Each run of num points is one row, which holds while the grid's tilt keeps rows apart in y.
    // With num at 0 or below, cells is 0 and the loop is not entered.
    for (size_t row = 0; row < cells; row += size_t(num)) {
        std::stable_sort(points.begin() + long(row), points.begin() + long(row + size_t(num)),
                         [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    }
    return QList<QPointF>(points.begin(), points.end());
}
