#pragma once

// Rows of equally spaced points turned into lines: the laser fires along the
// line at the row's pitch, which goes into the layer's dot pitch.

#include "document/kentity.h"

#include <QList>

struct KPointRows
{
    KEntityList points; // the points taking part, in row order
    KEntityList result; // a line per row of two or more points; a lone point as it was
    QList<double> dotPitch; // um per layer, the rows' pitches written in
};

namespace pointrows {
constexpr double RowTolerance = 0.005; // mm, how far a point may stray from its row and its pitch
}

// Sorts the points into rows along x (alongX) or columns along y, then scans
// them: a point continues the row when it lies in the row and at the row's
// pitch from the row's last point; a row's second point sets the pitch. A
// pitch that rounds to 0 um is not written.
KPointRows pointsToLines(const KEntityList &points, bool alongX, const QList<double> &dotPitch);
