// What holds the machine, one entry a cause: how the interlock sees it and
// how a stop ends it. The interlock's answer and the stop are both loops over
// this list; nothing else names a cause.
#include "kcutter.h"

#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "devices/kfocushightdebugpro.h"
#include "devices/klaseralltyep.h"
#include "devices/ktouchscreenprocess.h"
#include "motion/handleboxprocessor.h"
#include "motion/kmotionmanager.h"
#include "vision/kvisionview.h"

namespace {

using Entry = KCutter::HoldEntry;
using Query = KCutter::HoldQuery;
using Stage = KCutter::StopStage;

// A hold a control takes (beginHeldAction, beginHeldJog): it holds the
// machine against everyone but itself.
Entry heldEntry(const QString &hold, std::function<void(KCutter &)> end, Stage stage)
{
    Entry e;
    e.name = hold;
    e.seen = [hold](const KCutter &c, const Query &q) {
        return c.heldNow() == hold && hold != q.ownHold ? hold + QStringLiteral("中") : QString();
    };
    e.end = std::move(end);
    e.stage = stage;
    e.held = true;
    return e;
}

// A laser on by hand: it goes off, and its hold ends, first of all.
void laserOff(KCutter &c)
{
    c.endHandLaser();
}

std::vector<Entry> makeList()
{
    std::vector<Entry> list;

    Entry job;
    job.name = QStringLiteral("加工");
    // The thread outlives isRunning only where something else cleared it;
    // a stopped job still closing holds the machine as long as it sends.
    job.seen = [](const KCutter &c, const Query &q) {
        if (c.jobThreadRunning()) {
            if (c.stopRequested())
                return QStringLiteral("加工停止中");
            if (!q.handsFree)
                return QStringLiteral("加工中");
        } else if ((c.isRunning() || c.startAccepted()) && !q.handsFree) {
            return QStringLiteral("加工中");
        }
        return QString();
    };
    // The stop's card part is the job's end: its request, the axes and
    // buffers stopped, then its thread closes by itself.
    job.holdsTable = true;
    list.push_back(job);

    Entry stopping;
    stopping.name = QStringLiteral("停止");
    stopping.seen = [](const KCutter &c, const Query &) {
        return c.isCutStoping() ? QStringLiteral("停止中") : QString();
    };
    list.push_back(stopping);

    Entry automation;
    automation.name = QStringLiteral("交换台运行");
    // A stop clears the automation's flag while its thread still ends its
    // pass and stops the machine once more; its own start checks ask from it.
    // Its run waits for its job while a mark is centred by hand.
    automation.seen = [](const KCutter &, const Query &q) {
        KDualPlatform *table = KDualPlatform::ins();
        if (!q.handsFree && (table->isRunning() || (table->QThread::isRunning() && q.asker != table)))
            return QStringLiteral("交换台运行中");
        return QString();
    };
    automation.end = [](KCutter &) { KDualPlatform::ins()->endAutomation(); };
    // Its flows change the table themselves, between the cuts too.
    automation.holdsTable = true;
    list.push_back(automation);

    Entry buttonTravel;
    buttonTravel.name = QStringLiteral("上下料移动");
    buttonTravel.seen = [](const KCutter &c, const Query &) {
        return c.buttonTravelNow() ? QStringLiteral("上下料移动中") : QString();
    };
    buttonTravel.end = [](KCutter &c) { c.endButtonTravel(); };
    buttonTravel.ownAxisStop = true;
    buttonTravel.holdsTable = true;
    list.push_back(buttonTravel);

    Entry homing;
    homing.name = QStringLiteral("回零");
    homing.seen = [](const KCutter &c, const Query &) {
        return KMotionManager::ins()->homing() || c.axisTaskRunning() ? QStringLiteral("回零中") : QString();
    };
    homing.end = [](KCutter &c) { c.endHomingByStop(); };
    // The axes are not homed: their coordinates mean nothing yet.
    homing.keepsHead = true;
    list.push_back(homing);

    Entry identification;
    identification.name = QStringLiteral("自动识别");
    identification.seen = [](const KCutter &, const Query &q) {
        return KVisionView::ins()->isAutoMarkLoc() && !q.handsFree ? QStringLiteral("自动识别中") : QString();
    };
    // Its flows stop on the stop's request; it is over once the axes stopped.
    identification.end = [](KCutter &) {
        if (KVisionView::ins()->isAutoMarkLoc())
            KVisionView::ins()->set_isAutoMarkLoc(false);
    };
    identification.stage = Stage::AfterAxisStop;
    identification.holdsTable = true;
    list.push_back(identification);

    // The holds, laser first: they go off before anything else is stopped.
    const auto laserHold = [&list](const QString &hold) {
        list.push_back(heldEntry(hold, laserOff, Stage::BeforeAxisStop));
    };
    laserHold(KCutter::manualShotHold);
    laserHold(KCutter::shotHold);
    laserHold(KCutter::laserHold);
    laserHold(KLaserAllTyep::handLaserHold);
    laserHold(HandleBoxProcessor::shotHold);
    // The axis stop has stopped the jogs and the pull: their keys' and
    // buttons' releases send nothing more.
    const auto jogHold = [&list](const QString &hold) {
        list.push_back(heldEntry(hold, [hold](KCutter &c) { c.endHeldAction(hold); }, Stage::AfterAxisStop));
    };
    jogHold(KCutter::jogHold);
    jogHold(HandleBoxProcessor::jogHold);
    jogHold(KTouchScreenProcess::jogHold);
    jogHold(KDualPlatFormFunction::pullHold);
    // The focus-height test watches the stop itself and ends its hold when its thread ends.
    list.push_back(heldEntry(KFocusHightDebugPro::hold, nullptr, Stage::AfterAxisStop));

    Entry travel;
    travel.name = QStringLiteral("行程");
    // A move of the operator's, or the program's own closing travel, holds
    // the machine until its motors rest.
    travel.seen = [](const KCutter &c, const Query &q) { return c.travelBesides(q.ownHold); };
    // Its end is seen on a later poll, as any travel's.
    travel.end = [](KCutter &c) { c.endTravel(); };
    travel.stage = Stage::AfterAxisStop;
    travel.held = true;
    travel.holdsTable = true;
    list.push_back(travel);
    return list;
}

} // namespace

const std::vector<KCutter::HoldEntry> &KCutter::holdList()
{
    // Made on first use, after every hold's name exists.
    static const std::vector<HoldEntry> list = makeList();
    return list;
}
