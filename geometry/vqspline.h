#pragma once

// One-dimensional interpolating spline y(x), piecewise linear or cubic with a
// continuous second derivative. Left of the first and right of the last
// abscissa it continues as a parabola (a straight line for the linear kind and
// for natural ends).

#include <cstdint>
#include <vector>

namespace vq {

// Invariant of a fitted spline: x is strictly increasing, finite, and x, y, b,
// c, d have the same size n >= 2. An unfitted spline has n = 0.
class spline
{
public:
    enum Type : std::int32_t { Linear = 10, Cubic = 30 };
    enum EndCondition : std::int32_t { SecondDerivative = 2 };

    spline() = default;

    // Copies x and y and computes the coefficients; returns c0 (the second
    // order coefficient used left of x0). Input that breaks the invariant (sizes
    // differ, fewer than 2 points, x not strictly increasing, a value not
    // finite, an unknown type) leaves the spline unfitted and returns NaN.
    double fitPoints(const std::vector<double> &x, const std::vector<double> &y, int type = Cubic);

    bool isFitted() const { return !m_x.empty(); }
    int type() const { return m_type; }
    int size() const { return int(m_x.size()); }

    // NaN on an unfitted spline.
    double valueAt(double x) const;
    // Order 1, 2 or 3; any other order gives 0. NaN on an unfitted spline.
    double derivativeAt(int order, double x) const;
    // Index of the last abscissa not greater than x; 0 left of x0.
    int intervalOf(double x) const;

private:
    void clear();
    void fitLinear();
    void fitCubic();

    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_b; // first-order coefficient of each interval
    std::vector<double> m_c; // second-order coefficient
    std::vector<double> m_d; // third-order coefficient
    double m_c0 = 0; // second-order coefficient left of x0
    std::int32_t m_type = Cubic;
    std::int32_t m_leftCondition = SecondDerivative;
    std::int32_t m_rightCondition = SecondDerivative;
    double m_leftValue = 0; // prescribed second derivative at x0: 0 makes the end natural
    double m_rightValue = 0; // prescribed second derivative at x(n-1)
    bool m_madeMonotonic = false;
};

} // namespace vq
