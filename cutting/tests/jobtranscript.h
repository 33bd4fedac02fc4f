#pragma once

// What card 1 heard, read from the simulated card's recorder, and the one
// check of a stop's transcript that the stop and lost-link tests share.

#include "platform/mccdll/mccsim.h"
#include "sourcetree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cmath>

namespace jobtranscript {

struct Entry
{
    int kind; // MCCSIM_REC_CMD or MCCSIM_REC_LINE
    QString text;
    long long seq;
};

// Commands and program lines of card 1 in the order the card got them.
inline QList<Entry> entries()
{
    QList<Entry> out;
    const int mask = MCCSIM_REC_CMD | MCCSIM_REC_LINE;
    const int total = mccsim_record_count(1, mask);
    for (int i = 0; i < total; ++i) {
        mccsim_record r {};
        mccsim_record_get(1, mask, i, &r);
        out.append({r.kind, QString::fromUtf8(r.text), r.seq});
    }
    return out;
}

// The texts of card's records of kind (a mask), in order: MCCSIM_REC_HC on
// card 2 gives the height controller's commands.
inline QStringList recordTexts(int card, int kind)
{
    QStringList out;
    for (int i = 0; i < mccsim_record_count(card, kind); ++i) {
        mccsim_record r {};
        mccsim_record_get(card, kind, i, &r);
        out << QString::fromUtf8(r.text);
    }
    return out;
}

// Program lines card 1 ran, in order.
inline QStringList programLines()
{
    return recordTexts(1, MCCSIM_REC_LINE);
}

inline QStringList texts(const QList<Entry> &list)
{
    QStringList out;
    for (const Entry &e : list)
        out << e.text;
    return out;
}

// Index of the first entry at or after from whose text starts with prefix; -1 when none.
inline int find(const QList<Entry> &list, const QString &prefix, int from = 0)
{
    for (int i = qMax(0, from); i < list.size(); ++i)
        if (list.at(i).text.startsWith(prefix))
            return i;
    return -1;
}

// Index of the first jog stop "#nJS" at or after from; -1 when none.
inline int findJogStop(const QList<Entry> &list, int from = 0)
{
    static const QRegularExpression jogStop(QStringLiteral("^#\\d+JS$"));
    for (int i = qMax(0, from); i < list.size(); ++i)
        if (jogStop.match(list.at(i).text).hasMatch())
            return i;
    return -1;
}

// The stop sequence in its order from index from on: laser power 0, the jog
// stops (unless emergencyStop), the buffer close with I21/I22 kept and
// restored (when bufferOpen), then "SPWM CLOSE" and "SPWM2 CLOSE"; and no
// program line after the stop began.
inline void expectStopSequence(const QList<Entry> &list, int from, bool bufferOpen, bool emergencyStop = false)
{
    const int power = find(list, QStringLiteral("#4D0.000000"), from);
    ASSERT_GE(power, 0) << "laser power 0";
    int next = power;
    if (!emergencyStop) {
        const int jog = findJogStop(list, next);
        EXPECT_GT(jog, next) << "jog stops after the laser power";
        if (jog > next)
            next = jog;
    } else {
        EXPECT_EQ(findJogStop(list, from), -1) << "no jog stop under the emergency stop";
    }
    if (bufferOpen) {
        const int keep = find(list, QStringLiteral("I121"), next);
        const int close = find(list, QStringLiteral("close buffer"), next);
        const int restore = find(list, QStringLiteral("I121="), close);
        EXPECT_GT(keep, next);
        EXPECT_GT(close, keep);
        EXPECT_GT(restore, close) << "I21 restored after the close";
        next = qMax(next, close);
    }
    const int spwm = find(list, QStringLiteral("SPWM CLOSE"), next);
    EXPECT_GT(spwm, next) << "SPWM CLOSE last";
    EXPECT_GT(find(list, QStringLiteral("SPWM2 CLOSE"), spwm), spwm);
    for (int i = from; i < list.size(); ++i)
        EXPECT_NE(list.at(i).kind, MCCSIM_REC_LINE) << "program line after the stop: " << list.at(i).text.toStdString();
}

// Texts equal, numbers within 1e-6.
inline bool sameTranscriptLine(const QString &a, const QString &b)
{
    static const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?"));
    QString shapeA = a, shapeB = b;
    shapeA.replace(number, QStringLiteral("#"));
    shapeB.replace(number, QStringLiteral("#"));
    if (shapeA != shapeB)
        return false;
    auto ia = number.globalMatch(a), ib = number.globalMatch(b);
    while (ia.hasNext() && ib.hasNext())
        if (std::abs(ia.next().captured().toDouble() - ib.next().captured().toDouble()) > 1e-6)
            return false;
    return true;
}

// got line by line against the reviewed file testdata/jobs/name; with
// PRANIX_WRITE_GOLDEN set the file is written from got first (read the diff).
inline void expectGolden(const QStringList &got, const QString &name)
{
    const QString path = testDataPath(QStringLiteral("jobs/") + name);
    if (qEnvironmentVariableIsSet("PRANIX_WRITE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write(got.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    QFile golden(path);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    const QStringList expected = QString::fromUtf8(golden.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(got.size(), expected.size()) << got.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < got.size(); ++i)
        EXPECT_TRUE(sameTranscriptLine(got.at(i), expected.at(i)))
            << "line " << i << ": " << got.at(i).toStdString() << " != " << expected.at(i).toStdString();
}

} // namespace jobtranscript
