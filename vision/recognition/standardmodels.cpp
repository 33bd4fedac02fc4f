// Standard contour models drawn from the current mark's sizes: the outline
// of a circle (a ring's two outlines) or of a cross, with its centre as the
// identify point, handed to the contour store under a proposed name.
#include "vision/kvisionview.h"

#include "vision/kcontourview.h"

#include <QPolygon>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>

namespace {

// The numbers of the next proposed names, "circle%d" and "cross%d".
std::atomic<int> circleNumber {1};
std::atomic<int> crossNumber {1};

constexpr int leastSide = 10; // px: smaller figures make no usable outline
constexpr double largestSide = 20000; // px, the largest frame a camera gives

// mm at scale px/mm as whole pixels (truncated); -1 when not a number or
// beyond any frame.
int pixels(double mm, double scale)
{
    const double px = mm * scale;
    return std::isfinite(px) && std::abs(px) <= largestSide ? int(px) : -1;
}

// The picture's centre, halves rounded to even.
cv::Point centreOf(const cv::Mat &picture)
{
    return cv::Point(cvRound(picture.cols * 0.5), cvRound(picture.rows * 0.5));
}

// Circles of diameter outer and, when 0 < inner < outer, inner (px), every
// outline pixel row by row, then the centre.
QPolygon circleModel(int outer, int inner)
{
    cv::Mat picture(outer + 2, outer + 2, CV_8UC1, cv::Scalar(0));
    const cv::Point centre = centreOf(picture);
    cv::circle(picture, centre, cvRound(outer * 0.5), cv::Scalar(255), 1, cv::LINE_8);
    if (inner > 0 && inner < outer)
        cv::circle(picture, centre, cvRound(inner * 0.5), cv::Scalar(255), 1, cv::LINE_8);
    std::vector<cv::Point> points;
    cv::findNonZero(picture, points);
    QPolygon model;
    for (const cv::Point &p : points)
        model << QPoint(p.x, p.y);
    return model << QPoint(centre.x, centre.y);
}

// The outer outline of a cross of size and bar width (px) without the bar
// ends on the picture's edge, then the centre.
QPolygon crossModel(int size, int width)
{
    cv::Mat picture(size, size, CV_8UC1, cv::Scalar(0));
    const cv::Point centre = centreOf(picture);
    cv::drawMarker(picture, centre, cv::Scalar(255), cv::MARKER_CROSS, size, width, cv::LINE_8);
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(picture, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    QPolygon model;
    if (!outlines.empty()) {
        for (const cv::Point &p : outlines.front())
            if (p.x > 1 && p.x < size - 2 && p.y > 1 && p.y < size - 2)
                model << QPoint(p.x, p.y);
    }
    return model << QPoint(centre.x, centre.y);
}

} // namespace

void KVisionView::genNormal()
{
    QPolygon model;
    QString name;
    const double scale = pixelsPerMM();
    if (typeIndex() == 0) {
        const int outer = pixels(diameter(), scale);
        if (outer < leastSide)
            return;
        model = circleModel(outer, pixels(innerDiameter(), scale));
        name = QStringLiteral("circle%1").arg(circleNumber++);
    } else if (typeIndex() == 1) {
        const int size = pixels(crossSize(), scale), width = pixels(lineWidth(), scale);
        if (size < leastSide || width <= 1 || width >= size)
            return;
        model = crossModel(size, width);
        name = QStringLiteral("cross%1").arg(crossNumber++);
    } else {
        return;
    }
    KContourView::ins()->storeModel(model, name);
}
