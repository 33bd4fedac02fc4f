// Short machine actions of the facade that the job thread, the job
// controller, the vision tasks and the main panel share: the head's safe and
// camera heights, the table's travels, the air and vacuum outputs, the stop
// of every axis.

#include "facade/kaddnewfunction.h"
#include "settings/machinewaits.h"

#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "document/kdocument.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "settings/flowticket.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"
#include "settings/pooltasks.h"
#include "settings/threadcall.h"
#include "vision/kmodifyfunction.h"
#include "vision/kvisionview.h"

#include <QThread>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

constexpr int xAxis = 1;
constexpr int zAxis = 3;
constexpr int pollMs = 20; // axis arrival, card buffer and camera focus waits
constexpr int heightPollMs = 10; // the height controller's safe-height wait
constexpr double heightDockedMm = 0.03; // closer than this: no move
constexpr double heightArrivedMm = 0.1;
constexpr int inPositionBit = 0x10;
constexpr int specialAirPin = 12;
constexpr int specialVacuumPin = 8;
constexpr int airSettleMs = 500;

bool jobStopRequested()
{
    return KCutter::ins()->cuttingProcess().stopRequest;
}

bool dolvemar()
{
    return KCutter::ins()->customerName() == QLatin1String("dolvemar");
}

int currentYAxis()
{
    return KDualPlatform::ins()->isPlatform2() ? 4 : 2;
}

// The in-position bits of motors after a move. While the poll loop runs only
// words of a cycle begun after the move count, so that the bit left over from
// the previous move does not end a wait at once; without the loop (tools,
// tests) whoever refreshes the motor states brings the news.
class Arrival
{
public:
    Arrival() : m_polls(KMotionManager::ins()->motorPolls()) { }

    bool reached(std::initializer_list<int> motors) const
    {
        KMotionManager *mm = KMotionManager::ins();
        if (mm->polling() && mm->motorPolls() < m_polls + 2)
            return false;
        const QList<int> states = mm->motorState();
        for (int motor : motors)
            if (motor >= states.size() || !(states.at(motor) & inPositionBit))
                return false;
        return true;
    }

private:
    quint64 m_polls;
};

// The lift streamed into the job's program: speed, settle and the move, an
// on-line command behind them, then the buffer waited empty. False, logged,
// when the wait ends otherwise.
bool liftInProgram(double safeMm)
{
    KMotionManager *mm = KMotionManager::ins();
    KCutter *cutter = KCutter::ins();
    const QList<double> speeds = cutter->jogRunSpeed();
    mm->sendLine(QString::asprintf("G06D%f", zAxis < speeds.size() ? speeds.at(zAxis) : 0.0));
    mm->sendLine(QStringLiteral("G04D10"));
    mm->sendLine(QString::asprintf("G01Z%f", safeMm));
    mm->getResponse(QStringLiteral("G04D0"));
    for (int waitedMs = 0; mm->getBufferCount() >= 1; waitedMs += pollMs) {
        const char *why = nullptr;
        if (jobStopRequested())
            why = "停止";
        else if (cutter->mainThreadStop())
            why = "程序退出";
        else if (mm->linkLost())
            why = "板卡断开";
        else if (waitedMs >= machinewaits::safeHeightBufferLimitMs)
            why = "等待超时";
        if (why) {
            qWarning("抬到安全高度：%s，缓冲区未走完", why);
            return false;
        }
        machinewaits::sleepMs(pollMs);
    }
    return true;
}

} // namespace


bool KAddNewFunction::finiteTarget(double value, const char *what)
{
    if (std::isfinite(value))
        return true;
    qWarning("%s不是有效数值，不移动", what);
    return false;
}

bool KAddNewFunction::manualMove(const char *what, unsigned motors, const std::function<void()> &send)
{
    KCutter *cutter = KCutter::ins();
    const quint64 ticket = cutter->beginOperatorMove(what, JobControl::moveHold(), motors);
    return ticket && cutter->door({QString::fromUtf8(what), JobControl::Door::Moves, ticket, send, true});
}

bool KAddNewFunction::moveSafeHeightZ()
{
    KLayerParameter *layers = KLayerParameter::ins();
    KMotionManager *mm = KMotionManager::ins();
    if (layers->useAxisZ()) {
        const double safe = layers->layerSecureHeight();
        if (!finiteTarget(safe, "安全高度"))
            return false;
        if (mm->currentZ() == safe)
            return true;
        if (jobStopRequested()) {
            mm->moveTo(zAxis, safe);
        } else if (KVisionView::ins()->isAutoMarkLoc()) {
            const Arrival z;
            mm->moveTo(zAxis, safe);
            machinewaits::sleepMs(pollMs);
            while (!z.reached({zAxis})) {
                if (jobStopRequested())
                    return false;
                machinewaits::sleepMs(pollMs);
            }
        } else if (!liftInProgram(safe)) {
            return false;
        }
        qInfo("已经到达安全高度");
        return true;
    }
    return liftByController([](int) { return jobStopRequested() ? "" : nullptr; });
}

bool KAddNewFunction::liftByController(const std::function<const char *(int waitedMs)> &ended)
{
    if (!KCutter::ins()->existHeightControl() || !KLayerParameter::ins()->useHeightContry())
        return true;
    KHeightController *height = KHeightController::ins();
    const double dock = height->dockHeight();
    if (!finiteTarget(dock, "调高器安全高度"))
        return false;
    // Measured now: the last poll may be older than the move a stop's "4;"
    // has just ended, and the lift is a step from where the head stands.
    const double now = height->heightNow();
    if (std::isfinite(now))
        height->set_currentHeight(now);
    if (getDistanceValue(dock, height->currentHeight()) < heightDockedMm)
        return true;
    qInfo("开始移到安全高度");
    height->moveTo(dock, height->jumpSpeed());
    int waitedMs = 0;
    do {
        machinewaits::sleepMs(heightPollMs);
        waitedMs += heightPollMs;
        if (const char *why = ended(waitedMs)) {
            if (*why)
                qWarning("抬到安全高度：%s，未到达", why);
            return false;
        }
    } while (getDistanceValue(dock, height->currentHeight()) >= heightArrivedMm);
    qInfo("已经到达安全高度");
    return true;
}

bool KAddNewFunction::moveToCameraHeight(bool logged)
{
    KLayerParameter *layers = KLayerParameter::ins();
    KMotionManager *mm = KMotionManager::ins();
    KHeightController *height = KHeightController::ins();
    const double camera = KVisionView::ins()->cameraHeight();
    if (!finiteTarget(camera, "相机高度"))
        return false;
    // The wait watches what moved: Z's in-position bit, or the controller's height.
    const bool onZ = layers->useAxisZ();
    const Arrival z;
    if (onZ) {
        if (camera == mm->currentZ())
            return true;
        mm->moveTo(zAxis, camera);
    } else {
        if (!KCutter::ins()->existHeightControl() || !layers->useHeightContry())
            return true;
        if (getDistanceValue(camera, height->currentHeight()) < heightDockedMm)
            return true;
        height->moveTo(camera, height->jumpSpeed());
    }
    for (;;) {
        machinewaits::sleepMs(pollMs);
        if (onZ) {
            if (z.reached({zAxis})) {
                if (logged)
                    qInfo("已经到位");
                return true;
            }
        } else {
            if (logged)
                qInfo("调高器等待");
            if (getDistanceValue(camera, height->currentHeight()) < heightArrivedMm)
                return true;
        }
        if (jobStopRequested())
            return false;
    }
}

bool KAddNewFunction::liftAfterStop()
{
    KLayerParameter *layers = KLayerParameter::ins();
    if (layers->useAxisZ()) {
        const double safe = layers->layerSecureHeight();
        if (!finiteTarget(safe, "安全高度"))
            return false;
        // Card 1's Z rises on its own: the stop does not wait for it.
        KMotionManager *mm = KMotionManager::ins();
        if (mm->currentZ() != safe)
            mm->moveTo(zAxis, safe);
        return true;
    }
    // The stop's claim lasts as long as this wait, which no job's stop
    // request ends (a start may clear it meanwhile): the head arrives, the
    // controller is lost or the emergency stop latched, or the time is up.
    return liftByController([](int waitedMs) -> const char * {
        KHeightController *height = KHeightController::ins();
        if (!height->statusKnown() || !height->isConnect())
            return "调高器未连接";
        if (KCutter::ins()->stopFlag())
            return "急停中";
        if (KCutter::ins()->mainThreadStop())
            return "程序退出";
        if (waitedMs >= machinewaits::stopLiftLimitMs)
            return "等待超时";
        return nullptr;
    });
}

bool KAddNewFunction::moveClearPosion()
{
    return moveToCameraHeight(true);
}

void KAddNewFunction::autoIdentifyMoveClearPosion()
{
    moveToCameraHeight(false);
}

void KAddNewFunction::autoIdentifyAtCameraHeight()
{
    KVisionView *view = KVisionView::ins();
    if (view->isAutoMarkLoc())
        return;
    // The raise's ticket with the look: a stop from now on keeps it back.
    const quint64 ticket = KCutter::ins()->ticketWhereFree("自动识别");
    if (!ticket)
        return;
    // The identification stops by the machine's stop request: it is its own
    // now, as no job thread runs (the interlock said so), unless a stop came
    // since the look.
    if (!KCutter::ins()->clearStopRequest(ticket))
        return;
    // Shown as locating from the raise on, so that the dialog's stop reaches
    // the raise too: the stop clears it.
    view->set_isAutoMarkLoc(true);
    flowticket::Carry raise(ticket, flowticket::Flow::CameraHeight);
    settingsstore::startPooled([this] {
        const bool raised = moveToCameraHeight(false);
        settingsstore::postToThreadOf(this, [raised] {
            KVisionView *view = KVisionView::ins();
            const bool stopped = !view->isAutoMarkLoc() || jobStopRequested();
            // The flow sets the flag again when it starts.
            view->set_isAutoMarkLoc(false);
            if (!raised || stopped) {
                qInfo("相机高度未到位，不开始自动识别");
                return;
            }
            KModifyFunction::ins()->execAutoMarkLoc();
        });
    });
}

void KAddNewFunction::buttonMoveToload()
{
    startTravel(true);
}

void KAddNewFunction::buttonMoveToUnload()
{
    startTravel(false);
}

void KAddNewFunction::startTravel(bool load)
{
    const quint64 ticket = KCutter::ins()->beginButtonTravel(load ? "移到上料" : "移到下料");
    if (!ticket)
        return;
    ++m_travelTasks;
    flowticket::Carry travel(ticket, flowticket::Flow::LoadTravel);
    settingsstore::startPooled([this, load, ticket] {
        travelTask(load, ticket);
        --m_travelTasks;
    });
}

void KAddNewFunction::travelTask(bool load, quint64 ticket)
{
    KCutter *cutter = KCutter::ins();
    KMotionManager *mm = KMotionManager::ins();
    KLayerParameter *layers = KLayerParameter::ins();
    // The program's end and an ended travel (a stop) end the task before any
    // further move.
    const auto mayGoOn = [cutter] { return !cutter->mainThreadStop() && cutter->buttonTravelNow(); };
    const auto waitFor = [cutter](auto arrived) {
        for (;;) {
            if (cutter->mainThreadStop())
                return false;
            machinewaits::sleepMs(pollMs);
            if (!cutter->buttonTravelNow())
                return false;
            if (arrived())
                return true;
        }
    };
    const auto finish = [cutter, ticket] { cutter->buttonTravelDone(ticket); };

    if (!mayGoOn())
        return finish();
    if (layers->useAxisZ()) {
        const double safe = layers->layerSecureHeight();
        if (!finiteTarget(safe, "安全高度"))
            return finish();
        const Arrival z;
        // Each move goes out only while no stop came since the travel was accepted.
        if (!cutter->door({QStringLiteral("安全高度"), JobControl::Door::Moves, ticket, [&] { mm->moveTo(zAxis, safe); }}))
            return finish();
        if (!waitFor([&z] { return z.reached({zAxis}); }))
            return finish();
    } else if (cutter->existHeightControl() && layers->useHeightContry()) {
        KHeightController *height = KHeightController::ins();
        const double dock = height->dockHeight();
        if (!finiteTarget(dock, "调高器安全高度"))
            return finish();
        // The controller's own door judges it against the travel's ticket,
        // which this task carries, with card 2 in hand.
        height->moveTo(dock, height->jumpSpeed());
        if (!waitFor([this, height, dock] {
                return getDistanceValue(dock, height->currentHeight()) < heightArrivedMm;
            }))
            return finish();
    }
    if (!mayGoOn())
        return finish();

    KDualPlatform *table = KDualPlatform::ins();
    const bool second = table->isPlatform2();
    const double x = load ? (second ? table->double_loadPosX2() : table->double_loadPosX1())
                          : (second ? table->double_unloadPosX2() : table->double_unloadPosX1());
    const double y = load ? (second ? table->double_loadPosY2() : table->double_loadPosY1())
                          : (second ? table->double_unloadPosY2() : table->double_unloadPosY1());
    if (!finiteTarget(x, load ? "上料位X" : "下料位X") || !finiteTarget(y, load ? "上料位Y" : "下料位Y"))
        return finish();
    const Arrival xy;
    if (!cutter->door({load ? QStringLiteral("上料位") : QStringLiteral("下料位"), JobControl::Door::Moves, ticket, [&] {
                           mm->moveTo(xAxis, x);
                           mm->moveTo(second ? 4 : 2, y);
                       }}))
        return finish();
    waitFor([&xy] { return xy.reached({xAxis, currentYAxis()}); });
    finish();
}

void KAddNewFunction::moveToFixedPoint(int axsiX, int axsiY)
{
    manualMove("移到定点", JobControl::motorBit(axsiX) | JobControl::motorBit(axsiY), [axsiX, axsiY] {
        KDualPlatform *table = KDualPlatform::ins();
        const double x = table->fixedPointX();
        const double y = table->fixedPointY();
        if (!finiteTarget(x, "定点X") || !finiteTarget(y, "定点Y"))
            return;
        KMotionManager::ins()->moveTo(axsiX, x);
        KMotionManager::ins()->moveTo(axsiY, y);
    });
}

void KAddNewFunction::moveToLineP(bool moveFlag)
{
    const unsigned motors = JobControl::motorBit(xAxis) | JobControl::motorBit(currentYAxis());
    manualMove("移到直线端点", motors, [moveFlag] {
        const KEntityList selected = KDocument::ins()->selectedEntities();
        if (selected.size() != 1 || selected.first()->type() != KEntity::LineType) {
            qInfo("请选择一条直线");
            return;
        }
        const QPointF p = moveFlag ? selected.first()->startPoint() : selected.first()->endPoint();
        if (!finiteTarget(p.x(), "直线端点X") || !finiteTarget(p.y(), "直线端点Y"))
            return;
        KMotionManager::ins()->moveToXY(p);
    });
}

void KAddNewFunction::moveToSelectEnt(int selectFlag)
{
    manualMove("定位结果检测", JobControl::motorBit(xAxis) | JobControl::motorBit(currentYAxis()),
               [this, selectFlag] { moveToSelected(selectFlag); });
}

void KAddNewFunction::moveToSelected(int selectFlag)
{
    const KEntityList selected = KDocument::ins()->selectedCutEntities();
    const int n = selected.size();
    if (n == 0)
        return;
    int index = m_selectStep.load();
    if (selectFlag == 1)
        index = 0;
    else if (selectFlag == 2)
        // A step kept from a larger selection lies past its end: the last entity.
        index = index <= 0 || index >= n ? n - 1 : index - 1;
    else if (selectFlag == 3)
        index = index >= n - 1 ? 0 : index + 1;
    m_selectStep = index;
    if (index < 0 || index >= n)
        return;
    const KEntityPtr entity = selected.at(index);
    QPointF p = moveToArcCenterT() ? entity->boundingRect().center() : entity->startPoint();
    KCutter::ins()->getMappingPoint(p);
    const KVisionView *view = KVisionView::ins();
    p -= QPointF(view->offsetX(), view->offsetY());
    if (!finiteTarget(p.x(), "图形位置X") || !finiteTarget(p.y(), "图形位置Y"))
        return;
    KMotionManager::ins()->moveToXY(p);
}

void KAddNewFunction::set_airIO(bool open_cloase, bool isCut, bool isForce)
{
    KUserSetting *user = KUserSetting::ins();
    const bool crackAir = user->crackWithAir();
    if (!((KLayerParameter::ins()->useAir() && isCut) || (crackAir && !isCut) || isForce))
        return;
    if (!open_cloase)
        KCutter::ins()->sendAirPressCmd(0);
    int pin = KDualPlatform::ins()->airNoticeIo();
    if (dolvemar() ||
        (KMachineSetting::ins()->currentMachineType() == 0 && crackAir && !isCut &&
         !KMachineSetting::ins()->useDoublePlat()))
        pin = specialAirPin;
    KMotionManager::ins()->setOutputPinState(pin, open_cloase);
}

void KAddNewFunction::set_adsorIO(bool open_cloase)
{
    if (!KLayerParameter::ins()->useAdsorb())
        return;
    const int pin = dolvemar() ? specialVacuumPin : KDualPlatform::ins()->adsorNoticeIo();
    KMotionManager::ins()->setOutputPinState(pin, open_cloase);
}

void KAddNewFunction::openAir()
{
    KLayerParameter *layers = KLayerParameter::ins();
    if (!layers->useAir())
        return;
    // The press's ticket with its look, or the pendant key's own: a stop in
    // the settle drops the switch-on at the output's door.
    const flowticket::Carried key = flowticket::carried();
    const quint64 ticket = KCutter::ins()->ticketWhereFree("吹气");
    if (!ticket)
        return;
    flowticket::Carry press(key.ticket ? key.ticket : ticket, key.flow);
    KCutter::ins()->sendAirPressCmd(layers->defualtAir());
    machinewaits::sleepMs(airSettleMs);
    KMotionManager::ins()->setOutputPinState(dolvemar() ? specialAirPin : KDualPlatform::ins()->airNoticeIo(), true);
}

void KAddNewFunction::stopAllAxis()
{
    KCutter *cutter = KCutter::ins();
    const bool bufferOpen = cutter->bufferIsOpen();
    const int yAxis = currentYAxis();
    for (int motor = 1; motor <= KMotionManager::Motors; ++motor) {
        // The open motion buffer drives these.
        if (bufferOpen && (motor == xAxis || motor == zAxis || motor == yAxis))
            continue;
        KMotionManager::ins()->getResponse(QStringLiteral("#%1JS").arg(motor));
    }
}

void KAddNewFunction::sendM2Change()
{
    KMotionManager::ins()->sendLine(QStringLiteral("M2"));
}
