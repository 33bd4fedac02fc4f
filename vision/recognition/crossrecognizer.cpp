/*
 * Finds a cross in the region's contours and measures its tilt. Contours of the wrong size are
 * dropped first, then the unrotated and tilted templates are placed on a distance map of the rest
 * and refined. A last scan over the rotations at the found place settles the angle. Lower scores
 * are better, and a result of size 0 means no cross.
 */
#include "crossrecognizer.h"

#include <opencv2/imgproc.hpp>

namespace {

void build(KCrossTemplate &cache, int s, int w)
{
    cache.size = s;
    cache.width = w;
    cv::Mat cross(s, s, CV_8UC1, cv::Scalar(0));
    cache.centre = cv::Point(int(cross.cols * 0.5), int(cross.rows * 0.5));
    cv::drawMarker(cross, cache.centre, cv::Scalar(255), cv::MARKER_CROSS, s, w, cv::LINE_8);
    KContours outer;
    cv::findContours(cross, outer, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    // The bar ends lie on the template's edge, where a cross cut by its
    // drawing or blurred at its tips matches worst.
    KTemplatePoints points;
    // With s = 40 the points from 2 to 37 in both directions stay.
    if (!outer.empty()) {
        for (const cv::Point &p : outer.front()) {
            if (p.x >= 2 && p.x < s - 2 && p.y >= 2 && p.y < s - 2)
                points.push_back(p);
        }
    }
    shuffleTemplatePoints(points);
    cache.rotations = rotatedTemplates(points, cv::Point2f(float(cache.centre.x), float(cache.centre.y)));
}

} // namespace

void filterCrossContours(KContours &contours, int size, int width, double tolerance)
{
    // A tolerance of 50 gives a band from 0.6 to 1.95 times the nominal value, so a larger
    // tolerance widens it more upwards than downwards.
    const double low = 0.8 - tolerance * 0.4 / 100, high = 1.2 + tolerance * 1.5 / 100;
    // Each bar counts without the square where they cross: size 40 and width 6 give 2 * 6 * 34 =
    // 408.
    const int area = 2 * width * (size - width);
    std::vector<cv::Point> outline;
    for (size_t k = 0; k < contours.size();) {
        cv::approxPolyDP(contours[k], outline, 5, true);
        const cv::Rect box = cv::boundingRect(outline);
        const double a = cv::contourArea(outline);
        const bool keep = box.width >= size * low && box.width <= size * high && box.height >= size * low
            && box.height <= size * high && a >= area * low && a <= area * high;
        if (keep) {
            ++k;
            continue;
        }
        // k stays where it is, because the contour moved into this place has not been tested yet.
        contours[k] = std::move(contours.back());
        contours.pop_back();
    }
}

void recognizeCross(const cv::Mat &image, const KRecognitionSettings &settings, KCrossTemplate &cache,
                    KRecognitionResult &result)
{
    const int s = int(settings.pixelsPerMM * settings.crossSize), w = int(settings.pixelsPerMM * settings.lineWidth);
    if (s < 10 || w < 2 || s <= w) {
        result.size = 0;
        return;
    }
    if (s != cache.size || w != cache.width)
        build(cache, s, w);
    cv::Rect area;
    cv::Mat region = recognitionRegionCopy(image, settings.rangeW, settings.rangeH, area);
    if (region.empty() || cache.rotations.empty() || cache.rotations.front().empty()) {
        result.size = 0;
        return;
    }
    KContours contours = regionContours(region);
    filterCrossContours(contours, s, w, settings.tolerance);
    if (contours.empty()) {
        result.size = 0;
        return;
    }
    const cv::Mat distance = outlineDistanceMap(region.size(), contours, false);
    KOutlineFit fit = placeOutline(distance, contours, cache.rotations);
    if (!fit.placed) {
        result.size = 0;
        return;
    }
    refineOutline(distance, cache.rotations, fit);
    // The rotation scan also scores a placement that fits to under a pixel.
    std::vector<float> scores;
    if (!rotationScores(distance, cache.rotations, fit.t, scores)) {
        result.size = 0;
        return;
    }
    // Only a strictly lower score replaces the refined rotation, so a tie keeps it.
    int selected = fit.rotation;
    for (size_t j = 0; j < scores.size(); ++j) {
        if (scores[j] < fit.score) {
            fit.score = scores[j];
            selected = int(j);
        }
    }
    if (!outlineAccepted(fit.score, cache.rotations.front().size(), settings.tolerance)) {
        result.size = 0;
        return;
    }
    result.size = s;
    result.point = cv::Point(area.x + cache.centre.x + fit.t.x, area.y + cache.centre.y + fit.t.y);
    cv::Point2d centre;
    result.exact = outlineCentre(contours, cv::Point2d(fit.t + cache.centre), centre)
        ? cv::Point2d(area.tl()) + centre
        : cv::Point2d(result.point);
    // List 20, for example, is four half-degree steps past the unrotated list 16, which is 2
    // degrees.
    result.angle = outlineRotationAngle(selected, int(cache.rotations.size()));
}
