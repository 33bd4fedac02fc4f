#pragma once

// Counts every change that can alter how the drawing looks: a flag, the
// craft or the group of an entity, the layer tables, the document's
// content. The canvas keeps its rendered frame while the count stays.

#include <QtGlobal>

namespace picturerevision {

quint64 current();
// Counts one change, unless the canvas is painting on this thread.
void note();

// While one lives on this thread, changes are not counted: the canvas's
// own work while it paints (exploded pieces, rebuilt cut paths) changes
// nothing that is drawn.
class PaintingScope
{
public:
    PaintingScope();
    ~PaintingScope();
    PaintingScope(const PaintingScope &) = delete;
    PaintingScope &operator=(const PaintingScope &) = delete;
};

} // namespace picturerevision
