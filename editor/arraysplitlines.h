#pragma once

#include <QList>
#include <QPointF>

// The split lines of the regular array ("自动生成裂片线"), which the facade
// draws with its edit checks. The facade implements it; ins() is defined
// beside the facade's ins().
class ArraySplitLines
{
public:
    virtual ~ArraySplitLines() = default;

    // Lines outwards from the one selected circle or polyline, handing back
    // their far ends; false when refused.
    virtual bool autoCreatelead(QList<QPointF> &endPList) = 0;
    // Lines around the whole grid (spans and cell size mm).
    virtual bool autoCreateleadReg(int cols, int rows, double colSpan, double rowSpan, double oneColWidth,
                                   double oneRowHeight) = 0;

    static ArraySplitLines &ins();
};
