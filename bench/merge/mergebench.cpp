// Merges 10^3, 10^4 and 10^5 line pieces (long chains and many short ones,
// in shuffled order and direction) and prints, per size, the time of the
// indexed search beside the plain search over every piece, the ratio, and
// whether both gave the same entities. The plain search runs up to 10^4
// pieces; above, only the growth of the indexed time is shown. With
// --benchmark_... arguments it runs the cases under Google Benchmark.

#include "document/klineentity.h"
#include "document/kpolylineentity.h"
#include "facade/linemerge.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

constexpr double Step = 1.0; // mm, length of a piece
constexpr double Join = 0.01; // mm

// Pieces of chains: one long chain of a tenth of the pieces per row, the rest
// in chains of 2 to 5 pieces, then shuffled and every other one reversed.
KEntityList pieces(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    KEntityList out;
    double y = 0;
    int placed = 0;
    while (placed < count) {
        const int length = placed == 0 ? std::max(1, count / 10) : 2 + int(rng() % 4);
        for (int i = 0; i < length && placed < count; ++i, ++placed) {
            const bool reverse = rng() % 2;
            const double x1 = i * Step, x2 = (i + 1) * Step;
            out.append(KEntityPtr(reverse ? new KEntityLine(x2, y, x1, y) : new KEntityLine(x1, y, x2, y)));
        }
        y += 3 * Step;
    }
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

double seconds(const KEntityList &input, KLineSearch search, KLineMerge *merge)
{
    const auto start = std::chrono::steady_clock::now();
    *merge = mergeConnectedLines(input, {Join, 0.05, 0.01}, search);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool same(const KLineMerge &a, const KLineMerge &b)
{
    if (a.chains != b.chains || a.after.size() != b.after.size())
        return false;
    for (int i = 0; i < a.after.size(); ++i) {
        const auto pa = a.after[i].dynamicCast<KEntityPolyline>(),
                   pb = b.after[i].dynamicCast<KEntityPolyline>();
        if (!pa || !pb) {
            if (a.after[i] != b.after[i])
                return false;
            continue;
        }
        const QList<KPolylineVertex> va = pa->vertices(), vb = pb->vertices();
        if (va.size() != vb.size())
            return false;
        for (int j = 0; j < va.size(); ++j)
            if (va[j].x != vb[j].x || va[j].y != vb[j].y)
                return false;
    }
    return true;
}

void table()
{
    std::printf("%8s %8s %12s %12s %8s %6s\n", "pieces", "chains", "indexed s", "plain s", "ratio", "same");
    double previous = 0;
    for (int count : {1000, 10000, 100000}) {
        const KEntityList input = pieces(count, 7);
        KLineMerge indexed, plain;
        const double ti = seconds(input, KLineSearch::Indexed, &indexed);
        if (count <= 10000) {
            const double tp = seconds(input, KLineSearch::Quadratic, &plain);
            std::printf("%8d %8d %12.4f %12.4f %8.1f %6s\n", count, indexed.chains, ti, tp, tp / ti,
                        same(indexed, plain) ? "yes" : "NO");
        } else {
            std::printf("%8d %8d %12.4f %12s %8s %6s  (x%.1f the time of a tenth)\n", count, indexed.chains,
                        ti, "-", "-", "-", previous > 0 ? ti / previous : 0.0);
        }
        previous = ti;
    }
}

void BM_Merge(benchmark::State &state)
{
    const KEntityList input = pieces(int(state.range(0)), 7);
    const KLineSearch search = state.range(1) ? KLineSearch::Quadratic : KLineSearch::Indexed;
    for (auto _ : state)
        benchmark::DoNotOptimize(mergeConnectedLines(input, {Join, 0.05, 0.01}, search));
}
BENCHMARK(BM_Merge)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool google = false;
    for (int i = 1; i < argc; ++i)
        google = google || std::strncmp(argv[i], "--benchmark", 11) == 0;
    if (!google) {
        table();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
