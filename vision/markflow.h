#pragma once

#include <QMetaObject>
#include <QPointF>

#include "vision/kmodifyfunction.h"

// What the mark flows, the camera move to a mark and the view's measuring
// task share.
namespace markflow {

enum class Wait { Arrived, Stopped, Unlocated, ProgramEnds };

constexpr int inPositionBit = 0x10; // of a motor's state word: at rest

// What ends the wait besides the arrival (|dx| + |dy| < 0.1 mm).
struct Rules
{
    bool stopEnds = true; // the cutting thread's stop request
    bool unlocatedEnds = true; // a cleared isAutoMarkLoc of the vision view
    bool programEndEnds = false; // mainThreadStop
};

// Polls every 20 ms. A move that takes longer than deliveryTime stops the
// machine (the stop request and the cleared isAutoMarkLoc then end the
// wait), logs both axes' "#1V"/"#2V" replies and shows a notice.
Wait waitForHead(const QPointF &target, Rules rules);

} // namespace markflow
