// The drill path walker (holes every 0.3 mm) and the window profiler (10 mm
// windows) over one path of 10^3 to 10^5 segments, straights and half-circle
// arcs in turn, running on in +x. Printed: the time per hole and per record,
// and at the largest size those over the smallest and over the middle size,
// which stay near 1 when both grow linearly with the path (the first ratio
// also carries the path points falling out of the caches).
//   pathfill_bench [repeats, 3 by default]

#include "pathwalk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace NS_ORV_OTV2;

namespace {

shared_ptr<CDrill> longPath(int segments)
{
    shared_ptr<CDrill> drill(new CDrill);
    double x = 0;
    drill->AddElem(x, 0, 0, 0, 0);
    for (int i = 0; i < segments; ++i) {
        if (i % 2 == 0) {
            x += 2;
            drill->AddElem(x, 0, 0, 0, 0);
        } else {
            // A half circle of radius 0.5 below the line, back onto it.
            drill->AddElem(x + 1, 0, 2, x + 0.5, 0);
            x += 1;
        }
    }
    return drill;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct TResult
{
    double perHole; // s
    double perRecord; // s
    size_t holes;
    size_t records;
};

TResult measure(int segments, int repeats)
{
    const shared_ptr<CDrill> drill = longPath(segments);
    TResult best {1e300, 1e300, 0, 0};
    TFlyPara para;
    para.tSkarvel.fScannerSizeX = 10;
    para.tSkarvel.fScannerSizeY = 10;
    for (int r = 0; r < repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        TPathWalker walker;
        walker.spDrill = drill;
        walker.fPathLen = PathLength(*drill);
        THolePoint hole {};
        size_t holes = 0;
        for (double step = 0; Advance(walker, step, hole); step = 0.3)
            ++holes;
        best.perHole = std::min(best.perHole, seconds(start) / double(holes));
        best.holes = holes;

        start = std::chrono::steady_clock::now();
        std::vector<std::vector<TIfov3Point>> out;
        IFOV3Profiler::Profile({drill}, para, out);
        best.perRecord = std::min(best.perRecord, seconds(start) / double(out[0].size()));
        best.records = out[0].size();
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    TResult first {}, middle {}, last {};
    for (int n : {1000, 10000, 100000}) {
        const TResult r = measure(n, repeats);
        std::printf("%6d segments: %8zu holes %8.1f ns/hole, %7zu records %8.1f ns/record\n", n, r.holes,
                    r.perHole * 1e9, r.records, r.perRecord * 1e9);
        if (n == 1000)
            first = r;
        if (n == 10000)
            middle = r;
        last = r;
    }
    std::printf("10^5 over 10^3: %.2f per hole, %.2f per record; over 10^4: %.2f, %.2f (near 1: linear)\n",
                last.perHole / first.perHole, last.perRecord / first.perRecord, last.perHole / middle.perHole,
                last.perRecord / middle.perRecord);
    return 0;
}
