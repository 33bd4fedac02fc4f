// The fill planner's fill work modes on a 100 x 100 mm square, plain and with
// holes, filled 0.05 mm apart:
// - whole plans of work modes 4 (fast and slow jump), 5 and 6, and work mode 7
//   sweeping the outlines with R 0.1 (each in its own process, so that its peak
//   memory is its own): time, peak memory, marked length over area / pitch
//   (1 for lines, 2 for crossed lines and for the radial rays, which crowd
//   towards the centre), servo points over flight time / period;
// - the pieces on 1, 2, 4 and 8 fill workers: time, speed-up over one worker,
//   and whether the pieces are identical;
// - Clipper's clipping of the fill lines beside Boost.Geometry's intersection
//   of the same lines, both on one thread.
// The scan-line, radial and crossed fills fly over a 120 mm block that holds
// the square, so the platform stays still: their laser runs whole 100 mm lines
// that a 50 mm block cannot follow (such a plan fails after its retries by
// design). The slow-jump band fill moves the platform under a 50 mm block.
//   ifovfill_bench [repeats, 3 by default]

#include "ifovpieces.h"
#include "ifovplan.h"
#include "ifovregions.h"
#include "ifovworkers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace NS_ORV_OTV2;

namespace {

constexpr double kSide = 100, kPitch = 0.05; // mm

PlanPolyline rectangle(double x, double y, double w, double h)
{
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
}

PlanPolyline disc(double x, double y, double r)
{
    PlanPolyline p;
    for (int k = 0; k < 360; ++k)
        p.push_back({x + r * std::cos(k * M_PI / 180), y + r * std::sin(k * M_PI / 180)});
    p.push_back(p.front());
    return p;
}

std::vector<PlanPolyline> outlines(bool holed)
{
    std::vector<PlanPolyline> out {rectangle(0, 0, kSide, kSide)};
    if (holed) {
        out.push_back(rectangle(20, 20, 25, 25));
        out.push_back(disc(70, 70, 12));
        out.push_back(rectangle(60, 15, 30, 5));
    }
    return out;
}

double area(bool holed)
{
    return kSide * kSide - (holed ? 25 * 25 + M_PI * 144 + 150 : 0);
}

struct Case
{
    const char *name;
    int mode;
    double jump; // mm/s
    double block; // mm
};

TIfovPlanPara record(const Case &c)
{
    TIfovPlanPara p;
    p.fPeriod = 1e-4;
    p.fHalfScan = 15;
    p.fHalfBlock = c.block / 2;
    p.fProcVel = 2000;
    p.fJumpVel = c.jump;
    p.fFillDist = kPitch;
    p.fTimeConst = 0.0002;
    p.bFill = c.mode >= 4 && c.mode <= 6;
    p.bContourParallel = c.mode == 5;
    p.bCrossFill = c.mode == 6;
    p.fWobbleRadius = c.mode == 7 ? 0.1 : 0;
    p.bRingsToo = false;
    return p;
}

template<class F> double seconds(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One whole plan in a child process.
void planRow(const Case &c, bool holed)
{
    std::fflush(stdout);
    if (fork() != 0) {
        int status = 0;
        wait(&status);
        return;
    }
    TIfovPlanPara para = record(c);
    IfovPlan plan;
    const double t = seconds([&] { plan = PlanIFOVFill(para, outlines(holed)); });
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    double marked = 0, flight = 0;
    size_t points = 0;
    for (size_t k = 0; k < plan.size(); ++k) {
        points += plan[k].size();
        const bool mark = k % 2 == 1;
        for (size_t i = 1; i < plan[k].size(); ++i) {
            const TIfovPathPoint &a = plan[k][i - 1], &b = plan[k][i];
            const double d = std::hypot(b.fGalvoX + b.fPlatX - a.fGalvoX - a.fPlatX,
                                        b.fGalvoY + b.fPlatY - a.fGalvoY - a.fPlatY);
            marked += mark ? d : 0;
            flight += d / (mark ? para.fProcVel : para.fJumpVel);
        }
    }
    const double lines = c.mode == 7 ? 0 : marked / (area(holed) / kPitch);
    std::printf("%-16s %-6s block %3.0f  %8.2f s  peak %7.1f MB  %s  marked/(area/pitch) %5.3f  servo points %9zu  "
                "over flight/period %5.3f\n",
                c.name, holed ? "holed" : "plain", c.block, t, usage.ru_maxrss / 1024.0, plan.empty() ? "FAILED " : "planned",
                lines, points, points / std::max(flight / para.fPeriod, 1.0));
    std::fflush(stdout);
    _exit(0);
}

bool samePieces(const std::vector<PlanPolyline> &a, const std::vector<PlanPolyline> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto &p, const auto &q) {
               return p.size() == q.size() && std::equal(p.begin(), p.end(), q.begin(), [](const auto &u, const auto &v) {
                          return u.x == v.x && u.y == v.y;
                      });
           });
}

// The fill pieces on 1, 2, 4, 8 workers, in a child so the pool is its own.
void workerRow(const Case &c, bool holed, int repeats)
{
    std::fflush(stdout);
    if (fork() != 0) {
        int status = 0;
        wait(&status);
        return;
    }
    const std::vector<PlanPolyline> input = outlines(holed);
    std::vector<PlanPolyline> first;
    double one = 0;
    std::printf("%-16s %-6s pieces:", c.name, holed ? "holed" : "plain");
    for (int workers : {1, 2, 4, 8}) {
        SetFillWorkerCount(workers);
        double best = 1e300;
        std::vector<PlanPolyline> pieces;
        for (int r = 0; r < repeats; ++r) {
            TIfovPlanPara para = record(c);
            IFOVPlanContext ctx;
            NormalizeIfovPara(para, ctx);
            ctx.pInput = &input;
            TPieceJob job;
            best = std::min(best, seconds([&] { pieces = BuildPathPieces(ctx, job); }));
        }
        if (workers == 1) {
            first = pieces;
            one = best;
        }
        std::printf("  %d: %7.1f ms (%.2fx%s)", workers, best * 1e3, one / best,
                    samePieces(pieces, first) ? "" : ", DIFFERENT");
    }
    std::printf("\n");
    std::fflush(stdout);
    _exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const Case cases[] = {
        {"mode 4", 4, 2000, 120}, {"mode 4 slow jump", 4, 800, 50}, {"mode 5", 5, 2000, 120},
        {"mode 6", 6, 2000, 120}, {"mode 7 R 0.1", 7, 2000, 50},
    };
    std::printf("100 x 100 mm at pitch %.2f mm, 2000 mm/s, 0.1 ms period; %u hardware threads\n", kPitch,
                std::thread::hardware_concurrency());
    for (const Case &c : cases)
        for (bool holed : {false, true})
            planRow(c, holed);
    for (const Case &c : cases)
        if (c.mode != 7)
            for (bool holed : {false, true})
                workerRow(c, holed, repeats);

    for (bool holed : {false, true}) {
        const PlanMultiPolygon region = buildFillRegions(outlines(holed));
        std::vector<PlanPolyline> lines;
        for (double x = kPitch / 2; x < kSide; x += kPitch)
            lines.push_back({{x, -1}, {x, kSide + 1}});
        double clipper = 1e300, boost = 1e300;
        size_t clipped = 0, intersected = 0;
        for (int r = 0; r < repeats; ++r) {
            clipper = std::min(clipper, seconds([&] { clipped = clipLinesToRegion(region, lines).size(); }));
            boost = std::min(boost, seconds([&] {
                                 std::vector<PlanPolyline> out;
                                 clipLinesWorker(region, lines, 0, lines.size(), out);
                                 intersected = out.size();
                             }));
        }
        std::printf("%zu lines, %s: Clipper %7.1f ms (%zu pieces), Boost.Geometry %7.1f ms (%zu pieces), "
                    "Boost / Clipper %.2fx\n",
                    lines.size(), holed ? "holed" : "plain", clipper * 1e3, clipped, boost * 1e3, intersected,
                    boost / clipper);
    }
    return 0;
}
