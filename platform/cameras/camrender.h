#pragma once

// Frames of the scene as one camera sees it. A world point p (machine mm)
// lands on the upright pixel ((p.x - cx) * ppm + W / 2, H / 2 - (p.y - cy) * ppm),
// pixel centres on whole numbers; the camera's mounting mirrors and turns that
// picture so that the view's orientation settings of the same values undo it.

#include "camexport.h"
#include "camscene.h"

#include <opencv2/core.hpp>

#include <vector>

namespace camsim {

struct View
{
    double cx = 0, cy = 0; // mm, the camera centre on the machine
    int width = 0, height = 0; // px
    bool mirrorX = false, mirrorY = false;
    double angle = 0; // deg
    double gain = 1; // grey factor of exposure and gain
    unsigned long long frame = 0; // varies the noise
};

// An 8-bit grey frame of view.width x view.height; cuts (machine mm) are
// painted over the scene's marks.
CAMSIM_EXPORT cv::Mat render(const Scene &scene, const View &view, const std::vector<Mark> &cuts = {});

// Where a drawing point of a mark group appears in the frame (sub-pixel).
CAMSIM_EXPORT bool pixelOf(const Scene &scene, const View &view, Point drawing, int group, double &u, double &v);

} // namespace camsim
