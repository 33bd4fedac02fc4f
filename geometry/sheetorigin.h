#pragma once

// The origin and angle of a sheet on the machine from measured edge points.

#include <QPointF>

// A and B lie on one edge of the sheet, C and D on the other; a repeated
// point stands for a single measurement on its edge. The origin is:
//   A = B: the foot of the perpendicular from A onto the line CD;
//   C = D: the foot of the perpendicular from C onto the line AB;
//   otherwise the crossing of the lines AB and CD.
// angleDeg (degrees, y up, counter-clockwise, in (-360, 0]) is the direction
// from the origin to A in the first two cases and of A -> B in the last.
// False, with the outputs untouched, when AB and CD are parallel or a line
// needed is a single point. Points are compared with Qt's fuzzy equality.
bool spaceAngleAndOrigin(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d,
                         QPointF &origin, double &angleDeg);
