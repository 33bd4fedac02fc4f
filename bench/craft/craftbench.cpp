// Craft application on contours of many segments, as a drawing rebuild pays
// for it per entity: micro-joints every few segments, ring cuts at every
// spike, leads and an over-cut; once with kerf compensation in front.

#include "document/craftmap.h"
#include "document/microjoints.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A star of n spikes (2n lines), counter-clockwise, radii n / 2 and 0.45 n mm:
// about 3 mm between spikes whatever n, so that the kerf never closes them.
KCutPath star(int n)
{
    KCutPath p(false, true, false);
    const double outer = n / 2.0, inner = 0.45 * n;
    QPointF prev(outer, 0);
    for (int i = 1; i <= 2 * n; ++i) {
        const double a = M_PI * i / n;
        const double r = i % 2 ? inner : outer;
        const QPointF next = i == 2 * n ? QPointF(outer, 0) : QPointF(r * std::cos(a), r * std::sin(a));
        p.segments.push_back(KCutSegment(prev, next));
        prev = next;
    }
    return p;
}

QVariantMap craftFor(int n, bool compensated)
{
    ManualMicroJoint joint;
    joint.mjLen = 0.5;
    joint.leadLen = 0.5;
    joint.setLeadType(1);
    ManualMicroJointMap joints;
    for (int i = 0; i < n / 4; ++i)
        joints.insert((i + 0.3) / (n / 4), joint);
    QVariantMap lead {{"t", 1}, {"a", M_PI / 4}, {"l", 2.0}, {"n", false}};
    QVariantMap craft {{"mj", QVariantMap()},
                       {"mmj", toVariant(joints)},
                       {"sp", QVariantMap {{"t", 1}}},
                       {"rc", QVariantMap {{"n", false}, {"l", 0.5}, {"a", 60.0}}},
                       {"li", lead},
                       {"oc", 1.0},
                       {"lo", lead}};
    if (compensated)
        craft.insert("cs", QVariantMap {{"v", 0.05}, {"ur", true}});
    return craft;
}

void applyCraft(benchmark::State &state, bool compensated)
{
    const int n = int(state.range(0));
    const KCutPath source = star(n);
    const QVariantMap craft = craftFor(n, compensated);
    std::size_t segments = 0;
    for (auto _ : state) {
        KCutPath p = source;
        QVariantMap c = craft;
        applyCraftMap(p, c, 0);
        segments = p.segments.size();
        benchmark::DoNotOptimize(segments);
    }
    state.counters["segments out"] = double(segments);
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

void BM_CraftWithoutCompensation(benchmark::State &state)
{
    applyCraft(state, false);
}

void BM_CraftWithCompensation(benchmark::State &state)
{
    applyCraft(state, true);
}

} // namespace

BENCHMARK(BM_CraftWithoutCompensation)->Arg(64)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CraftWithCompensation)->Arg(64)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
