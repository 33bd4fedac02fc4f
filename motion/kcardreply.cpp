/*
 * Parses the cards' text replies into numbers and checks axis numbers and targets before they go
 * out. Success is told by the return value, a flag or a count of fields, and readMotors uses that
 * count to decide whether a motor's entries are updated.
 */
#include "motion/kcardreply.h"

#include <QDebug>

#include <cmath>
#include <cstdio>

namespace cardreply {

bool acceptMotor(const char *slot, int axis)
{
    if (axis >= 1 && axis <= 12)
        return true;
    qWarning().noquote()
        << QStringLiteral("%1：轴号 %2 不在 1 到 12 之间，未发送").arg(QLatin1String(slot)).arg(axis);
    return false;
}

bool toCounts(double units, double countPerUnit, long long *counts)
{
    // Fractions of a count are dropped: 12.5 units at 5 counts per unit is 62.5 and gives 62, and
    // -12.5 gives -62.
    const double value = std::trunc(units * countPerUnit);
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) {
        qWarning().noquote() << QStringLiteral("目标 %1 不是可发送的位置，未发送").arg(units);
        return false;
    }
    *counts = static_cast<long long>(value);
    return true;
}

bool readWord(const QString &reply, int *word)
{
    bool ok = false;
    const qlonglong value = reply.toLongLong(&ok, 10);
    // Both printed forms of a word are taken: "-1" and "4294967295" give the same int, -1.
    if (!ok || value < -0x80000000LL || value > 0xFFFFFFFFLL)
        return false;
    *word = int(quint32(value));
    return true;
}

int wordOr0(const QString &reply)
{
    int word = 0;
    return readWord(reply, &word) ? word : 0;
}

int readMotorStatus(const QString &reply, MotorStatus *status)
{
    if (!reply.startsWith(QLatin1String("MSTS")))
        return 0;
    const QByteArray text = reply.toLatin1();
    // Filled apart from the caller's status: a short reply leaves 0 in the unread fields, and an
    // unreadable one changes nothing.
    MotorStatus read;
    const int fields = std::sscanf(text.constData(), "MSTS:%d PCMD:%d PACT:%d VCMD:%lf VACT:%lf", &read.msts,
                                   &read.pcmd, &read.pact, &read.vcmd, &read.vact);
    if (fields <= 0)
        return 0;
    *status = read;
    return fields;
}

void readMotors(const std::function<QString(const QString &)> &ask, const QList<double> &scale, int fields,
                MotorLists &lists)
{
    // The lists are indexed by motor number and are not grown here, so they need at least 13
    // entries beforehand.
    for (int motor = 1; motor <= 12; ++motor) {
        MotorStatus status;
        // A reply short of its numbers says nothing reliable about the motor.
        if (readMotorStatus(ask(QString::asprintf("#%dMI", motor)), &status) < fields)
            continue;
        lists.state[motor] = status.msts;
        lists.pos[motor] = status.pact / scale.value(motor);
        if (lists.realSpeed)
            (*lists.realSpeed)[motor] = status.vact;
        if (lists.theorySpeed)
            (*lists.theorySpeed)[motor] = status.vcmd;
    }
}

bool readCsp1(const QString &reply, int *x, int *y)
{
    if (!reply.contains(QLatin1String("X:")))
        return false;
    int z = 0;
    const QByteArray text = reply.toLatin1();
    // x and y are written directly, so use them only after true: a reply holding X alone returns
    // false but has already changed x.
    return std::sscanf(text.constData(), "[CS1]X:%d Y:%d Z:%d", x, y, &z) >= 2;
}

} // namespace cardreply
