// The fill planner on many small closed drills.
// Orderings: the nearest-endpoint order beside a brute-force nearest search of
// the same pieces (it should grow about n log n against n squared), and the
// strip ordering of the small field.
// Work mode 3, small field (2 mm in a 50 mm block, jump 60 mm/s) and a 30 mm
// field: time and peak memory of each plan (each in its own process), its
// servo points beside the flight time an estimate from lengths and speeds
// gives, and the largest jerk of the platform sampled every millisecond with
// the samples over 50000 mm/s³.
//   ifovplan_bench [seed] [largest n] [small-field largest n, 10000 by default:
//   its flight grows faster than n and 10^5 drills take gigabytes]

#include "ifovorder.h"
#include "ifovplan.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace NS_ORV_OTV2;

namespace {

std::vector<PlanPolyline> closedDrills(int n, std::mt19937_64 &rng)
{
    const double side = std::sqrt(double(n)) * 2.0; // mm, one drill per 4 mm²
    std::uniform_real_distribution<double> coord(0.0, side);
    std::vector<PlanPolyline> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const double x = coord(rng), y = coord(rng), r = 0.3;
        PlanPolyline p;
        for (int k = 0; k <= 12; ++k)
            p.push_back({x + r * std::cos(k * M_PI / 6), y + r * std::sin(k * M_PI / 6)});
        out.push_back(std::move(p));
    }
    return out;
}

void bruteForce(std::vector<PlanPolyline> paths)
{
    std::vector<bool> used(paths.size());
    PlanPoint at {0, 0};
    for (size_t step = 0; step < paths.size(); ++step) {
        double best = 1e300;
        size_t which = 0;
        for (size_t i = 0; i < paths.size(); ++i) {
            if (used[i])
                continue;
            for (const PlanPoint &p : {paths[i].front(), paths[i].back()}) {
                const double d = std::hypot(p.x - at.x, p.y - at.y);
                if (d < best) {
                    best = d;
                    which = i;
                }
            }
        }
        used[which] = true;
        at = paths[which].back();
    }
}

template<class F> double seconds(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double length(const PlanPolyline &p)
{
    double sum = 0;
    for (size_t i = 1; i < p.size(); ++i)
        sum += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    return sum;
}

// One plan of work mode 3, in a child process so that its peak memory is its own.
void planRow(const char *field, double scanner, double jump, double period, int n, std::uint64_t seed)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return;
    }
    std::mt19937_64 rng(seed);
    const std::vector<PlanPolyline> drills = closedDrills(n, rng);
    TIfovPlanPara para;
    para.fPeriod = period;
    para.fHalfScan = scanner / 2;
    para.fHalfBlock = 25;
    para.fProcVel = 200;
    para.fJumpVel = jump;
    para.fFillDist = 0.01;
    para.fTimeConst = 0.0002;
    IfovPlan plan;
    const double t = seconds([&] { plan = PlanIFOVFill(para, drills); });
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    size_t points = 0;
    std::vector<PlanPoint> platform;
    for (const auto &line : plan)
        for (const TIfovPathPoint &p : line) {
            ++points;
            platform.push_back({p.fPlatX, p.fPlatY});
        }
    // The flight as lengths and speeds give it: marks at the processing speed, jumps at the jump speed.
    double flight = 0;
    PlanPoint at {0, 0};
    for (size_t k = 0; k < para.vOrder.size(); ++k) {
        const PlanPolyline &d = drills[size_t(para.vOrder[k])];
        if (k > 0)
            flight += std::hypot(d.front().x - at.x, d.front().y - at.y) / para.fJumpVel;
        flight += length(d) / para.fProcVel;
        at = d.back();
    }
    const size_t step = size_t(std::max(1.0, std::round(0.001 / para.fPeriod)));
    double worst = 0;
    long over = 0;
    for (size_t i = 3 * step; i < platform.size(); i += step) {
        const PlanPoint &a = platform[i - 3 * step], &b = platform[i - 2 * step], &c = platform[i - step],
                        &d = platform[i];
        const double jx = (d.x - 3 * c.x + 3 * b.x - a.x) / 1e-9, jy = (d.y - 3 * c.y + 3 * b.y - a.y) / 1e-9;
        const double j = std::max(std::fabs(jx), std::fabs(jy));
        worst = std::max(worst, j);
        over += j > 50000;
    }
    std::printf("mode 3 %-5s %5.0f us n %6d: %9.1f ms (%6.2f us/drill), peak %7.1f MB, %s, servo points %9zu, "
                "estimate %9.0f (%.2fx), jerk max %9.0f mm/s3, %ld ms samples over 50000\n",
                field, period * 1e6, n, t * 1e3, t * 1e6 / n, usage.ru_maxrss / 1024.0, plan.empty() ? "FAILED" : "planned",
                points, flight / para.fPeriod, points / std::max(flight / para.fPeriod, 1.0), worst, over);
    std::fflush(stdout);
    _exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    const std::uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1;
    const int largest = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int largestSmall = argc > 3 ? std::atoi(argv[3]) : 10000;
    std::printf("seed %llu\n", (unsigned long long)seed);
    // The plans first, each in a child forked from a small parent, so that peak memory is the plan's.
    for (int n : {1000, 10000, 100000}) {
        if (n > largest)
            break;
        // At the card's 100 us period the small field's millisecond samples go through the jerk limit.
        if (n <= 1000)
            planRow("small", 2, 60, 1e-4, n, seed);
        if (n <= largestSmall)
            planRow("small", 2, 60, 1e-3, n, seed);
        planRow("30 mm", 30, 200, 1e-3, n, seed);
    }
    for (int n : {1000, 10000, 100000}) {
        if (n > largest)
            break;
        std::mt19937_64 rng(seed);
        const std::vector<PlanPolyline> drills = closedDrills(n, rng);
        std::vector<PlanPolyline> a = drills, b = drills;
        std::vector<int> index;
        PlanPoint start {0, 0};
        const double tNearest = seconds([&] { orderByNearestEndpoint(a, start, index, false); });
        const double tStrips = seconds([&] { orderInStrips(b, 0.5, index, 1, false, false); });
        std::printf("n %6d: nearest endpoint %8.2f ms (%.2f us/piece), strips %8.2f ms (%.2f us/piece)", n,
                    tNearest * 1e3, tNearest * 1e6 / n, tStrips * 1e3, tStrips * 1e6 / n);
        if (n == 10000) {
            const double tBrute = seconds([&] { bruteForce(drills); });
            std::printf(", brute force %8.2f ms (%.1fx)", tBrute * 1e3, tBrute / tNearest);
        }
        std::printf("\n");
    }
    return 0;
}
