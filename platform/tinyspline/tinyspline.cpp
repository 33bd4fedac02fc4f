#include "platform/tinyspline/tinyspline.h"

#include <algorithm>
#include <cmath>

namespace tinyspline {

namespace {

// A control point in homogeneous form (x·w, y·w, w): the rational spline is
// the projection of the polynomial spline of these points.
struct Weighted
{
    double x = 0;
    double y = 0;
    double w = 1;
};

Weighted mix(const Weighted &a, const Weighted &b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.w + (b.w - a.w) * t};
}

Point project(const Weighted &h)
{
    return {h.x / h.w, h.y / h.w};
}

struct Homogeneous
{
    int degree = 3;
    std::vector<double> knots;
    std::vector<Weighted> points;
};

Homogeneous homogeneous(const BSpline &s)
{
    Homogeneous h;
    h.degree = s.degree;
    h.knots = s.knots;
    h.points.reserve(s.points.size());
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        const double w = s.weights.empty() ? 1.0 : s.weights[i];
        h.points.push_back({s.points[i].x * w, s.points[i].y * w, w});
    }
    return h;
}

// Inserts u once into the knot span k (knots[k] <= u <= knots[k + 1],
// knots[k] < knots[k + 1]); the curve stays the same.
void insertKnot(Homogeneous &s, double u, std::size_t k)
{
    const std::size_t p = std::size_t(s.degree);
    std::vector<Weighted> q(s.points.size() + 1);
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

// The homogeneous Bezier points of every non-empty span, degree + 1 each.
void bezierPieces(const Homogeneous &spline, std::vector<Weighted> &out)
{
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
        Homogeneous local;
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
}

// de Casteljau on one homogeneous Bezier piece.
Weighted bezierAt(const Weighted *c, std::size_t degree, double t, Weighted *scratch)
{
    std::copy(c, c + degree + 1, scratch);
    for (std::size_t r = 1; r <= degree; ++r)
        for (std::size_t j = 0; j + r <= degree; ++j)
            scratch[j] = mix(scratch[j], scratch[j + 1], t);
    return scratch[0];
}

constexpr double MinTolerance = 1e-9;

Point cubicAt(const Point *c, double t)
{
    const double s = 1 - t;
    const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    return {b0 * c[0].x + b1 * c[1].x + b2 * c[2].x + b3 * c[3].x,
            b0 * c[0].y + b1 * c[1].y + b2 * c[2].y + b3 * c[3].y};
}

// Approximates one rational Bezier piece by cubics matching its end points
// and end tangents, halving it until each cubic is close enough.
class CubicFit
{
public:
    CubicFit(std::size_t degree, double tolerance)
        : m_degree(degree)
        , m_tolerance(tolerance)
        , m_scratch(degree + 1)
    { }

    // Appends the cubic points after the piece's start point; false when the
    // piece limit was passed.
    bool fit(const std::vector<Weighted> &piece, int depth, std::vector<Point> &out)
    {
        const std::size_t p = m_degree;
        const Point p0 = project(piece[0]);
        const Point p3 = project(piece[p]);
        // Derivatives of the rational piece at its ends.
        const Point q1 = project(piece[1]);
        const Point q2 = project(piece[p - 1]);
        const double s0 = double(p) * piece[1].w / piece[0].w / 3;
        const double s1 = double(p) * piece[p - 1].w / piece[p].w / 3;
        const Point c[4] = {p0, {p0.x + (q1.x - p0.x) * s0, p0.y + (q1.y - p0.y) * s0},
                            {p3.x - (p3.x - q2.x) * s1, p3.y - (p3.y - q2.y) * s1}, p3};
        // Once the weights of a piece are near each other the piece moves
        // nearly evenly with its parameter and its error is smooth along
        // it: samples with half the tolerance as margin stand for the whole
        // of it. Pieces with weights far apart are halved first.
        double lightest = piece[0].w, heaviest = piece[0].w;
        for (const Weighted &h : piece) {
            lightest = std::min(lightest, h.w);
            heaviest = std::max(heaviest, h.w);
        }
        double worst = heaviest > MaxWeightRatio * lightest ? INFINITY : 0;
        for (int k = 1; k < Samples && worst <= m_tolerance / 2; ++k) {
            const double t = double(k) / Samples;
            const Point exact = project(bezierAt(piece.data(), p, t, m_scratch.data()));
            const Point near = cubicAt(c, t);
            worst = std::max(worst, std::hypot(exact.x - near.x, exact.y - near.y));
        }
        if (!(worst <= m_tolerance / 2) && depth < MaxDepth) {
            std::vector<Weighted> left(p + 1), right(p + 1), d(piece);
            // de Casteljau at one half: the left and right control points.
            for (std::size_t r = 0; r <= p; ++r) {
                left[r] = d[0];
                right[p - r] = d[p - r];
                for (std::size_t j = 0; j + r < p; ++j)
                    d[j] = mix(d[j], d[j + 1], 0.5);
            }
            return fit(left, depth + 1, out) && fit(right, depth + 1, out);
        }
        if (out.size() / 4 >= MaxPieces)
            return false;
        out.insert(out.end(), {c[0], c[1], c[2], c[3]});
        return true;
    }

private:
    static constexpr int Samples = 32;
    static constexpr double MaxWeightRatio = 1.5;
    static constexpr int MaxDepth = 24; // past it double precision gives nothing closer
    std::size_t m_degree;
    double m_tolerance;
    std::vector<Weighted> m_scratch;
};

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
        return "too many knots or pieces";
    case Status::BadWeights:
        return "weights do not match the control points or are not positive";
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
    if (!s.weights.empty()) {
        if (s.weights.size() != s.points.size())
            return Status::BadWeights;
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            const double w = s.weights[i];
            if (!std::isfinite(w) || !(w > 0))
                return Status::BadWeights;
            if (!std::isfinite(s.points[i].x * w) || !std::isfinite(s.points[i].y * w))
                return Status::NotFinite;
        }
    }
    return Status::Ok;
}

bool isRational(const BSpline &s)
{
    return std::any_of(s.weights.begin(), s.weights.end(), [&](double w) { return w != s.weights.front(); });
}

Point evaluate(const BSpline &spline, double u)
{
    const Homogeneous s = homogeneous(spline);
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
    std::vector<Weighted> d(s.points.begin() + std::ptrdiff_t(k - p), s.points.begin() + std::ptrdiff_t(k + 1));
    for (std::size_t r = 1; r <= p; ++r) {
        for (std::size_t j = p; j >= r; --j) {
            const std::size_t i = j + k - p;
            const double den = s.knots[i + p + 1 - r] - s.knots[i];
            const double a = den > 0 ? (u - s.knots[i]) / den : 0;
            d[j] = mix(d[j - 1], d[j], a);
        }
    }
    return project(d[p]);
}

Status toBeziers(const BSpline &spline, std::vector<Point> &out, std::vector<double> *weights)
{
    const Status status = check(spline);
    if (status != Status::Ok)
        return status;
    std::vector<Weighted> pieces;
    bezierPieces(homogeneous(spline), pieces);
    out.reserve(out.size() + pieces.size());
    for (const Weighted &h : pieces) {
        out.push_back(project(h));
        if (weights)
            weights->push_back(h.w);
    }
    return Status::Ok;
}

Status toCubics(const BSpline &spline, double tolerance, std::vector<Point> &out)
{
    const Status status = check(spline);
    if (status != Status::Ok)
        return status;
    if (!(tolerance >= MinTolerance))
        tolerance = MinTolerance;
    std::vector<Weighted> pieces;
    bezierPieces(homogeneous(spline), pieces);
    const std::size_t group = std::size_t(spline.degree) + 1;
    CubicFit fit(std::size_t(spline.degree), tolerance);
    std::vector<Point> cubics;
    std::vector<Weighted> piece(group);
    for (std::size_t at = 0; at + group <= pieces.size(); at += group) {
        std::copy(pieces.begin() + std::ptrdiff_t(at), pieces.begin() + std::ptrdiff_t(at + group), piece.begin());
        if (!fit.fit(piece, 0, cubics))
            return Status::TooLarge;
    }
    out.insert(out.end(), cubics.begin(), cubics.end());
    return Status::Ok;
}

} // namespace tinyspline
