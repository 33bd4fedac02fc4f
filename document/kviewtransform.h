#pragma once

// The canvas's view of the drawing: factor screen pixels per mm and the
// screen position of the drawing origin. The drawing's y axis points up,
// the screen's down.

#include <QPointF>

struct KViewTransform
{
    double factor = 1; // screen pixels per mm
    QPointF offset; // screen pixels

    QPointF toScreen(const QPointF &world) const
    {
        return QPointF(world.x() * factor + offset.x(), offset.y() - world.y() * factor);
    }
    QPointF toWorld(const QPointF &screen) const
    {
        return QPointF((screen.x() - offset.x()) / factor, (offset.y() - screen.y()) / factor);
    }
    // mm per screen pixel count
    double toWorldLength(double pixels) const { return pixels / factor; }
};
