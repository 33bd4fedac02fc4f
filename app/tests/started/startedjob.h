#pragma once

// A job on the started program: a drawing to cut. The start's homing
// question, asked on the interface's thread, finds no box and takes No.
#include "document/kdocument.h"
#include "document/klineentity.h"

namespace started {

// The drawing: lines one after another on layer 1, each length mm long.
inline void drawLines(int count, double length = 100)
{
    KDocument *doc = KDocument::ins();
    doc->clear();
    for (int i = 0; i < count; ++i) {
        const double y = 2.0 * i;
        KEntityPtr line(new KEntityLine(0, y, length, y));
        line->setLayer(1);
        doc->addEntity(line);
    }
}

inline void drawLine()
{
    drawLines(1);
}

} // namespace started
