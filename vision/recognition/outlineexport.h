#pragma once

#include <QList>
#include <QPolygonF>
#include <QRectF>

#include <opencv2/core.hpp>

// The outlines of the light and dark areas of image (8-bit grey) as drawing
// polygons in mm, y upwards, placed 1 mm beyond the right and bottom values
// of bounds (the drawing's extent) so that they land beside the drawing.
QList<QPolygonF> outlinesToDrawing(const cv::Mat &image, double pixelsPerMM, const QRectF &bounds);
