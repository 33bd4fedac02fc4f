#pragma once

// The small craft steps on a cut path: the start point, the over-cut and its
// negative form (a gap left at the end), and the inverted leads. All work in
// place; lengths in mm, positions as ratios 0..1 of the path length.

#include "geometry/kcutpath.h"

#include <QList>

// Rotates the path to start at the ratio x of its cut length (leads not
// counted). A path whose ends do not meet is first closed by a laser-off
// travel line. A split that falls into a laser-off piece moves to the start
// of the next cut piece; x = 0 or x >= 1 keeps the order.
void setStartRatio(KCutPath &path, double x);

// Cuts the first len mm of the contour (from its first laser-on segment that
// is no lead) once more after the end. Trailing laser-off segments are always
// removed; nothing else happens unless 1e-6 <= len <= what can be retraced.
void overCut(KCutPath &path, double len);

// Ends the path len mm early, dropping trailing laser-off, lead and ring
// pieces that are left hanging. Unchanged unless 1e-6 <= len <= the cut
// length; the whole length leaves an empty path.
void shortenEnd(KCutPath &path, double len);

// Sets InvertedLead on the lead pieces numbered as KCutPath::leadPieces
// numbers them: -1 first, -2 last, 0, 1, ... the others in order.
void markInvertedLeads(KCutPath &path, const QList<int> &numbers);
