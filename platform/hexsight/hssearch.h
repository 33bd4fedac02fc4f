#pragma once

// The locator's search: coarse chamfer matching on an image pyramid, then
// refinement by iterative closest point at full resolution.

#include "platform/hexsight/hsmodel.h"
#include "platform/hexsight/hsscene.h"

#include <opencv2/core.hpp>

#include <map>
#include <memory>
#include <vector>

namespace hssearch {

// About twice what the circle, cross and user-model searches of a 2592 x
// 1944 frame at 50 px/mm sum over the recognizers' ranges of rotation and
// scale (2.9 and 4.1 billion cells); a fraction of a second per billion.
constexpr long long DefaultWorkLimit = 8000000000LL; // coarse cells
constexpr int GuardFactor = 20;

struct Settings
{
    double minRotation = -180, maxRotation = 180; // degrees
    bool nominalRotationEnabled = false;
    double nominalRotation = 0;
    double minScale = 0.8, maxScale = 1.2;
    bool nominalScaleEnabled = false;
    double nominalScale = 1;
    int polarity = 0; // HSLocator::ContrastPolarity
    double minModelPercentage = 50; // %
    int minRequiredFeatures = 50; // edge points a model needs
    bool maxInstancesEnabled = true;
    int maxInstances = 1;
    double conformity = 1.5; // px
    int positioningLevel = 5, recognitionLevel = 5; // 0..10
    // The search's effort is bounded by work, not time, so that it finds the
    // same on any machine under any load: the pose sweep stops before it
    // would sum more than this many coarse distance cells.
    long long workLimit = DefaultWorkLimit;
    // The time limit decides nothing a search finds; it only ends one that
    // runs far past it (GuardFactor times the limit of its own processor time).
    bool timeoutEnabled = false;
    int timeoutMs = 2000;
    bool entireImage = true;
    double toolX = 0, toolY = 0, toolWidth = 0, toolHeight = 0, toolRotation = 0; // px, degrees
};

// What the search derives from a model once (its edge features per pyramid
// level), kept while the model does not change.
struct PreparedModel;
class Cache
{
public:
    void clear() { m_models.clear(); }
    std::shared_ptr<PreparedModel> prepared(const HSModel& model);

private:
    std::map<const HSModel*, std::shared_ptr<PreparedModel>> m_models;
};

struct Result
{
    std::vector<HSInstancePose> instances; // best first
    bool timedOut = false; // stopped short: at the work limit or the time guard
    long long work = 0; // coarse cells summed by the pose sweep
};

Result locate(const cv::Mat& grey, const std::vector<const HSModel*>& models, const Settings& settings, Cache& cache);

// The model's reference points carried to an instance, in image pixels.
std::vector<cv::Point2d> referencePoints(const HSModel& model, const HSInstancePose& pose);

} // namespace hssearch
