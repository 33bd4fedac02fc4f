// Property tests of the offset on seeded random contours, checked against an
// oracle of their own (distances from arcFromBulge, not from the engine's
// closest-point code). Set PRANIX_TEST_SEED to replay a printed seed.

#include "geometry/curves.h"
#include "geometry/offsetintersects.h"
#include "geometry/offsetislands.h"
#include "geometry/paralleloffset.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <cmath>
#include <cstdio>
#include <random>

namespace offsetproperty_test {

namespace {

std::uint32_t testSeed()
{
    const QByteArray env = qgetenv("PRANIX_TEST_SEED");
    const std::uint32_t seed = env.isEmpty() ? std::random_device()() : std::uint32_t(env.toULong());
    std::printf("PRANIX_TEST_SEED=%u\n", seed);
    return seed;
}

double pointToSegment(KVec2 p, const KBulgeVertex &a, const KBulgeVertex &b)
{
    if (isLineBulge(a.bulge)) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
        t = std::max(0.0, std::min(1.0, t));
        return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
    }
    const BulgeArc arc = arcFromBulge(a.x, a.y, b.x, b.y, a.bulge);
    const double theta = std::atan2(p.y - arc.cy, p.x - arc.cx);
    const double toEnds = std::min(std::hypot(p.x - a.x, p.y - a.y), std::hypot(p.x - b.x, p.y - b.y));
    if (angleInRange(theta, arc.start, arc.end))
        return std::min(toEnds, std::fabs(std::hypot(p.x - arc.cx, p.y - arc.cy) - arc.r));
    return toEnds;
}

double pointToPolyline(KVec2 p, const KBulgePolyline &pl)
{
    double best = INFINITY;
    pl.visitSegments([&](std::size_t i, std::size_t j) {
        best = std::min(best, pointToSegment(p, pl[i], pl[j]));
        return true;
    });
    return best;
}

// Points spread along every segment, ends included.
std::vector<KVec2> samplePoints(const KBulgePolyline &pl, int perSegment)
{
    std::vector<KVec2> out;
    pl.visitSegments([&](std::size_t i, std::size_t j) {
        const KBulgeVertex &a = pl[i], &b = pl[j];
        for (int k = 0; k <= perSegment; ++k) {
            const double t = double(k) / perSegment;
            if (isLineBulge(a.bulge)) {
                out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
            } else {
                const BulgeArc arc = arcFromBulge(a.x, a.y, b.x, b.y, a.bulge);
                const double angle = arc.start + t * (arc.end - arc.start);
                out.push_back({arc.cx + arc.r * std::cos(angle), arc.cy + arc.r * std::sin(angle)});
            }
        }
        return true;
    });
    return out;
}

bool isSimple(const KBulgePolyline &pl)
{
    return allSelfIntersects(pl, buildSegmentIndex(pl)).empty();
}

// A star-shaped contour about the origin with a smooth random radius, some
// of its segments arcs; counter-clockwise.
KBulgePolyline randomStar(std::mt19937 &rng, int n, double radius, double arcShare, double maxBulge)
{
    std::uniform_real_distribution<double> unit(0, 1);
    double amp[4], phase[4];
    for (int k = 0; k < 4; ++k) {
        amp[k] = 0.2 * unit(rng) / 4;
        phase[k] = 2 * M_PI * unit(rng);
    }
    std::vector<double> angles(n);
    for (int i = 0; i < n; ++i)
        angles[i] = 2 * M_PI * (i + 0.8 * unit(rng)) / n;
    KBulgePolyline pl(true);
    for (int i = 0; i < n; ++i) {
        double r = 1;
        for (int k = 0; k < 4; ++k)
            r += amp[k] * std::sin((k + 2) * angles[i] + phase[k]);
        r *= radius * (0.85 + 0.3 * unit(rng));
        // Arcs bow at least a little: an arc trimmed below the line bulge of
        // 1e-5 is taken as its chord, up to 1e-5 x chord / 2 off the true arc.
        const double bulge =
            unit(rng) < arcShare ? (0.002 + maxBulge * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1) : 0;
        pl.pushVertex(r * std::cos(angles[i]), r * std::sin(angles[i]), bulge);
    }
    return pl;
}

// Convex polygon on a circle whose segments bow outward by at most half
// the turn at either end, so that the shape stays convex.
KBulgePolyline randomConvex(std::mt19937 &rng, int n, double radius)
{
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> angles(n);
    for (int i = 0; i < n; ++i)
        angles[i] = 2 * M_PI * (i + 0.6 * unit(rng)) / n;
    std::vector<KVec2> p(n);
    for (int i = 0; i < n; ++i)
        p[i] = {radius * std::cos(angles[i]), radius * std::sin(angles[i])};
    auto turn = [&](int i) { // exterior angle at vertex i, rad
        const KVec2 u = p[i] - p[(i + n - 1) % n];
        const KVec2 w = p[(i + 1) % n] - p[i];
        return std::atan2(cross(u, w), dot(u, w));
    };
    KBulgePolyline pl(true);
    for (int i = 0; i < n; ++i) {
        const double room = std::min(turn(i), turn((i + 1) % n)); // the sweep may use up to this
        const double sweep = unit(rng) < 0.5 ? room * unit(rng) : 0;
        pl.pushVertex(p[i].x, p[i].y, std::tan(sweep / 4));
    }
    return pl;
}

} // namespace

TEST(OffsetProperty, RandomContoursKeepDistanceOrientationAndNesting)
{
    const std::uint32_t seed = testSeed();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    int checked = 0, consumed = 0, relaxedOffsets = 0;
    for (int c = 0; c < 300; ++c) {
        const int n = 3 + int(unit(rng) * 40);
        const double radius = 10 + 40 * unit(rng);
        KBulgePolyline src = randomStar(rng, n, radius, unit(rng), 0.4 * unit(rng));
        // A third snapped to a 1 mm grid with offsets of whole half mm:
        // collinear runs, right angles and fronts that meet exactly.
        const bool snapped = unit(rng) < 1.0 / 3;
        if (snapped) {
            for (KBulgeVertex &v : src.vertices()) {
                v.x = std::round(v.x);
                v.y = std::round(v.y);
                v.bulge = 0;
            }
        }
        if (!isSimple(src))
            continue;
        const bool clockwise = unit(rng) < 0.5;
        if (clockwise)
            src = reverseBulgePolyline(src);
        const bool open = unit(rng) < 0.25;
        if (open)
            src.setClosed(false);
        double d = radius * (0.6 * unit(rng) - 0.3);
        if (snapped)
            d = std::round(2 * d) / 2;
        if (std::fabs(d) < 0.01)
            d = 0.5;
        const bool inward = !open && ((d > 0) != clockwise);

        KOffsetStatus status = KOffsetStatus::Ok;
        const std::vector<KBulgePolyline> result = offsetBulgePolyline(src, d, false, &status);
        const std::string where = "case " + std::to_string(c) + " n " + std::to_string(n) + " d " +
            std::to_string(d) +
            (open            ? " open"
                 : clockwise ? " cw"
                             : " ccw") +
            (snapped ? " snapped" : "");
        if (status == KOffsetStatus::Consumed && inward) {
            ++consumed;
            continue;
        }
        ASSERT_EQ(status, KOffsetStatus::Ok) << where << ": " << offsetStatusMessage(status);
        ++checked;

        const double sourceArea = polylineArea(src);
        const KBulgePolyline *outer = nullptr;
        bool relaxed = false;
        for (const KBulgePolyline &pl : result) {
            EXPECT_EQ(pl.isClosed(), !open) << where;
            for (KVec2 p : samplePoints(pl, 8)) {
                // Within 1e-6; in rare spots within the engine's resolution
                // (1e-4): where a crossing lies closer than the vertex
                // precision to a vertex, which then stands in for it, or
                // crossings crowd into slivers that the validity test cannot
                // tell apart.
                const double err = std::fabs(pointToPolyline(p, src) - std::fabs(d));
                relaxed = relaxed || err > 1e-6;
                ASSERT_LT(err, KBulgeTolerance::Offset) << where << " at " << p.x << ", " << p.y;
            }
            if (!open && (!outer || std::fabs(polylineArea(pl)) > std::fabs(polylineArea(*outer))))
                outer = &pl;
        }
        relaxedOffsets += relaxed ? 1 : 0;
        if (open)
            continue;
        // The largest loop runs the source's way; an inward offset lies in the
        // source, an outward one holds it; loops running the other way are
        // holes inside the largest.
        ASSERT_NE(outer, nullptr);
        EXPECT_GT(polylineArea(*outer) * sourceArea, 0) << where;
        const int sourceTurn = sourceArea > 0 ? 1 : -1;
        if (inward) {
            for (const KBulgePolyline &pl : result) {
                EXPECT_GT(polylineArea(pl) * sourceArea, 0) << where;
                EXPECT_EQ(polylineWindingNumber(src, pl[0].pos()), sourceTurn) << where;
            }
        } else {
            EXPECT_EQ(polylineWindingNumber(*outer, src[0].pos()), sourceTurn) << where;
            for (const KBulgePolyline &pl : result) {
                if (polylineArea(pl) * sourceArea < 0) {
                    EXPECT_EQ(polylineWindingNumber(*outer, pl[0].pos()), sourceTurn) << where;
                }
            }
        }
    }
    std::printf("checked %d offsets, %d inward ones consumed, %d with points off by 1e-6 to 1e-4\n", checked,
                consumed, relaxedOffsets);
    EXPECT_GT(checked, 100);
    EXPECT_LE(relaxedOffsets, std::max(2, checked / 50)); // the exception stays rare
}

TEST(OffsetProperty, ConvexOutwardAreaAndPerimeter)
{
    const std::uint32_t seed = testSeed();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int c = 0; c < 100; ++c) {
        const int n = 3 + int(unit(rng) * 30);
        KBulgePolyline src = randomConvex(rng, n, 5 + 50 * unit(rng));
        const double d = 0.01 + 10 * unit(rng);
        const bool clockwise = unit(rng) < 0.5;
        if (clockwise)
            src = reverseBulgePolyline(src);
        const double area = std::fabs(polylineArea(src));
        const double perimeter = polylinePathLength(src);
        // Outward: to the right of a counter-clockwise loop.
        const std::vector<KBulgePolyline> r = offsetBulgePolyline(src, clockwise ? d : -d);
        ASSERT_EQ(r.size(), 1u) << "case " << c;
        const double wantArea = area + perimeter * d + M_PI * d * d;
        EXPECT_NEAR(std::fabs(polylineArea(r[0])), wantArea, 1e-9 * wantArea) << "case " << c;
        EXPECT_NEAR(polylinePathLength(r[0]), perimeter + 2 * M_PI * d, 1e-9 * perimeter) << "case " << c;
    }
}

TEST(OffsetProperty, RandomIslandRegionsKeepDistanceAndNesting)
{
    const std::uint32_t seed = testSeed();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    int passes = 0, relaxedPasses = 0, unstitched = 0;
    for (int c = 0; c < 20; ++c) {
        KOffsetLoopSet set;
        const KBulgePolyline outer = randomStar(rng, 5 + int(unit(rng) * 30), 50, unit(rng), 0.3);
        if (!isSimple(outer))
            continue;
        set.ccwLoops.push_back(makeOffsetLoop(outer));
        // Islands apart from each other, well inside the outer loop (its
        // radius is at least 50 x 0.8 x 0.85 = 34).
        std::vector<std::pair<KVec2, double>> placed;
        const int islands = 1 + int(unit(rng) * 6);
        for (int k = 0; k < 20 && int(placed.size()) < islands; ++k) {
            const KVec2 centre {60 * unit(rng) - 30, 60 * unit(rng) - 30};
            const double r = 2 + 5 * unit(rng);
            bool fits = length(centre) + 1.3 * r < 30;
            for (const auto &p : placed)
                fits = fits && length(centre - p.first) > 1.3 * (r + p.second) + 0.5;
            if (!fits)
                continue;
            placed.emplace_back(centre, r);
            KBulgePolyline island = randomStar(rng, 3 + int(unit(rng) * 10), r, unit(rng), 0.2);
            for (KBulgeVertex &v : island.vertices()) {
                v.x += centre.x;
                v.y += centre.y;
            }
            if (isSimple(island))
                set.cwLoops.push_back(makeOffsetLoop(reverseBulgePolyline(island)));
        }
        const double a = 0.5 + 3.5 * unit(rng);
        for (int pass = 0; pass < 8 && !set.empty(); ++pass) {
            KOffsetStatus status = KOffsetStatus::Ok;
            const KOffsetLoopSet next = offsetIslands(set, a, &status);
            // The outer loop's long chords can still reach an island.
            if (pass == 0 && status == KOffsetStatus::IslandOutside)
                break;
            // Fronts that meet in many points at once can leave pieces that do
            // not close; the offset then fails whole, as it must, and rarely.
            if (status == KOffsetStatus::Unstitched) {
                ++unstitched;
                break;
            }
            const std::string where = "case " + std::to_string(c) + " pass " + std::to_string(pass) + " a " +
                std::to_string(a) + " islands " + std::to_string(set.cwLoops.size());
            ASSERT_TRUE(status == KOffsetStatus::Ok || status == KOffsetStatus::Consumed)
                << where << ": " << offsetStatusMessage(status);
            ++passes;
            auto toInput = [&](KVec2 p) {
                double best = INFINITY;
                for (const auto *list : {&set.ccwLoops, &set.cwLoops})
                    for (const KOffsetLoop &l : *list)
                        best = std::min(best, pointToPolyline(p, l.polyline));
                return best;
            };
            auto inputWinding = [&](KVec2 p) {
                int w = 0;
                for (const auto *list : {&set.ccwLoops, &set.cwLoops})
                    for (const KOffsetLoop &l : *list)
                        w += polylineWindingNumber(l.polyline, p);
                return w;
            };
            bool relaxed = false;
            for (const auto *list : {&next.ccwLoops, &next.cwLoops}) {
                for (const KOffsetLoop &l : *list) {
                    ASSERT_TRUE(l.polyline.isClosed()) << where;
                    EXPECT_EQ(l.spatialIndex.itemCount(), l.polyline.segmentCount()) << where;
                    // Counter-clockwise loops in the first list, clockwise in the second.
                    EXPECT_EQ(polylineArea(l.polyline) > 0, list == &next.ccwLoops) << where;
                    // Inside what was filled before.
                    EXPECT_EQ(inputWinding(l.polyline[0].pos()), 1) << where;
                    for (KVec2 p : samplePoints(l.polyline, 4)) {
                        const double err = std::fabs(toInput(p) - a);
                        relaxed = relaxed || err > 1e-6;
                        ASSERT_LT(err, KBulgeTolerance::Offset) << where << " at " << p.x << ", " << p.y;
                    }
                }
            }
            relaxedPasses += relaxed ? 1 : 0;
            set = next;
        }
    }
    std::printf("%d island passes, %d with points off by 1e-6 to 1e-4, %d unstitched\n", passes,
                relaxedPasses, unstitched);
    EXPECT_LE(relaxedPasses, std::max(2, passes / 50));
    EXPECT_LE(unstitched, std::max(1, passes / 50));
}

} // namespace offsetproperty_test
