// The load, cut and unload flows of the exchange table. One pass of a flow
// checks isRunning, executes its state once and sleeps one cycle period.
#include "cutting/kcutter.h"
#include "devices/exchangeflow.h"
#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/kusersetting.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <cmath>

namespace {

constexpr int tableTaskEndMs = 5000; // the table-1 task leaves within one pass
constexpr int vacuumLimitMs = 5000;
constexpr double cleaningOutputsDistance = 600; // mm from the brush point

enum class TableState {
    MoveToLoad,
    MovingToLoad,
    Loading,
    MoveToWaiting,
    MovingToWaiting,
    WaitForHead,
    Cutting,
    MoveToUnload,
    MovingToUnload,
    Unloading,
    Paused,
};

struct TableValues
{
    QString name; // in the log texts
    int motor;
    double load, waiting, unload; // mm
    int loadRequest, loadDone, unloadRequest, unloadDone;
};

TableValues valuesOf(const KDualPlatform *t, int table)
{
    if (table == 1)
        return {QStringLiteral("平台1"),
                2,
                t->double_loadPosY1(),
                t->plat1_waitWorkP(),
                t->double_unloadPosY1(),
                8,
                3,
                9,
                4};
    return {QStringLiteral("平台2"),
            4,
            t->double_loadPosY2(),
            t->plat2_waitWorkP(),
            t->double_unloadPosY2(),
            10,
            13,
            11,
            14};
}

void sleepPass()
{
    QThread::msleep(KDualPlatform::cyclePeriodMs);
}

void sendSpeed(double speed)
{
    KMotionManager::ins()->getResponse(QString::asprintf("I224=%f", speed));
}

// Steps 1 to 4 of the customer variants: to the load point (x, y), then the
// load request (output 10) until its done input (10) answers; step is 5 then.
void loadSteps(ExchangeFlow &flow, int &step, double x, double y, int axisY)
{
    switch (step) {
    case 1:
        flow.moveToXY(x, y, axisY);
        step = 2;
        break;
    case 2:
        if (ExchangeFlow::atPoint(x, y))
            step = 3;
        break;
    case 3:
        ExchangeFlow::output(10, true);
        step = 4;
        break;
    case 4:
        if (ExchangeFlow::input(10)) {
            ExchangeFlow::output(10, false);
            step = 5;
        }
        break;
    default:
        break;
    }
}

} // namespace

void KDualPlatform::platform2Cycle()
{
    QSemaphore tableOneEnded;
    QThreadPool::globalInstance()->start([this, &tableOneEnded] {
        platform1Cycle();
        tableOneEnded.release();
    });
    ExchangeFlow::output(1, true);
    tableCycle(2);
    // The outputs go to rest after this returns: table 1 must have left first.
    if (!tableOneEnded.tryAcquire(1, tableTaskEndMs))
        qWarning("平台1流程未在 %d ms 内结束", tableTaskEndMs);
}

void KDualPlatform::platform1Cycle()
{
    ExchangeFlow::output(0, true);
    tableCycle(1);
}

void KDualPlatform::tableCycle(int table)
{
    const TableValues v = valuesOf(this, table);
    const int other = table == 1 ? 2 : 1;
    ExchangeFlow flow;
    TableState state = TableState::MoveToLoad;
    TableState resume = state;
    auto pauseThen = [&](const char *text, TableState from) {
        ExchangeFlow::log(v.name + QString::fromUtf8(text));
        flow.pause();
        resume = from;
        state = TableState::Paused;
    };
    auto startMove = [&](const char *text, double target, TableState next) {
        if (text)
            ExchangeFlow::log(v.name + QString::fromUtf8(text));
        flow.moveTo(v.motor, target);
        state = next;
    };
    while (ExchangeFlow::running()) {
        switch (state) {
        case TableState::MoveToLoad:
            if (flow.alarmCheck())
                pauseThen("开始移到上料位时暂停", TableState::MoveToLoad);
            else
                startMove("开始移到上料位", v.load, TableState::MovingToLoad);
            break;
        case TableState::MovingToLoad:
            if (flow.alarmCheck()) {
                ExchangeFlow::stopMotor(v.motor);
                pauseThen("移到上料位过程中暂停", TableState::MoveToLoad);
            } else if (flow.arrived(v.motor)) {
                ExchangeFlow::request(v.name + QStringLiteral("到达上料位"), v.loadRequest);
                state = TableState::Loading;
            }
            break;
        case TableState::Loading:
            if (ExchangeFlow::answered(v.loadDone, v.name + QStringLiteral("上料完成"), v.loadRequest)) {
                state = headOwner() == other ? TableState::MoveToWaiting : TableState::WaitForHead;
            }
            break;
        case TableState::MoveToWaiting:
            if (flow.alarmCheck())
                pauseThen("开始移到待加工位时暂停", TableState::MoveToWaiting);
            else
                startMove("开始移到待加工位", v.waiting, TableState::MovingToWaiting);
            break;
        case TableState::MovingToWaiting:
            if (flow.alarmCheck()) {
                ExchangeFlow::stopMotor(v.motor);
                pauseThen("移到待加工位过程中暂停", TableState::MoveToWaiting);
            } else if (flow.arrived(v.motor)) {
                ExchangeFlow::log(v.name + QStringLiteral("到达待加工位"));
                state = TableState::WaitForHead;
            }
            break;
        case TableState::WaitForHead:
            if (claimHead(table)) {
                platFormChange(table == 2);
                if (ExchangeFlow::cut())
                    state = TableState::Cutting;
                else
                    releaseHead(table);
            }
            break;
        case TableState::Cutting:
            if (ExchangeFlow::cutDone()) {
                ExchangeFlow::log(v.name + QStringLiteral("切割完成"));
                releaseHead(table);
                state = TableState::MoveToUnload;
            }
            break;
        case TableState::MoveToUnload:
            if (flow.alarmCheck())
                pauseThen("开始移到下料位时暂停", TableState::MoveToUnload);
            else
                startMove(nullptr, v.unload, TableState::MovingToUnload);
            break;
        case TableState::MovingToUnload:
            if (flow.alarmCheck()) {
                ExchangeFlow::stopMotor(v.motor);
                pauseThen("移到下料位过程中暂停", TableState::MoveToUnload);
            } else if (flow.arrived(v.motor)) {
                ExchangeFlow::request(v.name + QStringLiteral("到达下料位"), v.unloadRequest);
                state = TableState::Unloading;
            }
            break;
        case TableState::Unloading:
            if (ExchangeFlow::answered(v.unloadDone, v.name + QStringLiteral("下料完成"), v.unloadRequest)) {
                state = TableState::MoveToLoad;
            }
            break;
        case TableState::Paused:
            if (flow.pausePass())
                state = resume;
            break;
        }
        sleepPass();
    }
}

void KDualPlatform::singlePlatformCycle()
{
    platFormChange(currentPlat() != 0);
    KDualPlatFormFunction::ins()->setAutomationParam();
    ExchangeFlow flow;
    switch (KCutter::ins()->customer()) {
    case CustomerVariant::BexRaGlassCutting:
        glassCuttingCycle(flow);
        break;
    case CustomerVariant::BexRa:
        bexRaCycle(flow);
        break;
    default:
        generalCycle(flow);
        break;
    }
}

void KDualPlatform::generalCycle(ExchangeFlow &flow)
{
    TableState state = TableState::MoveToLoad;
    TableState resume = state;
    const int y = axisY();
    auto pauseThen = [&](const char *text, TableState from) {
        ExchangeFlow::log(QString::fromUtf8(text));
        flow.pause();
        resume = from;
        state = TableState::Paused;
    };
    auto stopBoth = [y] {
        ExchangeFlow::stopMotor(1);
        ExchangeFlow::stopMotor(y);
    };
    while (ExchangeFlow::running()) {
        switch (state) {
        case TableState::MoveToLoad:
            if (flow.alarmCheck()) {
                pauseThen("平台开始移到上料位时暂停", TableState::MoveToLoad);
            } else {
                ExchangeFlow::log(QStringLiteral("平台开始移到上料位"));
                flow.moveToXY(loadX(), loadY(), y);
                state = TableState::MovingToLoad;
            }
            break;
        case TableState::MovingToLoad:
            if (flow.alarmCheck()) {
                stopBoth();
                pauseThen("平台移到上料位过程中暂停", TableState::MoveToLoad);
            } else if (flow.arrived(1) && flow.arrived(y)) {
                ExchangeFlow::request(QStringLiteral("平台到达上料位"), loadNoticeIo());
                state = TableState::Loading;
            }
            break;
        case TableState::Loading:
            if (ExchangeFlow::answered(loadFinishIo(), QStringLiteral("平台上料完成"), loadNoticeIo())) {
                state = TableState::WaitForHead;
            }
            break;
        case TableState::WaitForHead: // the cut of the single table
            ExchangeFlow::output(currentRunPlatIo(), true);
            if (ExchangeFlow::cut())
                state = TableState::Cutting;
            break;
        case TableState::Cutting:
            if (ExchangeFlow::cutDone()) {
                ExchangeFlow::log(QStringLiteral("平台切割完成"));
                ExchangeFlow::output(currentRunPlatIo(), false);
                state = KDualPlatFormFunction::ins()->rollFunction() ? TableState::MoveToUnload
                                                                     : TableState::WaitForHead;
            }
            break;
        case TableState::MoveToUnload:
            if (flow.alarmCheck()) {
                pauseThen("平台开始移到下料位时暂停", TableState::MoveToUnload);
            } else {
                flow.moveToXY(unLoadX(), unLoadY(), y);
                state = TableState::MovingToUnload;
            }
            break;
        case TableState::MovingToUnload:
            if (flow.alarmCheck()) {
                stopBoth();
                pauseThen("平台移到下料位过程中暂停", TableState::MoveToUnload);
            } else if (flow.arrived(1) && flow.arrived(y)) {
                ExchangeFlow::request(QStringLiteral("平台到达下料位"), unloadNoticeIo());
                state = TableState::Unloading;
            }
            break;
        case TableState::Unloading:
            if (ExchangeFlow::answered(unloadFinishIo(), QStringLiteral("平台下料完成"), unloadNoticeIo())) {
                state = TableState::MoveToLoad;
            }
            break;
        case TableState::Paused:
            if (flow.pausePass())
                state = resume;
            break;
        case TableState::MoveToWaiting:
        case TableState::MovingToWaiting:
            break; // the dual flow's states
        }
        sleepPass();
    }
}

// Steps as the machine's sequence numbers them; no alarm checks, no logs.
void KDualPlatform::glassCuttingCycle(ExchangeFlow &flow)
{
    for (int pin : {10, 1, 0, 11})
        ExchangeFlow::output(pin, false);
    const int y = axisY();
    int counter = 0; // passes
    int step = 1;
    while (ExchangeFlow::running()) {
        switch (step) {
        case 1:
        case 2:
        case 3:
        case 4:
            loadSteps(flow, step, loadX(), loadY(), y);
            break;
        case 5:
            ExchangeFlow::output(1, true);
            step = 6;
            break;
        case 6:
            if (ExchangeFlow::input(8)) {
                counter = 1;
                step = 7;
            } else if (++counter * cyclePeriodMs > vacuumLimitMs) {
                KWarning::ins()->showWarningDelay(QStringLiteral("真空监视报警"), true);
                KCutter::ins()->dellStop();
                counter = 0;
            }
            break;
        case 7:
            if (ExchangeFlow::cut())
                step = 8;
            break;
        case 8:
            if (ExchangeFlow::cutDone())
                step = 9;
            break;
        case 9:
            flow.moveToXY(unLoadX(), unLoadY(), y);
            step = 10;
            break;
        case 10:
            if (ExchangeFlow::atPoint(unLoadX(), unLoadY())) {
                ExchangeFlow::output(1, false);
                ExchangeFlow::output(0, true);
                step = 11;
            }
            break;
        case 11:
            if (++counter * cyclePeriodMs > vacuum_Time()) {
                ExchangeFlow::output(0, false);
                counter = 0;
                step = 12;
            }
            break;
        case 12:
            ExchangeFlow::output(11, true);
            step = 13;
            break;
        case 13:
            if (ExchangeFlow::input(11)) {
                ExchangeFlow::output(11, false);
                step = 14;
            }
            break;
        case 14:
            flow.moveToXY(cleanX(), cleanY(), y);
            step = 15;
            break;
        case 15:
            if (ExchangeFlow::atPoint(cleanX(), cleanY())) {
                ExchangeFlow::output(13, true);
                step = 16;
            }
            break;
        case 16:
            if (ExchangeFlow::input(3)) {
                ExchangeFlow::output(13, false);
                step = 1;
            }
            break;
        }
        sleepPass();
    }
}

void KDualPlatform::bexRaCycle(ExchangeFlow &flow)
{
    const int y = axisY();
    int step = 1;
    bool cleaningOutputs = false;
    while (ExchangeFlow::running()) {
        switch (step) {
        case 1:
        case 2:
        case 3:
        case 4:
            loadSteps(flow, step, loadX(), loadY(), y);
            break;
        case 5:
            if (ExchangeFlow::cut())
                step = 6;
            break;
        case 6:
            if (ExchangeFlow::cutDone())
                step = 7;
            break;
        case 7:
            flow.moveToXY(unLoadX(), unLoadY(), y);
            step = 8;
            break;
        case 8:
            if (ExchangeFlow::atPoint(unLoadX(), unLoadY())) {
                ExchangeFlow::output(11, true);
                ExchangeFlow::output(1, false);
                ExchangeFlow::output(0, true);
                step = 10;
            }
            break;
        case 10:
            if (ExchangeFlow::input(11)) {
                ExchangeFlow::output(11, false);
                step = 11;
            }
            break;
        case 11:
            flow.moveToXY(brushX(), brushY(), y);
            step = 12;
            break;
        case 12:
            if (ExchangeFlow::atPoint(brushX(), brushY()) && !ExchangeFlow::input(11))
                step = 13;
            break;
        case 13:
            sendSpeed(clean_speed());
            flow.moveToXY(cleanX(), cleanY(), y);
            cleaningOutputs = false;
            step = 14;
            break;
        case 14:
            if (!cleaningOutputs &&
                std::fabs(KMotionManager::ins()->currentY() - brushY()) > cleaningOutputsDistance) {
                ExchangeFlow::output(8, true);
                ExchangeFlow::output(13, true);
                cleaningOutputs = true;
            }
            if (ExchangeFlow::atPoint(cleanX(), cleanY())) {
                sendSpeed(KUserSetting::ins()->jogSpeedY());
                for (int pin : {8, 13, 0})
                    ExchangeFlow::output(pin, false);
                step = 1;
            }
            break;
        }
        sleepPass();
    }
    sendSpeed(KUserSetting::ins()->jogSpeedY());
    KMotionManager::ins()->setOutputState(0);
    ExchangeFlow::output(3, true);
}
