#pragma once

// Manual ordering: the operator clicks the cut entities one after another and
// each click gives the clicked entity the next number, moving the others on
// so that the numbers stay 1 .. n.

#include "document/kentity.h"

#include <QPointF>

namespace manualorder {
constexpr double PickHalfWidth = 100; // mm, half the side of the square searched around a click
constexpr double PickTolerance = 0.1; // mm, how near the click must lie to the entity
} // namespace manualorder

struct KPickedEntity
{
    KEntityPtr entity; // null when nothing was found
    QPointF point; // the entity's point nearest to the click, mm
};

// The document's entity on layers 1 to 16 nearest to pt within the pick
// window, whatever its layer's visibility or freezing; on equal distances the
// first found stays.
KPickedEntity nearestCutEntity(const QPointF &pt);
// The entity of cut holding number order, or null.
KEntityPtr entityWithOrder(const KEntityList &cut, int order);
// Over cut, numbered 1 .. n: the entity numbered current takes target and the
// ones between shift by one toward current's old place.
void moveEntityToOrder(const KEntityList &cut, int current, int target);
