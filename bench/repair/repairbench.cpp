// Time per metre of the spline repair of a noisy wavy contour, 0.1, 1 and
// 10 m long; "s_per_m" should be about the same at every length.

#include "document/splinerepair.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <random>

namespace {

// A wave of 10 mm amplitude and 50 mm period drawn as lines of about
// 0.5 mm with up to 5 um of jitter, lengthMm long.
KCutPath noisyWave(double lengthMm)
{
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> jitter(-0.005, 0.005);
    KCutPath path;
    QPointF previous(0, 0);
    double length = 0;
    for (int i = 1; length < lengthMm; ++i) {
        const double x = i * 0.4;
        const QPointF p(x + jitter(rng), 10 * std::sin(2 * M_PI * x / 50) + jitter(rng));
        path.segments.push_back(KCutSegment(previous, p));
        length += path.segments.back().length();
        previous = p;
    }
    return path;
}

void BM_RepairPerMetre(benchmark::State &state)
{
    const double metres = state.range(0) / 1000.0;
    const KCutPath path = noisyWave(metres * 1000);
    std::size_t segments = 0;
    for (auto _ : state) {
        const KCutPath out = fitSplinePath(path, 0.1);
        segments = out.segments.size();
        benchmark::DoNotOptimize(segments);
    }
    state.counters["s_per_m"] = benchmark::Counter(
        metres, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["out_segments"] = double(segments);
}

} // namespace

BENCHMARK(BM_RepairPerMetre)->Arg(100)->Arg(1000)->Arg(10000)->MinTime(2)->Unit(benchmark::kMillisecond);

// The working sets of 1 m sit near glibc's moving mmap threshold, so some
// runs would pay fresh page faults on every pass and others not; with the
// heap kept, every length is timed on the same footing.
int main(int argc, char **argv)
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
