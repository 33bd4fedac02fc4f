#pragma once

#include <QList>
#include <QString>

#include <functional>

// How the managers read the cards' text replies, and check what they send.
namespace cardreply {

// Motors are numbered 1 .. 12 on both cards; another number is refused with a
// log line naming the slot.
bool acceptMotor(const char *slot, int axis);
// The integer part, towards zero, of units x countPerUnit: a target in counts;
// false when it is not a finite number that a card command can carry.
bool toCounts(double units, double countPerUnit, long long *counts);

// A word reply: a decimal integer of 32 bits (printed signed or unsigned);
// false for an empty reply or any other text.
bool readWord(const QString &reply, int *word);
// The same, 0 where there is no number.
int wordOr0(const QString &reply);

// A motor's "#nMI" reply "MSTS:%d PCMD:%d PACT:%d VCMD:%lf VACT:%lf".
struct MotorStatus
{
    int msts = 0;
    int pcmd = 0; // counts
    int pact = 0; // counts
    double vcmd = 0;
    double vact = 0;
};
// The number of leading fields read (0 .. 5); 0 unless the reply starts with "MSTS".
int readMotorStatus(const QString &reply, MotorStatus *status);

// Asks "#nMI" of motors 1 .. 12 through ask and writes entry n of the lists:
// the status word, PACT / scale[n], and, where given, VACT and VCMD. A motor
// whose reply lacks any of the first `fields` numbers keeps its entries.
struct MotorLists
{
    QList<int> state;
    QList<double> pos; // units
    QList<double> *realSpeed = nullptr;
    QList<double> *theorySpeed = nullptr;
};
void readMotors(const std::function<QString(const QString &)> &ask, const QList<double> &scale, int fields,
                MotorLists &lists);

// The coordinate system's position reply "[CS1]X:%d Y:%d Z:%d" (counts);
// false unless it holds "X:" and at least X and Y.
bool readCsp1(const QString &reply, int *x, int *y);

} // namespace cardreply
