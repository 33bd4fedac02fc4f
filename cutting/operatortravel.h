#pragma once

#include "settings/jobcontrol.h"

#include <QList>
#include <QString>

#include <chrono>
#include <mutex>

// An operator's move of card-1 motors from its acceptance until the card
// reports them at rest: each in position, switched off or in alarm, in a poll
// cycle begun after its last command went out (the cycle under way then may
// still carry the bits of before). Moves of the same hold join one travel.
// Safe from any thread.
class OperatorTravel
{
public:
    // What the card's poll has said so far.
    struct Card
    {
        bool polling = false; // the poll loop runs; without it nobody can report the rest
        bool linkLost = false; // the card no longer answers: nothing to wait for
        quint64 polls = 0; // poll cycles whose motor words are stored
        QList<int> states; // status word by motor number
    };

    static constexpr int inPositionBit = 0x10;
    static constexpr int enabledBit = 0x20;
    static constexpr int alarmBit = 0x100;

    // A move of motors by hold accepted, its commands still to go out. Not
    // held where no poll loop runs.
    void begin(const QString &hold, unsigned motors, const Card &card);
    // Its commands went out; card.polls counts the cycles stored by then.
    void sent(quint64 polls);
    // The hold of the travel still under way, "" when none; an end it finds
    // is kept (later moves of the program's own do not revive it).
    QString underway(const Card &card);
    // An end was found since the last call (then true once).
    bool takeEnded();
    // A stop has stopped the axes: the moves not sent yet are dropped, and
    // the travel ends once a poll cycle begun after now (polls stored so
    // far) finds its motors at rest, or at the latest after restWaitMs, when
    // the motors that never reported rest are logged.
    void stop(quint64 polls, std::chrono::milliseconds restWaitMs);

    using Clock = std::chrono::steady_clock;

private:
    bool atRest(const Card &card) const;
    // The motors of the travel that the card does not report at rest.
    QList<int> moving(const Card &card) const;

    std::mutex m_mutex;
    QString m_hold; // "" when no travel
    unsigned m_motors = 0;
    int m_unsent = 0; // accepted moves whose commands have not gone out yet
    quint64 m_sentAt = 0; // polls when the last command went out
    bool m_ended = false;
    // After a stop: the rest is awaited until then at the latest.
    bool m_stopped = false;
    Clock::time_point m_giveUpAt;
};
