/*
 * Fits one affine map to all marks with OpenCV's RANSAC estimator; input it cannot use and an
 * estimate that fails both come back as the identity.
 */
#include "vision/drawingregistration.h"

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <vector>

namespace {

std::vector<cv::Point2d> withHelperPoints(const QVector<QPointF> &marks)
{
    std::vector<cv::Point2d> points;
    for (const QPointF &p : marks)
        points.emplace_back(p.x(), p.y());
    // An affine map needs three points that are not in line. Marks (0, 0) and (10, 0) gain (5, -5)
    // and (5, 5); both lists are completed alike, so the added points pair up.
    if (points.size() == 2) {
        const cv::Point2d m = (points[0] + points[1]) * 0.5;
        const cv::Point2d d = points[1] - points[0];
        points.emplace_back(m + cv::Point2d(d.y / 2, -d.x / 2));
        points.emplace_back(m + cv::Point2d(-d.y / 2, d.x / 2));
    }
    return points;
}

} // namespace

QTransform fitDrawingTransform(const QVector<QPointF> &theory, const QVector<QPointF> &actual)
{
    if (actual.size() < 2 || theory.size() != actual.size())
        return QTransform();
    for (int i = 0; i < theory.size(); ++i)
        for (double v : {theory.at(i).x(), theory.at(i).y(), actual.at(i).x(), actual.at(i).y()})
            if (!std::isfinite(v))
                return QTransform();
    const std::vector<cv::Point2d> source = withHelperPoints(theory);
    const std::vector<cv::Point2d> target = withHelperPoints(actual);
    cv::Mat a;
    try {
        a = cv::estimateAffine2D(source, target, cv::noArray(), cv::RANSAC, 3.0, 2000, 0.99, 10);
    } catch (const cv::Exception &e) {
        qWarning("整体定位计算失败: %s", e.what());
        return QTransform();
    }
    if (a.empty())
        return QTransform();
    // QTransform multiplies row vectors, so the linear part goes in transposed, column by column.
    return QTransform(a.at<double>(0, 0), a.at<double>(1, 0), a.at<double>(0, 1), a.at<double>(1, 1),
                      a.at<double>(0, 2), a.at<double>(1, 2));
}
