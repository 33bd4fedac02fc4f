#pragma once

// Automatic rounding of the corners between straight segments of a chain.
// Angles in degrees, lengths in mm, y up. Pure values: no entity involved.

#include "geometry/kcutsegment.h"

#include <vector>

// The angle of the corner from a into b on the material side, degrees in
// [0, 360]; 180 is a straight continuation and 180 when either segment is
// shorter than 0.001 mm. The material side follows from the contour's
// direction and whether it is cut as a hole.
double cornerAngle(const KCutSegment &a, const KCutSegment &b, bool negative, bool clockwise);

// The fillet of radius r (mm) between line a, which ends at the corner, and
// line b, which starts there. On success a ends and b starts at the tangent
// points and arc runs from one to the other turning with the corner. Nothing
// changes when the legs are too short, the opening exceeds 179 degrees or
// either segment is an arc.
bool filletLines(KCutSegment &a, KCutSegment &b, double radius, KCutSegment &arc);

struct KCornerRounding
{
    double radius = 0; // mm
    double minAngle = 5; // degrees, exclusive
    double maxAngle = 180; // degrees, exclusive
    // A closed chain keeps its first corner sharp, so that it still starts there.
    bool keepStart = false;
};

// Rounds every corner of the chain whose material-side angle lies strictly
// between the limits and whose fillet fits; a fillet shortens its legs, so
// the next corner sees them shortened. A closed chain also rounds its closing
// corner unless keepStart, and then starts on the fillet. rounded counts the
// fillets made.
std::vector<KCutSegment> roundCorners(std::vector<KCutSegment> segments, bool closed, bool negative,
                                      bool clockwise, const KCornerRounding &rounding, int *rounded = nullptr);
