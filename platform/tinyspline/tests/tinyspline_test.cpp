/*
 * Checks the conversion of splines to Bezier pieces and cubics against the same curves computed
 * another way. Splines, random or built by hand, go through toBeziers or toCubics, and the pieces
 * are sampled and held against evaluate, a known circle or a finely flattened polyline. Pieces lie
 * one after another in a flat vector, degree + 1 points each and 4 for cubics, so the tests walk
 * it in groups. The random tests print their seed so that a failing run can be repeated with it,
 * and count the splines they compared, since those that check refuses are skipped.
 */
#include "platform/tinyspline/tinyspline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace tinyspline;

namespace {

// Evaluates by de Casteljau's repeated mixing, on a copy so that the caller's points stay
// unchanged; c must point to degree + 1 points. For degree 2, t = 0.5 and x values 0, 2, 2 the
// rounds give 1, 2 and then 1.5.
Point bezierPoint(const Point *c, int degree, double t)
{
    std::vector<Point> d(c, c + degree + 1);
    for (int r = 1; r <= degree; ++r)
        for (int j = 0; j + r <= degree; ++j)
            d[j] = {d[j].x + (d[j + 1].x - d[j].x) * t, d[j].y + (d[j + 1].y - d[j].y) * t};
    return d[0];
}

// The result can break the spline rules, for example by repeating a knot more than degree + 1
// times, so callers must pass it through check before using it.
BSpline randomSpline(std::mt19937 &rng, int degree, bool clamped)
{
    std::uniform_int_distribution<int> count(degree + 1, degree + 12);
    std::uniform_real_distribution<double> coord(-100, 100);
    std::uniform_int_distribution<int> step(0, 3); // 0: a repeated knot
    BSpline s;
    s.degree = degree;
    const int n = count(rng);
    for (int i = 0; i < n; ++i)
        s.points.push_back({coord(rng), coord(rng)});
    double u = 0;
    const std::size_t m = std::size_t(n + degree + 1);
    while (s.knots.size() < m) {
        const bool end =
            clamped && (s.knots.size() <= std::size_t(degree) || s.knots.size() >= std::size_t(n));
        // A first draw of 0, one in four, repeats the knot. Otherwise a second draw sets the gap
        // to 0.5, 1.5, 2.5 or 3.5, so the knots never decrease.
        if (!end && !s.knots.empty() && step(rng) != 0)
            u += 0.5 + step(rng);
        s.knots.push_back(u);
    }
    return s;
}

} // namespace

// The Bezier pieces trace the same curve as de Boor's evaluation, piece by
// piece over the knot spans, for clamped and unclamped knots with repeats.
TEST(TinySpline, BeziersFollowTheSpline)
{
    const unsigned seed = std::random_device {}();
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    int checked = 0;
    for (int round = 0; round < 400; ++round) {
        const int degree = 1 + round % 4;
        const BSpline s = randomSpline(rng, degree, round % 2 == 0);
        if (check(s) != Status::Ok)
            continue;
        std::vector<Point> out;
        ASSERT_EQ(toBeziers(s, out), Status::Ok);
        const std::size_t group = std::size_t(degree + 1);
        ASSERT_EQ(out.size() % group, 0u);
        std::size_t g = 0;
        const std::size_t p = std::size_t(degree);
        // The domain runs from knots[p] to knots[n] for n points. Pieces come in span order and
        // empty spans have none, so g advances only past a non-empty span while i visits them all.
        for (std::size_t i = p; i < s.points.size(); ++i) {
            const double a = s.knots[i], b = s.knots[i + 1];
            if (!(a < b))
                continue;
            ASSERT_LT(g * group, out.size());
            // A knot repeated degree + 1 times breaks the curve: the piece
            // ends at the left limit there, which evaluation does not give.
            const auto repeats = std::count(s.knots.begin(), s.knots.end(), b);
            // The end of the domain is exempt: evaluate has no later span to move to there and
            // gives the left limit itself.
            const bool broken = repeats > degree && i + 1 < s.points.size();
            for (double t : {0.0, 0.3, 0.5, 0.9, 1.0}) {
                if (t == 1.0 && broken)
                    continue;
                // A piece's parameter runs evenly over its span, so t = 0.3 on the span from 2 to
                // 4 is u = 2.6.
                const Point want = evaluate(s, a + (b - a) * t);
                const Point got = bezierPoint(&out[g * group], degree, t);
                EXPECT_NEAR(got.x, want.x, 1e-7) << "seed " << seed << " round " << round << " t " << t;
                EXPECT_NEAR(got.y, want.y, 1e-7) << "seed " << seed << " round " << round << " t " << t;
            }
            ++g;
        }
        // Catches surplus pieces; the assertion inside the loop catches missing ones before they
        // are indexed.
        EXPECT_EQ(g * group, out.size());
        ++checked;
    }
    // Guards against a run that passes because nearly every random spline was skipped.
    EXPECT_GT(checked, 100);
}

TEST(TinySpline, ClampedCubicOfSevenPointsGivesFourPieces)
{
    BSpline s;
    s.degree = 3;
    // Seven points of degree 3 need 7 + 3 + 1 = 11 knots. The domain goes from knots[3] = 0 to
    // knots[7] = 4, which makes four spans and 4 * 4 = 16 output points.
    s.knots = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    for (int i = 0; i < 7; ++i)
        s.points.push_back({double(i), double(i % 2)});
    std::vector<Point> out;
    ASSERT_EQ(toBeziers(s, out), Status::Ok);
    ASSERT_EQ(out.size(), 16u);
    // Clamped ends make the curve start and end at the first and last control points, whose x
    // values are 0 and 6.
    EXPECT_EQ(out.front().x, 0);
    EXPECT_EQ(out.back().x, 6);
    // Neighbouring pieces each store their common point. The inner knots are single, so the curve
    // is continuous and both copies must agree.
    for (std::size_t i = 4; i < out.size(); i += 4) {
        EXPECT_NEAR(out[i].x, out[i - 1].x, 1e-12);
        EXPECT_NEAR(out[i].y, out[i - 1].y, 1e-12);
    }
}

TEST(TinySpline, InconsistentSplinesAreRefused)
{
    BSpline good;
    good.degree = 2;
    good.knots = {0, 0, 0, 1, 1, 1};
    good.points = {{0, 0}, {1, 1}, {2, 0}};
    ASSERT_EQ(check(good), Status::Ok);

    struct Case
    {
        const char *name;
        BSpline spline;
        Status status;
    };
    std::vector<Case> cases;
    // Each change is applied to a fresh copy of the good spline, so the cases do not build on each
    // other.
    auto with = [&](const char *name, Status status, auto change) {
        BSpline s = good;
        change(s);
        cases.push_back({name, s, status});
    };
    with("degree 0", Status::BadDegree, [](BSpline &s) { s.degree = 0; });
    with("degree 17", Status::BadDegree, [](BSpline &s) { s.degree = 17; });
    with("one knot less", Status::KnotCount, [](BSpline &s) { s.knots.pop_back(); });
    // A knot goes along with the point, so the count still fits (2 + 2 + 1 = 5) and only the
    // number of points is wrong.
    with("too few points", Status::TooFewPoints, [](BSpline &s) {
        s.points.pop_back();
        s.knots.pop_back();
    });
    with("decreasing", Status::DecreasingKnots, [](BSpline &s) { s.knots[3] = -1; });
    with("NaN knot", Status::NotFinite, [](BSpline &s) { s.knots[4] = std::nan(""); });
    with("infinite point", Status::NotFinite, [](BSpline &s) { s.points[1].x = INFINITY; });
    // The domain would run from knots[2] to knots[3], both 1, although no knot repeats too often
    // and the count is right.
    with("empty domain", Status::EmptyDomain, [](BSpline &s) { s.knots = {0, 0, 1, 1, 2, 2}; });
    // The fourth point makes seven knots the right count, which leaves the four zeros, one more
    // than degree + 1 = 3, as the only error.
    with("multiplicity", Status::KnotMultiplicity, [](BSpline &s) {
        s.points.push_back({3, 3});
        s.knots = {0, 0, 0, 0, 1, 1, 1};
    });
    // The knot count does not fit the points here either; the size limit is tested first and
    // decides the status.
    with("huge", Status::TooLarge, [](BSpline &s) { s.knots.assign(MaxKnots + 1, 0.0); });
    with("weights short", Status::BadWeights, [](BSpline &s) { s.weights = {1, 2}; });
    with("zero weight", Status::BadWeights, [](BSpline &s) { s.weights = {1, 0, 1}; });
    with("negative weight", Status::BadWeights, [](BSpline &s) { s.weights = {1, -0.5, 1}; });
    with("NaN weight", Status::BadWeights, [](BSpline &s) { s.weights = {1, std::nan(""), 1}; });
    // Both factors are finite, but 1e300 * 1e300 overflows to infinity, so the product is what
    // gets refused.
    with("weighted point overflows", Status::NotFinite, [](BSpline &s) {
        s.points[1].x = 1e300;
        s.weights = {1, 1e300, 1};
    });
    for (const Case &c : cases) {
        std::vector<Point> out;
        EXPECT_EQ(toBeziers(c.spline, out), c.status) << c.name;
        EXPECT_EQ(toCubics(c.spline, 0.001, out), c.status) << c.name;
        // A refused spline must leave the output as it was, since callers may be appending to
        // earlier pieces.
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

namespace {

BSpline quarterCircle(double radius)
{
    BSpline s;
    s.degree = 2;
    s.knots = {0, 0, 0, 1, 1, 1};
    s.points = {{radius, 0}, {radius, radius}, {0, radius}};
    // The middle weight is the cosine of 45 degrees. At u = 0.5, x is (0.25 + 0.3536) / (0.5 +
    // 0.3536) = 0.7071 of the radius, and so is y, which lies on the circle.
    s.weights = {1, std::sqrt(0.5), 1};
    return s;
}

// The largest distance from points sampled densely along the cubic pieces
// to the circle of the given radius about the origin, and whether every
// piece starts where the one before ended.
double worstCircleError(const std::vector<Point> &cubics, double radius, bool *joined)
{
    double worst = 0;
    *joined = true;
    for (std::size_t g = 0; g + 4 <= cubics.size(); g += 4) {
        // Exact comparison is justified for this single span: halving a piece gives the same
        // middle point to both halves.
        if (g > 0 && (cubics[g].x != cubics[g - 1].x || cubics[g].y != cubics[g - 1].y))
            *joined = false;
        for (int k = 0; k <= 200; ++k) {
            const Point p = bezierPoint(&cubics[g], 3, k / 200.0);
            worst = std::max(worst, std::fabs(std::hypot(p.x, p.y) - radius));
        }
    }
    return worst;
}

} // namespace

// A rational quadratic with the middle weight sqrt(1/2) is an exact quarter
// circle: evaluation lies on it, the rational Bezier points keep the weights,
// and the cubic pieces stay within the tolerance (as ignoring the weights
// would not).
TEST(TinySpline, RationalQuarterCircle)
{
    const double r = 100;
    const BSpline s = quarterCircle(r);
    EXPECT_TRUE(isRational(s));
    for (double u = 0; u <= 1; u += 0.05) {
        const Point p = evaluate(s, u);
        EXPECT_NEAR(std::hypot(p.x, p.y), r, 1e-9) << u;
    }
    std::vector<Point> points;
    std::vector<double> weights;
    ASSERT_EQ(toBeziers(s, points, &weights), Status::Ok);
    ASSERT_EQ(weights.size(), 3u);
    // The only span already has full knots at both ends, so no knot is inserted and the weights
    // come back as given.
    EXPECT_NEAR(weights[1], std::sqrt(0.5), 1e-15);

    for (double tolerance : {0.1, 0.001, 1e-6}) {
        std::vector<Point> cubics;
        ASSERT_EQ(toCubics(s, tolerance, cubics), Status::Ok);
        ASSERT_GE(cubics.size(), 4u);
        bool joined = false;
        EXPECT_LE(worstCircleError(cubics, r, &joined), tolerance) << tolerance;
        EXPECT_TRUE(joined);
        EXPECT_EQ(cubics.front().x, r);
        EXPECT_NEAR(cubics.back().y, r, 1e-12);
    }
    BSpline flat = s;
    flat.weights.clear();
    std::vector<Point> unweighted;
    ASSERT_EQ(toCubics(flat, 0.001, unweighted), Status::Ok);
    bool joined = false;
    // Without weights the middle of the curve is (75, 75), about 106.07 from the origin and so
    // some 6 units off the circle.
    EXPECT_GT(worstCircleError(unweighted, r, &joined), 1.0) << "the weights matter";
}

// Here x and y are already multiplied by w. In this form a rational piece can be halved by plain
// averaging; dividing by w gives the real point.
struct Homogeneous
{
    double x, y, w;
};

Point projected(const Homogeneous &h)
{
    return {h.x / h.w, h.y / h.w};
}

// The foot of the perpendicular is clamped to the segment, so points past an end are measured to
// that end: (2, 1) against (0, 0) to (1, 0) gives sqrt(2), not 1. A segment of no length counts as
// its first point.
double distanceToSegment(const Point &p, const Point &u, const Point &v)
{
    const double dx = v.x - u.x, dy = v.y - u.y;
    const double len2 = dx * dx + dy * dy;
    const double f = len2 > 0 ? std::clamp(((p.x - u.x) * dx + (p.y - u.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(p.x - u.x - f * dx, p.y - u.y - f * dy);
}

// With fewer than two points there is no segment and the result stays infinite, which fails any
// upper bound.
double distanceToPolyline(const Point &p, const std::vector<Point> &line)
{
    double best = INFINITY;
    for (std::size_t k = 0; k + 1 < line.size(); ++k)
        best = std::min(best, distanceToSegment(p, line[k], line[k + 1]));
    return best;
}

// Appends the end points of flat parts of a rational Bezier piece.
void flatten(const std::vector<Homogeneous> &c, double flatness, std::vector<Point> &out)
{
    const Point a = projected(c.front()), b = projected(c.back());
    double far = 0;
    for (std::size_t i = 1; i + 1 < c.size(); ++i)
        far = std::max(far, distanceToSegment(projected(c[i]), a, b));
    if (far <= flatness) {
        // Only the end is appended. The start is already in the list, put there by the caller or
        // by the part before, and adding it again would only double points.
        out.push_back(b);
        return;
    }
    const std::size_t p = c.size() - 1;
    std::vector<Homogeneous> left(p + 1), right(p + 1), d(c);
    // De Casteljau at one half: in each round the first remaining point belongs to the left half
    // and the last to the right. Both halves receive the final point, so they meet exactly.
    for (std::size_t r = 0; r <= p; ++r) {
        left[r] = d[0];
        right[p - r] = d[p - r];
        for (std::size_t j = 0; j + r < p; ++j)
            d[j] = {(d[j].x + d[j + 1].x) / 2, (d[j].y + d[j + 1].y) / 2, (d[j].w + d[j + 1].w) / 2};
    }
    // The left half must go first, as the output is read as one line in curve order.
    flatten(left, flatness, out);
    flatten(right, flatness, out);
}

// Equal weights are no weights; random rational splines: the rational Bezier
// pieces reproduce the evaluation, and the cubics stay near the curve.
TEST(TinySpline, RationalSplinesFollowTheirCurve)
{
    BSpline equal = quarterCircle(1);
    // isRational compares each weight with the first, so a common factor such as 2 does not make a
    // spline rational.
    equal.weights = {2, 2, 2};
    EXPECT_FALSE(isRational(equal));

    const unsigned seed = std::random_device {}();
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> weight(0.1, 10);
    int checked = 0;
    for (int round = 0; round < 40; ++round) {
        const int degree = 2 + round % 2;
        BSpline s = randomSpline(rng, degree, false);
        // The spline is checked before it gets weights. Those drawn next are between 0.1 and 10,
        // one for each point, so they cannot make it invalid and the conversions below must
        // succeed.
        if (check(s) != Status::Ok)
            continue;
        for (std::size_t i = 0; i < s.points.size(); ++i)
            s.weights.push_back(weight(rng));
        std::vector<Point> points;
        std::vector<double> weights;
        ASSERT_EQ(toBeziers(s, points, &weights), Status::Ok);
        std::vector<Point> cubics;
        ASSERT_EQ(toCubics(s, 0.001, cubics), Status::Ok);
        // The curve as a polyline within 1e-5 of it (rational pieces halved
        // until flat: with positive weights a piece lies in the hull of its
        // points); every cubic sample lies near it.
        std::vector<Point> curve;
        const std::size_t group = std::size_t(degree) + 1;
        for (std::size_t at = 0; at + group <= points.size(); at += group) {
            std::vector<Homogeneous> piece;
            // toBeziers returns projected points, so each is multiplied by its weight again before
            // the piece is halved.
            for (std::size_t i = at; i < at + group; ++i)
                piece.push_back({points[i].x * weights[i], points[i].y * weights[i], weights[i]});
            curve.push_back(points[at]); // where a knot of full multiplicity breaks the curve
            flatten(piece, 1e-5, curve);
        }
        double worst = 0;
        for (std::size_t g = 0; g + 4 <= cubics.size(); g += 4) {
            for (double t : {0.1, 0.37, 0.5, 0.81})
                worst = std::max(worst, distanceToPolyline(bezierPoint(&cubics[g], 3, t), curve));
        }
        // The fit aims at half its tolerance, 0.0005, which leaves room for the polyline's own
        // error of 1e-5.
        EXPECT_LT(worst, 0.001) << "seed " << seed << " round " << round;
        EXPECT_NEAR(cubics.front().x, curve.front().x, 1e-9);
        EXPECT_NEAR(cubics.back().y, curve.back().y, 1e-9);
        // The rational pieces are the spline: their ends are its points.
        const Point end = evaluate(s, s.knots[s.points.size()]);
        // knots[n] for n points is the end of the domain, where the last piece must end.
        EXPECT_NEAR(curve.back().x, end.x, 1e-9);
        ++checked;
    }
    EXPECT_GT(checked, 10);
}
