#pragma once

#include "settings/flowticket.h"

#include <QString>

#include <functional>

class QObject;

// What the folders below the job controller ask of it: start, hold and stop
// jobs, homing and jogs, the card buffer, and the cutting thread's stop
// request. The job controller implements it; ins() is that one instance.
class JobControl
{
public:
    virtual ~JobControl() = default;

    static JobControl &ins();

    virtual void cut() = 0;
    virtual void begineCut() = 0;
    virtual void runTrack() = 0;
    virtual void runBorder() = 0;
    virtual bool startJob(const QString &mode) = 0;
    // startJob for a start accepted earlier (before its question): a stop
    // since ticket (taskTicket) cancels it.
    virtual bool startJobSince(const QString &mode, quint64 ticket) = 0;
    virtual bool checkAllState() = 0;
    virtual bool checkMotorStatus() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void dellStop() = 0;
    virtual void searchHome() = 0;
    virtual void stopSearchHome() = 0;
    // A jog of one card-1 motor (a step, or 1000 mm until its release stops
    // it) by the control whose hold is hold: a hand move (handMoveRefused)
    // that travels as that hold (beginOperatorMove). False when refused.
    virtual bool jogHandleStep(double length, int direct, int axis, const QString &hold) = 0;

    // The operator's interlock. Every control that moves an axis, fires the
    // laser, homes, tests or starts a job asks it first; the program's own
    // flows (the job thread, the exchange table's automation, the stop) never
    // do. Empty when the operator may start a machine action now; otherwise
    // what holds the machine: a job running or its thread still closing, the
    // stop sequence, the exchange table's automation or a button's table
    // move, homing, an automatic identification, or a held manual action.
    virtual QString machineBusy() const = 0;
    // What keeps the operator's choice of table waiting: a job running or
    // closing, an identification, a travel; "" when the table may be switched.
    virtual QString tableSwitchWaitsFor() const = 0;
    // True, with "<what holds the machine>，<what>被拒绝" logged, when the
    // operator's action what may not start now. ownHold names the held action
    // this one belongs to (the jog pad's steps while it holds "点动"): that
    // hold alone does not refuse it.
    virtual bool operatorActionRefused(const char *what, const QString &ownHold = QString()) const = 0;
    // A manual action that lasts (a jog, a laser hold or shot, a roll pull, a
    // height-controller move, the focus-height test): begun only where the
    // interlock lets it (false, logged, when not); while it lasts every other
    // operator action is refused. Its end is never refused and ends only the
    // action named.
    virtual bool beginHeldAction(const QString &what) = 0;
    virtual void endHeldAction(const QString &what) = 0;
    // An operator's move of card-1 motors (bit n for motor n), begun where
    // the interlock lets it (0, logged as operatorActionRefused, when not):
    // it holds the machine as "<hold>中" from now until the card, polled
    // after its commands went out, reports those motors at rest. Moves of the
    // same hold meanwhile belong to it. The nonzero answer is the move's
    // ticket: every accepted move goes out through the door as an operator's
    // move (Door::operatorMove).
    virtual quint64 beginOperatorMove(const char *what, const QString &hold, unsigned motors) = 0;
    // A task that sends after a delay (a laser's switch-on after its hold, a
    // pull after its settle, a flow's next step) carries a ticket: the stop
    // count it was accepted under. beginHeldTask is beginHeldAction giving
    // that ticket, taken in one step with the interlock's look (0 when
    // refused); taskTicket is the ticket of a program flow that asks no
    // interlock. take, when given, is set to the hold's number (see
    // KCutter::beginHeldTake).
    virtual quint64 beginHeldTask(const QString &what, int *take = nullptr) = 0;
    virtual quint64 taskTicket() = 0;
    // The interlock's look and a flow's ticket in one step, for a flow that
    // holds nothing itself: 0, logged "<busy>，<what>被拒绝", when refused.
    virtual quint64 ticketWhereFree(const char *what, const QString &ownHold = QString()) = 0;
    // The ticket of the flow this thread works for. A press read on the
    // window's thread that asks nothing gets one taken now; elsewhere a flow
    // that carries none is reported as an untagged send is (0 then: its doors
    // let it pass as untagged).
    quint64 flowTicket()
    {
        const quint64 carried = flowticket::carried().ticket;
        if (carried)
            return carried;
        if (!flowticket::onWindowThread()) {
            flowticket::reportUntagged(QStringLiteral("flowTicket"));
            return 0;
        }
        return taskTicket();
    }

    // The door: every place where commands leave for a device (the motion
    // cards' commands and program lines, their output words, the height
    // controller's motions, the laser ports' frames, the marking controller's
    // marks) sends through here, and so does every flow's step. A command that
    // moves or fires, or switches something on, is dropped (logged once "已停止，
    // 停止前的命令未发送") when the flow it belongs to was accepted before the
    // latest stop; stops, switch-offs and reads pass, and so does everything
    // that the stop's sequence, a job's closing steps and the alarms'
    // reactions send. A card-1 send is decided and goes out under the
    // stop-count lock, wholly before the stop's axis stop or not at all. A
    // device that can keep its caller waiting (card 2, the height controller,
    // the HCHD laser's port) is judged with that device in hand instead: its
    // inHand takes the device (card 2's mutex, the port's thread) and asks
    // mayWrite right before the write. The stop's own commands to that device
    // take it after the stop's count, so a command judged before them goes
    // out before them and is stopped by them, and one judged after is dropped.
    struct Door
    {
        enum Kind { Moves, SwitchesOn, Passes };
        QString command; // what the tests' door watch names
        Kind kind = Moves;
        // The flow's ticket; 0: the one this thread carries. A send from
        // another thread with none is reported as untagged and goes out.
        quint64 ticket = 0;
        std::function<void()> send;
        // An operator's move: it holds the machine as its travel from this
        // send until the card reports its motors at rest (beginOperatorMove).
        bool operatorMove = false;
        // In place of send, for a device that can wait.
        std::function<void(const std::function<bool()> &mayWrite)> inHand {};
        std::function<bool()> stillOn {}; // the flow's own look, with the stop's
    };
    // True when sent.
    virtual bool door(const Door &door) = 0;
    static Door::Kind kindOf(bool acts) { return acts ? Door::Moves : Door::Passes; }
    static unsigned motorBit(int motor) { return motor > 0 && motor < 32 ? 1u << motor : 0u; }
    // The hold of the operator's "移到" moves (position fields, marks, the
    // work zero, the fixed point) while they travel.
    static QString moveHold() { return QStringLiteral("移动"); }
    // While an identification waits for the operator to centre a mark by hand
    // (handAlignment), the hand moves (X/Y jogs and Z steps of the jog pad,
    // the pendant and the touch panel) are the operator's: neither the
    // identification nor the job it belongs to refuses them, everything else
    // does as operatorActionRefused says.
    virtual bool handMoveRefused(const char *what, const QString &ownHold = QString()) const = 0;
    // A continuous jog held by its control from press to release: a held
    // action begun as a hand move. Ends with endHeldAction.
    virtual bool beginHeldJog(const QString &hold) = 0;
    // A hand move still holds the machine: a held action, or a move whose
    // motors the card has not reported at rest yet.
    virtual bool handMoveUnderway() = 0;
    virtual void laserShort() = 0;
    virtual void karOpenBuffer() = 0;
    virtual void karCloseBuffer() = 0;
    // The pixel calibration's cut; ticket as for startJobSince.
    virtual void handleCaPixeMT(quint64 ticket) = 0;
    // The layer page reads the layers again (notifyFreshLayer).
    virtual void refreshLayer() = 0;
    // Runs work on every stop, on the stopping thread, while context lives.
    virtual void onStopped(QObject *context, std::function<void()> work) = 0;
    // Runs work in every stop's task, while context lives: after the stop's
    // card-2 axis stops and before its lift, taking what it sends to a device
    // that can wait after them. homingOnIt: the stop ended a homing whose Z
    // axis that device drives (the height controller).
    virtual void onStopTask(QObject *context, std::function<void(bool homingOnIt)> work) = 0;
    // The stops given so far, from any source, each counted as it begins. A
    // control that holds something from its press to its release (a pendant
    // or touch-panel jog, the pendant's shot) notes the count at its press: a
    // stop since then has ended what it held, and its release sends nothing.
    virtual quint64 stopCount() const = 0;

    // The cutting thread: its stop request, and the send gate through which
    // every card command of a job goes (nothing is sent after a stop request).
    virtual bool jobThreadRunning() const = 0;
    virtual bool stopRequested() const = 0;
    // An identification started by the operator takes the stop request as
    // its own: cleared only when no job thread runs and no stop came since
    // the flow's ticket, decided under the stop's count so that no stop is
    // ever erased (false, kept; a stop since the ticket logged as a drop).
    virtual bool clearStopRequest(quint64 ticket) = 0;
    virtual bool sendThroughGate(const std::function<void()> &send) = 0;
    // A switch-off of one output (its word read and written again). Among
    // the job's closing steps it reaches the card after a stop as after a
    // finished job, behind the stop's axis stop; anywhere else its commands
    // pass the send gate as any other.
    virtual void sendSwitchOff(const std::function<void()> &send) = 0;
};
