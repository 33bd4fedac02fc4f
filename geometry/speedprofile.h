#pragma once

// Jerk-limited speed steps of one path segment and the filters that bound the
// second and third differences of period samples.
//
// Per-period units: with T the interpolation period (s), a speed v (units/s)
// becomes v*T (units per period), an acceleration a becomes a*T^2, and a jerk
// field c (1e4 units/s^3) becomes c*1e4*T^3.

#include <QPointF>

#include <vector>

// One segment's profile, every field in per-period units.
struct KSpeedProfile
{
    double vMax = 0; // cruise speed
    double acc = 0; // acceleration
    double jerkUp = 0; // jerk of the accelerating ramp
    double jerkDown = 0; // jerk of the decelerating ramp
    double startSpeed = 0; // speed at the segment's start
    double endSpeed = 0; // speed at the segment's end
    std::vector<double> steps; // output: distance travelled in each period
};

// Converts (vMax units/s, acc units/s^2, jerks 1e4 units/s^3, speeds units/s)
// with the period T (s).
KSpeedProfile makeSpeedProfile(double vMax, double acc, double jerkUp, double jerkDown, double startSpeed,
                               double endSpeed, double period);

// Highest speed (units/s) not above vMax that is reachable from vS (units/s)
// within the distance d (units), with acceleration a (units/s^2), jerk field c
// and period T (s). Gives vS when d <= 0 and min(vS, vMax) for unusable limits.
double reachableSpeed(double vS, double d, double vMax, double a, double c, double period);

// Distance of a ramp from the speed v up to the profile's vMax with jerk j.
double rampDistance(const KSpeedProfile &profile, double v, double j);
// The per-period speeds of that ramp, ending exactly at vMax.
std::vector<double> rampSteps(const KSpeedProfile &profile, double v, double j);
// Lowers vMax until both ramps and two periods at the peak fit in the distance.
void fitPeakSpeed(KSpeedProfile &profile, double distance);

enum class StepsKind {
    None, // distance <= 0: nothing to travel
    JerkLimited, // the jerk-limited profile
    ConstantSpeed // fallback for a profile that cannot be generated
};

// Fills profile.steps so that they sum to the distance. A profile that cannot
// be generated (a limit not positive, a jerk above the peak speed) still covers
// the distance, at a constant speed: the lowest positive of its speeds.
StepsKind generateSteps(KSpeedProfile &profile, double distance);

// Bounds the second differences of P per axis by 1.5 * a * T^2, keeping the
// first and last position and the end velocity. Lists of fewer than 22
// samples are left alone.
void limitAcceleration(std::vector<QPointF> &points, double acc, double period);

// Runs limitAcceleration, then bounds the third differences per axis by
// 1.05 * c * 1e4 * T^3, keeping the first and last position. Returns each
// sample's displacement from the unfiltered list (units). With edge marks the
// first sample near either end whose jerk the filter cannot reach is marked
// with 10 * contourError. A period below 1e-4 s or fewer than 3 samples give
// the single displacement 0 and leave P untouched.
std::vector<double> limitJerk(std::vector<QPointF> &points, double acc, double jerk, double contourError,
                              double period, bool edgeMarks);
