// The fill planner's orderings on many small pieces: the nearest-endpoint order
// beside a brute-force nearest search of the same pieces (it should grow about
// n log n against n squared), and the strip ordering of the small field.
//   ifovplan_bench [seed]

#include "ifovorder.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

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

} // namespace

int main(int argc, char **argv)
{
    const std::uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1;
    std::printf("seed %llu\n", (unsigned long long)seed);
    for (int n : {1000, 10000, 100000}) {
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
