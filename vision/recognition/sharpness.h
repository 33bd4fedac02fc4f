#pragma once

#include <opencv2/core.hpp>

// How sharp region (8-bit grey) is: the mean over its pixels of the squared
// rising steps to the pixel below and to the right, each step, square and
// sum held in 8 bits as the grey values are (falling steps count 0).
double frameSharpness(const cv::Mat &region);
