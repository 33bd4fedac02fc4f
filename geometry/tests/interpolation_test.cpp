/*
 * Checks the way from cut paths to motion samples, one per period: settings are clamped and
 * validated, corners rounded into pieces, and a speed plan made and refined before sampling. Most
 * tests call interpolateCutPaths through run() and join the lists it returns, so that bounds on
 * speed, acceleration and jerk also hold across list boundaries. Others call single stages such as
 * roundCorners, planPieceMotion or refineSegments directly. Expected values are mostly physical
 * limits computed from the parameters, not recorded output, so a different but valid plan still
 * passes.
 */
#include "geometry/interpolation.h"
#include "geometry/interpolationplan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <thread>

namespace interpolation_test {

namespace {

// Returns steps + 1 points: the last repeats the first up to rounding, which closes the circle.
// steps must not be 0.
KPathPoints circle(double cx, double cy, double r, int steps)
{
    KPathPoints out;
    for (int i = 0; i <= steps; ++i)
        out.push_back(
            QPointF(cx + r * std::cos(2 * M_PI * i / steps), cy + r * std::sin(2 * M_PI * i / steps)));
    return out;
}

// y alternates between 0 and pitch, so consecutive legs meet at right angles. Many corners on
// short legs are what makes this path demanding for the speed plan.
KPathPoints zigzag(int teeth, double pitch)
{
    KPathPoints out;
    for (int i = 0; i < teeth; ++i)
        out.push_back(QPointF(i * pitch, (i % 2) * pitch));
    return out;
}

std::vector<KPathPoints> run(const KInterpolationParams &p, const std::vector<KPathPoints> &paths)
{
    const std::atomic<bool> stop {false};
    return interpolateCutPaths(p, paths, stop);
}

// In order, the lists form one evenly timed sequence. A sample repeated or lost at a boundary
// would show up as a jump in the differences taken from it.
KPathPoints concatenated(const std::vector<KPathPoints> &lists)
{
    KPathPoints all;
    for (const KPathPoints &l : lists)
        all.insert(all.end(), l.begin(), l.end());
    return all;
}

// Largest |difference| of the given order over both axes, per period^order.
double maxDifference(const KPathPoints &p, int order)
{
    double m = 0;
    for (int axis = 0; axis < 2; ++axis) {
        std::vector<double> d(p.size());
        for (size_t i = 0; i < p.size(); ++i)
            d[i] = axis ? p[i].y() : p[i].x();
        for (int o = 0; o < order; ++o) {
            // Runs from the back so that d[i - 1] still holds the lower order when it is
            // subtracted. For 0, 1, 4, 9 the first round gives 0, 1, 3, 5 and the second 0, 1, 2,
            // 2. The entries below index order are leftovers of lower orders, which the maximum
            // below skips. The list must not be empty, as d.size() - 1 would wrap.
            for (size_t i = d.size() - 1; i >= size_t(o + 1); --i)
                d[i] -= d[i - 1];
        }
        for (size_t i = size_t(order); i < d.size(); ++i)
            m = std::max(m, std::fabs(d[i]));
    }
    return m;
}

// Projects p onto the line through a and b and clamps to the segment, so beyond an end the
// distance is that to the end point. a and b must differ, otherwise the division is 0 / 0.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
    const QPointF q = a + ab * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// With fewer than two points there is no segment and the result is the largest double, which fails
// any bound it is compared with.
double distanceToPolyline(const QPointF &p, const KPathPoints &poly)
{
    double best = std::numeric_limits<double>::max();
    for (size_t i = 1; i < poly.size(); ++i)
        best = std::min(best, distanceToSegment(p, poly[i - 1], poly[i]));
    return best;
}

} // namespace

TEST(InterpolationParams, ClampsTheSettings)
{
    // The rows show the limits: corner error 0.01 to 0.3, curve error 0.005 to 0.1, jerk at least
    // 2. The jerk is also capped in step with the acceleration: 500 gives 20 and 125 gives 5, both
    // a 25th.
    const struct
    {
        double cornerError, curveError, lowpassFreq, accel;
        double cornerOut, curveOut, jerkOut;
    } cases[] = {
        {0, 1, 50, 500, 0.01, 0.1, 20},
        {0.05, 0.05, 6, 500, 0.05, 0.05, 6},
        {0.9, 0.001, 0, 2000, 0.3, 0.005, 2},
        {0.2, 0.02, 10, 125, 0.2, 0.02, 5},
    };
    for (const auto &c : cases) {
        const KInterpolationParams p(100, c.accel, c.cornerError, c.curveError, c.lowpassFreq, 0.001);
        EXPECT_DOUBLE_EQ(p.cornerError, c.cornerOut);
        EXPECT_DOUBLE_EQ(p.curveError, c.curveOut);
        EXPECT_DOUBLE_EQ(p.jerk, c.jerkOut);
        EXPECT_EQ(p.period, 0.001);
        EXPECT_TRUE(p.check().isEmpty()) << p.check().toStdString();
    }
}

TEST(InterpolationParams, CheckNamesTheUnusableField)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The parameters pass through the clamping constructor first, so a NaN has to survive it for
    // check() to report it. Errors of 0 are absent here because clamping makes them usable.
    const struct
    {
        KInterpolationParams p;
        const char *field;
    } cases[] = {
        {{0, 2000, 0.05, 0.05, 6, 0.001}, "lineSpeed"},
        {{-5, 2000, 0.05, 0.05, 6, 0.001}, "lineSpeed"},
        {{100, 0, 0.05, 0.05, 6, 0.001}, "lineAccelerate"},
        {{100, nan, 0.05, 0.05, 6, 0.001}, "lineAccelerate"},
        {{100, 2000, nan, 0.05, 6, 0.001}, "cornerError"},
        {{100, 2000, 0.05, nan, 6, 0.001}, "curveError"},
        {{100, 2000, 0.05, 0.05, nan, 0.001}, "jerk"},
        {{100, 2000, 0.05, 0.05, 6, 0}, "period"},
        {{100, 2000, 0.05, 0.05, 6, nan}, "period"},
    };
    for (const auto &c : cases) {
        const QString message = c.p.check();
        EXPECT_TRUE(message.startsWith(QLatin1String(c.field))) << message.toStdString();
    }
}

TEST(InterpolateCutPaths, BadInputGivesAnEmptyResult)
{
    const KInterpolationParams good(200, 2000, 0.05, 0.05, 6, 0.001);
    const KPathPoints line {QPointF(0, 0), QPointF(10, 0)};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One bad point voids the whole call, even beside a good path, as the infinite point shows.
    // The last row would need 10 / 1e-6 = 1e7 seconds, or 1e10 samples at 1 ms.
    const struct
    {
        const char *what;
        KInterpolationParams p;
        std::vector<KPathPoints> paths;
    } cases[] = {
        {"no paths", good, {}},
        {"empty paths", good, {{}, {}}},
        {"one point", good, {{QPointF(1, 1)}}},
        {"one point twice", good, {{QPointF(1, 1), QPointF(1, 1 + 1e-9)}, {QPointF(1, 1)}}},
        {"zero speed", {0, 2000, 0.05, 0.05, 6, 0.001}, {line}},
        {"zero acceleration", {200, 0, 0.05, 0.05, 6, 0.001}, {line}},
        {"period of zero", {200, 2000, 0.05, 0.05, 6, 0}, {line}},
        {"speed not a number", {nan, 2000, 0.05, 0.05, 6, 0.001}, {line}},
        {"point not a number", good, {{QPointF(0, 0), QPointF(nan, 3), QPointF(10, 0)}}},
        {"infinite point", good, {line, {QPointF(HUGE_VAL, 0)}}},
        {"motion too long to sample", {1e-6, 2000, 0.05, 0.05, 6, 0.001}, {line}},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(run(c.p, c.paths).empty()) << c.what;
}

TEST(InterpolateCutPaths, SamplesStayWithinTheBoundsAndEndAtTheEnd)
{
    const KInterpolationParams normal(200, 2000, 0.05, 0.05, 6, 0.001);
    const KInterpolationParams fast(1000, 20000, 0.02, 0.01, 20, 0.001);
    const KInterpolationParams slowPeriod(200, 2000, 0.05, 0.05, 6, 0.004);
    const KPathPoints square {QPointF(0, 0), QPointF(50, 0), QPointF(50, 50), QPointF(0, 50), QPointF(0, 0)};
    // The first and the last path of a row must not be empty, because the end point checks below
    // read their front and back.
    const struct
    {
        const char *what;
        KInterpolationParams p;
        std::vector<KPathPoints> paths;
    } cases[] = {
        {"line", normal, {{QPointF(0, 0), QPointF(100, 0)}}},
        {"square", normal, {square}},
        {"square, fast machine", fast, {square}},
        {"square, 4 ms period", slowPeriod, {square}},
        {"circle", normal, {circle(5, 5, 20, 360)}},
        {"circle, fast machine", fast, {circle(5, 5, 20, 360)}},
        {"small circle", normal, {circle(0, 0, 0.2, 90)}},
        {"reversal", normal, {{QPointF(0, 0), QPointF(30, 0), QPointF(0, 0.1)}}},
        {"zigzag", normal, {zigzag(200, 0.5)}},
        {"paths with a gap",
         normal,
         {{QPointF(0, 0), QPointF(30, 0)}, {QPointF(30, 5), QPointF(0, 5), QPointF(0, 20)}}},
        {"paths and an empty one",
         normal,
         {square, {}, circle(100, 0, 10, 72), {QPointF(100, 0), QPointF(120, 0)}}},
        {"last point near its predecessor", normal, {{QPointF(0, 0), QPointF(10, 0), QPointF(10, 1e-7)}}},
        {"speed too low for the jerk",
         {0.05, 2000, 0.05, 0.05, 6, 0.001},
         {{QPointF(0, 0), QPointF(0.01, 0)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<KPathPoints> lists = run(c.p, c.paths);
        // An empty input path gets no list of its own, so list i need not belong to path i.
        const size_t nonEmpty = size_t(
            std::count_if(c.paths.begin(), c.paths.end(), [](const KPathPoints &p) { return !p.empty(); }));
        ASSERT_EQ(lists.size(), nonEmpty);
        const KPathPoints all = concatenated(lists);
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all.front(), c.paths.front().front());
        EXPECT_NEAR(all.back().x(), c.paths.back().back().x(), 1e-9);
        EXPECT_NEAR(all.back().y(), c.paths.back().back().y(), 1e-9);

        const double T = c.p.period;
        // For the normal settings the three bounds are 0.204, 0.003 and 6.3e-5 per sample, per
        // axis. The jerk is held in units of 1e4, hence the factor in the third.
        EXPECT_LE(maxDifference(all, 1), c.p.lineSpeed * T * 1.02);
        EXPECT_LE(maxDifference(all, 2), 1.5 * c.p.lineAccelerate * T * T * (1 + 1e-6));
        EXPECT_LE(maxDifference(all, 3), 1.05 * c.p.jerk * 1e4 * T * T * T * (1 + 1e-6));
        // Every sample stays near the cut, corners being rounded.
        KPathPoints joined;
        // Joining the paths also adds the straight links between them, so samples that cross a gap
        // are measured against the link.
        for (const KPathPoints &p : c.paths)
            joined.insert(joined.end(), p.begin(), p.end());
        double worst = 0;
        for (const QPointF &s : all)
            worst = std::max(worst, distanceToPolyline(s, joined));
        // p holds the clamped errors, so the limit is the one the planner worked with: 0.05 + 1.01
        // * 0.05 = 0.1005 for the normal settings.
        EXPECT_LE(worst, c.p.cornerError + 1.01 * c.p.curveError);
    }
}

TEST(InterpolateCutPaths, StraightMoveTakesAboutTheMinimumTime)
{
    // A jerk-limited move from rest to rest along a long line needs at least
    // T = L/v + v/a + a/j.
    const KInterpolationParams p(200, 2000, 0.05, 0.05, 6, 0.001);
    const double length = 300;
    const double jerk = p.jerk * 1e4;
    // With these numbers 300 / 200 + 200 / 2000 + 2000 / 60000 = 1.633 s, about 1634 samples.
    const double minimum = length / p.lineSpeed + p.lineSpeed / p.lineAccelerate + p.lineAccelerate / jerk;
    const KPathPoints all = concatenated(run(p, {{QPointF(0, 0), QPointF(0, length)}}));
    // n samples span n - 1 periods.
    const double sampled = double(all.size() - 1) * p.period;
    EXPECT_GE(sampled, minimum * 0.99);
    EXPECT_LE(sampled, minimum * 1.05);
    // Ramps from rest and back to rest.
    EXPECT_LT(all[1].y() - all[0].y(), 0.01 * p.lineSpeed * p.period);
    EXPECT_LT(all.back().y() - all[all.size() - 2].y(), 0.01 * p.lineSpeed * p.period);
}

TEST(InterpolateCutPaths, JunctionStartsTheNextList)
{
    const KInterpolationParams p(200, 2000, 0.05, 0.05, 6, 0.001);
    const QPointF junction(30, 0);
    const std::vector<KPathPoints> lists =
        run(p, {{QPointF(0, 0), junction}, {junction, QPointF(30, 30)}, {QPointF(30, 30), QPointF(60, 30)}});
    ASSERT_EQ(lists.size(), 3u);
    const KPathPoints all = concatenated(lists);
    // The corner at the junction is rounded, so no sample need lie on it. The split is expected at
    // the sample closest to it, compared by squared distance.
    const auto nearest = std::min_element(all.begin(), all.end(), [&](const QPointF &a, const QPointF &b) {
        return QPointF::dotProduct(a - junction, a - junction) <
            QPointF::dotProduct(b - junction, b - junction);
    });
    EXPECT_EQ(lists[1].front(), *nearest);
    // 0.2 is the distance covered in one period at full speed, 200 * 0.001.
    EXPECT_LT(std::hypot(lists[1].front().x() - 30, lists[1].front().y()), 0.2);
    EXPECT_LT(std::hypot(lists[2].front().x() - 30, lists[2].front().y() - 30), 0.2);
}

TEST(RoundCorners, RightAngleStaysInsideTheCornerTriangle)
{
    const double cornerError = 0.05;
    const QPointF a(0, 0), corner(10, 0), c(10, 10);
    const std::vector<KPathPoints> pieces = roundCorners({a, corner, c}, cornerError);
    ASSERT_EQ(pieces.size(), 1u);
    const KPathPoints &piece = pieces.front();
    EXPECT_EQ(piece.front(), a);
    EXPECT_EQ(piece.back(), c);
    EXPECT_EQ(std::count(piece.begin(), piece.end(), corner), 0);
    // The rounding may begin this far from the corner on each leg: 3 * 0.05 / sin(45 degrees) =
    // 0.212, so from (9.788, 0) to (10, 0.212).
    const double cutBack = 3 * cornerError / std::sin(M_PI / 4);
    ASSERT_GT(piece.size(), 3u);
    for (size_t i = 1; i + 1 < piece.size(); ++i) {
        const QPointF &q = piece[i];
        // Inside the triangle of the two cut-back points and the corner.
        EXPECT_GE(q.x(), corner.x() - cutBack - 1e-12);
        EXPECT_LE(q.y(), cutBack + 1e-12);
        EXPECT_LE(q.x(), corner.x() + 1e-12);
        EXPECT_GE(q.y(), -1e-12);
        // This is the third side of the triangle, the line between the two cut-back points. The
        // curve must stay on its corner side.
        EXPECT_GE((q.x() - (corner.x() - cutBack)) - q.y(), -1e-12);
        EXPECT_LE(distanceToPolyline(q, {a, corner, c}), cornerError);
    }
}

TEST(RoundCorners, AFinerToleranceKeepsEverySampleOfTheCoarserOne)
{
    // The corners range from a right angle to near reversals; the leg back to (2, 0.3) is about 2
    // degrees off the way in. Should a corner split the path, front() compares the pieces before
    // it.
    for (const QPointF &c : {QPointF(10, 10), QPointF(1, 4), QPointF(2, 0.3), QPointF(-5, 1)}) {
        const KPathPoints path {QPointF(0, 0), QPointF(10, 0), c};
        const KPathPoints coarse = roundCorners(path, 0.05).front();
        const KPathPoints fine = roundCorners(path, 0.05, 1e-5).front();
        EXPECT_GE(fine.size(), coarse.size());
        // A finer tolerance may add points between the coarse ones but must not move them, so each
        // coarse point is looked up in the fine list.
        for (const QPointF &q : coarse)
            EXPECT_NE(std::find(fine.begin(), fine.end(), q), fine.end()) << c.x() << " " << c.y();
    }
}

TEST(InterpolateCutPaths, APeriodBelowATenthOfAMillisecondIsSampledUnrefined)
{
    // The drilling library samples its scanner paths every 10 us.
    const KInterpolationParams p(100, 1e6, 0.01, 0.01, 4, 1e-5);
    EXPECT_TRUE(p.check().isEmpty());
    const std::vector<KPathPoints> lists = run(p, {{QPointF(0, 0), QPointF(5, 0)}});
    ASSERT_EQ(lists.size(), 1u);
    const KPathPoints &all = lists.front();
    // At full speed a sample covers 100 * 1e-5 = 0.001, so 5 mm take 5000 samples; the ramps at
    // both ends add more.
    EXPECT_GT(all.size(), 5 / (p.lineSpeed * p.period));
    EXPECT_NEAR(all.back().x(), 5, 1e-6);
    EXPECT_LE(maxDifference(all, 1), p.lineSpeed * p.period * 1.001);
}

TEST(RoundCorners, ReversalSplitsThePath)
{
    const QPointF turn(30, 0);
    // The way back is only about 0.2 degrees off the way in. The turn is kept as an exact end
    // point of both pieces instead of being rounded.
    const std::vector<KPathPoints> pieces = roundCorners({QPointF(0, 0), turn, QPointF(0, 0.1)}, 0.05);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].back(), turn);
    EXPECT_EQ(pieces[1].front(), turn);

    // Both pieces start and end at rest: the motion stops at the turn.
    const KInterpolationParams p(200, 2000, 0.05, 0.05, 6, 0.001);
    const KPathPoints first = planPieceMotion(pieces[0], p, nullptr);
    const KPathPoints second = planPieceMotion(pieces[1], p, nullptr);
    ASSERT_GE(first.size(), 2u);
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(first.back(), turn);
    EXPECT_EQ(second.front(), turn);
    // The last step must be below 1% of a full-speed step, here 0.002, which shows that the first
    // piece brakes before the turn.
    EXPECT_LT(turn.x() - first[first.size() - 2].x(), 0.01 * p.lineSpeed * p.period);
}

TEST(CurvatureAt, CircleOfRadiusTen)
{
    KPiecePath cubic, linear;
    const KPathPoints arc = circle(0, 0, 10, 360);
    ASSERT_TRUE(makePiecePath(arc, vq::spline::Cubic, cubic));
    ASSERT_TRUE(makePiecePath(arc, vq::spline::Linear, linear));
    // The circle is 62.8 long, so all three positions lie on it, and its curvature is 1 / 10. The
    // linear path has chords of 0.1745; the wider 0.2 reaches past one chord, whereas within a
    // chord the path is straight.
    for (double s : {5.0, 20.0, 40.0}) {
        EXPECT_NEAR(curvatureAt(cubic, s, 0.05), 0.1, 1e-3) << s;
        EXPECT_NEAR(curvatureAt(linear, s, 0.2), 0.1, 0.02) << s; // difference value only
    }
    KPiecePath straight;
    ASSERT_TRUE(makePiecePath({QPointF(0, 0), QPointF(5, 5)}, vq::spline::Cubic, straight));
    EXPECT_EQ(straight.s.size(), 3u); // the midpoint is added
    EXPECT_LT(curvatureAt(straight, 3, 0.05), 1e-9);
}

TEST(InterpolateCutPaths, StopFlagAborts)
{
    const KInterpolationParams p(200, 2000, 0.05, 0.05, 6, 0.001);
    const std::vector<KPathPoints> paths {zigzag(200, 0.5)};
    const std::atomic<bool> stopped {true};
    EXPECT_TRUE(interpolateCutPaths(p, paths, stopped).empty());

    // The refinement rounds read the flag: with it set the plan stays as it was.
    KPiecePath cubic, linear;
    ASSERT_TRUE(makePiecePath(paths.front(), vq::spline::Cubic, cubic));
    ASSERT_TRUE(makePiecePath(paths.front(), vq::spline::Linear, linear));
    const KSpeedPlan initial = initialPlan(cubic, p);
    // plan is refined with the stop flag set and must stay equal to initial. refined is the
    // control without a flag: if it did not change either, the equality would prove nothing.
    KSpeedPlan plan = initial, refined = initial;
    refineSegments(plan, linear, p, &stopped);
    refinePath(plan, linear, p, &stopped);
    refineSegments(refined, linear, p, nullptr);
    EXPECT_EQ(plan.size(), initial.size());
    for (size_t j = 0; j < plan.size(); ++j) {
        EXPECT_EQ(plan[j].jerkUp, initial[j].jerkUp);
        EXPECT_EQ(plan[j].jerkDown, initial[j].jerkDown);
    }
    bool changed = refined.size() != initial.size();
    // The size comparison comes first, so initial is indexed only when both plans have the same
    // length.
    for (size_t j = 0; !changed && j < refined.size(); ++j)
        changed = refined[j].jerkUp != initial[j].jerkUp || refined[j].jerkDown != initial[j].jerkDown;
    EXPECT_TRUE(changed) << "the fixture must need refinement";

    // A stop from another thread during a long run.
    std::vector<KPathPoints> many;
    // 40 paths of 400 points each have to keep the planner busy for longer than the 20 ms before
    // the flag is set. Otherwise the run finishes and returns lists, and the test fails.
    for (int i = 0; i < 40; ++i)
        many.push_back(zigzag(400, 0.5 + 0.01 * i));
    std::atomic<bool> stop {false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
    });
    const std::vector<KPathPoints> lists = interpolateCutPaths(p, many, stop);
    // Joined before the check, so the thread is done with stop, which it holds by reference,
    // before the test ends.
    stopper.join();
    EXPECT_TRUE(lists.empty());
}

TEST(InterpolateCutPaths, CurvatureLimitsTheSpeed)
{
    // On a circle of radius r the centripetal acceleration v^2 / r stays
    // within the line acceleration.
    const KInterpolationParams p(300, 2000, 0.05, 0.05, 6, 0.001);
    for (double r : {5.0, 20.0}) {
        const KPathPoints all = concatenated(run(p, {circle(0, 0, r, 720)}));
        // For r = 5 the limit is sqrt(2000 * 5) = 100 and for r = 20 it is 200. Both are below the
        // line speed of 300, so it is the curvature that limits the motion.
        const double limit = std::min(p.lineSpeed, std::sqrt(p.lineAccelerate * r));
        double fastest = 0;
        for (size_t i = 1; i < all.size(); ++i)
            fastest = std::max(fastest, std::hypot(all[i].x() - all[i - 1].x(), all[i].y() - all[i - 1].y()));
        EXPECT_LE(fastest / p.period, limit * 1.02) << r;
        EXPECT_GE(fastest / p.period, limit * 0.8) << r; // and is not needlessly slow
    }
}

TEST(InterpolateCutPaths, RandomPathsEndWhereTheyEnd)
{
    // PRANIX_SEED=<seed> repeats a run.
    const char *given = std::getenv("PRANIX_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device {}();
    std::cout << "seed " << seed << std::endl;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Draws come from one generator in sequence, so adding or removing one shifts those after
        // it and a noted seed then yields other paths. Errors and jerk drawn too low are raised by
        // the constructor.
        const KInterpolationParams p(20 + 980 * unit(rng), 200 + 19800 * unit(rng), 0.3 * unit(rng),
                                     0.1 * unit(rng), 25 * unit(rng), 0.0005 + 0.0035 * unit(rng));
        std::vector<KPathPoints> paths(1 + rng() % 4);
        // Kept across paths, so each path starts one random step from where the previous points
        // ended.
        QPointF at(0, 0);
        for (KPathPoints &path : paths) {
            // 0 to 39 points, so a path may be empty.
            const int points = int(rng() % 40);
            for (int i = 0; i < points; ++i) {
                // Mostly short moves, with repeats, hair-thin steps and reversals.
                const double kind = unit(rng);
                // A tenth of the steps repeat the point, a tenth are 1e-7 long, three tenths stay
                // below 1 and half reach up to 20.
                const double step = kind < 0.1 ? 0
                    : kind < 0.2               ? 1e-7
                    : kind < 0.5               ? unit(rng)
                                               : 20 * unit(rng);
                const double angle = 2 * M_PI * unit(rng);
                at += QPointF(step * std::cos(angle), step * std::sin(angle));
                path.push_back(at);
            }
        }
        const std::vector<KPathPoints> lists = run(p, paths);
        const KPathPoints all = concatenated(lists);
        for (const QPointF &q : all)
            ASSERT_TRUE(std::isfinite(q.x()) && std::isfinite(q.y()));
        // An empty result is valid here, since the draw may leave no path with two distinct
        // points.
        if (all.empty())
            continue;
        // Trailing paths may be empty, so the motion ends at the last one that has points. Samples
        // exist at this point, so such a path does too.
        const KPathPoints *last = nullptr;
        for (const KPathPoints &path : paths)
            last = path.empty() ? last : &path;
        EXPECT_NEAR(all.back().x(), last->back().x(), 1e-6);
        EXPECT_NEAR(all.back().y(), last->back().y(), 1e-6);
    }
}

TEST(InterpolateCutPaths, ConcurrentCallsWithOtherPeriodsDoNotMix)
{
    // Each call carries its own period; one caller's period never reaches another.
    const std::vector<KPathPoints> paths {zigzag(60, 2), circle(0, 0, 10, 120)};
    const KInterpolationParams fine(200, 2000, 0.05, 0.05, 6, 0.001);
    const KInterpolationParams coarse(200, 2000, 0.05, 0.05, 6, 0.004);
    // The results of undisturbed runs serve as reference. Their sizes must differ, as otherwise a
    // period taken from the other call could go unnoticed.
    const std::vector<KPathPoints> fineAlone = run(fine, paths);
    const std::vector<KPathPoints> coarseAlone = run(coarse, paths);
    ASSERT_NE(concatenated(fineAlone).size(), concatenated(coarseAlone).size());
    for (int round = 0; round < 3; ++round) {
        std::vector<KPathPoints> fineTogether, coarseTogether;
        // Each thread writes its own vector, and coarseTogether is read only after the join.
        std::thread other([&] { coarseTogether = run(coarse, paths); });
        fineTogether = run(fine, paths);
        other.join();
        EXPECT_EQ(fineTogether, fineAlone);
        EXPECT_EQ(coarseTogether, coarseAlone);
    }
}

} // namespace interpolation_test
