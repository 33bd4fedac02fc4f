#pragma once

#include <QList>

// One motor's homing record: where its homing sequence stands.
struct KHomingAxis
{
    int state = 0; // step of the sequence: 0 start, 1 at the negative limit, 2 in position, 3 homing, 4 done; 10 raised by the height controller
    int axis = 0; // motor number
    int done = 0; // 1 when homing of this motor has finished
    int card = 1; // 1 main card, 2 second card
};

using KHomingGroup = QList<KHomingAxis>;
