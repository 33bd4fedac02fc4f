#pragma once

#include <opencv2/core/types.hpp>

// What the recognizers read of the vision view, taken as one copy so that a
// recognition sees consistent values while the operator edits the dialog.
struct KRecognitionSettings
{
    int typeIndex = 0; // 0 circle, 1 cross, 2 model, 3 image centre, 4 L shape, 5 three-point circle, 6 edge
    double pixelsPerMM = 200; // px/mm
    double cmRadius = 1; // mm; the circle's template ring has half of cmRadius x pixelsPerMM as its radius
    double crossSize = 1; // mm, arm to arm
    double lineWidth = 0.1; // mm, the cross's bar width
    double tolerance = 10; // px², the largest variance of the outline distances
    double rangeW = 1, rangeH = 1; // fractions 0..1 of the image, the centred search region
    int imgWidth = 1280, imgHeight = 960; // px
    int maxRadius = 2000; // px, the largest located circle radius
    double crossRowWidth = 1, crossColWidth = 1; // mm, the located cross's horizontal and vertical bar
    int directionL = 0; // the L corner: 0, 1, 2, 3 for 0, 90, 180, 270 degrees
};

// The outcome of one recognition in recognition-image pixels (x the column,
// y the row, pixel centres). size 0 means not found; the positions and the
// angle are then stale.
struct KRecognitionResult
{
    cv::Point point; // px, whole pixels as the view shows them
    // px, where the recognizer put the mark to a fraction of a pixel; the
    // whole pixel where it computes nothing finer. Measurements use this one:
    // a truncated point moves every mark the same way by up to a pixel.
    cv::Point2d exact;
    int size = 0; // px
    double angle = 0; // deg

    // Both positions from a sub-pixel one; point is truncated toward zero.
    void placeAt(const cv::Point2d &at)
    {
        exact = at;
        point = cv::Point(int(at.x), int(at.y));
    }
    // Both positions from a whole pixel.
    void placeAt(const cv::Point &at)
    {
        point = at;
        exact = cv::Point2d(at.x, at.y);
    }
};
