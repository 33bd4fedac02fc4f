// The load, cut and unload flows of the exchange table. One pass of a flow
// checks isRunning, executes its state once and sleeps one cycle period.
#include "devices/exchangeflow.h"
#include "devices/exchangelegs.h"
#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/cuttersettings.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"
#include "settings/kusersetting.h"
#include "settings/pooltasks.h"

#include <QSemaphore>
#include <QThread>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int tableTaskEndMs = 5000; // the table-1 task leaves within one pass
constexpr int vacuumLimitMs = 5000;
constexpr double cleaningOutputsDistance = 600; // mm from the brush point

// What differs between the two tables, so that tableCycle can be one piece of code for both. The
// request members are output pins and the done members are the input pins that answer them.
struct TableValues
{
    QString name; // in the log texts
    int motor;
    double load, waiting, unload; // mm
    int loadRequest, loadDone, unloadRequest, unloadDone;
};

// Any number other than 1 gives the values of table 2. Table 1, for example, is moved by motor 2
// and asks for loading on output 8 with the answer on input 3; table 2 uses motor 4, output 10 and
// input 13.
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
    // step belongs to the caller, which goes on from 5 itself. One call does at most one step, so
    // the caller's running() check comes between any two of them and a stop is noticed while
    // waiting for the position or the input.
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

// Runs table 1 on a pool thread and table 2 on the calling thread. It returns once both have
// ended, or with a warning in the log if table 1 is still busy when the wait runs out.
void KDualPlatform::bothTables(const std::function<void()> &tableOne, const std::function<void()> &tableTwo)
{
    // Shared: a task that outlives the wait below still has its own.
    auto tableOneEnded = std::make_shared<QSemaphore>();
    // tableOne is captured by value, because the caller's function object may be gone while a late
    // task still runs.
    settingsstore::startPooled([tableOne, tableOneEnded] {
        tableOne();
        tableOneEnded->release();
    });
    // Blocks until table 2 leaves its loop at the end of the run, so the time limit for table 1
    // starts counting only then.
    tableTwo();
    // The outputs go to rest after this returns: table 1 must have left first.
    if (!tableOneEnded->tryAcquire(1, tableTaskEndMs))
        qWarning("平台1流程未在 %d ms 内结束", tableTaskEndMs);
}

void KDualPlatform::platform2Cycle()
{
    bothTables([this] { platform1Cycle(); },
               [this] {
                   ExchangeFlow::output(1, true);
                   tableCycle(2);
               });
}

void KDualPlatform::platform1Cycle()
{
    ExchangeFlow::output(0, true);
    tableCycle(1);
}

// In two-table operation this runs twice at the same time, once per table. Both instances compete
// for the one cutting head: claimHead must succeed before a table is selected and cut, and
// releaseHead hands the head on.
void KDualPlatform::tableCycle(int table)
{
    const flowticket::Carry ownFlow(runTicket(), flowticket::Flow::ExchangeFlow);
    enum class State { Load, Waiting, WaitForHead, Cutting, Unload };
    const TableValues v = valuesOf(this, table);
    const int other = table == 1 ? 2 : 1;
    const Leg load {"上料位", true, v.loadRequest, v.loadDone, "上料完成"};
    const Leg waiting {"待加工位", true, -1, -1, ""};
    const Leg unload {"下料位", false, v.unloadRequest, v.unloadDone, "下料完成"};
    ExchangeFlow flow;
    LegSteps steps(flow, v.name, {v.motor});
    // target is copied because the returned closure outlives the call that made it. flow and v may
    // be held by reference, since they last as long as the loop.
    auto moveTo = [&](double target) { return [&flow, &v, target] { flow.moveTo(v.motor, target); }; };
    State state = State::Load;
    while (ExchangeFlow::running()) {
        switch (state) {
        case State::Load:
            // The owner read here just chooses the way: to the waiting position if the other table
            // has the head, otherwise straight on to claiming it. The owner may change right
            // afterwards, so claimHead has the final word.
            if (steps.pass(load, moveTo(v.load)))
                state = headOwner() == other ? State::Waiting : State::WaitForHead;
            break;
        case State::Waiting:
            if (steps.pass(waiting, moveTo(v.waiting)))
                state = State::WaitForHead;
            break;
        case State::WaitForHead:
            // Tried again on each pass until the head is free. The table is switched after the
            // claim, as switching earlier would change the current table under the other one's
            // cut. If cut() returns false the run has ended; the head is given back and the loop
            // leaves at its next check.
            if (claimHead(table)) {
                platFormChange(table == 2);
                if (ExchangeFlow::cut())
                    state = State::Cutting;
                else
                    releaseHead(table);
            }
            break;
        case State::Cutting:
            if (ExchangeFlow::cutDone()) {
                ExchangeFlow::log(v.name + QStringLiteral("切割完成"));
                // Released before the unload move, so the other table can start cutting while this
                // one unloads and loads again.
                releaseHead(table);
                state = State::Unload;
            }
            break;
        case State::Unload:
            if (steps.pass(unload, moveTo(v.unload)))
                state = State::Load;
            break;
        }
        sleepPass();
    }
}

void KDualPlatform::singlePlatformCycle()
{
    // A currentPlat() of 0 selects table 1 and any other value table 2, the same meaning the flag
    // has in tableCycle.
    platFormChange(currentPlat() != 0);
    KDualPlatFormFunction::ins()->setAutomationParam();
    ExchangeFlow flow;
    switch (cutterCustomer()) {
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
    const flowticket::Carry ownFlow(runTicket(), flowticket::Flow::ExchangeFlow);
    enum class State { Load, Cut, Cutting, Unload };
    const int y = axisY();
    // The pins are read once at the start of the flow, while the lambdas below read the positions
    // when a move is sent. A changed pin setting therefore takes effect with the next run.
    const Leg load {"上料位", true, loadNoticeIo(), loadFinishIo(), "上料完成"};
    const Leg unload {"下料位", false, unloadNoticeIo(), unloadFinishIo(), "下料完成"};
    LegSteps steps(flow, QStringLiteral("平台"), {1, y});
    State state = State::Load;
    while (ExchangeFlow::running()) {
        switch (state) {
        case State::Load:
            if (steps.pass(load, [&] { flow.moveToXY(loadX(), loadY(), y); }))
                state = State::Cut;
            break;
        case State::Cut:
            ExchangeFlow::output(currentRunPlatIo(), true);
            if (ExchangeFlow::cut())
                state = State::Cutting;
            break;
        case State::Cutting:
            if (ExchangeFlow::cutDone()) {
                ExchangeFlow::log(QStringLiteral("平台切割完成"));
                ExchangeFlow::output(currentRunPlatIo(), false);
                state = KDualPlatFormFunction::ins()->rollFunction() ? State::Unload : State::Cut;
            }
            break;
        case State::Unload:
            if (steps.pass(unload, [&] { flow.moveToXY(unLoadX(), unLoadY(), y); }))
                state = State::Load;
            break;
        }
        sleepPass();
    }
}

// Steps as the machine's sequence numbers them; no alarm checks, no logs.
void KDualPlatform::glassCuttingCycle(ExchangeFlow &flow)
{
    const flowticket::Carry ownFlow(runTicket(), flowticket::Flow::ExchangeFlow);
    // Steps 3, 5, 10 and 12 switch these outputs on. They are cleared first because a run can end
    // at any step and leave one of them on.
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
            // counter counts the passes in which input 8 stays off. If a pass took 100 ms, the
            // 50th would give 5000, which is not above the limit, and the 51st would raise the
            // alarm.
            if (ExchangeFlow::input(8)) {
                counter = 1;
                step = 7;
            } else if (++counter * cyclePeriodMs > vacuumLimitMs) {
                KWarning::ins()->showWarningDelay(QStringLiteral("真空监视报警"), true);
                JobControl::ins().dellStop();
                // Starts the time anew, so that the warning does not come again on every further
                // pass.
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
            // The move has a step of its own so that it is sent once; step 10 then just compares
            // the position on each pass.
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

// Shares the load steps with glassCuttingCycle, then cuts, unloads, goes to the brush point and
// from there at cleaning speed to the clean point. There are no alarm checks or pauses in this
// flow.
void KDualPlatform::bexRaCycle(ExchangeFlow &flow)
{
    const flowticket::Carry ownFlow(runTicket(), flowticket::Flow::ExchangeFlow);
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
                // Stays on through unloading and brushing until step 14 switches it off at the
                // clean point.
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
            // Input 11 answered the unload request in step 10. It must drop again before the table
            // leaves the brush point, so a signal that is still on holds the flow here.
            if (ExchangeFlow::atPoint(brushX(), brushY()) && !ExchangeFlow::input(11))
                step = 13;
            break;
        case 13:
            // Sent before the move so that the move runs at this speed. Step 14 puts the jog speed
            // back on arrival.
            sendSpeed(clean_speed());
            flow.moveToXY(cleanX(), cleanY(), y);
            cleaningOutputs = false;
            step = 14;
            break;
        case 14:
            // With the brush point at 200 mm, the outputs come on once Y is above 800 or below
            // -400. The flag keeps them from being sent again on each pass. If the clean point
            // lies within 600 mm of the brush point, they stay off.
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
    // The run may have ended between steps 13 and 14 with the cleaning speed still set, so the jog
    // speed is sent again whatever the step was. Output 3 goes on last, after the output state has
    // been written as 0.
    sendSpeed(KUserSetting::ins()->jogSpeedY());
    KMotionManager::ins()->setOutputState(0);
    ExchangeFlow::output(3, true);
}
