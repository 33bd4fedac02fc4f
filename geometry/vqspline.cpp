/*
 * Fits a piecewise linear or cubic curve through points and evaluates it and its derivatives. With
 * h = x - x[i], interval i holds y[i] + b[i] h + c[i] h^2 + d[i] h^3. Fitting clears the old
 * curve, checks the input, stores the points and fills b, c and d; evaluation finds the interval
 * and sums the polynomial. An empty m_x marks the unfitted state, so it must stay empty when input
 * is refused.
 */
#include "geometry/vqspline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vq {

void spline::clear()
{
    m_x.clear();
    m_y.clear();
    m_b.clear();
    m_c.clear();
    m_d.clear();
    m_c0 = 0;
}

double spline::fitPoints(const std::vector<double> &x, const std::vector<double> &y, int type)
{
    clear();
    m_madeMonotonic = false;
    const size_t n = x.size();
    // The sizes are compared first, so the loop below cannot read past the end of y.
    bool usable = (type == Linear || type == Cubic) && n >= 2 && y.size() == n;
    for (size_t i = 0; usable && i < n; ++i)
        usable = std::isfinite(x[i]) && std::isfinite(y[i]) && (i == 0 || x[i] > x[i - 1]);
    if (!usable)
        return std::numeric_limits<double>::quiet_NaN();

    m_type = type;
    m_x = x;
    m_y = y;
    m_b.assign(n, 0.0);
    m_c.assign(n, 0.0);
    m_d.assign(n, 0.0);
    if (type == Linear)
        fitLinear();
    else
        fitCubic();
    m_c0 = m_c[0];
    return m_c0;
}

void spline::fitLinear()
{
    const size_t n = m_x.size();
    for (size_t i = 0; i + 1 < n; ++i)
        m_b[i] = (m_y[i + 1] - m_y[i]) / (m_x[i + 1] - m_x[i]);
    // The last point has no interval to its right; repeating the last slope continues the line.
    m_b[n - 1] = m_b[n - 2];
}

void spline::fitCubic()
{
    const size_t n = m_x.size();
    // Tridiagonal system for c: sub-diagonal, diagonal, super-diagonal.
    std::vector<double> sub(n, 0.0), diag(n, 0.0), sup(n, 0.0), rhs(n, 0.0);
    // Row i makes the slopes of both neighbouring pieces agree at x[i]. For x = 0, 1, 2, 3 and y =
    // 0, 1, 0, 2, row 1 reads c0/3 + 4 c1/3 + c2/3 = -1 - 1 = -2.
    for (size_t i = 1; i + 1 < n; ++i) {
        sub[i] = (m_x[i] - m_x[i - 1]) / 3.0;
        diag[i] = 2.0 * (m_x[i + 1] - m_x[i - 1]) / 3.0;
        sup[i] = (m_x[i + 1] - m_x[i]) / 3.0;
        rhs[i] =
            (m_y[i + 1] - m_y[i]) / (m_x[i + 1] - m_x[i]) - (m_y[i] - m_y[i - 1]) / (m_x[i] - m_x[i - 1]);
    }
    // Second derivative prescribed at both ends: 2c equals the given value.
    diag[0] = 2.0;
    rhs[0] = m_leftValue;
    diag[n - 1] = 2.0;
    rhs[n - 1] = m_rightValue;

    // LU without pivoting is safe here: the matrix is strictly diagonally dominant.
    for (size_t i = 1; i < n; ++i) {
        const double factor = sub[i] / diag[i - 1];
        diag[i] -= factor * sup[i - 1];
        rhs[i] -= factor * rhs[i - 1];
    }
    m_c[n - 1] = rhs[n - 1] / diag[n - 1];
    // Back substitution needs c[i + 1] first; the unsigned index runs from n - 2 down to 0.
    for (size_t i = n - 1; i-- > 0;)
        m_c[i] = (rhs[i] - sup[i] * m_c[i + 1]) / diag[i];

    for (size_t i = 0; i + 1 < n; ++i) {
        const double h = m_x[i + 1] - m_x[i];
        // d makes the second derivative meet that of the next piece, and b makes the piece end at
        // y[i + 1].
        m_d[i] = (m_c[i + 1] - m_c[i]) / (3.0 * h);
        m_b[i] = (m_y[i + 1] - m_y[i]) / h - (2.0 * m_c[i] + m_c[i + 1]) * h / 3.0;
    }
    const double h = m_x[n - 1] - m_x[n - 2];
    m_d[n - 1] = 0;
    // The slope of the last cubic at its right end, so the continuation joins without a kink.
    m_b[n - 1] = 3.0 * m_d[n - 2] * h * h + 2.0 * m_c[n - 2] * h + m_b[n - 2];
}

int spline::intervalOf(double x) const
{
    const auto above = std::upper_bound(m_x.begin(), m_x.end(), x);
    // For x = 1 in 0, 1, 3, 4 the first greater abscissa has index 2, giving 1. Left of x0 the
    // result would be -1 and is raised to 0.
    return std::max(int(above - m_x.begin()) - 1, 0);
}

double spline::valueAt(double x) const
{
    if (m_x.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const size_t n = m_x.size();
    const int i = intervalOf(x);
    const double h = x - m_x[i];
    if (x < m_x[0])
        return (m_c0 * h + m_b[0]) * h + m_y[0];
    if (x > m_x[n - 1])
        return (m_c[n - 1] * h + m_b[n - 1]) * h + m_y[n - 1];
    // At the last abscissa i is n - 1 and h is 0, which returns its y exactly.
    return ((m_d[i] * h + m_c[i]) * h + m_b[i]) * h + m_y[i];
}

double spline::derivativeAt(int order, double x) const
{
    if (m_x.empty())
        return std::numeric_limits<double>::quiet_NaN();
    if (order < 1 || order > 3)
        return 0;
    const size_t n = m_x.size();
    const int i = intervalOf(x);
    const double h = x - m_x[i];
    // Outside the abscissae the spline continues as a parabola.
    double b = 0, c = 0, d = 0;
    if (x < m_x[0]) {
        b = m_b[0];
        c = m_c0;
    } else if (x > m_x[n - 1]) {
        b = m_b[n - 1];
        c = m_c[n - 1];
    } else {
        b = m_b[i];
        c = m_c[i];
        d = m_d[i];
    }
    switch (order) {
    case 1:
        return (3.0 * d * h + 2.0 * c) * h + b;
    case 2:
        return 6.0 * d * h + 2.0 * c;
    default:
        return 6.0 * d;
    }
}

} // namespace vq
