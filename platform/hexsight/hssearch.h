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
    bool timedOut = false;
};

Result locate(const cv::Mat& grey, const std::vector<const HSModel*>& models, const Settings& settings, Cache& cache);

// The model's reference points carried to an instance, in image pixels.
std::vector<cv::Point2d> referencePoints(const HSModel& model, const HSInstancePose& pose);

} // namespace hssearch
