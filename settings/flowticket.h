#pragma once

#include <QString>

#include <functional>
#include <vector>

// The program's flows: everything that can send to a device after its press,
// key or input was accepted. Each carries a ticket, taken with the
// interlock's look when it was accepted (JobControl::beginHeldTask,
// taskTicket); a stop since then drops what it would move, fire or switch on
// at the card's doors (JobControl::door).
namespace flowticket {

enum class Flow {
    None,
    Job, // a job's thread
    JobPositioning, // a job's camera positioning task
    Homing,
    AuxiliaryHoming,
    LoadTravel, // the load or unload travel of "上料"/"下料"
    ExchangeRun, // the exchange table's automation thread
    ExchangeFlow, // one of its flows (loading, marking, legs)
    RollPull, // the roll's pull after its settle
    RollFeed, // the roll's feed and step
    Identification, // an identification and its moves
    CameraHeight, // the identification's camera-height raise
    LaserOn, // a laser's switch-on after its hold, a shot
    FocusTest,
    OperatorMove, // an operator's move, jog or height-controller motion
    HandedStart, // a start or border run handed to the window's thread
    MarkingOutputs, // the marking edition's outputs and "E[]"
    PendantKey, // what a pendant key sends from the pendant's thread
    TouchPanelKey, // what a touch-panel key sends from the panel's thread
};

struct FlowEntry
{
    Flow flow;
    const char *name;
};
// Every flow but None, once.
const std::vector<FlowEntry> &flows();
const char *flowName(Flow flow);

// What this thread carries for its flow. The helpers that start a pool task
// or queue a call (settings/pooltasks.h, settings/threadcall.h) hand the
// poster's to the task.
struct Carried
{
    quint64 ticket = 0; // the stop count the flow was accepted under, plus one; 0: none
    Flow flow = Flow::None;
    // The stop's own sequence, a job's closing steps, an alarm's reaction:
    // what they send passes the doors.
    bool passes = false;
};
Carried carried();
// The last flow this thread carried, kept after its scope ended.
Flow lastFlowSeen();

// This thread carries c while it lives.
class Carry
{
public:
    explicit Carry(const Carried &c);
    Carry(quint64 ticket, Flow flow);
    ~Carry();
    Carry(const Carry &) = delete;
    Carry &operator=(const Carry &) = delete;

private:
    Carried m_previous;
};

// What runs while it lives passes the doors (the ticket stays as it was).
class Passes
{
public:
    Passes();
    ~Passes();
    Passes(const Passes &) = delete;
    Passes &operator=(const Passes &) = delete;

private:
    bool m_previous;
};

// Wraps work so that it runs carrying what the caller carries now.
std::function<void()> carrying(std::function<void()> work);

// A command that moves, fires or switches on, sent from a thread other than
// the window's without a ticket: it goes out, logged once for each flow last
// seen on a thread. In the tests it fails the running test (testmain.cpp).
void reportUntagged(const QString &command);
// The window's thread acts on its own input events and timers: what it sends
// unticketed is its own.
bool onWindowThread();

} // namespace flowticket
