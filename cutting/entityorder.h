#pragma once

#include <QPointF>

// The order rules of rows and columns of entities, by their start points: a
// comes before b only when the two share one coordinate exactly (so NaN never
// matches) and the other coordinate orders them strictly. They are the second
// keys of the row order (first key y) and the column order (first key x).
namespace entityorder {

enum class Rule {
    RowLeftToRight, // a.y == b.y and a.x < b.x
    RowRightToLeft, // a.y == b.y and a.x > b.x
    ColumnUpwards, // a.x == b.x and a.y < b.y
    ColumnDownwards, // a.x == b.x and a.y > b.y
};

bool before(Rule rule, const QPointF &a, const QPointF &b);

// The rule of rows and runways for the start corner (startCutIndex 0 .. 3):
// 0 and 2 left to right, 1 and 3 right to left.
Rule rowRule(int startCutIndex);
// The rule of columns: 0 and 1 upwards, 2 and 3 downwards.
Rule columnRule(int startCutIndex);

} // namespace entityorder
