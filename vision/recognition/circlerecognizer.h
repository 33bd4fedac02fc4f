#pragma once

#include "outlinematch.h"
#include "recognitionsettings.h"

// The circle's template, built again only when its pixel size changes.
struct KCircleTemplate
{
    int key = -1; // px, trunc(cmRadius x pixelsPerMM) of the build
    KTemplatePoints points;
    cv::Point centre; // px, in the template
};

// Finds a circular mark in the search region of image (8-bit grey) by its
// outline: a ring of radius trunc(f / 2), f = trunc(cmRadius x pixelsPerMM),
// so that a mark of radius r mm is found with cmRadius = 2r. Writes result:
// found, its centre, size f and angle 0; else size 0 and nothing more.
void recognizeCircle(const cv::Mat &image, const KRecognitionSettings &settings, KCircleTemplate &cache,
                     KRecognitionResult &result);
