// Batch modification over large drawings: n alike circles (one of them the
// selected template) and n/10 other shapes. Each operation bit is timed from
// Apply to the pushed undo step, with the heap it adds per Apply (bytes per
// peer), beside the floor: cloning just the peers into a list. "x floor" is
// the Apply's time over the floor's.

#include "cutting/kcutter.h"
#include "document/craftmap.h"
#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"
#include "facade/kaddnewfunction.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

double heapBytes()
{
    return double(mallinfo2().uordblks);
}

// The drawing for one Apply of bit; returns the peers.
KEntityList prepare(int n, int bit)
{
    KActionDispatch::ins()->clear();
    KDocument::ins()->clear();
    KEntityList peers;
    for (int i = 0; i < n; ++i) {
        KEntityPtr c(new KEntityCircle((i % 300) * 12.0, (i / 300) * 12.0, 5, 0, false));
        c->setLayer(1);
        if (i == 0) {
            c->setFlag(KEntity::Selected, true);
            c->setFlag(KEntity::Negative, bit == 0x08);
            c->setCraftValue(CraftKey::LeadIn, QVariantMap {{"t", 1}, {"l", 2.0}, {"n", false}, {"a", 0.5}});
            c->setCraftValue(CraftKey::Compensation, QVariantMap {{"t", 0}, {"ur", false}, {"v", 0.1}});
        } else {
            c->setFlag(KEntity::Negative, bit == 0x10);
            peers.append(c);
        }
        KDocument::ins()->addEntity(c);
    }
    for (int i = 0; i < n / 10; ++i) {
        const double x = (i % 300) * 12.0, y = -100.0 - (i / 300) * 12.0;
        KEntityPtr r(new KEntityPolyline({{x, y, 0}, {x + 8, y, 0}, {x + 8, y + 4, 0}, {x, y, 0}}));
        r->setLayer(1);
        KDocument::ins()->addEntity(r);
    }
    return peers;
}

void BM_Batch(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int bit = int(state.range(1));
    KCutter::ins()->set_userPermission(1);
    double applySeconds = 0, floorSeconds = 0, applyBytes = 0, floorBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const KEntityList peers = prepare(n, bit);
        const double before = heapBytes();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        KAddNewFunction::ins()->batchModification(bit);
        applySeconds += t.nsecsElapsed() / 1e9;
        state.PauseTiming();
        applyBytes += heapBytes() - before;
        if (KActionDispatch::ins()->count() != 1)
            state.SkipWithError("the Apply pushed no step");

        // The floor: the peers cloned, nothing else.
        const double floorBefore = heapBytes();
        t.restart();
        KEntityList clones;
        clones.reserve(peers.size());
        for (const KEntityPtr &p : peers)
            clones.append(p->clone());
        floorSeconds += t.nsecsElapsed() / 1e9;
        floorBytes += heapBytes() - floorBefore;
        clones.clear();
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["x floor"] = applySeconds / floorSeconds;
    state.counters["B/peer"] = applyBytes / iterations / (n - 1);
    state.counters["floor B/peer"] = floorBytes / iterations / (n - 1);
    KActionDispatch::ins()->clear();
    KDocument::ins()->clear();
}

void bits(benchmark::internal::Benchmark *b)
{
    for (int n : {10000, 100000})
        for (int bit : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20})
            b->Args({n, bit});
}

} // namespace

BENCHMARK(BM_Batch)->Apply(bits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
