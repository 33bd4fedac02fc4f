/*
 * Orders points inside one row or column and turns the start corner into the direction in which
 * rows and columns are walked.
 */
#include "entityorder.h"

namespace entityorder {

bool before(Rule rule, const QPointF &a, const QPointF &b)
{
    switch (rule) {
    case Rule::RowLeftToRight:
        return a.y() == b.y() && a.x() < b.x();
    case Rule::RowRightToLeft:
        return a.y() == b.y() && a.x() > b.x();
    case Rule::ColumnUpwards:
        return a.x() == b.x() && a.y() < b.y();
    case Rule::ColumnDownwards:
        return a.x() == b.x() && a.y() > b.y();
    }
    // Left for a value outside the enumerators: neither point then comes before the other.
    return false;
}

Rule rowRule(int startCutIndex)
{
    return startCutIndex == 1 || startCutIndex == 3 ? Rule::RowRightToLeft : Rule::RowLeftToRight;
}

Rule columnRule(int startCutIndex)
{
    return startCutIndex == 2 || startCutIndex == 3 ? Rule::ColumnDownwards : Rule::ColumnUpwards;
}

} // namespace entityorder
