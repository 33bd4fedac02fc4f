#pragma once

// The outline matching that the circle, the cross and the user model share:
// the binarised search region's contours become a distance map, a template
// (a list of outline points, one list per rotation) is placed on contour
// points where its largest distance is least, then slid along two lines to
// the least variance of its distances.

#include <opencv2/core.hpp>

#include <cfloat>
#include <vector>

using KContours = std::vector<std::vector<cv::Point>>;
// Template points in template pixels; the first one is the anchor that the
// coarse placement sets on contour points. Every rotation of a template has
// as many points as the others.
using KTemplatePoints = std::vector<cv::Point>;

// The centred search region of an image of size: fractions rangeW and rangeH
// of its width and height.
cv::Rect recognitionRegion(cv::Size image, double rangeW, double rangeH);

// A copy of image's search region and in area where it lies; empty when the
// image or the region is (fractions beyond 0..1 are cut to the image).
cv::Mat recognitionRegionCopy(const cv::Mat &image, double rangeW, double rangeH, cv::Rect &area);

// greys: the least difference of the mean blurred grey of the light and the
// dark side that counts as outlines rather than noise split in two
constexpr double minimumOutlineStep = 4;

// The outlines of the light and dark areas of region (8-bit grey): a 7 x 7 box
// blur and Otsu's threshold in place, then every contour with every pixel.
// None when the two sides differ by less than minimumOutlineStep.
KContours regionContours(cv::Mat &region);

// Per pixel of a size area the Euclidean distance (px, 32-bit float) to the
// nearest contour pixel. eraseBorder first clears the contour pixels of the
// area's two outermost rows and columns, where shapes cut off by the region end.
// Empty when no contour pixel is left: a distance to nothing would fit any
// template without a deviation.
cv::Mat outlineDistanceMap(cv::Size size, const KContours &contours, bool eraseBorder);

// Shuffles template points in a fixed order: the coarse placement abandons
// a candidate sooner when far points come early, and a fixed seed keeps the
// template, and so which of equal candidates wins, the same in every run.
void shuffleTemplatePoints(KTemplatePoints &points);

struct KOutlineFit
{
    bool placed = false; // some candidate kept every point on the map
    cv::Point t; // px, the template's offset in the region
    int rotation = 0; // index of the template list
    float coarse = FLT_MAX; // px, the placement's largest distance
    float score = FLT_MAX; // px², sum of squared deviations from the mean distance
};

// The template's distances at offset t: false when a point leaves the map,
// else score = the sum of squared deviations from their mean.
bool outlineScore(const cv::Mat &distance, const KTemplatePoints &points, cv::Point t, float &score);

// The candidate with the least largest distance over every contour point
// and rotation. A candidate is given up as soon as its largest distance passes
// the best so far; one that leaves the map ends the rotations at that point.
KOutlineFit placeOutline(const cv::Mat &distance, const KContours &contours,
                         const std::vector<KTemplatePoints> &rotations);

// Slides the placed template along x, then along y, by up to trunc(coarse)
// pixels each way, keeping the least score; nothing when trunc(coarse) is 0.
void refineOutline(const cv::Mat &distance, const std::vector<KTemplatePoints> &rotations, KOutlineFit &fit);

// px: how far the area centre of the matched outline may lie from where the
// whole-pixel placement puts it
constexpr double outlineCentreReach = 2;

// The area centre (region px, to a fraction of a pixel) of the contour whose
// area centre lies nearest to expected: over a whole outline the contour's
// pixel steps average out, which whole-pixel placements cannot do. False
// when no contour encloses an area within outlineCentreReach of expected.
bool outlineCentre(const KContours &contours, const cv::Point2d &expected, cv::Point2d &centre);

// The scores of every rotation at offset t; false when one leaves the map.
bool rotationScores(const cv::Mat &distance, const std::vector<KTemplatePoints> &rotations, cv::Point t,
                    std::vector<float> &scores);

// Templates turned by -8 to +8 degrees in half-degree steps: list
// outlineRotationCount / 2 is the unturned one. A positive angle turns
// counter-clockwise on screen (rows downwards), as cv::getRotationMatrix2D does.
constexpr int outlineRotationCount = 33;
// Degrees of rotation list i out of count lists (0 when there are fewer than 2).
double outlineRotationAngle(int i, int count);
// points turned about centre (template px) by each list's angle, rounded to
// whole pixels; every list keeps the points' order.
std::vector<KTemplatePoints> rotatedTemplates(const KTemplatePoints &points, cv::Point2f centre,
                                              int count = outlineRotationCount);

// The score is a sum over count points; tolerance limits their variance (px²).
inline bool outlineAccepted(float score, size_t count, double tolerance)
{
    return score < double(count) * tolerance;
}
