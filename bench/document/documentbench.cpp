// Queries of the document's index on 10^5 lines and circles spread over a
// 10 m square sheet, at a zoom of 1 pixel per mm (pick radius 5 mm), each
// beside a scan of every entity doing the same job. A pick must stay well
// under one 60 Hz frame (16.7 ms).

#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "document/klineentity.h"
#include "editor/kdrawingview.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QVector2D>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr int EntityCount = 100000;
constexpr double Sheet = 10000; // mm
constexpr double Radius = 5; // mm at factor 1

// Fills the document and a plain list with the same entities, so that the indexed queries and the
// scans work on equal data. It also sets the view that the screen conversions depend on.
struct Scene
{
    KEntityList all;
    std::vector<QPointF> probes; // world points near entities
    Scene()
    {
        // A fixed seed keeps entities and probes the same from run to run.
        QRandomGenerator rng(20261214);
        for (int i = 0; i < EntityCount; ++i) {
            const double x = rng.bounded(Sheet), y = rng.bounded(Sheet);
            KEntityPtr e;
            // Half are lines whose end lies within 20 mm of the start on each axis, half are
            // circles of radius 1 to 11 mm.
            if (i % 2)
                e.reset(new KEntityLine(x, y, x + rng.bounded(40.0) - 20, y + rng.bounded(40.0) - 20));
            else
                e.reset(new KEntityCircle(x, y, 1 + rng.bounded(10.0), 0, false));
            e->cutOrder = i + 1;
            all.append(e);
            KDocument::ins()->addEntity(e);
        }
        for (int i = 0; i < 1024; ++i) {
            const KEntityPtr &e = all.at(int(rng.bounded(EntityCount)));
            // Up to 2 mm inward from the lower corner of an entity's box. That corner need not
            // touch the shape: for a circle of radius 10 it is 10 * (sqrt(2) - 1), about 4.1 mm,
            // away, still inside the pick radius.
            probes.push_back(QPointF(e->xmin + rng.bounded(2.0), e->ymin + rng.bounded(2.0)));
        }
        KDrawingView::ins()->set_factor(1);
        KDrawingView::ins()->set_offset(QPointF(0, Sheet));
    }
};

// Built on the first call and shared by all benchmarks. A namespace-scope object would be
// constructed before main has created the application.
const Scene &scene()
{
    static Scene s;
    return s;
}

// The pick, snap and click calls take screen points while the probes are world points; the window
// query takes world coordinates directly.
QPointF screenOf(const QPointF &w)
{
    return KDrawingView::ins()->worldToScreen(w);
}

QRectF windowAt(const QPointF &p)
{
    return QRectF(p.x() - 50, p.y() - 50, 100, 100); // a 100 mm window
}

void BM_WindowQuery(benchmark::State &state)
{
    const Scene &s = scene();
    std::size_t i = 0, found = 0;
    // The index wraps round the 1024 probes, so any number of iterations works. Summing the sizes
    // gives each query a result that is used.
    for (auto _ : state)
        found += KDocument::ins()->query(windowAt(s.probes[i++ % s.probes.size()])).size();
    benchmark::DoNotOptimize(found);
}

void BM_WindowQueryBrute(benchmark::State &state)
{
    const Scene &s = scene();
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        const QRectF w = windowAt(s.probes[i++ % s.probes.size()]);
        // Box overlap, with touching edges counted. In a QRectF top() is the smaller y, so a probe
        // at y = 300 gives top 250 and bottom 350, and ymax is tested against top.
        for (const KEntityPtr &e : s.all)
            found +=
                e->xmax >= w.left() && e->xmin <= w.right() && e->ymax >= w.top() && e->ymin <= w.bottom();
    }
    benchmark::DoNotOptimize(found);
}

void BM_Pick(benchmark::State &state)
{
    const Scene &s = scene();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(KDocument::ins()->nearestPoint(screenOf(s.probes[i++ % s.probes.size()])));
}

// Asks each entity for its nearest point and keeps the closest, with no index to narrow the
// search.
void BM_PickBrute(benchmark::State &state)
{
    const Scene &s = scene();
    std::size_t i = 0;
    for (auto _ : state) {
        const QPointF w = s.probes[i++ % s.probes.size()];
        float best = FLT_MAX;
        QPointF at = w;
        for (const KEntityPtr &e : s.all) {
            const QPointF q = e->nearestPoint(w);
            // Squared distances are enough for ranking, which leaves a single square root per
            // probe.
            const float d = QVector2D(q - w).lengthSquared();
            if (d < best) {
                best = d;
                at = q;
            }
        }
        // Falls back to the probe itself when nothing is near enough: a best of 16 means 4 mm and
        // is a hit, 36 means 6 mm and is a miss.
        benchmark::DoNotOptimize(std::sqrt(best) < Radius ? at : w);
    }
}

void BM_Snap(benchmark::State &state)
{
    const Scene &s = scene();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(KDocument::ins()->snapPoint(screenOf(s.probes[i++ % s.probes.size()])));
}

void BM_SnapBrute(benchmark::State &state)
{
    const Scene &s = scene();
    std::size_t i = 0;
    for (auto _ : state) {
        const QPointF w = s.probes[i++ % s.probes.size()];
        float best = FLT_MAX;
        for (const KEntityPtr &e : s.all) {
            // Three candidates per entity: both ends and the centre of the box. Only the smallest
            // distance is kept, so each probe costs 300,000 comparisons.
            for (const QPointF &q : {e->startPoint(), e->endPoint(), e->boundingRect().center()})
                best = std::min(best, QVector2D(q - w).lengthSquared());
        }
        benchmark::DoNotOptimize(best);
    }
}

void BM_Click(benchmark::State &state)
{
    const Scene &s = scene();
    std::size_t i = 0;
    for (auto _ : state) {
        const QPointF p = screenOf(s.probes[i++ % s.probes.size()]);
        // The same point for both corners makes this a click and not a window drag. The conversion
        // to screen coordinates is part of the measured time.
        KDocument::ins()->select(p, p);
    }
}

BENCHMARK(BM_WindowQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowQueryBrute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickBrute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Snap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapBrute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Click)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The canvas is a Quick item: it needs a GUI application, no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so a mistyped one stops the run here,
    // before the scene is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    scene(); // built once, outside the timings
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
