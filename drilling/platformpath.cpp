/*
 * Maps a parameter to a point on the platform path. With four or more usable points Boost's
 * Catmull-Rom spline does this, otherwise straight pieces do. The constructor chooses once and
 * stores each control point's parameter, so callers use both forms alike; a set m_spline marks the
 * spline form.
 */
#include "platformpath.h"

#include <boost/math/interpolators/catmull_rom.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace NS_ORV_OTV2 {

struct CPlatformCurve::Spline
{
    boost::math::catmull_rom<std::array<float, 2>> curve;
};

CPlatformCurve::CPlatformCurve(const std::vector<TPlatPoint> &points)
    : m_points(points)
{
    if (points.size() >= 4) {
        std::vector<std::array<float, 2>> control;
        control.reserve(points.size());
        for (const TPlatPoint &p : points)
            control.push_back({p.x, p.y});
        // control is moved into the spline, so the fallback below works from points instead.
        try {
            // Open curve, alpha 0.5 (centripetal).
            m_spline.reset(new Spline {boost::math::catmull_rom<std::array<float, 2>>(std::move(control))});
        } catch (const std::domain_error &) {
            // The curve also refuses a path that ends at its start: the straight pieces serve.
            m_spline.reset();
        }
    }
    m_params.reserve(points.size());
    if (m_spline) {
        for (std::size_t i = 0; i < points.size(); ++i)
            m_params.push_back(m_spline->curve.parameter_at_point(i));
        return;
    }
    // The same centripetal parameter: square roots of the chord lengths.
    float s = 0.0f;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Chords of 4 and 9 mm give the parameters 0, 2 and 5.
        if (i > 0)
            s += std::sqrt(std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
        m_params.push_back(s);
    }
}

// Defaulted here, where Spline is complete: unique_ptr cannot destroy an incomplete type.
CPlatformCurve::~CPlatformCurve() = default;

bool CPlatformCurve::IsSpline() const
{
    return bool(m_spline);
}

float CPlatformCurve::MaxParameter() const
{
    if (m_spline)
        return m_spline->curve.max_parameter();
    return m_params.empty() ? 0.0f : m_params.back();
}

float CPlatformCurve::ParameterAt(int index) const
{
    // A negative index becomes a huge size_t, so at() throws std::out_of_range for it just as for
    // one past the end.
    return m_params.at(std::size_t(index));
}

TPlatPoint CPlatformCurve::At(float s) const
{
    if (m_points.empty())
        return {0.0f, 0.0f};
    const float maxS = MaxParameter();
    // The negated test sends NaN to the start too.
    if (!(s > 0.0f))
        s = 0.0f;
    if (s > maxS)
        s = maxS;
    if (m_spline) {
        const std::array<float, 2> p = m_spline->curve(s);
        return {p[0], p[1]};
    }
    // Finds the first parameter above s. With 0, 2, 5 and s = 3.5 that is index 2 and t = 0.5, the
    // middle of the second piece. At the maximum there is none, and the last point is the answer.
    const auto it = std::upper_bound(m_params.begin(), m_params.end(), s);
    if (it == m_params.end())
        return m_points.back();
    const std::size_t i = std::size_t(it - m_params.begin()); // m_params[i-1] <= s < m_params[i]
    const TPlatPoint &a = m_points[i - 1], &b = m_points[i];
    const float span = m_params[i] - m_params[i - 1];
    if (!(span > 0.0f))
        return a;
    const float t = (s - m_params[i - 1]) / span;
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

CPlatformPath::CPlatformPath() = default;
CPlatformPath::~CPlatformPath() = default;
CPlatformPath::CPlatformPath(CPlatformPath &&) noexcept = default;
CPlatformPath &CPlatformPath::operator=(CPlatformPath &&) noexcept = default;

} // namespace NS_ORV_OTV2
