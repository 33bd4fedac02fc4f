#pragma once

#include <QPointF>

#include <array>

// Millimetre offset from the camera centre of an image pixel (x the column,
// y the row): y grows upwards, against the rows.
inline QPointF pixelToCameraMM(const QPointF &pixel, int imgWidth, int imgHeight, double pixelsPerMM)
{
    return QPointF((pixel.x() - imgWidth * 0.5) / pixelsPerMM, (imgHeight * 0.5 - pixel.y()) / pixelsPerMM);
}

// The exposures a measurement tries in turn until the mark is found: the set
// one first, then ever further below and above it.
inline std::array<double, 5> exposureLadder(double exposure)
{
    return {exposure, exposure * 0.9, exposure * 1.1, exposure * 0.8, exposure * 1.2};
}

// A pixel counted from the image's bottom row instead of its top one.
inline QPointF pixelFromBottom(const QPointF &pixel, int imgHeight)
{
    return QPointF(pixel.x(), imgHeight - pixel.y());
}
