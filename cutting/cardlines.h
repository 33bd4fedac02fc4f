#pragma once

// The card's senders and numbers that the job's programs share: one line or
// command to the card, the motors' numbers and status bits, the waits of a
// job and the pulse types of its passes.

#include "cutting/kcuttingprocess.h"
#include "motion/kmotionmanager.h"

#include <QString>

inline KMotionManager *card()
{
    return KMotionManager::ins();
}

// A line of the card's program, queued behind the lines before it.
inline void sendLine(const QString &line)
{
    KMotionManager::ins()->sendLine(line);
}

// A command the card answers at once.
inline void command(const QString &text)
{
    KMotionManager::ins()->getResponse(text);
}

// A straight move to (x, y) as the card's program takes it, without the
// axes' scale correction.
inline void moveLineUnscaled(double x, double y)
{
    sendLine(QString::asprintf("G01X%fY%f", x, y));
}

// A straight move to the drawing's (x, y), in mm.
inline void moveLine(double x, double y)
{
    moveLineUnscaled(KCuttingProcess::scaleX(x), KCuttingProcess::scaleY(y));
}

constexpr int motorX = 1;
constexpr int motorY = 2;
constexpr int motorZ = 3;
constexpr int motorSecondY = 4; // the second exchange table's Y

// Bits of a motor's status word.
constexpr int positiveLimitBit = 1;
constexpr int negativeLimitBit = 2;
constexpr int homedBit = 4;
constexpr int inPositionBit = 16;

constexpr int bufferPollMs = 20; // between looks at the card's program buffer
constexpr int pinSettleMs = 500; // after the cut's start output changes
constexpr int fitSettleMs = 50; // after the view fits the job's extent

// Pulse types (psoType) of the laser's passes.
constexpr int psoInkRemoval = 1;
constexpr int psoSplitting = 2;
// Work type of the splitting pass (ceasmaTypeIndex) that the galvo does.
constexpr int galvoSplitting = 1;

inline const QString simulateMode = QStringLiteral("simulate");
