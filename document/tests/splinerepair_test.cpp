/*
 * Checks how a cut path is resampled into a smooth one, and the steps that work rests on:
 * splitting at corners, subdividing long segments and thinning points. Inputs are mostly polylines
 * from linePath(), and many results are judged through vertices(), as plain points instead of
 * segments. The thinning is held against a recursive reference on random points and is also run on
 * a thread with a very small stack. Random tests print their seed first; to replay a failure, put
 * that number in place of std::random_device.
 */
#include "document/splinerepair.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <random>

namespace splinerepair_test {

namespace {

KCutPath linePath(const std::vector<QPointF> &points)
{
    KCutPath path;
    for (std::size_t i = 1; i < points.size(); ++i)
        path.segments.push_back(KCutSegment(points[i - 1], points[i]));
    return path;
}

// Takes the start of each segment and the end of the last, so n segments give n + 1 points. It
// relies on the segments being joined: a gap between two of them would not show here.
std::vector<QPointF> vertices(const KCutPath &path)
{
    std::vector<QPointF> out;
    for (const KCutSegment &s : path.segments)
        out.push_back(s.startPoint());
    if (!path.segments.empty())
        out.push_back(path.segments.back().endPoint());
    return out;
}

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The largest turn between consecutive segments, rad.
double sharpestTurn(const KCutPath &path)
{
    double worst = 0;
    const auto v = vertices(path);
    for (std::size_t i = 2; i < v.size(); ++i) {
        const double a = std::atan2(v[i - 1].y() - v[i - 2].y(), v[i - 1].x() - v[i - 2].x());
        const double b = std::atan2(v[i].y() - v[i - 1].y(), v[i].x() - v[i - 1].x());
        // remainder() folds the difference into -pi to pi, so a heading going from 3.1 to -3.1 rad
        // counts as a turn of about 0.08 and not 6.2.
        worst = std::max(worst, std::fabs(std::remainder(b - a, 2 * M_PI)));
    }
    return worst;
}

// The thinning as it was first written, recursively: the reference the
// stack-based version must match.
void recursiveReference(const std::vector<QPointF> &p, int a, int e, double tol2, std::vector<QPointF> &out,
                        const std::vector<char> &forced)
{
    // The loop walks along the right-hand part while recursion handles the left, so the kept
    // points come out in path order. The a and e passed in are not pushed: the caller supplies the
    // first point and, if wanted, the last.
    while (e - a > 1) {
        int chosen = -1;
        // Starting at the squared tolerance means a point must lie strictly farther away to be
        // kept, and of equally far points the first wins.
        float best = float(tol2);
        for (int i = a + 1; i < e; ++i) {
            // The first forced point ends the search, even if a farther point was already found.
            if (forced[i]) {
                chosen = i;
                break;
            }
            const float dx = float(p[e].x() - p[a].x()), dy = float(p[e].y() - p[a].y());
            const float px = float(p[i].x() - p[a].x()), py = float(p[i].y() - p[a].y());
            const float len2 = dx * dx + dy * dy;
            // A chord of zero length, as in a closed run, has u = 0, so the distance is taken to
            // p[a]. The cap at 1 measures a point beyond the end to the end itself: for the chord
            // (0, 0) to (10, 0), the point (13, 1) has d = 9 + 1 = 10.
            const float u = len2 == 0.0f ? 0.0f : std::min(1.0f, (px * dx + py * dy) / len2);
            const float qx = px - u * dx, qy = py - u * dy;
            const float d = qx * qx + qy * qy;
            if (d > best) {
                best = d;
                chosen = i;
            }
        }
        if (chosen < 0)
            return;
        if (chosen - a > 1)
            recursiveReference(p, a, chosen, tol2, out, forced);
        out.push_back(p[chosen]);
        a = chosen;
    }
}

// An outward spiral turning a little over 90 degrees per point: the farthest
// point from every chord out of the centre is the one just before its end,
// so a recursive thinning nests once per point.
std::vector<QPointF> deepSpiral(int n)
{
    std::vector<QPointF> p;
    for (int i = 0; i < n; ++i) {
        const double a = i * (M_PI / 2 + 0.01);
        p.emplace_back(i * std::cos(a), i * std::sin(a));
    }
    return p;
}

} // namespace

TEST(SplineRepair, OneSegmentPathIsReturnedAsItWas)
{
    KCutPath path;
    path.segments.push_back(KCutSegment(QPointF(0, 0), 5, 0, 1.5));
    const KCutPath out = fitSplinePath(path, 0.1);
    ASSERT_EQ(out.segments.size(), 1u);
    EXPECT_TRUE(out.segments.front().isArc());
    EXPECT_EQ(out.segments.front().r, 5);
}

TEST(SplineRepair, SpacingNotAboveZeroIsRefused)
{
    const KCutPath path = linePath({{0, 0}, {10, 0}, {10, 10}});
    // NaN is in the list because it fails every ordered comparison, so a test written as spacing
    // <= 0 would let it through.
    for (double spacing : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(fitSplinePath(path, spacing).segments.empty()) << spacing;
}

// Every corner of the square turns 90 degrees, so each side is a run of its
// own and comes back as the straight side it was.
TEST(SplineRepair, SquareKeepsItsFourStraightSides)
{
    const std::vector<QPointF> corners {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const KCutPath square = linePath(corners);
    // The closed square has five points and three inner corners, which part it into four runs;
    // start and end at (0, 0) are not joined.
    EXPECT_EQ(splitAtCorners(square, 20).size(), 4u);

    const KCutPath fine = fitSplinePath(square, 0.5);
    ASSERT_EQ(fine.segments.size(), 4u);
    int i = 0;
    for (const KCutSegment &s : fine.segments) {
        EXPECT_LT(distance(s.startPoint(), corners[i]), 1e-9) << i;
        EXPECT_LT(distance(s.endPoint(), corners[i + 1]), 1e-9) << i;
        EXPECT_EQ(s.flags, 0);
        ++i;
    }
    // Coarse samples are more than 1 mm apart and all survive, on the sides.
    const KCutPath coarse = fitSplinePath(square, 2);
    EXPECT_GT(coarse.segments.size(), 4u);
    EXPECT_NEAR(coarse.length(), 40, 1e-9);
    for (const QPointF &p : vertices(coarse)) {
        const double toSide =
            std::min({std::fabs(p.x()), std::fabs(p.x() - 10), std::fabs(p.y()), std::fabs(p.y() - 10)});
        EXPECT_LT(toSide, 1e-9);
    }
}

TEST(SplineRepair, NoisyArcBecomesSmoothWithinTolerance)
{
    const unsigned seed = std::random_device {}();
    std::cout << "noisy arc seed " << seed << std::endl;
    std::mt19937 rng(seed);
    // On lines of 0.5 mm, this noise can add up to 0.02 / 0.5 = 0.04 rad to the 0.01 rad each step
    // turns, although no point is more than 0.005 mm off the circle.
    std::uniform_real_distribution<double> noise(-0.005, 0.005);
    const double r = 50; // mm
    const int n = 160; // 0.5 mm lines over about 92 degrees
    std::vector<QPointF> points;
    for (int i = 0; i <= n; ++i) {
        const double a = i * 0.01;
        const double rr = r + (i == 0 || i == n ? 0 : noise(rng));
        points.emplace_back(rr * std::cos(a), rr * std::sin(a));
    }
    const KCutPath input = linePath(points);
    const double spacing = 0.2;
    const KCutPath out = fitSplinePath(input, spacing);
    ASSERT_GT(out.segments.size(), 10u) << "seed " << seed;

    const auto v = vertices(out);
    EXPECT_LT(distance(v.front(), points.front()), 1e-9);
    EXPECT_LT(distance(v.back(), points.back()), 1e-9);
    for (const QPointF &p : v)
        EXPECT_LT(std::fabs(std::hypot(p.x(), p.y()) - r), 0.02) << "seed " << seed;
    EXPECT_NEAR(out.length(), r * n * 0.01, 0.05);
    // Smoother than the input, and steps of about the spacing.
    EXPECT_LT(sharpestTurn(out), sharpestTurn(input));
    std::vector<double> steps;
    for (const KCutSegment &s : out.segments)
        steps.push_back(s.length());
    // nth_element() puts the median at the middle index. A few odd steps hardly move a median,
    // which must lie between 0.1 and 0.6 mm here.
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    EXPECT_GT(steps[steps.size() / 2], 0.5 * spacing);
    EXPECT_LT(steps[steps.size() / 2], 3 * spacing);
}

TEST(SplineRepair, LeadsNeverReachTheResult)
{
    KCutPath path = linePath({{-3, 0}, {0, 0}, {10, 0}, {20, 0}, {20, 5}, {20, 8}});
    auto it = path.segments.begin();
    it->flags |= KCutSegment::Lead; // lead-in
    std::next(path.segments.begin(), 3)->flags |= KCutSegment::Lead; // a lead before the last segment
    const KCutPath out = fitSplinePath(path, 0.5);
    for (const KCutSegment &s : out.segments) {
        EXPECT_FALSE(s.flags & KCutSegment::Lead);
        EXPECT_GE(s.startPoint().x(), 0);
    }
    // The segment behind the inner lead is still there.
    ASSERT_FALSE(out.segments.empty());
    EXPECT_LT(distance(out.segments.back().endPoint(), QPointF(20, 8)), 1e-9);
}

TEST(SplineRepair, RunTooShortForTwoSamplesIsKept)
{
    KCutPath path = linePath({{0, 0}, {1, 0}});
    // Centre (2, 0), radius 1 and start angle pi put the start of the arc at (1, 0), the end of
    // the line, where it sets off at a right angle. Line and arc are therefore separate runs.
    path.segments.push_back(KCutSegment(QPointF(2, 0), 1, M_PI, -M_PI / 2)); // a sharp turn into an arc
    const KCutPath out = fitSplinePath(path, 0.8);
    ASSERT_EQ(out.segments.size(), 2u);
    EXPECT_FALSE(out.segments.front().isArc());
    EXPECT_TRUE(out.segments.back().isArc());
}

// Without a cap, 3 mm at 1e-12 mm spacing would ask for 3e12 samples.
TEST(SplineRepair, TinySpacingIsCapped)
{
    const KCutPath corner = linePath({{0, 0}, {3, 0}, {3, 3}});
    const KCutPath out = fitSplinePath(corner, 1e-12);
    ASSERT_FALSE(out.segments.empty());
    EXPECT_LT(out.segments.size(), 10u);
    EXPECT_NEAR(out.length(), 6, 1e-9);
    for (const QPointF &p : vertices(out))
        EXPECT_LT(std::min(std::fabs(p.y()), std::fabs(p.x() - 3)), 1e-9);
    EXPECT_TRUE(std::any_of(out.segments.begin(), out.segments.end(), [](const KCutSegment &s) {
        return distance(s.endPoint(), QPointF(3, 0)) < 1e-9;
    }));
    EXPECT_LT(distance(out.segments.back().endPoint(), QPointF(3, 3)), 1e-9);
}

TEST(SplineRepair, SubdivisionStepsAndDropsTinyRest)
{
    struct Case
    {
        double length;
        double step;
        std::size_t pieces;
    };
    // 1.0005 leaves a rest of 0.0005 after four steps, which is dropped; 1.1 leaves 0.1, which
    // becomes a fifth piece; 0.1 is shorter than a step and stays one piece.
    const Case cases[] = {{1.0, 0.25, 4}, {1.0005, 0.25, 4}, {1.1, 0.25, 5}, {0.1, 0.25, 1}};
    for (const Case &c : cases) {
        const KSegmentList pieces =
            subdivideSegment(KCutSegment(QPointF(0, 0), QPointF(c.length, 0)), c.step);
        EXPECT_EQ(pieces.size(), c.pieces) << c.length;
        EXPECT_NEAR(pieces.back().endPoint().x(), c.length, 0.001) << c.length;
    }
    // Only segments above 3 mm are densified.
    const KCutPath dense = densifyLongSegments(linePath({{0, 0}, {3, 0}, {3, 3.5}}), 0.5);
    // The side of exactly 3 mm stays whole, and 3.5 / 0.5 gives 7 pieces.
    EXPECT_EQ(dense.segments.size(), 1u + 7u);
}

TEST(SplineRepair, SimplifyKeepsEndsOfLongSteps)
{
    // Collinear points: only the forced ends of the 2 mm step survive thinning.
    const KCutPath path = linePath({{0, 0}, {0.5, 0}, {1, 0}, {3, 0}, {3.5, 0}, {4, 0}});
    const auto kept = vertices(simplifyPath(path, 0.01, 1));
    EXPECT_EQ(kept, (std::vector<QPointF> {{0, 0}, {1, 0}, {3, 0}, {4, 0}}));
    // With a limit of 9 the 2 mm step no longer counts as long, so nothing is forced and only the
    // two ends stay.
    EXPECT_EQ(vertices(simplifyPath(path, 0.01, 9)), (std::vector<QPointF> {{0, 0}, {4, 0}}));
}

TEST(SplineRepair, ThinningMatchesTheRecursiveDefinition)
{
    const unsigned seed = std::random_device {}();
    std::cout << "thinning seed " << seed << std::endl;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(-5, 5);
    std::bernoulli_distribution force(0.05);
    for (int round = 0; round < 200; ++round) {
        const int n = 2 + int(rng() % 60);
        std::vector<QPointF> p;
        std::vector<char> forced;
        for (int i = 0; i < n; ++i) {
            p.emplace_back(coord(rng), coord(rng) * (round % 2 ? 0.01 : 1));
            forced.push_back(force(rng));
        }
        const double tol2 = round % 3 == 0 ? 0.0 : 0.01;
        // Both lists start with the first point because the thinning adds only points strictly
        // between its two ends.
        std::vector<QPointF> expected {p.front()}, got {p.front()};
        recursiveReference(p, 0, n - 1, tol2, expected, forced);
        farthestPointSimplify(p, 0, n - 1, tol2, got, forced);
        ASSERT_EQ(got, expected) << "seed " << seed << " round " << round;
    }
}

// A recursive thinning of this spiral would nest 8000 deep; on a 64 KiB
// stack only a thinning that keeps its own stack survives.
TEST(SplineRepair, ThinningOfADeepRunNeedsNoCallStack)
{
    struct Job
    {
        std::vector<QPointF> points = deepSpiral(8000);
        std::vector<QPointF> kept;
    } job;
    const auto run = [](void *arg) -> void * {
        Job &j = *static_cast<Job *>(arg);
        std::vector<char> forced(j.points.size(), 0);
        // 8000 points end as 7999: this first one and 7998 inner ones. The last point is left out
        // by the thinning.
        j.kept.push_back(j.points.front());
        farthestPointSimplify(j.points, 0, int(j.points.size()) - 1, 1e-4, j.kept, forced);
        return nullptr;
    };
    // std::thread has no way to choose a stack size, hence pthreads. The points live on the heap,
    // so they take no room on the small stack.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
    // The join must come before job is read or goes out of scope, since the thread works on it
    // through a plain pointer.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Every spiral point is a corner.
    EXPECT_EQ(job.kept.size(), job.points.size() - 1);
}

} // namespace splinerepair_test
