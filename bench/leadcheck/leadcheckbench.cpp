// checkLeadwire on 1e4 and 1e5 squares, each with a lead-in and two
// micro-joints, all clear (the pass is measured, not the boxes), beside
// checkDrawingLeadWires on the same drawing. "x document" is the dispatcher's
// time over the document's (aim: below 1.5); "ns/entity" shows the growth.

#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "document/leadwirerepair.h"
#include "editor/kactiondispatch.h"
#include "settings/koperatornotice.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Fills the shared document with a grid of closed squares, then times the dispatcher's check and
// the document's own check in turn on that one drawing. Both read the single KDocument instance,
// so the fill has to come first, and the document is cleared before and after. Silent answers
// questions with 0 and drops the other notices, so no box waits for an operator while the clock
// runs.
class Silent : public KOperatorNotice
{
public:
    void informationBox(const QString &, const QString &) override { }
    void warning(const QString &, int) override { }
    int questionBox(const QString &, const QString &, int) override { return 0; }
};

void fill(int n)
{
    KDocument::ins()->clear();
    // Smallest square grid that holds n, so no two squares share a cell: 10000 gives 100 columns,
    // 100000 gives 317.
    const int side = int(std::ceil(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i) {
        const double x = (i % side) * 40.0, y = (i / side) * 40.0;
        KEntityPtr e(new KEntityPolyline({{x, y, 0}, {x + 20, y, 0}, {x + 20, y + 20, 0}, {x, y + 20, 0}, {x, y, 0}}));
        e->setLayer(1);
        e->cutOrder = i + 1;
        e->setCraftValue("li", QVariantMap {{"t", 1}, {"a", M_PI / 2}, {"l", 4.0}, {"n", false}});
        e->setStartPoint(0.125);
        e->addManualMicroJoint(0.4, 0.5);
        e->addManualMicroJoint(0.7, 0.5);
        KDocument::ins()->addEntity(e);
    }
}

void BM_CheckLeadwire(benchmark::State &state)
{
    const int n = int(state.range(0));
    fill(n);
    Silent silent;
    KOperatorNotice::install(&silent);
    double dispatcher = 0, document = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        KActionDispatch::ins()->checkLeadwire();
        dispatcher += t.nsecsElapsed() / 1e9;
        // The second check stays out of the benchmark's own time; the two sums kept by hand feed
        // the ratio.
        state.PauseTiming();
        t.restart();
        benchmark::DoNotOptimize(checkDrawingLeadWires());
        document += t.nsecsElapsed() / 1e9;
        state.ResumeTiming();
    }
    // silent is a local, so its pointer is withdrawn before it goes out of scope.
    KOperatorNotice::install(nullptr);
    // Inverted rate: elapsed time divided by n times the iterations, so an equal figure at both
    // sizes means linear growth.
    state.counters["ns/entity"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x document"] = dispatcher / document;
    KDocument::ins()->clear();
}

} // namespace

BENCHMARK(BM_CheckLeadwire)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    // Has to precede QGuiApplication, which picks its platform plugin when built; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
