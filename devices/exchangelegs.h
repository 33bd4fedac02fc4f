#pragma once

#include "devices/exchangeflow.h"

#include <QString>

#include <functional>
#include <vector>

// One place a table goes to: the move there (paused by the alarms) and, with
// a request output, the work done there until its input answers.
struct Leg
{
    const char *place; // "上料位": in "开始移到…", "移到…过程中暂停", "到达…"
    bool logStart; // the start of the move is logged
    int request; // output asking for the work at the place; -1: none
    int done; // input that reports it done
    const char *doneText; // "上料完成"
};

// The steps the exchange flows share: a leg one pass at a time, its log
// texts the table's name followed by the leg's. An alarm of the flow before
// or during the move pauses the leg (the moving motors stopped first); it
// starts again once the alarm cleared.
class LegSteps
{
public:
    LegSteps(ExchangeFlow &flow, QString name, std::vector<int> motors);

    // One pass; move sends the leg's move. True in the pass the leg ends,
    // after which the next leg starts from its beginning.
    bool pass(const Leg &leg, const std::function<void()> &move);

    const QString &name() const { return m_name; }

private:
    enum class Step { Start, Moving, Working, Paused };

    bool arrived();
    void pause(const QString &text);

    ExchangeFlow &m_flow;
    const QString m_name;
    const std::vector<int> m_motors;
    Step m_step = Step::Start;
};
