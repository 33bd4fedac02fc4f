#pragma once

#include "ifovtypes.h"

#include <vector>

namespace NS_ORV_OTV2 {

// Small numeric services of the fill planner.

// The deflection at b of the path a, b, c: 0 straight on, 3.14159265 a full
// reversal; NaN (failing every comparison) when a leg has no length.
double turnAngle(const PlanPoint &a, const PlanPoint &b, const PlanPoint &c);
// Cuts every path at each vertex that turns by more than 0.3 rad; the corner
// ends one piece and starts the next.
std::vector<PlanPolyline> splitAtCorners(const std::vector<PlanPolyline> &paths);
double powInt(double x, int n);

// Keeps the jerk of samples taken every period seconds within 50000 mm/s³ by
// spreading each excess over its neighbourhood; positions beyond the
// neighbourhood stay. Fewer than two points are left alone.
void limitJerk(std::vector<PlanPoint> &samples, double period);
// The weight of the jerk kernel for 10 ms and 35 ms at 1 ms samples.
constexpr double kJerkKernelWeight = 1.105633802817465;

// Three-point means, n times; the ends lean 0.8 on themselves (at least two values).
void smoothPolyline(std::vector<double> &values, int n);
// The same on the inner values only; the ends stay.
void smoothPolylineInner(std::vector<double> &values, int n);
// Smooths, pushes each value away from its smoothed one by factor, smooths again.
void smoothPolylineCompensated(std::vector<double> &values, int n, double factor);

// The polygon whose outer ring starts nearest to the point; 0 for lists of none or one.
size_t nearestPolygonByStart(const PlanMultiPolygon &polygons, const PlanPoint &point);
// The circle through three points; false when their x or their y values all agree within 0.001.
bool circleThroughPoints(const PlanPoint &p1, const PlanPoint &p2, const PlanPoint &p3, PlanPoint &centre,
                         double &radius);

} // namespace NS_ORV_OTV2
