/*
 * Scores template points by looking up their distances to the nearest contour pixel, so a fit
 * costs one map read per point. A region is copied out, reduced to contours and turned into a
 * distance map; placeOutline then finds a coarse offset and refineOutline improves it.
 * rotationScores compares the rotations at that final offset. The functions keep no state between
 * calls, and the map, contours and offsets must all come from the same region.
 */
#include "outlinematch.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Distances at the template points offset by t, in list order; false as soon
// as one falls off the map.
template<class F> bool visit(const cv::Mat &distance, const KTemplatePoints &points, cv::Point t, F f)
{
    const int w = distance.cols, h = distance.rows;
    for (const cv::Point &q : points) {
        const int x = q.x + t.x, y = q.y + t.y;
        if (x < 0 || x >= w || y < 0 || y >= h)
            return false;
        // Stopping early at f's request still returns true, so callers can tell an abandoned
        // candidate from one off the map.
        if (!f(distance.ptr<float>(y)[x]))
            return true;
    }
    return true;
}

} // namespace

cv::Rect recognitionRegion(cv::Size image, double rangeW, double rangeH)
{
    const int c = image.width, r = image.height;
    // Width 1280 with rangeW 0.5 gives x 320 and width 640, leaving equal margins.
    return cv::Rect(int((1 - rangeW) * c * 0.5), int((1 - rangeH) * r * 0.5), int(c * rangeW), int(r * rangeH));
}

cv::Mat recognitionRegionCopy(const cv::Mat &image, double rangeW, double rangeH, cv::Rect &area)
{
    // A fraction of 1.5 would start at x -320 with width 1920; the intersection cuts that back to
    // the image.
    area = recognitionRegion(image.size(), rangeW, rangeH) & cv::Rect(0, 0, image.cols, image.rows);
    if (image.empty() || area.empty())
        return cv::Mat();
    // regionContours overwrites its region, so a mere view would alter the caller's image.
    return image(area).clone();
}

KContours regionContours(cv::Mat &region)
{
    cv::blur(region, region, cv::Size(7, 7));
    cv::Mat bin;
    cv::threshold(region, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    KContours contours;
    // Otsu's threshold splits even a plain picture in two: on sensor noise
    // that gives speckle, which a ring fits everywhere. Only a real step
    // between the two sides makes outlines.
    const int light = cv::countNonZero(bin);
    // With one side empty its mean would be 0, and the other side's grey would pass for a step.
    if (light == 0 || light == bin.rows * bin.cols)
        return contours;
    const double step = cv::mean(region, bin)[0] - cv::mean(region, ~bin)[0];
    // The step is measured before this line because region still holds the blurred greys until
    // here.
    bin.copyTo(region);
    if (step < minimumOutlineStep)
        return contours;
    cv::findContours(region, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    return contours;
}

cv::Mat outlineDistanceMap(cv::Size size, const KContours &contours, bool eraseBorder)
{
    // distanceTransform measures to the nearest zero pixel, hence contours are drawn as 0 on a
    // field of 1.
    cv::Mat map(size, CV_8UC1, cv::Scalar(1));
    cv::drawContours(map, contours, -1, cv::Scalar(0), 1, cv::LINE_8);
    if (eraseBorder)
        cv::rectangle(map, cv::Rect(0, 0, size.width, size.height), cv::Scalar(1), 3);
    if (cv::countNonZero(map) == map.rows * map.cols)
        return cv::Mat();
    cv::Mat distance;
    cv::distanceTransform(map, distance, cv::DIST_L2, cv::DIST_MASK_3, CV_32F);
    return distance;
}

void shuffleTemplatePoints(KTemplatePoints &points)
{
    cv::RNG rng(0x5eed);
    cv::randShuffle(points, 1, &rng);
}

bool outlineScore(const cv::Mat &distance, const KTemplatePoints &points, cv::Point t, float &score)
{
    if (points.empty())
        return false;
    // The first pass gets the mean and proves that every point is on the map, so the second needs
    // no check. Distances 1, 1, 3, 3 have mean 2 and score 4; an even distance of 2 all round
    // scores 0, so a template slightly too large or small still fits.
    float sum = 0;
    if (!visit(distance, points, t, [&](float d) {
            sum += d;
            return true;
        }))
        return false;
    const float mean = sum / float(points.size());
    float s = 0;
    visit(distance, points, t, [&](float d) {
        const double e = double(d - mean);
        s += float(e * e);
        return true;
    });
    score = s;
    return true;
}

KOutlineFit placeOutline(const cv::Mat &distance, const KContours &contours,
                         const std::vector<KTemplatePoints> &rotations)
{
    KOutlineFit fit;
    if (distance.empty())
        return fit;
    float best = std::numeric_limits<float>::max();
    for (const auto &contour : contours) {
        for (const cv::Point &p : contour) {
            for (size_t i = 0; i < rotations.size(); ++i) {
                const KTemplatePoints &points = rotations[i];
                if (points.empty())
                    continue;
                // Each rotation has its own turned anchor, so the offset is worked out anew for
                // each list.
                const cv::Point t = p - points.front();
                float f = 0;
                bool complete = true;
                const bool valid = visit(distance, points, t, [&](float d) {
                    f = std::max(f, d);
                    if (f > best)
                        complete = false;
                    return complete;
                });
                if (!valid)
                    break;
                // The strict comparison keeps the first of equal candidates, which makes the
                // result depend on contour, point and rotation order.
                if (complete && f < best) {
                    best = f;
                    fit.placed = true;
                    fit.t = t;
                    fit.rotation = int(i);
                    fit.coarse = f;
                }
            }
        }
    }
    return fit;
}

void refineOutline(const cv::Mat &distance, const std::vector<KTemplatePoints> &rotations, KOutlineFit &fit)
{
    if (!fit.placed)
        return;
    // A coarse distance of 3.7 gives u 3 and tries shifts -3 to 2; below 1 the placement stays and
    // fit.score keeps its initial value.
    const int u = int(fit.coarse);
    if (u < 1)
        return;
    const KTemplatePoints &points = rotations[size_t(fit.rotation)];
    for (int axis = 0; axis < 2; ++axis) {
        // fit.t must stay put while its axis is scanned, since the shifts count from it. The y
        // pass starts from the x pass's choice and has to beat its score.
        cv::Point chosen = fit.t;
        for (int d = -u; d < u; ++d) {
            const cv::Point t = axis == 0 ? cv::Point(fit.t.x + d, fit.t.y) : cv::Point(fit.t.x, fit.t.y + d);
            float s;
            if (outlineScore(distance, points, t, s) && s < fit.score) {
                fit.score = s;
                chosen = t;
            }
        }
        fit.t = chosen;
    }
}

bool outlineCentre(const KContours &contours, const cv::Point2d &expected, cv::Point2d &centre)
{
    double nearest = outlineCentreReach;
    bool found = false;
    for (const auto &contour : contours) {
        const cv::Moments m = cv::moments(contour);
        // Contours that enclose next to nothing, such as thin lines, have no usable centre, and
        // dividing by a zero area is avoided.
        if (std::fabs(m.m00) < 1)
            continue;
        const cv::Point2d c(m.m10 / m.m00, m.m01 / m.m00);
        const double d = std::hypot(c.x - expected.x, c.y - expected.y);
        // nearest starts at the reach, so this one test both limits the distance and picks the
        // closest centre.
        if (d <= nearest) {
            nearest = d;
            centre = c;
            found = true;
        }
    }
    return found;
}

bool rotationScores(const cv::Mat &distance, const std::vector<KTemplatePoints> &rotations, cv::Point t,
                    std::vector<float> &scores)
{
    scores.assign(rotations.size(), 0);
    for (size_t j = 0; j < rotations.size(); ++j) {
        // The scores from the failing rotation onwards are left at 0, which would look like
        // perfect fits; callers must drop the list on false.
        if (!outlineScore(distance, rotations[j], t, scores[j]))
            return false;
    }
    return true;
}

double outlineRotationAngle(int i, int count)
{
    // With 33 lists, index 0 is -8 degrees, 16 is 0, 17 is 0.5 and 32 is 8.
    return count < 2 ? 0 : i * 16.0 / (count - 1) - 8;
}

std::vector<KTemplatePoints> rotatedTemplates(const KTemplatePoints &points, cv::Point2f centre, int count)
{
    std::vector<KTemplatePoints> rotations(size_t(std::max(count, 0)));
    // Without points the result still has count lists, all empty, which placeOutline skips.
    if (points.empty())
        return rotations;
    for (int i = 0; i < count; ++i) {
        const cv::Mat m = cv::getRotationMatrix2D(centre, outlineRotationAngle(i, count), 1);
        cv::transform(points, rotations[size_t(i)], m);
    }
    return rotations;
}
