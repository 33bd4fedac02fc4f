#pragma once

// Clean-up of duplicate and crossing shapes on their parameter lists (as an
// entity's params give them): a line is [x1, y1, x2, y2], mm; an arc or
// circle [cx, cy, r, start, end] with angles in radians.

#include <QList>

// Merges B into A when they overlap: collinear lines that share more than an
// end point, or concentric arcs of one radius whose ranges overlap. True when
// B is covered by the merged A (then B can be dropped); A is changed only
// when true. Lines that only touch end to end are not merged. tolerance (mm,
// at least 1e-6) is how near points and radii must be.
bool entitiesOverlap(QList<double> &a, const QList<double> &b, double tolerance);

// Splits two crossing lines at their crossing point X. When the segments
// cross, A is rewritten as the lines of both in groups of four values: A's
// halves [a1, X, X, a2] (or A itself when X lies within tolerance of one of
// its ends), then B's the same way; B is left alone. True when at least one
// of the two lines was split; false with A unchanged when they do not cross.
bool splitLinesAtIntersection(QList<double> &a, const QList<double> &b, double tolerance);
