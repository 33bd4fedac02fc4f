/*
 * Turns a grey picture into drawing polygons by blurring it, splitting it with Otsu's threshold
 * and scaling the traced contours to mm.
 */
#include "outlineexport.h"

#include <opencv2/imgproc.hpp>

QList<QPolygonF> outlinesToDrawing(const cv::Mat &image, double pixelsPerMM, const QRectF &bounds)
{
    QList<QPolygonF> out;
    if (image.empty())
        return out;
    cv::Mat bin;
    cv::blur(image, bin, cv::Size(7, 7));
    cv::threshold(bin, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(bin, contours, cv::RETR_LIST, cv::CHAIN_APPROX_TC89_KCOS);
    const double left = bounds.right() + 1, base = bounds.bottom() + 1;
    for (const auto &c : contours) {
        // A lone point draws no line.
        if (c.size() < 2)
            continue;
        QPolygonF poly;
        poly.reserve(int(c.size()));
        // With 200 px/mm and bounds.right() 10, column 400 lands at 2 + 11 = 13 mm.
        for (const cv::Point &p : c)
            poly << QPointF(p.x / pixelsPerMM + left, (image.rows - p.y) / pixelsPerMM + base);
        out << poly;
    }
    return out;
}
