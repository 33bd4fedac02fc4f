#pragma once

#include <QList>
#include <QPointF>

#include <opencv2/core.hpp>

#include <vector>

// One round dot of a calibration grid seen by the camera.
struct KGridDot
{
    float x = 0, y = 0; // mm from the camera centre, y upwards
    float distance = 0; // px, the larger of the column and row distances from the image centre
};

// The round dots of frame (8-bit grey) between 0.1 mm and 1 mm across (by
// area), nearest to the image centre first.
std::vector<KGridDot> findGridDots(const cv::Mat &frame, double pixelsPerMM);

// The num x num dots nearest the centre as machine positions (camera offsets
// plus at, the camera centre's machine position), row by row from the top,
// each row from left to right. Missing dots are filled in at the camera
// centre, so that callers can index the grid; found says how many were real.
QList<QPointF> arrangeGrid(std::vector<KGridDot> dots, int num, const QPointF &at, int &found);
