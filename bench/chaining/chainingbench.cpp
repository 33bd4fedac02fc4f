#include "geometry/chaining.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// n horizontal and n vertical lines of a 5 mm grid: line pieces, ordered by direction class.
std::vector<KPathPiece> grid(int n)
{
    std::vector<KPathPiece> pieces;
    const double size = 5.0 * n; // mm
    for (int i = 0; i < n; ++i) {
        pieces.push_back({QPointF(0, 5.0 * i), QPointF(size, 5.0 * i)});
        pieces.push_back({QPointF(5.0 * i, 0), QPointF(5.0 * i, size)});
    }
    return pieces;
}

// n x n circles of 16 chords each on a 12 mm pitch: closed pieces entered at their best vertex.
std::vector<KPathPiece> contours(int n)
{
    std::vector<KPathPiece> pieces;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            KPathPiece p;
            for (int k = 0; k <= 16; ++k)
                p.emplace_back(12.0 * i + 5 * std::cos(k * M_PI / 8), 12.0 * j + 5 * std::sin(k * M_PI / 8));
            pieces.push_back(p);
        }
    }
    return pieces;
}

void BM_ChainGrid(benchmark::State &state)
{
    const std::vector<KPathPiece> pieces = grid(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(chainPathPieces(pieces));
    state.SetItemsProcessed(state.iterations() * int64_t(pieces.size()));
}

void BM_ChainContours(benchmark::State &state)
{
    const std::vector<KPathPiece> pieces = contours(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(chainPathPieces(pieces));
    state.SetItemsProcessed(state.iterations() * int64_t(pieces.size()));
}

} // namespace

BENCHMARK(BM_ChainGrid)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainContours)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
