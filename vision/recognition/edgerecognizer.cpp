/*
 * Reports the shortest straight segment found in the search region. The region is binarised,
 * reduced to edges and searched for segments, and shortestEdge turns the chosen one into image
 * coordinates. The caller's result gets size 0 at the start and is replaced as a whole only when a
 * segment is found.
 */
#include "edgerecognizer.h"

#include "outlinematch.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

constexpr double degreesPerRadian = 57.29578;

} // namespace

KRecognitionResult shortestEdge(const std::vector<cv::Vec4i> &segments, cv::Point offset)
{
    KRecognitionResult r;
    if (segments.empty())
        return r;
    auto length = [](const cv::Vec4i &s) { return std::hypot(double(s[0] - s[2]), double(s[1] - s[3])); };
    const cv::Vec4i *chosen = &segments.front();
    for (const cv::Vec4i &s : segments) {
        if (length(s) < length(*chosen))
            chosen = &s;
    }
    const cv::Vec4i &s = *chosen;
    r.size = int(length(s));
    // The whole-pixel middle drops the half that exact keeps: ends at x = 10 and 15 give 12 here
    // and 12.5 there.
    r.point = cv::Point(offset.x + int((s[0] + s[2]) / 2.0), offset.y + int((s[1] + s[3]) / 2.0));
    r.exact = cv::Point2d(offset.x + (s[0] + s[2]) / 2.0, offset.y + (s[1] + s[3]) / 2.0);
    r.angle = std::atan2(double(s[0] - s[2]), double(s[1] - s[3])) * degreesPerRadian;
    return r;
}

void recognizeEdge(const cv::Mat &image, const KRecognitionSettings &settings, KRecognitionResult &result)
{
    result.size = 0;
    cv::Rect area;
    cv::Mat region = recognitionRegionCopy(image, settings.rangeW, settings.rangeH, area);
    if (region.empty())
        return;
    // Smoothing first keeps fine grain from breaking up the thresholded areas.
    cv::blur(region, region, cv::Size(7, 7));
    cv::threshold(region, region, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::Mat edges;
    cv::Canny(region, edges, 50, 200, 3, false);
    std::vector<cv::Vec4i> segments;
    // 1 px and half a degree; 200 votes, 100 px at least, gaps up to 20 px.
    cv::HoughLinesP(edges, segments, 1, CV_PI / 360, 200, 100, 20);
    const KRecognitionResult found = shortestEdge(segments, area.tl());
    if (found.size <= 0)
        return;
    result = found;
}
