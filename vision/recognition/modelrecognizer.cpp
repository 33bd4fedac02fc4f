#include "modelrecognizer.h"

#include <opencv2/imgproc.hpp>

namespace {

// px² per template point: how much better a rotated fit must score to beat
// the unrotated one, so that noise alone never turns a mark.
constexpr float unrotatedPreference = 0.1f;

} // namespace

void buildModelTemplate(KModelTemplate &cache, const QString &name, const std::vector<cv::Point> &model)
{
    cache.name = name;
    cache.source = model;
    cache.rotations.clear();
    cache.size = 0;
    if (model.empty())
        return;
    cache.identify = model.back();
    KTemplatePoints points(model.begin(), model.end() - 1);
    if (points.empty())
        return;
    shuffleTemplatePoints(points);
    const cv::Rect box = cv::boundingRect(points);
    cache.size = std::max(box.width, box.height);
    cache.rotations = rotatedTemplates(points, cv::Point2f(float(cache.identify.x), float(cache.identify.y)));
}

int preferUnrotated(const std::vector<float> &scores, size_t pointCount, float &best)
{
    const int middle = int(scores.size()) / 2;
    if (scores.empty())
        return -1;
    best = scores[size_t(middle)] - float(pointCount) * unrotatedPreference;
    int selected = middle;
    for (size_t j = 0; j < scores.size(); ++j) {
        if (best > scores[j]) {
            best = scores[j];
            selected = int(j);
        }
    }
    return selected;
}

void recognizeModel(const cv::Mat &image, const KRecognitionSettings &settings, const KModelTemplate &cache,
                    KRecognitionResult &result)
{
    result.size = 0;
    if (cache.rotations.empty() || cache.rotations.front().empty())
        return;
    cv::Rect area;
    cv::Mat region = recognitionRegionCopy(image, settings.rangeW, settings.rangeH, area);
    if (region.empty())
        return;
    const KContours contours = regionContours(region);
    if (contours.empty())
        return;
    const cv::Mat distance = outlineDistanceMap(region.size(), contours, false);
    KOutlineFit fit = placeOutline(distance, contours, cache.rotations);
    if (!fit.placed)
        return;
    refineOutline(distance, cache.rotations, fit);
    // Only this scan's scores decide: the slides' best score was of the
    // coarse rotation.
    std::vector<float> scores;
    if (!rotationScores(distance, cache.rotations, fit.t, scores))
        return;
    const size_t count = cache.rotations.front().size();
    float best = 0;
    const int selected = preferUnrotated(scores, count, best);
    if (!outlineAccepted(best, count, settings.tolerance))
        return;
    result.size = cache.size;
    result.point = cv::Point(area.x + cache.identify.x + fit.t.x, area.y + cache.identify.y + fit.t.y);
    // A model's points need not follow one outline (a standard model is its
    // pixels row by row): no area centre refines the placement.
    result.exact = cv::Point2d(result.point);
    result.angle = outlineRotationAngle(selected, int(cache.rotations.size()));
}
