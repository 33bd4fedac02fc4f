#pragma once

#include <vector>

#include "geometry/vqspline.h"

namespace NS_ORV_OTV2 {

// The fill planner's splines over the kernel's vq::spline: linear (type 10) or
// cubic (type 30) with natural ends, never made monotonic. Knots of equal time
// are merged (the later value wins) so the kernel sees increasing knots.
class CPlanSpline
{
public:
    // False, and the spline stays unset, for another type, a monotonic request,
    // mismatched sizes, fewer than two distinct knots, decreasing or non-finite knots.
    bool Set(const std::vector<double> &x, const std::vector<double> &y, int type, bool monotonic = false);
    bool IsSet() const { return m_spline.isFitted(); }
    // NaN while unset.
    double operator()(double x) const { return m_spline.valueAt(x); }
    double Derivative(int order, double x) const { return m_spline.derivativeAt(order, x); }

private:
    vq::spline m_spline;
};

} // namespace NS_ORV_OTV2
