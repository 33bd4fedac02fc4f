#pragma once

// Parallel hatch lines over closed contours. The inside is decided by the
// even-odd rule over all contours together, so holes and islands need no
// nesting. Coordinates are mm, y up; angles rad, counter-clockwise from +x.

#include <QPointF>

#include <cstddef>
#include <cstdint>
#include <vector>

// A closed contour does not repeat its first point at the end.
struct KHatchPolyline
{
    std::vector<QPointF> points;
    bool closed = false;
};

enum class KHatchStatus {
    Ok = 0,
    BadSpacing, // spacing not finite or below the smallest spacing
    BadInput, // a coordinate or the angle is not finite
    TooManyLines, // more scan lines than the cap
    TooManyCrossings, // more crossings or pieces than the cap
};

const char *hatchStatusMessage(KHatchStatus status);

class KHatchLineGenerator
{
public:
    enum Mode : std::int32_t { OneWay = 0, TwoWay = 1, Bow = 2 };

    // Below it the joined lines' grid arithmetic has no resolution; callers
    // refuse smaller spacings for every mode.
    static constexpr double MinSpacing = 0.001; // mm
    // Bounds of one run, so that a tiny spacing over a large drawing ends
    // with a status instead of exhausting memory.
    static constexpr std::size_t MaxScanLines = 2000000;
    static constexpr std::size_t MaxCrossings = 8000000;

    double spacing = 0; // mm between neighbouring lines
    double angle = 0; // rad, direction of the lines
    std::int32_t mode = OneWay; // any other value than TwoWay or Bow runs as OneWay
    bool evenSpacing = false; // OneWay/TwoWay: spread the lines evenly over the height

    // Clears out, then fills it with one open polyline per piece in
    // generation order. Open contours and contours of fewer than 3 points
    // are ignored. Anything but Ok comes with an empty output.
    KHatchStatus generateHatchLines(const std::vector<KHatchPolyline> &contours,
                                    std::vector<KHatchPolyline> &out) const;

private:
    KHatchStatus separateLines(const std::vector<KHatchPolyline> &contours,
                               std::vector<KHatchPolyline> &out) const;
    KHatchStatus joinedLines(const std::vector<KHatchPolyline> &contours,
                             std::vector<KHatchPolyline> &out) const;
};
