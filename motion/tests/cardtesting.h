#pragma once

// What the motion tests read from the simulated card, and waiting for a
// condition without timing assertions.
#include "platform/mccdll/mccsim.h"
#include "testsupport/waitfor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <pthread.h>

namespace cardtesting {

inline int commandCount(int card)
{
    return mccsim_record_count(card, MCCSIM_REC_CMD);
}

// The texts card recorded of one kind (MCCSIM_REC_CMD, _LINE, _HC ...) from record index `from` on.
inline QStringList recordsSince(int card, int kind, int from)
{
    QStringList out;
    const int total = mccsim_record_count(card, kind);
    for (int i = from; i < total; ++i) {
        mccsim_record r {};
        mccsim_record_get(card, kind, i, &r);
        out << QString::fromUtf8(r.text);
    }
    return out;
}

// The on-line commands card received from record index `from` on.
inline QStringList commandsSince(int card, int from)
{
    return recordsSince(card, MCCSIM_REC_CMD, from);
}

// The commands of commandsSince that this thread sent: the transcript of a
// test's own calls, without the lines of a status poll on its own thread.
inline QStringList ownCommandsSince(int card, int from)
{
    QStringList out;
    const int total = commandCount(card);
    const auto self = static_cast<unsigned long long>(pthread_self());
    for (int i = from; i < total; ++i) {
        mccsim_record r {};
        mccsim_record_get(card, MCCSIM_REC_CMD, i, &r);
        if (r.thread == self)
            out << QString::fromUtf8(r.text);
    }
    return out;
}

inline int countOf(const QStringList &list, const QString &text)
{
    return int(list.count(text));
}

using ::waitFor;

// Waits until card has answered `polls` more "#1MI" queries (one per poll cycle).
inline bool waitPolls(int card, int polls)
{
    int seen = 0;
    int index = commandCount(card);
    return waitFor([&]() {
        const QStringList fresh = commandsSince(card, index);
        index += fresh.size();
        seen += countOf(fresh, QStringLiteral("#1MI"));
        return seen >= polls;
    });
}

} // namespace cardtesting
