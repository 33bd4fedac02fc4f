#pragma once

// Interpolation of laser cutting paths into positions sampled once per
// interpolation period: sharp corners are rounded, the speed along each piece
// is planned within the line speed, acceleration, jerk and a contour-error
// bound, and the samples are filtered so that their second and third
// differences stay within the acceleration and jerk bounds.
// Units: drawing units (mm) and seconds.

#include <QPointF>
#include <QString>

#include <atomic>
#include <vector>

using KPathPoints = std::vector<QPointF>;

// The limits of one interpolation. Build it with the constructor, which
// clamps the settings to their usable ranges; check() names a field that no
// clamp can mend (a speed, acceleration or period not positive, a value that
// is not a number). A period below 1e-4 s is sampled without the refinement
// of the speed plan.
struct KInterpolationParams
{
    double lineSpeed = 0; // cruise speed, units/s
    double lineAccelerate = 0; // path acceleration, units/s^2
    double cornerError = 0.01; // corner rounding distance, units, in [0.01, 0.3]
    double curveError = 0.005; // contour-error bound and difference step, units, in [0.005, 0.1]
    double jerk = 1; // jerk bound, 1e4 units/s^3
    double period = 0.001; // interpolation period, s
    // Douglas-Peucker tolerance of a rounded corner's Bezier samples, units;
    // the drilling library's fine scanner steps keep more of them (1e-5).
    double cornerSimplify = 0.001;

    KInterpolationParams() = default;
    // lowpassFreq (Hz) is clamped to [1, 20] and scaled by sqrt(lineAccelerate / 500) into jerk.
    KInterpolationParams(double lineSpeed, double lineAccelerate, double cornerError, double curveError,
                         double lowpassFreq, double period);

    // Empty when the record is usable, else a message naming the field.
    QString check() const;
};

// Samples every non-empty path once per period, in input order: one position
// list per non-empty path. The paths are travelled as one joined motion; a
// sample at a junction starts the following list. Unusable parameters, fewer
// than two distinct points, a coordinate that is not a number, a motion of
// more than 2e7 periods (limits far outside any machine's range), or a stop
// (checked between pieces and between refinement rounds, so that another
// thread can end a long run promptly) give an empty result.
std::vector<KPathPoints> interpolateCutPaths(const KInterpolationParams &params,
                                             const std::vector<KPathPoints> &paths,
                                             const std::atomic<bool> &stop);

// The stages, for the callers that need one of them alone.

struct KPathJunction
{
    double length = 0; // path length from the previous path's end, units
    QPointF end; // last point of the path in the joined list
};

// Joins the paths, dropping points within 1e-6 of the previous one. One
// junction per non-empty path but the last.
KPathPoints joinPaths(const std::vector<KPathPoints> &paths, std::vector<KPathJunction> &junctions);

// Splits the joined list at reversals (turn above 2.95 rad) and replaces
// corners turning more than 0.2 rad by a cubic Bezier through a cut-back of
// cornerError * k / sin(turn / 2), k = 2, 3 or 4 by the turn, its samples
// thinned to within cornerSimplify.
std::vector<KPathPoints> roundCorners(const KPathPoints &joined, double cornerError,
                                      double cornerSimplify = 0.001);

// Cuts the samples of the joined motion into one list per path at the sample
// nearest each junction.
std::vector<KPathPoints> splitAtJunctions(const KPathPoints &samples,
                                          const std::vector<KPathJunction> &junctions);
