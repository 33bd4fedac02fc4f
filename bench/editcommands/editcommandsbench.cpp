// Editor commands over large drawings, with the time per entity as a counter.
// regularArray to 1e4 and 1e5 copies of one rectangle stands beside the
// floor, cloning and translating as many entities into a list; "x floor" is
// the array's time over the floor's (aim: below 3). identityNegative sorts
// 1e4 plates with four holes each; selectSame walks 1e5 entities.

#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

KEntityPtr rectangle(double x, double y, double w, double h)
{
    KEntityPtr e(new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}));
    e->setLayer(1);
    return e;
}

// Both are singletons that outlive a benchmark, so a drawing left in them would still be there in
// the next case.
void resetDrawing()
{
    KActionDispatch::ins()->clear();
    KDocument::ins()->clear();
}

// kIsRate divides the total by the elapsed seconds and kInvert turns that into seconds per entity:
// 10000 entities in each of 5 iterations over 0.05 s give 1e6 per second, so 1e-6 s.
void perEntity(benchmark::State &state, double entities)
{
    state.counters["ns/entity"] =
        benchmark::Counter(entities * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double floorSeconds(int copies)
{
    const KEntityPtr source = rectangle(0, 0, 10, 10);
    QElapsedTimer t;
    t.start();
    KEntityList out;
    out.reserve(copies);
    for (int i = 0; i < copies; ++i)
        out.append(source->translated(i * 15.0, 0));
    // Read before out is destroyed, so freeing the copies is not included.
    return t.nsecsElapsed() / 1e9;
}

// The grid is rounded down to whole rows and columns: 100000 copies give 316 x 316 = 99856, which
// is why the floor and the counters use cols * rows, not the argument.
void BM_RegularArray(benchmark::State &state)
{
    const int copies = int(state.range(0));
    const int cols = int(std::sqrt(double(copies)));
    const int rows = copies / cols;
    double arraySeconds = 0, floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetDrawing();
        const KEntityPtr source = rectangle(0, 0, 10, 10);
        source->setFlag(KEntity::Selected, true);
        KDocument::ins()->addEntity(source);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        KActionDispatch::ins()->regularArray(cols, rows, 5, 5, 0, 1, 0);
        arraySeconds += t.nsecsElapsed() / 1e9;
        state.PauseTiming();
        // The floor runs in the same iteration but with the timing paused, so only the ratio sees
        // it.
        floor += floorSeconds(cols * rows);
        resetDrawing();
        state.ResumeTiming();
    }
    perEntity(state, cols * rows);
    state.counters["x floor"] = arraySeconds / floor;
}

void BM_CloneFloor(benchmark::State &state)
{
    // The reported time also covers freeing the list, which the returned seconds leave out.
    for (auto _ : state)
        benchmark::DoNotOptimize(floorSeconds(int(state.range(0))));
    perEntity(state, double(state.range(0)));
}

void BM_IdentityNegative(benchmark::State &state)
{
    const int plates = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        resetDrawing();
        // Rounded up so that the grid is wide enough for a square layout: 1000 plates take 32
        // columns.
        const int side = int(std::ceil(std::sqrt(double(plates))));
        for (int i = 0; i < plates; ++i) {
            const double x = (i % side) * 30.0, y = (i / side) * 30.0;
            KEntityList parts {rectangle(x, y, 20, 20)};
            // h = 0 to 3 puts the centres at (5,5), (15,5), (5,15) and (15,15) in the plate, so
            // the holes of radius 2 touch neither its outline nor each other.
            for (int h = 0; h < 4; ++h)
                parts.append(KEntityPtr(new KEntityCircle(x + 5 + 10 * (h % 2), y + 5 + 10 * (h / 2), 2, 0, false)));
            for (const KEntityPtr &p : parts) {
                p->setFlag(KEntity::Selected, true);
                KDocument::ins()->addEntity(p);
            }
        }
        state.ResumeTiming();
        KActionDispatch::ins()->identityNegative();
    }
    perEntity(state, plates * 5.0);
    resetDrawing();
}

void BM_SelectSame(benchmark::State &state)
{
    resetDrawing();
    const int n = int(state.range(0));
    // Widths run from 5 to 11 with i % 7, so about one rectangle in seven has the first one's
    // size; the 20 mm pitch keeps them apart.
    for (int i = 0; i < n; ++i)
        KDocument::ins()->addEntity(rectangle((i % 1000) * 20.0, (i / 1000) * 20.0, 5 + (i % 7), 5));
    KDocument::ins()->entities().first()->setFlag(KEntity::Selected, true);
    for (auto _ : state)
        KActionDispatch::ins()->selectSame();
    perEntity(state, n);
    resetDrawing();
}

} // namespace

// UseRealTime takes wall time rather than this thread's CPU time for the iteration count and the
// rate counter.
BENCHMARK(BM_RegularArray)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloneFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityNegative)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectSame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
