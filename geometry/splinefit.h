#pragma once

// One interpolating cubic spline through a run of points, parameterised by
// normalised chord length (the first point at t = 0, the last at t = 1), and
// its resampling at evenly spaced parameter values.

#include <QObject>

#include <array>
#include <vector>

// A point of the fit, mm; the path callers leave z at 0.
struct SplinePoint
{
    double x = 0;
    double y = 0;
    double z = 0;
};

// Invariant after a fit: consecutive kept points differ and their knots
// strictly increase, so no interval has zero width.
class Spline : public QObject
{
public:
    enum EndCondition {
        ClampedEnds = 1, // the first derivatives at both ends are imposed (zero by default)
    };

    explicit Spline(QObject *parent = nullptr);

    // Appends the points, skipping any that repeats the last one kept exactly,
    // and sets the number of samples fitAndSample makes.
    void setPoints(std::vector<SplinePoint> points, int sampleCount);

    // The sampleCount positions at t = k / (sampleCount - 1); the first sample
    // is the first point, the last the last point. With fewer than two
    // distinct points, fewer than two samples asked for, a coordinate that is
    // not finite or an end condition other than ClampedEnds, the kept points
    // come back unchanged and no samples are stored.
    std::vector<SplinePoint> fitAndSample(int endCondition = ClampedEnds);

    std::vector<SplinePoint> positions() const { return m_samplePositions; }
    const std::vector<double> &sampleParameters() const { return m_sampleParameters; }
    const std::vector<SplinePoint> &sampleDerivatives() const { return m_sampleDerivatives; }
    const std::vector<double> &knots() const { return m_knots; }

private:
    using Row = std::array<double, 3>;

    void clearFit();
    bool usableForFit(int endCondition) const;
    void buildKnots();
    void solveTangents();
    // Position and first derivative at parameter t on interval i.
    void evaluate(std::size_t i, double t, SplinePoint &position, SplinePoint &derivative) const;

    std::vector<double> m_sampleParameters; // in [0, 1]
    SplinePoint m_startTangent; // d/dt at the first point, imposed by ClampedEnds
    SplinePoint m_endTangent; // d/dt at the last point
    int m_sampleCount = 0;
    std::vector<SplinePoint> m_sampleDerivatives;
    std::vector<SplinePoint> m_points; // without exact repeats
    std::vector<double> m_chordLengths; // mm
    std::vector<double> m_cumulativeLengths; // mm, from the first chord on
    std::vector<double> m_knots; // t of every point
    std::vector<double> m_intervalWidths; // t(i+1) - t(i)
    std::vector<SplinePoint> m_samplePositions;
    std::vector<Row> m_matrixRows; // sub-diagonal, diagonal, super-diagonal
    std::vector<Row> m_rightHandSides; // x, y, z
    std::vector<Row> m_solutionRows; // the tangents d/dt, x, y, z
    std::vector<SplinePoint> m_chords; // P(i+1) - P(i)
    std::vector<double> m_xTangents;
    std::vector<double> m_yTangents;
    std::vector<double> m_zTangents;
};

// The name the cutting side knows the fit by.
using KCubicSplineFit = Spline;
