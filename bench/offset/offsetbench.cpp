// Offsets contours of 1e2 to 1e5 vertices (lines only, rich in arcs, with
// islands; fixed seeds) with the offset engine and with Clipper's polygon
// offset on the same contours flattened at a 0.001 mm chord error, and
// prints per size the time ratio (ours / Clipper) and the relative area
// difference. Without arguments it prints the table; with --benchmark_...
// arguments it runs the single cases under Google Benchmark.

#include "geometry/curves.h"
#include "geometry/offsetintersects.h"
#include "geometry/offsetislands.h"
#include "geometry/paralleloffset.h"

#include <benchmark/benchmark.h>
#include <clipper.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// Builds seeded contours, prepares each in two forms and times the same inward offset on both.
// makeRegion draws the loops, prepare turns them into the engine's loop set and into flattened
// integer paths, and oursOnce and clipperOnce each run one offset and return its signed area.
// Preparation stays outside the timings. The table sets the areas side by side as well as the
// times, so a quick but wrong result shows in its own row.
constexpr double ChordError = 0.001; // mm
// Rounding to 1e-6 mm is far below the chord error; a 100 mm radius becomes 1e8 units.
constexpr double ClipperScale = 1e6; // integer units per mm
constexpr double Radius = 100; // mm, size of the outer contours
constexpr double Distance = 1; // mm, inward

enum class Kind { Lines, Arcs, Islands };
const char *kindName(Kind k)
{
    return k == Kind::Lines ? "lines" : k == Kind::Arcs ? "arcs" : "islands";
}

// A star-shaped loop about (cx, cy) with a smooth wavy radius. With arcs,
// every segment bows in or out, as far as keeps its radius at 2 offset
// distances or more (a part's fillets and arcs, not a file of crumbs).
// Counter-clockwise.
KBulgePolyline starLoop(std::mt19937 &rng, std::size_t n, double cx, double cy, double radius, bool withArcs)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double phase = 2 * M_PI * unit(rng);
    KBulgePolyline pl(true);
    pl.reserve(n);
    const double chord = 2 * M_PI * radius / double(n);
    // The 0.3 cap rules on coarse loops. At radius 100, 100 vertices give a nominal chord of 6.28
    // and chord / 8 = 0.785, so 0.3 holds; 1000 vertices give 0.628 and a bulge of at most 0.0785,
    // an arc radius of about 2 mm.
    const double maxBulge = std::min(0.3, chord / (8 * Distance)); // radius = chord / (4 bulge) >= 2 d
    for (std::size_t i = 0; i < n; ++i) {
        // The jitter stays below half a step, so the angles rise strictly and the vertices keep
        // their order around the centre.
        const double a = 2 * M_PI * (double(i) + 0.5 * unit(rng)) / double(n);
        // The two waves keep r between 0.87 and 1.13 times the radius.
        const double r = radius * (1 + 0.1 * std::sin(5 * a + phase) + 0.03 * std::sin(23 * a));
        const double bulge = withArcs ? (i % 2 ? 1 : -1) * maxBulge * (0.3 + 0.7 * unit(rng)) : 0;
        pl.pushVertex(cx + r * std::cos(a), cy + r * std::sin(a), bulge);
    }
    return pl;
}

// One test part. An empty island list makes oursOnce take the single polyline offset instead of
// the island one.
struct Region
{
    KBulgePolyline outer;
    std::vector<KBulgePolyline> islands; // clockwise
    std::size_t vertexCount() const
    {
        std::size_t n = outer.size();
        for (const KBulgePolyline &i : islands)
            n += i.size();
        return n;
    }
};

Region makeRegion(Kind kind, std::size_t n)
{
    // The seed depends only on size and kind, so benchOurs and benchClipper get identical contours
    // in separate runs; 100 vertices with islands seed 3102.
    std::mt19937 rng(std::uint32_t(n * 31 + std::size_t(kind)));
    Region region;
    if (kind != Kind::Islands) {
        region.outer = starLoop(rng, n, 0, 0, Radius, kind == Kind::Arcs);
        return region;
    }
    // Half the vertices on the outer loop, the rest on a grid of islands
    // whose grown fronts meet in places.
    std::uniform_real_distribution<double> unit(0, 1);
    // The fourth root of n: 10000 vertices give a 10 x 10 grid with 50 vertices per island, which
    // leaves 5000 for the outer loop.
    const std::size_t side = std::max<std::size_t>(2, std::size_t(std::sqrt(std::sqrt(double(n)))));
    const std::size_t perIsland = std::max<std::size_t>(8, n / 2 / (side * side));
    // The subtraction is unsigned, so the islands must not use more than n vertices. The smallest
    // size run, 100, has 9 islands of 8 and leaves 28.
    region.outer = starLoop(rng, std::max<std::size_t>(8, n - perIsland * side * side), 0, 0, Radius, true);
    const double pitch = 1.0 * Radius / double(side);
    for (std::size_t i = 0; i < side; ++i) {
        for (std::size_t j = 0; j < side; ++j) {
            // Centres the grid on the origin: a side of 3 gives -1, 0 and 1 pitches. Corner
            // centres lie less than 70.7 mm out, within the outer loop's least vertex radius of 87
            // mm.
            const double x = (double(i) - (double(side) - 1) / 2) * pitch;
            const double y = (double(j) - (double(side) - 1) / 2) * pitch;
            // Between 0.28 and 0.35 of the pitch. With the waves a vertex reaches at most 0.396 of
            // it, so neighbours start apart; at 100000 vertices the pitch is 5.88 mm and the gap
            // can shrink to about 1.2 mm, which two fronts growing 1 mm each close.
            const double r = pitch * (0.33 + 0.07 * unit(rng)) - 0.05 * pitch;
            // starLoop runs counter-clockwise, so an island has to be reversed. Arc and
            // straight-sided islands alternate like a chessboard.
            region.islands.push_back(
                reverseBulgePolyline(starLoop(rng, perIsland, x, y, r, (i + j) % 2 == 0)));
        }
    }
    return region;
}

// Each segment adds its start point and leaves its end to the next segment, so the closed path
// repeats no corner.
ClipperLib::Path flatten(const KBulgePolyline &pl)
{
    ClipperLib::Path path;
    auto add = [&](double x, double y) {
        path.emplace_back(ClipperLib::cInt(std::llround(x * ClipperScale)),
                          ClipperLib::cInt(std::llround(y * ClipperScale)));
    };
    pl.visitSegments([&](std::size_t i, std::size_t j) {
        const KBulgeVertex &a = pl[i], &b = pl[j];
        if (isLineBulge(a.bulge)) {
            add(a.x, a.y);
            return true;
        }
        const BulgeArc arc = arcFromBulge(a.x, a.y, b.x, b.y, a.bulge);
        const QPolygonF points = arcToPolygon(arc.cx, arc.cy, arc.r, arc.start, arc.end, ChordError);
        // Skips the arc's last point, the start of the next segment: 5 points add 4.
        for (int k = 0; k + 1 < points.size(); ++k)
            add(points[k].x(), points[k].y());
        return true;
    });
    return path;
}

// The same region in both input forms, outer loop first in paths. Islands keep their opposite
// winding there, which marks them as holes for Clipper.
struct Prepared
{
    Region region;
    KOffsetLoopSet loops;
    ClipperLib::Paths paths;
    std::size_t clipperVertices = 0;
};

Prepared prepare(Kind kind, std::size_t n)
{
    Prepared p;
    p.region = makeRegion(kind, n);
    p.loops.ccwLoops.push_back(makeOffsetLoop(p.region.outer));
    for (const KBulgePolyline &i : p.region.islands)
        p.loops.cwLoops.push_back(makeOffsetLoop(i));
    p.paths.push_back(flatten(p.region.outer));
    for (const KBulgePolyline &i : p.region.islands)
        p.paths.push_back(flatten(i));
    for (const ClipperLib::Path &path : p.paths)
        p.clipperVertices += path.size();
    return p;
}

// Signed area of our result, mm^2.
double oursOnce(const Prepared &p, KOffsetStatus &status)
{
    double area = 0;
    if (p.region.islands.empty()) {
        for (const KBulgePolyline &pl : offsetBulgePolyline(p.region.outer, Distance, false, &status))
            area += polylineArea(pl);
        return area;
    }
    const KOffsetLoopSet r = offsetIslands(p.loops, Distance, &status);
    // Clockwise loops count as negative area, so the sum over both lists is the outlines less
    // their holes.
    for (const auto *list : {&r.ccwLoops, &r.cwLoops})
        for (const KOffsetLoop &l : *list)
            area += polylineArea(l.polyline);
    return area;
}

double clipperOnce(const Prepared &p)
{
    // The arc tolerance is in integer units: 0.001 mm is 1000. The miter limit of 2.0 has no
    // effect with round joins.
    ClipperLib::ClipperOffset offset(2.0, ChordError * ClipperScale);
    offset.AddPaths(p.paths, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths solution;
    // A negative delta shrinks the outline and widens the holes; 1 mm is -1e6 units.
    offset.Execute(solution, -Distance * ClipperScale);
    double area = 0;
    for (const ClipperLib::Path &path : solution)
        area += ClipperLib::Area(path);
    // Areas come in squared units, so 1 mm^2 is 1e12.
    return area / (ClipperScale * ClipperScale);
}

template<typename F> double secondsOf(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Sorts its own copy. An even count gives the upper of the two middle values, and v must not be
// empty; the table passes at least five.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void printTable()
{
    std::printf("%-8s %8s %9s %12s %12s %9s %12s %12s %s\n", "kind", "vertices", "clipper_v", "ours_ms",
                "clipper_ms", "ratio", "rel_area", "chord_bound", "status");
    for (Kind kind : {Kind::Lines, Kind::Arcs, Kind::Islands}) {
        for (std::size_t n : {100u, 1000u, 10000u, 100000u}) {
            const Prepared p = prepare(kind, n);
            KOffsetStatus status = KOffsetStatus::Ok;
            // These untimed runs supply the row's areas and status.
            const double ours = oursOnce(p, status);
            const double theirs = clipperOnce(p);
            // Interleaved runs, so that both see the same machine load.
            std::vector<double> tOurs, tTheirs;
            double spent = 0;
            // At least 5 pairs and at most 50, ending once 1.5 s are spent: pairs of 0.2 s stop
            // after 8.
            for (int rep = 0; rep < 50 && (rep < 5 || spent < 1.5); ++rep) {
                KOffsetStatus s;
                tOurs.push_back(secondsOf([&] { benchmark::DoNotOptimize(oursOnce(p, s)); }));
                tTheirs.push_back(secondsOf([&] { benchmark::DoNotOptimize(clipperOnce(p)); }));
                spent += tOurs.back() + tTheirs.back();
            }
            const double mo = median(tOurs), mt = median(tTheirs);
            // Flattening shifts the boundary by up to the chord error, so perimeter times that
            // error estimates the area it can cost. For a plain circle of radius 100 this is 628 x
            // 0.001 / 30800, about 2e-5 of the offset area.
            double perimeter = polylinePathLength(p.region.outer);
            for (const KBulgePolyline &i : p.region.islands)
                perimeter += polylinePathLength(i);
            std::printf("%-8s %8zu %9zu %12.3f %12.3f %9.3f %12.2e %12.2e %s\n", kindName(kind),
                        p.region.vertexCount(), p.clipperVertices, mo * 1e3, mt * 1e3, mo / mt,
                        std::fabs(ours - theirs) / std::fabs(ours), perimeter * ChordError / std::fabs(ours),
                        offsetStatusMessage(status));
            // Shows each row at once, as the large sizes take long.
            std::fflush(stdout);
        }
    }
    std::printf("rel_area: |ours - Clipper| / ours; chord_bound: perimeter x chord error / area\n");
}

void benchOurs(benchmark::State &state, Kind kind)
{
    const Prepared p = prepare(kind, std::size_t(state.range(0)));
    for (auto _ : state) {
        KOffsetStatus s;
        benchmark::DoNotOptimize(oursOnce(p, s));
    }
}

void benchClipper(benchmark::State &state, Kind kind)
{
    const Prepared p = prepare(kind, std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(clipperOnce(p));
}

// The range steps through 100, 1000, 10000 and 100000, the sizes of the table.
BENCHMARK_CAPTURE(benchOurs, lines, Kind::Lines)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchClipper, lines, Kind::Lines)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchOurs, arcs, Kind::Arcs)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchClipper, arcs, Kind::Arcs)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchOurs, islands, Kind::Islands)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchClipper, islands, Kind::Islands)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bool gbench = false;
    // Compares only the 11 characters of the prefix, so any --benchmark_... option counts. This
    // runs before Initialize, which removes the options it knows from argv.
    for (int i = 1; i < argc; ++i)
        gbench = gbench || std::strncmp(argv[i], "--benchmark", 11) == 0;
    if (!gbench) {
        printTable();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
