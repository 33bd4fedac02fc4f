/*
 * Checks and merges spline knots before handing them to the kernel's spline.
 */
#include "ifovspline.h"

#include <cmath>

namespace NS_ORV_OTV2 {

bool CPlanSpline::Set(const std::vector<double> &x, const std::vector<double> &y, int type, bool monotonic)
{
    // Resetting first means that every early return leaves the spline unset, even after an earlier
    // successful Set.
    m_spline = vq::spline();
    if ((type != vq::spline::Linear && type != vq::spline::Cubic) || monotonic || x.size() != y.size())
        return false;
    std::vector<double> kx, ky;
    kx.reserve(x.size());
    ky.reserve(y.size());
    for (size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            return false;
        if (!kx.empty() && x[i] == kx.back()) {
            // Times 0, 1, 1, 2 with values 0, 5, 7, 9 become three knots, with 7 at time 1.
            ky.back() = y[i];
            continue;
        }
        if (!kx.empty() && x[i] < kx.back())
            return false;
        kx.push_back(x[i]);
        ky.push_back(y[i]);
    }
    if (kx.size() < 2)
        return false;
    m_spline.fitPoints(kx, ky, type);
    return m_spline.isFitted();
}

} // namespace NS_ORV_OTV2
