// The 2D-flight job on the cutting thread: the layers planned (or the last
// plan reused), then flown one after the other, each by its own manager's
// worker while this thread watches, forwards a stop and restores the card's
// program buffer afterwards.

#include "cutting/kcuttingprocess.h"

#include "cutting/flight2d.h"
#include "cutting/kcutter.h"
#include "document/explode.h"
#include "motion/kmotionmanager.h"
#include "settings/klayerparameter.h"

#include <QElapsedTimer>

namespace {

using namespace flight2d;

constexpr int watchPollMs = 50;
constexpr int GalvoFlightType = 4; // cutTypeIndex of 2D flight
constexpr int reopenSettleMs = 200;

// One layer's input to the planner. The whole list is built before any manager's drills are
// cleared, so a layer without a manager ends the planning with the earlier drills still loaded.
struct LayerWork
{
    int layer = 0;
    FlightManager *manager = nullptr;
    int cutNumber = 0;
    std::vector<DrillPolygon> drills;
};

// Every primitive of each layer handed over cutNumber times.
void load2DFlightDrills(const QList<LayerWork> &work)
{
    // The repeats of a polygon follow each other: with cutNumber 2, polygons A and B arrive as A A
    // B B. A cutNumber of 0 hands over nothing for the layer.
    for (const LayerWork &w : work)
        for (const DrillPolygon &polygon : w.drills)
            for (int i = 0; i < w.cutNumber; ++i)
                w.manager->addDrill(polygon);
}

// Stopped means the worker has ended after a forwarded stop; ProgramEnding is returned without
// waiting for the worker.
enum class WorkerEnd { Success, Failure, Stopped, ProgramEnding };

} // namespace

// An empty string means the entities can be flown; otherwise the text names the layers that stand
// in the way.
QString KCuttingProcess::flightLayersRefused(const KEntityList &entities)
{
    const KLayerParameter *layers = KLayerParameter::ins();
    const QList<int> types = layers->cutTypeIndex();
    const QList<bool> noCutter = layers->noCutter();
    KEntityList flight;
    for (const KEntityPtr &e : entities) {
        if (!e->testFlag(KEntity::LayerColour) || e->layer() == 0)
            continue;
        // The layer is tested on the exploded pieces as well as on the entity. For a layer beyond
        // the settings lists value() yields 0 and false, so it does not count as flight.
        for (const KEntityPtr &p : explodeEntity(e, false, false))
            if (types.value(p->layer()) == GalvoFlightType && !noCutter.value(p->layer()))
                flight.append(p);
    }
    const QList<int> missing = layersWithoutManager(flight);
    if (missing.isEmpty())
        return QString();
    QStringList names;
    for (int layer : missing)
        names << QString::number(layer);
    return QStringLiteral("图层 %1 不能二维飞行（只有图层 0-%2 有飞行管理器），加工结束")
        .arg(names.join(QStringLiteral("、")))
        .arg(ManagerCount - 1);
}

void KCuttingProcess::setFlightManagers(flight2d::ManagerLookup lookup)
{
    // An empty lookup puts the bridge's managers back.
    m_flightManagers = lookup ? std::move(lookup) : flight2d::ManagerLookup(flight2d::bridgeManager);
}

// Watches a started worker until it ends. A stop request is forwarded once:
// a paused card resumes first so that the stop takes effect, then the worker
// is told to stop at once and watched to its end.
static WorkerEnd watchWorker(KCuttingProcess &process, FlightManager *manager, const char *stopLog)
{
    KCutter *cutter = KCutter::ins();
    bool stopped = false;
    for (;;) {
        if (cutter->mainThreadStop())
            return WorkerEnd::ProgramEnding;
        QThread::msleep(watchPollMs);
        if (!manager->running()) {
            // Once a stop was forwarded the success flag no longer matters, even if the worker had
            // finished its work first.
            if (stopped)
                return WorkerEnd::Stopped;
            // The callers clear this flag before startFly, so a success left from an earlier run
            // is not read here.
            return cutter->flyAndPlanSuccess() ? WorkerEnd::Success : WorkerEnd::Failure;
        }
        if (process.stopRequest && !stopped) {
            if (cutter->isPaused())
                KMotionManager::ins()->getResponse(QStringLiteral("R"));
            qInfo("%s", stopLog);
            manager->stop(1);
            stopped = true;
        }
    }
}

bool KCuttingProcess::plan2DFlight(const QList<KEntityList> &groups)
{
    KCutter *cutter = KCutter::ins();
    const QList<int> cutNumbers = KLayerParameter::ins()->mM_allCutNumb();
    const int group = jobGroup();
    const auto map = [cutter, group](const QPointF &p) {
        QPointF q = p;
        cutter->getMappingPoint(q, group);
        return q;
    };

    QList<LayerWork> work;
    PlanKey key;
    for (const KEntityList &list : groups) {
        if (list.isEmpty())
            continue;
        LayerWork w;
        w.layer = list.first()->layer();
        w.manager = m_flightManagers ? m_flightManagers(w.layer) : nullptr;
        if (!w.manager) {
            qWarning("图层 %d 没有二维飞行管理器，规划失败", w.layer);
            return false;
        }
        // A negative count becomes 0, as does a layer missing from the list.
        w.cutNumber = qMax(0, cutNumbers.value(w.layer));
        w.drills = layerDrills(list, map);
        // For example, 5 primitives with cutNumber 3 give a drillCount of 15. fillParameters does
        // double duty: its bytes enter the key and its blocks are what setInitPara hands over
        // below, so it has to run first.
        key.append({w.layer, w.cutNumber, int(w.drills.size()) * w.cutNumber, hashDrills(w.drills),
                    w.manager->fillParameters(w.layer)});
        work.append(std::move(w));
    }

    // A raised layer-change flag forces a new plan even when the keys are equal.
    if (!cutter->planEntLayerChange() && key == flightPlanCache) {
        qInfo("二维飞行数据未变，沿用上次规划");
        return true;
    }
    // Stored before the planning has succeeded, so each failing or stopped exit below has to clear
    // it; otherwise the next job would reuse a plan that was not finished.
    flightPlanCache = key;
    if (cutter->planEntLayerChange())
        cutter->set_planEntLayerChange(false);

    // Without this the new drills would join those still held from the last plan.
    for (const LayerWork &w : qAsConst(work))
        w.manager->clearDrills();
    QElapsedTimer timer;
    timer.start();
    load2DFlightDrills(work);
    qInfo("读取数据时间==%lld", timer.elapsed());

    for (const LayerWork &w : qAsConst(work)) {
        if (!jobGoesOn()) {
            flightPlanCache.clear();
            return false;
        }
        timer.restart();
        qInfo("图层 %d 开始规划数据", w.layer);
        w.manager->setInitPara();
        cutter->set_flyAndPlanSuccess(false);
        if (!w.manager->startFly(0)) {
            qInfo("图层 %d 规划失败", w.layer);
            flightPlanCache.clear();
            return false;
        }
        switch (watchWorker(*this, w.manager, "规划过程中点停止，等待规划线程结束")) {
        case WorkerEnd::Success:
            break;
        case WorkerEnd::Failure:
            qInfo("图层 %d 规划失败", w.layer);
            flightPlanCache.clear();
            return false;
        case WorkerEnd::Stopped:
        case WorkerEnd::ProgramEnding:
            // A plan cut short is no plan.
            flightPlanCache.clear();
            return false;
        }
        qInfo("规划时间==%lld", timer.elapsed());
    }
    return true;
}

bool KCuttingProcess::run2DFlight(const KEntityList &entities)
{
    KCutter *cutter = KCutter::ins();
    const QList<KEntityList> groups = groupByLayer(entities);
    if (!plan2DFlight(groups)) {
        // Also covers the exit for a missing manager, which leaves the previous key in place.
        flightPlanCache.clear();
        return false;
    }

    QElapsedTimer timer;
    timer.start();
    cutter->karCloseBuffer();
    qInfo("开始二维飞行");
    bool flown = true;
    for (const KEntityList &list : groups) {
        if (list.isEmpty())
            continue;
        if (!jobGoesOn()) {
            // No layer starts after a stop.
            flown = false;
            break;
        }
        const int layer = list.first()->layer();
        sendLayerLaserSettings(layer, -1);
        // plan2DFlight has failed already if the lookup was empty, so it can be called here.
        FlightManager *manager = m_flightManagers(layer);
        // Asked again, since a stop may have come while the laser settings went out.
        if (!manager || !jobGoesOn()) {
            flown = false;
            break;
        }
        manager->setScannerOffset1(0, 0);
        timer.restart();
        cutter->set_isFlying(true);
        cutter->set_flyAndPlanSuccess(false);
        // Stays Failure when the worker does not start.
        WorkerEnd end = WorkerEnd::Failure;
        if (manager->startFly(1))
            end = watchWorker(*this, manager, "飞行过程中点停止，等待飞行线程结束");
        cutter->set_isFlying(false);
        if (end == WorkerEnd::Failure) {
            qInfo("图层 %d 二维飞行失败", layer);
            return false;
        }
        qInfo("图层 %d 飞行时间 %lld", layer, timer.elapsed());
        // A stop leaves the loop, not the function, so the buffer is still reopened below.
        if (end != WorkerEnd::Success) {
            flown = false;
            break;
        }
    }
    QThread::msleep(reopenSettleMs);
    cutter->karOpenBuffer();
    KMotionManager::ins()->getResponse(QStringLiteral("R"));
    qInfo("结束二维飞行");
    return flown;
}
