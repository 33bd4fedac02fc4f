#pragma once

// Repair of noisy paths: imported drawings often give smooth curves as many
// short, jittery lines. The path is cut into runs at its sharp corners; each
// run is thinned, resampled densely, fitted with one cubic spline and rebuilt
// as short lines through evenly spaced samples. Corners between runs stay,
// since every fit passes through its run's ends.

#include "geometry/kcutpath.h"

#include <QPointF>

#include <vector>

// The most samples one run is rebuilt from, so that a tiny spacing cannot
// exhaust memory (10 m of run at 0.01 mm); nor are samples made closer than
// MinSampleSpacing (mm), far below what a cut can show.
constexpr int MaxRepairSamples = 1000000;
constexpr double MinSampleSpacing = 0.001;
// The most pieces one segment is cut into by densifyLongSegments; longer
// segments get a proportionally longer step.
constexpr int MaxSegmentPieces = 1000000;

// The repaired path: plain lines (no flag bits), the path's three flags left
// unset. spacing (mm) is the distance between spline samples; a spacing that
// is not above 0 is refused with an empty path. A path with no run (fewer
// than two segments, or only lead pieces) comes back as a copy; a run too
// short for two samples is kept as it was. Lead pieces never reach the result.
KCutPath fitSplinePath(const KCutPath &path, double spacing);

// The path cut into runs at every turn sharper than thresholdDeg (degrees of
// direction change); lead pieces are left out.
std::vector<KCutPath> splitAtCorners(const KCutPath &path, double thresholdDeg);

// The path flattened and thinned by farthest-point simplification within tol
// (mm); both ends of every step longer than sqrt(keep2) (mm²) survive. The
// result is new lines; a path of at most one segment comes back flattened.
// Every two-thousandth point is kept as well (a point of the curve), which
// bounds the work per point.
KCutPath simplifyPath(const KCutPath &path, double tol, double keep2);

// Appends to out the points of points[first+1 .. last-1] that the
// simplification keeps, in order (points[last] is the caller's to append).
// forced[i] set: point i is kept whenever a scan meets it. Works with an
// explicit stack, so that a long dense run cannot overflow the call stack.
void farthestPointSimplify(const std::vector<QPointF> &points, int first, int last, double tol2,
                           std::vector<QPointF> &out, const std::vector<char> &forced);

// Segments longer than 3 mm cut into pieces of step (mm); the others kept.
KCutPath densifyLongSegments(const KCutPath &path, double step);
// An arc as chords within step (mm), a line as pieces step long (the last
// one shorter, and dropped when under 0.001 mm).
KSegmentList subdivideSegment(const KCutSegment &segment, double step);
