#pragma once

// Speed planning of one piece of a cutting path (a run without reversals) and
// its sampling once per interpolation period.

#include "geometry/interpolation.h"
#include "geometry/vqspline.h"

#include <atomic>
#include <vector>

// A piece parameterised by chord length s: x(s), y(s) through its points.
// Invariant: s starts at 0, is strictly increasing and has the splines' size.
struct KPiecePath
{
    std::vector<double> s; // units
    vq::spline x;
    vq::spline y;

    double length() const { return s.empty() ? 0.0 : s.back(); }
    QPointF at(double position) const { return QPointF(x.valueAt(position), y.valueAt(position)); }
};

// Builds the chord-length parameterisation (points within 1e-6 of the last
// kept one are dropped; the piece's end is kept exactly) with splines of the
// given type. False for fewer than 2 distinct points.
bool makePiecePath(const KPathPoints &piece, int splineType, KPiecePath &path);

// Curvature (1/units) at s: on cubic splines the smaller of the exact value
// and the difference value with step h; on linear splines the difference
// value alone. Never NaN.
double curvatureAt(const KPiecePath &path, double s, double h);

// One knot of a piece's speed plan; a plan is sorted by s.
struct KSpeedKnot
{
    double v = 0; // speed at the knot, units/s
    double s = 0; // chord position, units
    double vMax = 0; // highest speed of the segment that ends here, units/s
    double acc = 0; // acceleration of that segment, units/s^2
    double jerkUp = 0; // jerk when the segment accelerates, 1e4 units/s^3
    double jerkDown = 0; // jerk when it decelerates, 1e4 units/s^3
    int firstSample = 0; // where the segment's samples begin in the list last stepped
    int lastSample = 0; // one past its last sample
};
using KSpeedPlan = std::vector<KSpeedKnot>;

// The initial plan of a piece fitted with cubic splines: knots at the
// curvature speed limits, settled into their local minima, with each
// segment's speed bounded by the curvature at its quarter points.
KSpeedPlan initialPlan(const KPiecePath &cubic, const KInterpolationParams &params);

// Chord positions of every period sample of the plan, starting with the first
// knot's position; records each segment's firstSample and lastSample.
std::vector<double> stepPlan(KSpeedPlan &plan, const KInterpolationParams &params);

// Lowers the knot speeds to what the neighbouring knots can reach.
void limitToReachable(KSpeedPlan &plan, const KInterpolationParams &params);

// Refines the plan segment by segment until the jerk filter moves no sample
// of a segment by more than curveError. Stops early when stop is set.
void refineSegments(KSpeedPlan &plan, const KPiecePath &linear, const KInterpolationParams &params,
                    const std::atomic<bool> *stop);
// Refines the plan over the whole piece (bound 1.01 * curveError).
void refinePath(KSpeedPlan &plan, const KPiecePath &linear, const KInterpolationParams &params,
                const std::atomic<bool> *stop);

// Refines the plan and returns the piece's samples, the first at its start
// and the last at its end; none after a stop.
KPathPoints samplePlan(KSpeedPlan &plan, const KPiecePath &linear, const KInterpolationParams &params,
                       const std::atomic<bool> *stop);

// One piece from its points to its period samples; empty for fewer than 2
// distinct points.
KPathPoints planPieceMotion(const KPathPoints &piece, const KInterpolationParams &params,
                            const std::atomic<bool> *stop);
