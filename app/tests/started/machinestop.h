#pragma once

// The machine's stop as the tests of the started program press it and
// judge it: the stop input held as the operator holds its button, what
// still holds the machine afterwards, and what card 1 heard of the axes and
// the laser.
#include "cutting/kcutter.h"
#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "platform/mccdll/mccsim.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

namespace started {

constexpr int stopInput = 2; // the machine's stop button, on card 1

// Holds input of card 1 at level until the input poll has seen it.
inline void setInput(int input, bool level)
{
    mccsim_set_input_bit(1, MCCSIM_WORD_GP, input, level ? 1 : 0);
    waitFor([input, level] { return ((KMotionManager::ins()->inputState() >> input) & 1) == int(level); });
}

// The machine's button on input: held until the job controller took the
// stop, as the operator holds it.
inline void pressInput(int input)
{
    const quint64 stops = KCutter::ins()->stopCount();
    setInput(input, true);
    EXPECT_TRUE(waitFor([stops] { return KCutter::ins()->stopCount() > stops; }));
    setInput(input, false);
}

// What still holds the machine, one text each: a hold, the interlock's
// answer, the answer the buttons read, a stop still running.
inline QStringList stillHolding()
{
    KCutter *cutter = KCutter::ins();
    QStringList out;
    if (!cutter->heldAction().isEmpty())
        out << QStringLiteral("holds ") + cutter->heldAction();
    if (!cutter->machineBusy().isEmpty())
        out << QStringLiteral("busy: ") + cutter->machineBusy();
    const QString shown = cutter->property("machineBusy").toString();
    if (!shown.isEmpty())
        out << QStringLiteral("shows busy: ") + shown;
    if (cutter->isCutStoping())
        out << QStringLiteral("still stopping");
    return out;
}

inline bool machineFree()
{
    return stillHolding().isEmpty();
}

// Card 1's commands from record from on that move an axis, stop one or
// switch the PWM laser or the MOPA source.
inline QStringList machineCommands(int from)
{
    return cardtesting::commandsSince(1, from).filter(
        QRegularExpression(QStringLiteral("^(#\\d+(j|JS|J/)|SPWM|FLC PA)")));
}

} // namespace started
