#include "platform/hexsight/hssearch.h"

#include "platform/hexsight/hsengine.h"

namespace hssearch {

struct PreparedModel
{
    int version = -1;
};

std::shared_ptr<PreparedModel> Cache::prepared(const HSModel& model)
{
    std::shared_ptr<PreparedModel>& slot = m_models[&model];
    if (!slot || slot->version != HSModelAccess::data(model).version) {
        slot = std::make_shared<PreparedModel>();
        slot->version = HSModelAccess::data(model).version;
    }
    return slot;
}

Result locate(const cv::Mat&, const std::vector<const HSModel*>&, const Settings&, Cache&)
{
    return Result();
}

std::vector<cv::Point2d> referencePoints(const HSModel& model, const HSInstancePose& pose)
{
    std::vector<cv::Point2d> out;
    const double a = (pose.rotation) * CV_PI / 180.0;
    const double c = std::cos(a) * pose.scale, s = std::sin(a) * pose.scale;
    for (int i = 0; i < model.GetReferencePointCount(); ++i) {
        const double dx = model.GetReferencePointX(i), dy = model.GetReferencePointY(i);
        // Counter-clockwise on screen with y downwards.
        out.emplace_back(pose.x + c * dx + s * dy, pose.y - s * dx + c * dy);
    }
    return out;
}

} // namespace hssearch
