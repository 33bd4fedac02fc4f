// "自动生成裂片线": the straight lines along which an arrayed sheet is broken
// apart, drawn as ordinary line entities.
#include "editor/editrule.h"
#include "facade/kaddnewfunction.h"

#include "cutting/kcutter.h"
#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "editor/editcommand.h"
#include "editor/kdrawingview.h"
#include "settings/kusersetting.h"

#include <cmath>

namespace {

// The grid lines would have to be grouped with each cell; that is not done.
bool refusedByAutoGroup()
{
    if (!KUserSetting::ins()->arrayAutoGroup())
        return false;
    qInfo("勾选自动分组时，不支持自动生成裂片线功能");
    return true;
}

// The unit vector of the k-th line: 45, 135, 225 and 315 degrees.
QPointF direction(int k)
{
    const double angle = (45 + 90 * k) * M_PI / 180; // rad
    return QPointF(std::cos(angle), std::sin(angle));
}

// The shape's point from which the k-th line starts: a circle's rim, a
// polyline's box corner.
QPointF lineStart(const KEntity &shape, int k)
{
    if (shape.type() == KEntity::CircleType) {
        const auto &circle = static_cast<const KEntityCircle &>(shape);
        return circle.centre() + circle.radius() * direction(k);
    }
    const double x = (k == 0 || k == 3) ? shape.xmax : shape.xmin;
    const double y = (k == 0 || k == 1) ? shape.ymax : shape.ymin;
    return QPointF(x, y);
}

// A line from a to b with the attributes of source.
KEntityPtr lineLike(const KEntity &source, const QPointF &a, const QPointF &b)
{
    const KEntityPtr line(new KEntityLine(a.x(), a.y(), b.x(), b.y()));
    source.copyAttributesTo(line);
    return line;
}

} // namespace

bool KAddNewFunction::autoCreatelead(QList<QPointF> &endPList)
{
    endPList.clear();
    if (!editrule::allows("自动生成裂片线") || refusedByAutoGroup())
        return false;
    const KEntityList selected = KDocument::ins()->selectedCutEntities();
    if (selected.size() != 1) {
        qInfo("自动生成裂片线功能,只针对一个图形起作用，请选择一个图形");
        return false;
    }
    const KEntityPtr shape = selected.first();
    // The array takes its cell size from the lines' ends: without them there is no grid.
    if (shape->type() != KEntity::CircleType && shape->type() != KEntity::PolylineType) {
        qInfo("自动生成裂片线功能只支持圆和多段线");
        return false;
    }
    const double length = KCutter::ins()->createSeamaLineL(); // mm
    KEntityList after {shape};
    for (int k = 0; k < 4; ++k) {
        const QPointF start = lineStart(*shape, k);
        const QPointF end = start + length * direction(k);
        after.append(lineLike(*shape, start, end));
        endPList.append(end);
    }
    editcommand::push({shape}, after, QStringLiteral("自动生成裂片线"));
    emit KDrawingView::ins()->notifyUpdate();
    return true;
}

bool KAddNewFunction::autoCreateleadReg(int cols, int rows, double colSpan, double rowSpan, double oneColWidth,
                                        double oneRowHeight)
{
    if (!editrule::allows("自动生成裂片线") || refusedByAutoGroup())
        return false;
    const KEntityList selection = KDocument::ins()->selectedEntities();
    if (selection.isEmpty())
        return false;
    const QPointF corner = entitiesBoundingRect(selection).topLeft(); // (xmin, ymin): y is up
    const double width = (cols - 1) * colSpan + cols * oneColWidth; // mm
    const double height = (rows - 1) * rowSpan + rows * oneRowHeight; // mm

    QList<QPointF> rowEdges, colEdges;
    for (int i = 0; i < rows; ++i) {
        const double y = corner.y() + i * rowSpan + i * oneRowHeight;
        rowEdges << QPointF(corner.x(), y) << QPointF(corner.x(), y + oneRowHeight);
    }
    for (int j = 0; j < cols; ++j) {
        const double x = corner.x() + j * colSpan + j * oneColWidth;
        colEdges << QPointF(x, corner.y()) << QPointF(x + oneColWidth, corner.y());
    }
    const KEntity &source = *selection.first();
    KEntityList after = selection;
    // Without a span two neighbouring cells share an edge: one line for it.
    auto addLines = [&](const QList<QPointF> &edges, const QPointF &extent) {
        for (int i = 0; i < edges.size(); ++i) {
            if (i >= 2 && edges[i] == edges[i - 1])
                continue;
            after.append(lineLike(source, edges[i], edges[i] + extent));
        }
    };
    addLines(rowEdges, QPointF(width, 0));
    addLines(colEdges, QPointF(0, height));
    editcommand::push(selection, after, QStringLiteral("自动生成裂片外围线"));
    emit KDrawingView::ins()->notifyUpdate();
    return true;
}
