/*
 * Scores focus by subtracting a region from its copies shifted one pixel up and left and averaging
 * the squared differences, so an evenly grey region gives 0.
 */
#include "sharpness.h"

double frameSharpness(const cv::Mat &region)
{
    if (region.rows < 2 || region.cols < 2 || region.type() != CV_8UC1)
        return 0;
    const int w = region.cols - 1, h = region.rows - 1;
    const cv::Mat here = region(cv::Rect(0, 0, w, h));
    cv::Mat v, hz, s;
    cv::subtract(region(cv::Rect(0, 1, w, h)), here, v);
    cv::subtract(region(cv::Rect(1, 0, w, h)), here, hz);
    cv::multiply(v, v, v);
    cv::multiply(hz, hz, hz);
    cv::add(v, hz, s);
    cv::Scalar mean, stddev;
    cv::meanStdDev(s, mean, stddev);
    return mean[0];
}
