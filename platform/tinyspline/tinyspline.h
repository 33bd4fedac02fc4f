#pragma once

// B-splines in the plane, rational or not: checked construction, evaluation
// by de Boor's scheme, decomposition into Bezier pieces by Boehm knot
// insertion, and cubic Bezier pieces that follow a rational spline within a
// tolerance.
//
// Invariant of a valid spline: degree >= 1; at least degree + 1 control
// points; knots = points + degree + 1 finite values, non-decreasing, none
// repeated more than degree + 1 times; the domain [knots[degree],
// knots[points]] is not empty; no weights, or one finite positive weight per
// control point.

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
    TooLarge, // more than MaxKnots knots, or more than MaxPieces cubic pieces
    BadWeights, // not one weight per control point, or a weight not finite and positive
};

constexpr int MaxDegree = 16;
constexpr std::size_t MaxKnots = 100000;
constexpr std::size_t MaxPieces = 100000; // cubic pieces of toCubics

const char *statusText(Status status);

struct BSpline
{
    int degree = 3;
    std::vector<double> knots;
    std::vector<Point> points;
    std::vector<double> weights; // empty: every weight 1 (not rational)
};

// True when the spline has weights and they are not all equal (equal weights
// give the same curve as none).
bool isRational(const BSpline &spline);

Status check(const BSpline &spline);

// The point at parameter u, clamped into the domain. The spline must be valid.
Point evaluate(const BSpline &spline, double u);

// The Bezier pieces of the spline over its domain, one group of degree + 1
// control points per non-empty knot span in order; each group starts at the
// end point of the previous one (unless a knot of full multiplicity breaks
// the curve there). Nothing is written unless the spline is valid. For a
// rational spline, weights (when not null) gets the weight of every point;
// the pieces are then rational Bezier pieces.
Status toBeziers(const BSpline &spline, std::vector<Point> &out, std::vector<double> *weights = nullptr);

// Cubic Bezier pieces, in groups of four points as toBeziers gives them, that
// stay within tolerance of the spline at every parameter of each piece (each
// Bezier piece of the spline is halved until its cubic is close enough).
// Nothing is written unless the spline is valid and at most MaxPieces do. A
// tolerance below 1e-9 (or NaN) counts as 1e-9.
Status toCubics(const BSpline &spline, double tolerance, std::vector<Point> &out);

} // namespace tinyspline
