// A timed tool: runs every list ordering on grids of closed rectangles and on
// random small circles, 10^4 and 10^5 parts, and prints per ordering the time,
// the time per part, the total jump length (from each entity's end to the
// next one's start) and its ratio to a reference:
// - row bands on an n x m grid: the serpentine m(n - 1)px + (m - 1)py, column
//   bands its transpose (ratio 1 expected);
// - the nearest chain on random circles: a closed tour of their centres from
//   the chained Lin-Kernighan solver (aim: within 1.3).
// The grids span a 3 m sheet, so the ring orderings step 0.01 mm over 3 m.

#include "document/kcircleentity.h"
#include "document/kpolylineentity.h"
#include "editor/cutordering.h"
#include "platform/linkern/linkern.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using Ordering = void (*)(KEntityList &, const KOrderingSwitches &);

struct Named
{
    const char *name;
    Ordering order;
    int reference; // 0 none, 1 rows, 2 columns, 3 tour
};

const Named orderings[] = {
    {"bottom to top", sortListBottomToTop, 1}, {"top to bottom", sortListTopToBottom, 1},
    {"left to right", sortListLeftToRight, 2}, {"right to left", sortListRightToLeft, 2},
    {"in to out", sortListInToOut, 0},         {"out to in", sortListOutToIn, 0},
    {"small to big", sortListSmallToBig, 0},   {"big to small", sortListBigToSmall, 0},
    {"nearest", sortListNearest, 3},
};

double jumpLength(const KEntityList &list)
{
    double total = 0;
    for (int i = 1; i < list.size(); ++i) {
        const QPointF a = list[i - 1]->endPoint(), b = list[i]->startPoint();
        total += std::hypot(a.x() - b.x(), a.y() - b.y());
    }
    return total;
}

// columns x rows closed rectangles starting at their lower left, over a
// 3000 x 1500 mm sheet.
KEntityList grid(int columns, int rows, double &px, double &py)
{
    px = 3000.0 / columns;
    py = 1500.0 / rows;
    KEntityList list;
    list.reserve(columns * rows);
    std::mt19937 shuffle(7);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double x = c * px, y = r * py, w = 0.6 * px, h = 0.6 * py;
            list << KEntityPtr(new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}));
        }
    std::shuffle(list.begin(), list.end(), shuffle); // the orderings must not lean on the drawing order
    return list;
}

KEntityList circles(int n, std::vector<linkern::Point> &centres)
{
    std::mt19937 random(20261214);
    const double side = std::sqrt(n * 100.0); // mm, 100 mm^2 per part
    std::uniform_real_distribution<double> at(0, side);
    KEntityList list;
    for (int i = 0; i < n; ++i) {
        const double x = at(random), y = at(random);
        list << KEntityPtr(new KEntityCircle(x, y, 1, 0, false));
        centres.push_back({x, y});
    }
    return list;
}

double tourLength(const std::vector<linkern::Point> &centres)
{
    linkern::PointMetric metric;
    metric.lengthScale = 1000; // um
    linkern::Options options;
    options.maxKicks = std::int64_t(centres.size());
    options.timeLimitSeconds = 60;
    const linkern::Result r = linkern::solvePoints(centres, metric, {}, options);
    return r.ok ? double(r.length) / metric.lengthScale : NAN;
}

void run(const char *drawing, const KEntityList &list, double rowsRef, double columnsRef, double tourRef)
{
    KOrderingSwitches switches;
    switches.useBowType = false;
    for (const Named &o : orderings) {
        KEntityList work = list;
        const auto t0 = std::chrono::steady_clock::now();
        o.order(work, switches);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double jumps = jumpLength(work);
        const double ref = o.reference == 1 ? rowsRef : o.reference == 2 ? columnsRef : o.reference == 3 ? tourRef : NAN;
        std::printf("%-22s %7d  %-14s %9.3f s %8.2f us/part  jumps %14.1f mm", drawing, int(list.size()), o.name,
                    seconds, 1e6 * seconds / list.size(), jumps);
        if (std::isfinite(ref))
            std::printf("  ratio %.4f", jumps / ref);
        std::printf("\n");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const auto &size : {std::pair<int, int>(100, 100), std::pair<int, int>(400, 250)}) {
        const int n = size.first, m = size.second; // columns per row, rows
        double px = 0, py = 0;
        const KEntityList list = grid(n, m, px, py);
        const double rows = m * (n - 1) * px + (m - 1) * py;
        const double columns = n * (m - 1) * py + (n - 1) * px;
        run("grid", list, rows, columns, NAN);
    }
    for (int n : {10000, 100000}) {
        std::vector<linkern::Point> centres;
        const KEntityList list = circles(n, centres);
        const auto t0 = std::chrono::steady_clock::now();
        const double tour = tourLength(centres);
        std::printf("random circles %7d  tour %.1f mm in %.1f s\n", n, tour,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        run("random circles", list, NAN, NAN, tour);
    }
    return 0;
}
