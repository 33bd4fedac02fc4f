/*
 * Finds a circle by sliding a one-pixel ring over a distance map of the region's contours. The
 * ring is cached by pixel size, then placed, refined and scored against the tolerance. Each
 * failing step sets size to 0 and returns, so callers must look at size before the other fields.
 */
#include "circlerecognizer.h"

#include <opencv2/imgproc.hpp>

namespace {

// With f = 41 the ring is drawn in a 41 x 41 image about (20, 20) with radius 20, touching columns
// 0 and 40.
void build(KCircleTemplate &cache, int f)
{
    cache.key = f;
    cv::Mat ring(f, f, CV_8UC1, cv::Scalar(0));
    cache.centre = cv::Point(int(ring.cols * 0.5), int(ring.rows * 0.5));
    cv::circle(ring, cache.centre, int(f * 0.5), cv::Scalar(255), 1, cv::LINE_8);
    cache.points.clear();
    cv::findNonZero(ring, cache.points);
    shuffleTemplatePoints(cache.points);
}

} // namespace

void recognizeCircle(const cv::Mat &image, const KRecognitionSettings &settings, KCircleTemplate &cache,
                     KRecognitionResult &result)
{
    const int f = int(settings.cmRadius * settings.pixelsPerMM);
    if (f < 10) {
        result.size = 0;
        return;
    }
    if (f != cache.key)
        build(cache, f);
    cv::Rect area;
    cv::Mat region = recognitionRegionCopy(image, settings.rangeW, settings.rangeH, area);
    if (region.empty() || cache.points.empty()) {
        result.size = 0;
        return;
    }
    const KContours contours = regionContours(region);
    if (contours.empty()) {
        result.size = 0;
        return;
    }
    // A circle looks the same at any angle, so one unrotated list is enough.
    const std::vector<KTemplatePoints> rotations {cache.points};
    const cv::Mat distance = outlineDistanceMap(region.size(), contours, true);
    KOutlineFit fit = placeOutline(distance, contours, rotations);
    if (!fit.placed) {
        result.size = 0;
        return;
    }
    if (int(fit.coarse) >= 1)
        refineOutline(distance, rotations, fit);
    else
        // The placement fits to under a pixel: there is nothing to slide, so
        // the placement itself is scored.
        outlineScore(distance, cache.points, fit.t, fit.score);
    if (!outlineAccepted(fit.score, cache.points.size(), settings.tolerance)) {
        result.size = 0;
        return;
    }
    result.size = f;
    // Region origin, template offset and template centre add up to image pixels.
    result.point = cv::Point(area.x + fit.t.x + cache.centre.x, area.y + fit.t.y + cache.centre.y);
    cv::Point2d centre;
    result.exact = outlineCentre(contours, cv::Point2d(fit.t + cache.centre), centre)
        ? cv::Point2d(area.tl()) + centre
        : cv::Point2d(result.point);
    result.angle = 0;
}
