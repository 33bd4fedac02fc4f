/*
 * Fits a clamped cubic spline through a list of points and samples it at evenly spaced parameters.
 * setPoints collects the points; fitAndSample then runs the chain in which buildKnots turns chord
 * lengths into knots and interval widths, solveTangents derives the derivative at each point from
 * them, and evaluate reads chords, widths and tangents back per interval. The stages hand their
 * results on through member vectors, so they depend on that order and on buildKnots leaving no
 * interval of zero width.
 */
#include "geometry/splinefit.h"

#include <cmath>

namespace {

SplinePoint minus(const SplinePoint &a, const SplinePoint &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Compares exactly, with no tolerance, so near repeats pass and are left to buildKnots. A NaN
// coordinate equals nothing, so such a point is kept and later stops the fit in usableForFit.
bool samePoint(const SplinePoint &a, const SplinePoint &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool finitePoint(const SplinePoint &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Cubic Hermite on one interval of width h, for one coordinate: position and
// derivative at u from the start, by nested multiplication.
void hermite(double p, double delta, double d0, double d1, double h, double u, double &value, double &slope)
{
    // c2 and c3 are the second and third derivatives at the interval's start, hence the divisions
    // by 2 and 6 below. With h = 1, delta = 1 and both slopes 0 they are 6 and -12, and u = 0.5
    // gives value 0.5 and slope 1.5.
    const double c2 = (3.0 * delta / h - 2.0 * d0 - d1) * 2.0 / h;
    const double c3 = (d0 - 2.0 * delta / h + d1) * 6.0 / (h * h);
    value = p + u * (d0 + u * (c2 / 2.0 + u * c3 / 6.0));
    slope = d0 + u * (c2 + u * c3 / 2.0);
}

} // namespace

Spline::Spline(QObject *parent)
    : QObject(parent)
{ }

void Spline::setPoints(std::vector<SplinePoint> points, int sampleCount)
{
    m_points.reserve(m_points.size() + points.size());
    for (const SplinePoint &p : points) {
        if (m_points.empty() || !samePoint(m_points.back(), p))
            m_points.push_back(p);
    }
    m_sampleCount = sampleCount;
}

// Leaves m_points, the end tangents and the sample count alone, so a fit can be repeated without
// another setPoints.
void Spline::clearFit()
{
    m_sampleParameters.clear();
    m_sampleDerivatives.clear();
    m_samplePositions.clear();
    m_chordLengths.clear();
    m_cumulativeLengths.clear();
    m_knots.clear();
    m_intervalWidths.clear();
    m_matrixRows.clear();
    m_rightHandSides.clear();
    m_solutionRows.clear();
    m_chords.clear();
    m_xTangents.clear();
    m_yTangents.clear();
    m_zTangents.clear();
}

bool Spline::usableForFit(int endCondition) const
{
    // A negative count has to stop here, because fitAndSample converts it to std::size_t, where it
    // would become huge.
    if (endCondition != ClampedEnds || m_sampleCount < 2 || m_points.size() < 2)
        return false;
    if (!finitePoint(m_startTangent) || !finitePoint(m_endTangent))
        return false;
    for (const SplinePoint &p : m_points) {
        if (!finitePoint(p))
            return false;
    }
    return true;
}

void Spline::buildKnots()
{
    // A chord too short to move the normalised parameter would make an
    // interval of zero width; such points are dropped (the last one stays, in
    // place of its predecessor) and the knots made again.
    for (;;) {
        const std::size_t n = m_points.size();
        m_chords.clear();
        m_chordLengths.clear();
        m_cumulativeLengths.clear();
        m_knots.assign(1, 0.0);
        m_intervalWidths.clear();
        double total = 0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const SplinePoint d = minus(m_points[i + 1], m_points[i]);
            const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            total += len;
            m_chords.push_back(d);
            m_chordLengths.push_back(len);
            m_cumulativeLengths.push_back(total);
        }
        // The last knot is written as exactly 1.0, free of rounding. Chords of 3 and 7 give the
        // knots 0, 0.3 and 1.
        for (std::size_t i = 0; i + 1 < n; ++i)
            m_knots.push_back(i + 2 == n ? 1.0 : m_cumulativeLengths[i] / total);
        bool degenerate = false;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            m_intervalWidths.push_back(m_knots[i + 1] - m_knots[i]);
            // Written as a negation so that a NaN width counts as degenerate too.
            degenerate = degenerate || !(m_intervalWidths.back() > 0);
        }
        if (!degenerate || n <= 2)
            return;
        // Points (0, 0), (1, 0), (1, 1e-17), (2, 0) have the knots 0, 0.5, 0.5, 1, so the third is
        // dropped. Each pass that gets here loses at least one point, which ends the loop.
        std::vector<SplinePoint> kept {m_points.front()};
        double lastKnot = 0;
        for (std::size_t i = 1; i < n; ++i) {
            if (m_knots[i] > lastKnot) {
                kept.push_back(m_points[i]);
                lastKnot = m_knots[i];
            } else if (i + 1 == n && kept.size() > 1) {
                kept.back() = m_points[i];
            }
        }
        m_points.swap(kept);
    }
}

void Spline::solveTangents()
{
    const std::size_t n = m_points.size();
    const auto row = [](const SplinePoint &p) { return Row {p.x, p.y, p.z}; };
    m_matrixRows.assign(n, Row {0, 1, 0});
    m_rightHandSides.assign(n, Row {0, 0, 0});
    m_rightHandSides.front() = row(m_startTangent);
    m_rightHandSides.back() = row(m_endTangent);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double h0 = m_intervalWidths[i - 1];
        const double h1 = m_intervalWidths[i];
        // The row makes the second derivative continuous at point i. For values 0, 3, 10 with
        // widths 0.3 and 0.7 and zero end tangents it reads 2 * m = 3 * (7 + 3), so the middle
        // tangent is 15.
        m_matrixRows[i] = {h1, 2.0 * (h0 + h1), h0};
        const SplinePoint &a = m_chords[i - 1];
        const SplinePoint &b = m_chords[i];
        m_rightHandSides[i] = {3.0 * (h1 * a.x / h0 + h0 * b.x / h1), 3.0 * (h1 * a.y / h0 + h0 * b.y / h1),
                               3.0 * (h1 * a.z / h0 + h0 * b.z / h1)};
    }

    // Tridiagonal elimination without pivoting: the interior rows are
    // diagonally dominant and the end rows are identities.
    std::vector<Row> m = m_matrixRows;
    // Holds the right-hand sides at first and is solved in place; the elimination changes only the
    // copy m, so m_matrixRows keeps the original system.
    m_solutionRows = m_rightHandSides;
    for (std::size_t i = 1; i < n; ++i) {
        const double f = -m[i][0] / m[i - 1][1];
        m[i][1] += f * m[i - 1][2];
        for (int k = 0; k < 3; ++k)
            m_solutionRows[i][k] += f * m_solutionRows[i - 1][k];
    }
    for (int k = 0; k < 3; ++k)
        m_solutionRows[n - 1][k] /= m[n - 1][1];
    for (std::size_t i = n - 1; i-- > 0;) {
        for (int k = 0; k < 3; ++k)
            m_solutionRows[i][k] = (m_solutionRows[i][k] - m[i][2] * m_solutionRows[i + 1][k]) / m[i][1];
    }
    m_xTangents.resize(n);
    m_yTangents.resize(n);
    m_zTangents.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        m_xTangents[i] = m_solutionRows[i][0];
        m_yTangents[i] = m_solutionRows[i][1];
        m_zTangents[i] = m_solutionRows[i][2];
    }
}

void Spline::evaluate(std::size_t i, double t, SplinePoint &position, SplinePoint &derivative) const
{
    const double h = m_intervalWidths[i];
    const double u = t - m_knots[i];
    const SplinePoint &p = m_points[i];
    const SplinePoint &d = m_chords[i];
    hermite(p.x, d.x, m_xTangents[i], m_xTangents[i + 1], h, u, position.x, derivative.x);
    hermite(p.y, d.y, m_yTangents[i], m_yTangents[i + 1], h, u, position.y, derivative.y);
    hermite(p.z, d.z, m_zTangents[i], m_zTangents[i + 1], h, u, position.z, derivative.z);
}

std::vector<SplinePoint> Spline::fitAndSample(int endCondition)
{
    clearFit();
    if (!usableForFit(endCondition))
        return m_points;
    buildKnots();
    if (m_points.size() < 2)
        return m_points;
    solveTangents();

    const std::size_t n = m_points.size();
    const std::size_t count = std::size_t(m_sampleCount);
    m_sampleParameters.reserve(count);
    m_samplePositions.reserve(count);
    m_sampleDerivatives.reserve(count);
    // The samples ascend in t, so the interval cursor only moves forward.
    std::size_t interval = 0;
    SplinePoint position, derivative;
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const double t = double(k) / double(count - 1);
        // A sample that falls on a knot belongs to the interval starting there. The bound holds
        // the cursor at n - 2, the last interval, and the loop may pass several short intervals
        // between two samples.
        while (interval + 2 < n && m_knots[interval + 1] <= t)
            ++interval;
        evaluate(interval, t, position, derivative);
        m_sampleParameters.push_back(t);
        m_samplePositions.push_back(position);
        m_sampleDerivatives.push_back(derivative);
    }
    // Only the derivative of this call is used.
    evaluate(n - 2, 1.0, position, derivative);
    // The end of the last interval is its point, exactly.
    m_sampleParameters.push_back(1.0);
    m_samplePositions.push_back(m_points.back());
    m_sampleDerivatives.push_back(derivative);
    return m_samplePositions;
}
