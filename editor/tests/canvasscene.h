#pragma once

// A drawing with every entity kind and state the canvas paints, laid out in
// cells that never overlap: lines, bulge polylines, circles, arcs, ellipses,
// splines, points, groups, barcodes and hatches; selected, cut, awaiting,
// frozen, hidden and plain; leads, inverted leads, ring cuts, micro-joints,
// compensation; tiny entities and runs of sub-pixel segments.

#include "document/karcentity.h"
#include "document/kbarcodeentity.h"
#include "document/kcircleentity.h"
#include "document/kellipseentity.h"
#include "document/kentitytree.h"
#include "document/kgroupentity.h"
#include "document/khatchentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"

#include <QPainterPath>

#include <cmath>

namespace canvasscene {

inline KEntityPtr rectangle(double x, double y, double w, double h)
{
    return KEntityPtr(new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}));
}

// The shapes of one cell, (x, y) its lower left corner, cells 100 mm wide.
inline KEntityList shapesAt(int kind, double x, double y)
{
    switch (kind % 10) {
    case 0:
        return {KEntityPtr(new KEntityLine(x + 10, y + 10, x + 80, y + 70))};
    case 1:
        return {KEntityPtr(new KEntityPolyline(
            {{x + 10, y + 10, 0.4}, {x + 80, y + 10, 0}, {x + 80, y + 60, -0.7}, {x + 10, y + 60, 0}, {x + 10, y + 10, 0}}))};
    case 2:
        return {KEntityPtr(new KEntityCircle(x + 45, y + 40, 30, 0.3, kind % 20 >= 10))};
    case 3:
        return {KEntityPtr(new KEntityArc(x + 45, y + 40, 30, 0.2, 2.8))};
    case 4:
        return {KEntityPtr(new KEntityEllipse(x + 45, y + 40, 35, 0, 0.5, 0, 2 * M_PI))};
    case 5: {
        QPainterPath curve(QPointF(x + 10, y + 10));
        curve.cubicTo(x + 30, y + 90, x + 60, y - 20, x + 85, y + 70);
        return {KEntityPtr(new KEntitySpline(curve))};
    }
    case 6:
        return {KEntityPtr(new KEntityPoint(x + 40, y + 40)), KEntityPtr(new KEntityCircle(x + 70, y + 70, 0.5, 0, false))};
    case 7:
        return {KEntityPtr(new KEntityGroup(
            {KEntityPtr(new KEntityLine(x + 10, y + 10, x + 40, y + 70)), rectangle(x + 50, y + 10, 30, 30)}))};
    case 8: {
        QPainterPath outline;
        outline.addRect(x + 10, y + 20, 8, 50);
        outline.addRect(x + 25, y + 20, 4, 50);
        outline.addRect(x + 40, y + 20, 12, 50);
        return {KEntityPtr(new KEntityBarcode(outline))};
    }
    default: {
        // A run of sub-pixel segments, then a hatch.
        QList<KPolylineVertex> zigzag;
        for (int i = 0; i <= 300; ++i)
            zigzag.append({x + 10 + i * 0.25, y + 5 + (i % 2) * 0.3, 0});
        KEntityPtr hatch(new KEntityHatch({rectangle(x + 10, y + 20, 70, 50)}));
        return {KEntityPtr(new KEntityPolyline(zigzag)), hatch};
    }
    }
}

// States by row; craft by column.
inline void applyState(KEntity &e, int row)
{
    switch (row) {
    case 1:
        e.setFlag(KEntity::Selected, true);
        break;
    case 2:
        e.setFlag(KEntity::AlreadyCut, true);
        break;
    case 3:
        e.setFlag(KEntity::AwaitingOrder, true);
        break;
    case 4:
        e.setFlag(KEntity::LayerColour, false);
        break;
    default:
        break;
    }
}

inline void applyCraft(KEntity &e, int column)
{
    if (e.type() == KEntity::PointType)
        return;
    const QVariantMap lead {{"t", 1}, {"a", 0.7}, {"l", 6.0}, {"n", column % 4 == 3}};
    switch (column % 5) {
    case 1:
        e.setCraftValue("li", lead);
        e.setCraftValue("lo", lead);
        break;
    case 2:
        e.setCraftValue("cs", QVariantMap {{"t", 0}, {"ur", false}, {"v", 2.0}});
        break;
    case 3:
        e.setCraftValue("rc", QVariantMap {{"n", false}, {"l", 3.0}, {"a", 120.0}});
        e.setCraftValue("li", lead);
        break;
    case 4:
        e.setMicroJoint(true);
        break;
    default:
        break;
    }
}

// Rows of states over layers 1..6 (layer 5 frozen and layer 6 hidden by the
// caller), ten shapes a row; the entities and their cut orders.
inline KEntityList scene()
{
    KEntityList out;
    int order = 1;
    for (int row = 0; row < 7; ++row) {
        for (int kind = 0; kind < 10; ++kind) {
            for (const KEntityPtr &e : shapesAt(kind + row * 10, kind * 100.0, row * 100.0)) {
                e->setLayer(unsigned(row < 5 ? 1 + row % 4 : row)); // rows 5 and 6: layers 5 and 6
                applyState(*e, row);
                applyCraft(*e, kind + row);
                e->cutOrder = order++;
                out.append(e);
            }
        }
    }
    return out;
}

inline KTreeEntries hitsOf(const KEntityList &entities)
{
    KTreeEntries out;
    for (const KEntityPtr &e : entities)
        out.emplace_back(entityTreeBox(*e), e);
    return out;
}

} // namespace canvasscene
