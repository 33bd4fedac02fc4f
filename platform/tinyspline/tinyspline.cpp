#include "platform/tinyspline/tinyspline.h"

#include <algorithm>
#include <cmath>

namespace tinyspline {

namespace {

Point mix(const Point &a, const Point &b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Inserts u once into the knot span k (knots[k] <= u <= knots[k + 1],
// knots[k] < knots[k + 1]); the curve stays the same.
void insertKnot(BSpline &s, double u, std::size_t k)
{
    const std::size_t p = std::size_t(s.degree);
    std::vector<Point> q(s.points.size() + 1);
    for (std::size_t i = 0; i + p <= k; ++i)
        q[i] = s.points[i];
    for (std::size_t i = k + 1 - p; i <= k; ++i) {
        const double a = (u - s.knots[i]) / (s.knots[i + p] - s.knots[i]);
        q[i] = mix(s.points[i - 1], s.points[i], a);
    }
    for (std::size_t i = k + 1; i < q.size(); ++i)
        q[i] = s.points[i - 1];
    s.points.swap(q);
    s.knots.insert(s.knots.begin() + std::ptrdiff_t(k + 1), u);
}

} // namespace

const char *statusText(Status status)
{
    switch (status) {
    case Status::Ok:
        return "ok";
    case Status::BadDegree:
        return "degree out of range";
    case Status::TooFewPoints:
        return "fewer control points than degree + 1";
    case Status::KnotCount:
        return "knot count is not control points + degree + 1";
    case Status::DecreasingKnots:
        return "knots decrease";
    case Status::KnotMultiplicity:
        return "a knot repeats more than degree + 1 times";
    case Status::EmptyDomain:
        return "empty parameter domain";
    case Status::NotFinite:
        return "a value is not finite";
    case Status::TooLarge:
        return "too many knots";
    }
    return "unknown";
}

Status check(const BSpline &s)
{
    if (s.degree < 1 || s.degree > MaxDegree)
        return Status::BadDegree;
    const std::size_t p = std::size_t(s.degree);
    if (s.knots.size() > MaxKnots || s.points.size() > MaxKnots)
        return Status::TooLarge;
    if (s.points.size() < p + 1)
        return Status::TooFewPoints;
    if (s.knots.size() != s.points.size() + p + 1)
        return Status::KnotCount;
    for (const Point &pt : s.points) {
        if (!std::isfinite(pt.x) || !std::isfinite(pt.y))
            return Status::NotFinite;
    }
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.knots.size(); ++i) {
        if (!std::isfinite(s.knots[i]))
            return Status::NotFinite;
        if (i > 0 && s.knots[i] < s.knots[i - 1])
            return Status::DecreasingKnots;
        run = (i > 0 && s.knots[i] == s.knots[i - 1]) ? run + 1 : 1;
        if (run > p + 1)
            return Status::KnotMultiplicity;
    }
    if (!(s.knots[p] < s.knots[s.points.size()]))
        return Status::EmptyDomain;
    return Status::Ok;
}

Point evaluate(const BSpline &s, double u)
{
    const std::size_t p = std::size_t(s.degree);
    const std::size_t n = s.points.size();
    u = std::clamp(u, s.knots[p], s.knots[n]);
    // The span: the last k in [p, n - 1] with knots[k] <= u and a non-empty span.
    std::size_t k = std::size_t(std::upper_bound(s.knots.begin() + std::ptrdiff_t(p),
                                                 s.knots.begin() + std::ptrdiff_t(n), u) -
                                s.knots.begin()) -
        1;
    while (k > p && !(s.knots[k] < s.knots[k + 1]))
        --k;
    std::vector<Point> d(s.points.begin() + std::ptrdiff_t(k - p), s.points.begin() + std::ptrdiff_t(k + 1));
    for (std::size_t r = 1; r <= p; ++r) {
        for (std::size_t j = p; j >= r; --j) {
            const std::size_t i = j + k - p;
            const double den = s.knots[i + p + 1 - r] - s.knots[i];
            const double a = den > 0 ? (u - s.knots[i]) / den : 0;
            d[j] = mix(d[j - 1], d[j], a);
        }
    }
    return d[p];
}

Status toBeziers(const BSpline &spline, std::vector<Point> &out)
{
    const Status status = check(spline);
    if (status != Status::Ok)
        return status;
    const std::size_t p = std::size_t(spline.degree);
    const std::size_t n = spline.points.size();
    // Each non-empty span alone: its p + 1 control points and the 2p + 2
    // knots around it form a spline with that one span as its domain. Its
    // ends are inserted up to multiplicity p, after which its control
    // points are the Bezier points of the span. Working on the span alone
    // keeps the whole decomposition linear in the size of the spline.
    for (std::size_t i = p; i < n; ++i) {
        const double a = spline.knots[i];
        const double b = spline.knots[i + 1];
        if (!(a < b))
            continue;
        BSpline local;
        local.degree = spline.degree;
        local.knots.assign(spline.knots.begin() + std::ptrdiff_t(i - p),
                           spline.knots.begin() + std::ptrdiff_t(i + p + 2));
        local.points.assign(spline.points.begin() + std::ptrdiff_t(i - p),
                            spline.points.begin() + std::ptrdiff_t(i + 1));
        std::size_t span = p; // local.knots[span] == a < local.knots[span + 1] == b
        auto multiplicityLeft = [&] {
            std::size_t m = 0;
            for (std::size_t j = span + 1; j-- > 0 && local.knots[j] == a;)
                ++m;
            return m;
        };
        while (multiplicityLeft() < p) {
            insertKnot(local, a, span);
            ++span;
        }
        auto multiplicityRight = [&] {
            std::size_t m = 0;
            for (std::size_t j = span + 1; j < local.knots.size() && local.knots[j] == b; ++j)
                ++m;
            return m;
        };
        while (multiplicityRight() < p)
            insertKnot(local, b, span);
        out.insert(out.end(), local.points.begin() + std::ptrdiff_t(span - p),
                   local.points.begin() + std::ptrdiff_t(span + 1));
    }
    return Status::Ok;
}

} // namespace tinyspline
