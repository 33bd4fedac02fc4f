#pragma once

#include "vision/kvisionview.h"

#include <opencv2/core.hpp>

#include <array>

// The vision view's matrices, under its imageMutex: per camera index the last
// processed frame (empty when none), the virtual camera's picture and the copy
// recognition works on.
struct KVisionView::FrameStore
{
    std::array<cv::Mat, 4> cameraFrames;
    cv::Mat testImage;
    cv::Mat recognitionImage;
};
