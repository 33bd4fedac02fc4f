#pragma once

#include "outlinematch.h"
#include "recognitionsettings.h"

// The cross's templates: one point list per rotation from -8 to +8 degrees in
// half-degree steps (list 16 unrotated), built again when size or width change.
struct KCrossTemplate
{
    int size = -1, width = -1; // px, of the build
    std::vector<KTemplatePoints> rotations;
    cv::Point centre; // px, in the template
};

// Drops the contours that cannot be a cross of size and bar width (px): the
// bounding box of each one's polygon outline must lie within the tolerance's
// band around size, and the outline's area around that of the two bars.
// The last contour takes a dropped one's place, so the order changes.
void filterCrossContours(KContours &contours, int size, int width, double tolerance);

// Finds a cross of crossSize and lineWidth (mm) in the search region of image
// (8-bit grey). Writes result: found, its centre, size and angle in degrees
// (-8 to 8); else size 0 and nothing more.
void recognizeCross(const cv::Mat &image, const KRecognitionSettings &settings, KCrossTemplate &cache,
                    KRecognitionResult &result);
