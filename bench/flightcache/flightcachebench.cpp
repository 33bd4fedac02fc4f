// A timed tool: the plan key of a 2D-flight job (every hole's polygon at
// 0.001 mm, hashed, per layer) for n holes spread over three layers, and the
// comparison a repeated job makes, beside the planning it saves: the same
// layers planned by the flying-scan library through the bridge's managers on
// the simulated card.
//   flightcache_bench [holes, default 10000]
#include "bench/quietrun.h"
#include "bench/simulatedcard.h"
#include "cutting/flight2d.h"
#include "document/kcircleentity.h"
#include "motion/usectolvanemgr.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// Every layer planned on its manager, as the cutting thread plans a job; the
// seconds it took, or -1 when a plan failed.
double planLayers(const KEntityList &entities)
{
    const auto identity = [](const QPointF &p) { return p; };
    QElapsedTimer t;
    t.start();
    for (const KEntityList &layer : flight2d::groupByLayer(entities)) {
        const int index = int(layer.first()->layer());
        flight2d::FlightManager *manager = flight2d::bridgeManager(index);
        if (!manager)
            return -1;
        manager->clearDrills();
        for (const flight2d::DrillPolygon &drill : flight2d::layerDrills(layer, identity))
            manager->addDrill(drill);
        manager->fillParameters(index);
        manager->setInitPara();
        KCutter::ins()->set_flyAndPlanSuccess(false);
        if (!manager->startFly(0))
            return -1;
        while (manager->running())
            QThread::msleep(1);
        if (!KCutter::ins()->flyAndPlanSuccess())
            return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QuietRun quiet;
    const int holes = argc > 1 ? std::max(3, atoi(argv[1])) : 10000;
    KEntityList entities;
    for (int i = 0; i < holes; ++i) {
        KEntityPtr c(new KEntityCircle((i % 100) * 1.5, (i / 100) * 1.5, 0.3, 0, false));
        c->setLayer(unsigned(1 + i % 3));
        entities.append(c);
    }
    const auto identity = [](const QPointF &p) { return p; };
    auto key = [&] {
        flight2d::PlanKey out;
        for (const KEntityList &layer : flight2d::groupByLayer(entities)) {
            const std::vector<flight2d::DrillPolygon> drills = flight2d::layerDrills(layer, identity);
            long long points = 0;
            for (const auto &d : drills)
                points += qint64(d.size());
            out.append({layer.first()->layer(), 1, int(drills.size()), flight2d::hashDrills(drills),
                        QByteArray(1880, '\0')});
            (void)points;
        }
        return out;
    };
    QElapsedTimer t;
    t.start();
    const flight2d::PlanKey first = key();
    const double build = t.nsecsElapsed() / 1e9;
    t.restart();
    const flight2d::PlanKey again = key();
    const bool same = again == first;
    const double repeat = t.nsecsElapsed() / 1e9;
    std::printf("%d holes on 3 layers: key %.1f ms (%.2f us per hole); repeated job's key and comparison %.1f ms, "
                "%s\n",
                holes, build * 1e3, build / holes * 1e6, repeat * 1e3, same ? "equal: no planning" : "DIFFERENT");
    openSimulatedCard();
    UseCTolvaneMgr::ins()->init();
    const double plan = planLayers(entities);
    UseCTolvaneMgr::ins()->denit();
    if (plan < 0) {
        std::printf("planning failed\n");
        return 1;
    }
    std::printf("planning the same layers in the library: %.1f ms, %.0f times the key\n", plan * 1e3, plan / build);
    return same ? 0 : 1;
}
