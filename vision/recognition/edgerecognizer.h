#pragma once

#include "recognitionsettings.h"

#include <opencv2/core.hpp>

#include <vector>

// Finds a straight edge in the search region of image (8-bit grey): the
// region binarised (7 x 7 blur, Otsu), its Canny edges, and of the segments
// the probabilistic Hough transform finds there (100 px or longer) the
// shortest one. Writes result: found, the segment's middle, its length and
// its angle; else size 0.
void recognizeEdge(const cv::Mat &image, const KRecognitionSettings &settings, KRecognitionResult &result);

// The result of the shortest of segments (x1, y1, x2, y2 in region px; the
// first of equally short ones) found in a region at offset: its length (px,
// whole), middle (image px) and angle in degrees, atan2(x1 - x2, y1 - y2):
// 0 for a segment that runs up the image from its first end to its second,
// positive as it turns counter-clockwise on screen, 180 running down. None
// found: size 0.
KRecognitionResult shortestEdge(const std::vector<cv::Vec4i> &segments, cv::Point offset);
