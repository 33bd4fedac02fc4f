// Fills a 300 mm x 300 mm square with a grid of round and square holes at a
// 0.05 mm spacing and prints, per case, the time of the scan-line generator
// (one-way, two-way, bow) and of the whole entity fill beside the time
// Clipper takes to clip the same scan lines (open paths, even-odd) against
// the outline, with the ratio and the lengths of both results. Without
// arguments it prints the table; with --benchmark_... arguments it runs the
// cases under Google Benchmark.

#include "document/hatchfill.h"
#include "document/kcircleentity.h"
#include "geometry/curves.h"
#include "geometry/scanlinehatch.h"

#include <benchmark/benchmark.h>
#include <clipper.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr double Side = 300; // mm
constexpr double Spacing = 0.05; // mm
constexpr double ChordError = 0.001; // mm, as the fill polygonises its boundaries
// At this scale the 0.05 mm spacing is 5000 units and the 300 mm side 30 000 000. Rounding a
// coordinate moves it by at most half a unit, 0.000005 mm.
constexpr double ClipperScale = 1e5; // integer units per mm

// Both lists are filled together by addEntity, so the same index means the same shape in each.
// Index 0 is the outer square and the holes follow.
struct Sheet
{
    KEntityList entities; // outline and holes as the hatch sees them
    std::vector<KHatchPolyline> contours; // the same polygonised
};

void addEntity(Sheet &sheet, const KEntityPtr &e)
{
    sheet.entities.append(e);
    const std::vector<QPointF> pts = e->toPoints(ChordError);
    KHatchPolyline c;
    c.closed = true;
    // The closed flag stands in for the dropped point. The range needs at least one point, since
    // end() - 1 is not valid on an empty vector.
    c.points.assign(pts.begin(), pts.end() - 1); // without the closing repeat
    sheet.contours.push_back(std::move(c));
}

KEntityPtr rectangle(double x0, double y0, double w, double h, bool clockwise)
{
    QList<KPolylineVertex> v {
        {x0, y0, 0}, {x0 + w, y0, 0}, {x0 + w, y0 + h, 0}, {x0, y0 + h, 0}, {x0, y0, 0}};
    // The list starts and ends on the same corner, so reversing it flips the direction and still
    // leaves a closed outline with the same start.
    if (clockwise)
        std::reverse(v.begin(), v.end());
    return KEntityPtr(new KEntityPolyline(v));
}

// grid x grid holes, round and square in turn.
Sheet makeSheet(int grid)
{
    Sheet sheet;
    addEntity(sheet, rectangle(0, 0, Side, Side, false));
    // Centres fall at 1 to grid pitches, which leaves the holes clear of each other and of the
    // outline. For grid 10 the pitch is 27.27 mm and r 8.18 mm, so neighbours are 10.9 mm apart.
    // For grid 0 the loops do not run and only the square remains.
    const double pitch = Side / (grid + 1);
    for (int i = 1; i <= grid; ++i)
        for (int j = 1; j <= grid; ++j) {
            const double r = 0.3 * pitch;
            // An odd sum gives a circle and an even one a square, as on a chessboard: hole (1, 1)
            // is square, (1, 2) round.
            if ((i + j) % 2)
                addEntity(sheet, KEntityPtr(new KEntityCircle(i * pitch, j * pitch, r, 0, true)));
            else
                addEntity(sheet, rectangle(i * pitch - r, j * pitch - r, 2 * r, 2 * r, true));
        }
    return sheet;
}

// The generator and the result are new on each call, so a timed call also pays for allocating its
// output, and nothing carries over between runs.
std::vector<KHatchPolyline> generate(const Sheet &sheet, int mode, double angle)
{
    KHatchLineGenerator g;
    g.spacing = Spacing;
    g.angle = angle;
    g.mode = mode;
    std::vector<KHatchPolyline> out;
    g.generateHatchLines(sheet.contours, out);
    return out;
}

ClipperLib::IntPoint toClipper(const QPointF &p)
{
    return {ClipperLib::cInt(std::llround(p.x() * ClipperScale)),
            ClipperLib::cInt(std::llround(p.y() * ClipperScale))};
}

// The scan lines of the generator across the whole sheet, unclipped, turned by angle.
ClipperLib::Paths scanLines(const Sheet &sheet, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const KHatchPolyline &contour : sheet.contours)
        for (const QPointF &p : contour.points) {
            // Turns the point by -angle, into a frame where the scan lines are horizontal. The box
            // found there bounds the lines, and their ends are turned back by +angle below.
            const QPointF r(p.x() * c + p.y() * s, -p.x() * s + p.y() * c);
            minX = std::min(minX, r.x());
            maxX = std::max(maxX, r.x());
            minY = std::min(minY, r.y());
            maxY = std::max(maxY, r.y());
        }
    ClipperLib::Paths lines;
    // The height left over after whole spacings is split between bottom and top. For a height of
    // 300 the double 0.05 is a hair too large, so fmod gives almost 0.05 instead of 0, and the
    // lines run from 0.025 to 299.975, 6000 in all.
    for (double y = minY + std::fmod(maxY - minY, Spacing) * 0.5; y <= maxY - 0.000097; y += Spacing) {
        // The ends reach 1 mm past the box, so every end of a clipped piece comes from a crossing
        // with the outline.
        const QPointF a(minX - 1, y), b(maxX + 1, y);
        lines.push_back({toClipper({a.x() * c - a.y() * s, a.x() * s + a.y() * c}),
                         toClipper({b.x() * c - b.y() * s, b.x() * s + b.y() * c})});
    }
    return lines;
}

// Callers convert the outline and build the lines before timing starts, so Clipper's time covers
// only clipLines.
ClipperLib::Paths clipperOutline(const Sheet &sheet)
{
    ClipperLib::Paths paths;
    for (const KHatchPolyline &contour : sheet.contours) {
        ClipperLib::Path path;
        for (const QPointF &p : contour.points)
            path.push_back(toClipper(p));
        paths.push_back(std::move(path));
    }
    return paths;
}

ClipperLib::Paths clipLines(const ClipperLib::Paths &lines, const ClipperLib::Paths &outline)
{
    ClipperLib::Clipper clipper;
    // Clipper accepts open paths only as subject, so the lines go in here and the closed contours
    // as clip.
    clipper.AddPaths(lines, ClipperLib::ptSubject, false);
    clipper.AddPaths(outline, ClipperLib::ptClip, true);
    // With open paths Clipper needs a PolyTree as its result; the open pieces are then taken out
    // of it.
    ClipperLib::PolyTree tree;
    // Under even-odd a point in a hole lies inside two contours and counts as outside, whichever
    // way the hole runs.
    clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    ClipperLib::Paths out;
    ClipperLib::OpenPathsFromPolyTree(tree, out);
    return out;
}

// Adds up the steps between successive points; a closing edge is not added, and a piece of fewer
// than two points gives 0.
double lengthOf(const std::vector<KHatchPolyline> &pieces)
{
    double sum = 0;
    for (const KHatchPolyline &pl : pieces)
        for (std::size_t i = 1; i < pl.points.size(); ++i)
            sum +=
                std::hypot(pl.points[i].x() - pl.points[i - 1].x(), pl.points[i].y() - pl.points[i - 1].y());
    return sum;
}

double lengthOf(const ClipperLib::Paths &paths)
{
    double sum = 0;
    for (const ClipperLib::Path &p : paths)
        for (std::size_t i = 1; i < p.size(); ++i)
            sum += std::hypot(double(p[i].X - p[i - 1].X), double(p[i].Y - p[i - 1].Y)) / ClipperScale;
    return sum;
}

// Best of a few runs, ms.
double bestMs(const std::function<void()> &job)
{
    // Starts at infinity so that the first run always replaces it.
    double best = INFINITY;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        job();
        best = std::min(
            best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void printTable()
{
    std::printf("%6s %6s %6s %8s | %10s %10s %10s %12s | %10s %7s | %11s %11s\n", "holes", "edges", "angle",
                "lines", "one-way", "two-way", "bow", "entity fill", "clipper", "ratio", "length",
                "clip length");
    for (int grid : {0, 10, 30}) {
        const Sheet sheet = makeSheet(grid);
        // A closed contour without its repeated point has as many edges as points.
        std::size_t edges = 0;
        for (const KHatchPolyline &c : sheet.contours)
            edges += c.points.size();
        const ClipperLib::Paths outline = clipperOutline(sheet);
        for (double angleDeg : {0.0, 30.0}) {
            const double angle = angleDeg * M_PI / 180;
            const double tOne = bestMs([&] { generate(sheet, KHatchLineGenerator::OneWay, angle); });
            // Generated once more outside the timing, because the timed runs discard their pieces
            // and the length column needs them.
            const std::vector<KHatchPolyline> oneWay = generate(sheet, KHatchLineGenerator::OneWay, angle);
            const double tTwo = bestMs([&] { generate(sheet, KHatchLineGenerator::TwoWay, angle); });
            const double tBow = bestMs([&] { generate(sheet, KHatchLineGenerator::Bow, angle); });
            KHatchFillParams set;
            set.enable = true;
            set.distance = Spacing;
            set.angle = angle;
            QList<KHatchFillParams> sets {set};
            // This takes the entities and not the prepared contours, so any work on their
            // boundaries is part of its time.
            const double tFill = bestMs([&] { hatchFillPieces(sheet.entities, sets); });
            const ClipperLib::Paths lines = scanLines(sheet, angle);
            ClipperLib::Paths clipped;
            // Keeps the pieces of the last run for the length column.
            const double tClip = bestMs([&] { clipped = clipLines(lines, outline); });
            // A ratio below 1 means the generator was faster. Clipped length is roughly area /
            // spacing, so the plain square gives about 90000 / 0.05 = 1 800 000 mm.
            std::printf("%6d %6zu %6.0f %8zu | %8.1fms %8.1fms %8.1fms %10.1fms | %8.1fms %7.2f | %9.0fmm "
                        "%9.0fmm\n",
                        grid * grid, edges, angleDeg, lines.size(), tOne, tTwo, tBow, tFill, tClip,
                        tOne / tClip, lengthOf(oneWay), lengthOf(clipped));
        }
    }
    std::printf("ratio: one-way generator time / Clipper time on the same lines\n");
}

// The first argument is the grid, the second the generator's mode number; the angle is 0.5 rad.
// The sheet is built before the loop and stays out of the time.
void BM_ScanLines(benchmark::State &state)
{
    const Sheet sheet = makeSheet(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(generate(sheet, int(state.range(1)), 0.5));
}
// The product of both lists gives six cases, each grid with each mode.
BENCHMARK(BM_ScanLines)->ArgsProduct({{0, 10, 30}, {0, 2}})->Unit(benchmark::kMillisecond);

void BM_ClipperOpenPaths(benchmark::State &state)
{
    // Same grids and angle as BM_ScanLines, so the times can be set side by side.
    const Sheet sheet = makeSheet(int(state.range(0)));
    const ClipperLib::Paths outline = clipperOutline(sheet);
    const ClipperLib::Paths lines = scanLines(sheet, 0.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(clipLines(lines, outline));
}
BENCHMARK(BM_ClipperOpenPaths)->Arg(0)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // One argument starting with the 11 characters of --benchmark is enough to switch; other
    // arguments are ignored and the table is printed.
    bool gbench = false;
    for (int i = 1; i < argc; ++i)
        gbench = gbench || std::strncmp(argv[i], "--benchmark", 11) == 0;
    if (!gbench) {
        printTable();
        return 0;
    }
    // Must come before the run, since it reads the options, such as a filter, that the run obeys.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
