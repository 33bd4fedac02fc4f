#pragma once

// Non-rational B-splines in the plane: checked construction, evaluation by
// de Boor's scheme and decomposition into Bezier pieces by Boehm knot
// insertion.
//
// Invariant of a valid spline: degree >= 1; at least degree + 1 control
// points; knots = points + degree + 1 finite values, non-decreasing, none
// repeated more than degree + 1 times; the domain [knots[degree],
// knots[points]] is not empty.

#include <cstddef>
#include <vector>

namespace tinyspline {

struct Point
{
    double x = 0;
    double y = 0;
};

enum class Status {
    Ok,
    BadDegree, // below 1 or above MaxDegree
    TooFewPoints, // fewer than degree + 1 control points
    KnotCount, // not points + degree + 1 knots
    DecreasingKnots,
    KnotMultiplicity, // a knot repeated more than degree + 1 times
    EmptyDomain,
    NotFinite, // a knot or a coordinate is NaN or infinite
    TooLarge, // more than MaxKnots knots
};

constexpr int MaxDegree = 16;
constexpr std::size_t MaxKnots = 100000;

const char *statusText(Status status);

struct BSpline
{
    int degree = 3;
    std::vector<double> knots;
    std::vector<Point> points;
};

Status check(const BSpline &spline);

// The point at parameter u, clamped into the domain. The spline must be valid.
Point evaluate(const BSpline &spline, double u);

// The Bezier pieces of the spline over its domain, one group of degree + 1
// control points per non-empty knot span in order; each group starts at the
// end point of the previous one (unless a knot of full multiplicity breaks
// the curve there). Nothing is written unless the spline is valid.
Status toBeziers(const BSpline &spline, std::vector<Point> &out);

} // namespace tinyspline
