#include "platform/hexsight/hsengine.h"

namespace hsengine {

double contrastThreshold(const cv::Mat&, int, double fixedThreshold)
{
    return fixedThreshold;
}

EdgeSet extractEdges(const cv::Mat&, const cv::Rect&, double)
{
    return EdgeSet();
}

} // namespace hsengine
