#include "platform/tinyspline/tinyspline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace tinyspline;

namespace {

Point bezierPoint(const Point *c, int degree, double t)
{
    std::vector<Point> d(c, c + degree + 1);
    for (int r = 1; r <= degree; ++r)
        for (int j = 0; j + r <= degree; ++j)
            d[j] = {d[j].x + (d[j + 1].x - d[j].x) * t, d[j].y + (d[j + 1].y - d[j].y) * t};
    return d[0];
}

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
        for (std::size_t i = p; i < s.points.size(); ++i) {
            const double a = s.knots[i], b = s.knots[i + 1];
            if (!(a < b))
                continue;
            ASSERT_LT(g * group, out.size());
            // A knot repeated degree + 1 times breaks the curve: the piece
            // ends at the left limit there, which evaluation does not give.
            const auto repeats = std::count(s.knots.begin(), s.knots.end(), b);
            const bool broken = repeats > degree && i + 1 < s.points.size();
            for (double t : {0.0, 0.3, 0.5, 0.9, 1.0}) {
                if (t == 1.0 && broken)
                    continue;
                const Point want = evaluate(s, a + (b - a) * t);
                const Point got = bezierPoint(&out[g * group], degree, t);
                EXPECT_NEAR(got.x, want.x, 1e-7) << "seed " << seed << " round " << round << " t " << t;
                EXPECT_NEAR(got.y, want.y, 1e-7) << "seed " << seed << " round " << round << " t " << t;
            }
            ++g;
        }
        EXPECT_EQ(g * group, out.size());
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST(TinySpline, ClampedCubicOfSevenPointsGivesFourPieces)
{
    BSpline s;
    s.degree = 3;
    s.knots = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    for (int i = 0; i < 7; ++i)
        s.points.push_back({double(i), double(i % 2)});
    std::vector<Point> out;
    ASSERT_EQ(toBeziers(s, out), Status::Ok);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out.front().x, 0);
    EXPECT_EQ(out.back().x, 6);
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
    auto with = [&](const char *name, Status status, auto change) {
        BSpline s = good;
        change(s);
        cases.push_back({name, s, status});
    };
    with("degree 0", Status::BadDegree, [](BSpline &s) { s.degree = 0; });
    with("degree 17", Status::BadDegree, [](BSpline &s) { s.degree = 17; });
    with("one knot less", Status::KnotCount, [](BSpline &s) { s.knots.pop_back(); });
    with("too few points", Status::TooFewPoints, [](BSpline &s) {
        s.points.pop_back();
        s.knots.pop_back();
    });
    with("decreasing", Status::DecreasingKnots, [](BSpline &s) { s.knots[3] = -1; });
    with("NaN knot", Status::NotFinite, [](BSpline &s) { s.knots[4] = std::nan(""); });
    with("infinite point", Status::NotFinite, [](BSpline &s) { s.points[1].x = INFINITY; });
    with("empty domain", Status::EmptyDomain, [](BSpline &s) { s.knots = {0, 0, 1, 1, 2, 2}; });
    with("multiplicity", Status::KnotMultiplicity, [](BSpline &s) {
        s.points.push_back({3, 3});
        s.knots = {0, 0, 0, 0, 1, 1, 1};
    });
    with("huge", Status::TooLarge, [](BSpline &s) { s.knots.assign(MaxKnots + 1, 0.0); });
    for (const Case &c : cases) {
        std::vector<Point> out;
        EXPECT_EQ(toBeziers(c.spline, out), c.status) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}
