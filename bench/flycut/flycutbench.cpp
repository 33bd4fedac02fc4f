// A timed tool: lays out regular grids with each flying-cut layout and prints
// the time, the time per piece and the number of fly-cut groups beside the
// number the grid must give. The time per piece should stay flat as the grids
// grow; the runway rows cost one band query per step.

#include "document/kcircleentity.h"
#include "document/kgroupentity.h"
#include "document/klineentity.h"
#include "document/kpolylineentity.h"
#include "editor/circleflycut.h"
#include "editor/lineflycut.h"
#include "editor/runwayflycut.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

int flyCutGroups(const KEntityList &members)
{
    int n = 0;
    for (const KEntityPtr &m : members)
        n += m->testFlag(KEntity::FlyCutGroup) ? 1 : 0;
    return n;
}

template<class Run> void timed(const char *what, int pieces, int expected, Run run)
{
    const auto t0 = std::chrono::steady_clock::now();
    const int groups = run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-34s %7d pieces %9.3f s %8.2f us/piece  groups %6d (expected %d)%s\n", what, pieces,
                seconds, 1e6 * seconds / pieces, groups, expected, groups == expected ? "" : "  MISMATCH");
    std::fflush(stdout);
}

// rows x columns horizontal 10 mm lines, pitch 15 mm along x and rowPitch across.
KEntityList lineGrid(int rows, int columns, double rowPitch)
{
    KEntityList list;
    list.reserve(rows * columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            list << KEntityPtr(new KEntityLine(c * 15.0, r * rowPitch, c * 15.0 + 10, r * rowPitch));
    return list;
}

// A 20 x 6 slot with round ends from its lower left corner.
KEntityPtr slot(double x, double y)
{
    return KEntityPtr(new KEntityPolyline(
        {{x + 3, y, 0}, {x + 17, y, 1}, {x + 17, y + 6, 0}, {x + 3, y + 6, 1}, {x + 3, y, 0}}));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // Rows 10 mm apart are columns too far apart to join: one group per row;
    // 3 mm apart they all join.
    for (const auto &size :
         {std::pair<int, int>(25, 40), std::pair<int, int>(100, 100), std::pair<int, int>(250, 400)}) {
        for (double pitch : {10.0, 3.0}) {
            const KEntityList list = lineGrid(size.first, size.second, pitch);
            char what[64];
            std::snprintf(what, sizeof what, "line columns, rows %.0f mm apart", pitch);
            timed(what, list.size(), pitch > 5 ? size.first : 1,
                  [&] { return int(buildLineFlyCutGroups(list, 5, 1).size()); });
        }
    }

    // 100 rows of 100 circles, 9 mm pitch, row by row: each row turns back at
    // its end, so every row is one chain and none of its jumps crosses a circle.
    {
        KEntityList circles;
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 100; ++c)
                circles << KEntityPtr(new KEntityCircle(c * 9.0, r * 9.0, 2, 0, false));
        KCircleFlyCutSettings settings;
        settings.doSafe = true;
        timed("circle chains, safe mode", circles.size(), 100, [&] {
            KEntityList work = circles;
            const KEntityList groups = buildCircleFlyCutGroups(work, settings);
            return int(groups.size());
        });
    }

    // 100 rows of 100 slots, 25 mm apart in a row and 10 mm between rows:
    // jumps of 25 mm stay in a group, the 10 mm between rows is not joined.
    {
        KEntityList runways;
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 100; ++c)
                runways << slot(c * 25.0, r * 10.0);
        for (double step : {1.0, 0.1}) {
            KRunwayFlyCutSettings settings;
            settings.disTol = step;
            settings.maxSpacing = 30;
            settings.cornerJoinTol = 5;
            char what[64];
            std::snprintf(what, sizeof what, "runway rows, step %.1f mm", step);
            timed(what, runways.size(), 100,
                  [&] { return flyCutGroups(buildRunwayFlyCutGroups(runways, settings)); });
        }
    }
    return 0;
}
