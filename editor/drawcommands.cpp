// Interactive drawing: the canvas hands over the clicked points of a drawing
// tool and the dispatcher turns them into one new entity.
#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kellipseentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "geometry/pointmath.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
// mm: a radius or half-axis below this has no size; the tool builds nothing.
constexpr double NoLength = 1e-9;

// The list's entry 1 carries the direction chosen in the canvas's menu.
bool clockwiseFlag(const QList<QPointF> &pts)
{
    return pts.size() > 1 && pts[1].x() > 0.5;
}

// Polyline list: (flag, vertex) pairs, the flag's x the bulge of the segment
// that starts at the vertex; the last pair is the rubber band.
KEntityPtr polylineFromPairs(const QList<QPointF> &pts)
{
    QList<KPolylineVertex> vertices;
    for (int i = 0; i < pts.size() - 2; i += 2)
        vertices.append({pts[i + 1].x(), pts[i + 1].y(), pts[i].x()});
    return KEntityPtr(new KEntityPolyline(vertices));
}

KEntityPtr rectangle(const QPointF &p0, const QPointF &p2)
{
    return KEntityPtr(new KEntityPolyline(
        {{p0.x(), p0.y(), 0}, {p2.x(), p0.y(), 0}, {p2.x(), p2.y(), 0}, {p0.x(), p2.y(), 0}, {p0.x(), p0.y(), 0}}));
}

// Two sides parallel to x and two half circles bulging out beyond the box.
KEntityPtr runway(const QPointF &p0, const QPointF &p2)
{
    const double s = (p0.y() - p2.y()) * (p0.x() - p2.x()) > 0 ? 1 : -1;
    return KEntityPtr(new KEntityPolyline(
        {{p0.x(), p0.y(), 0}, {p2.x(), p0.y(), s}, {p2.x(), p2.y(), 0}, {p0.x(), p2.y(), s}, {p0.x(), p0.y(), 0}}));
}

// The entity of the drawing tool op, or null: another operation, too few
// points, or a shape of no size.
KEntityPtr buildShape(const QString &op, const QList<QPointF> &pts)
{
    const int n = pts.size();
    const bool cw = clockwiseFlag(pts);
    if (op == QLatin1String("drawPoint") && n >= 1)
        return KEntityPtr(new KEntityPoint(pts[0].x(), pts[0].y()));
    if (op == QLatin1String("drawLine") && n >= 3)
        return KEntityPtr(new KEntityLine(pts[0].x(), pts[0].y(), pts[2].x(), pts[2].y()));
    if (op == QLatin1String("drawCircle") && n >= 3) {
        const double r = distance(pts[0], pts[2]);
        if (r < NoLength)
            return {};
        return KEntityPtr(new KEntityCircle(pts[0].x(), pts[0].y(), r, Pi / 4, cw));
    }
    if (op == QLatin1String("drawArc") && n >= 4) {
        const QPointF c = pts[0];
        const double r = distance(c, pts[2]);
        if (r < NoLength)
            return {};
        const double a1 = std::atan2(pts[2].y() - c.y(), pts[2].x() - c.x());
        double a2 = std::atan2(pts[3].y() - c.y(), pts[3].x() - c.x());
        if (a1 > a2 && !cw)
            a2 += 2 * Pi;
        if (a2 > a1 && cw)
            a2 -= 2 * Pi;
        return KEntityPtr(new KEntityArc(c.x(), c.y(), r, a1, a2));
    }
    if (op == QLatin1String("drawEllipse") && n >= 4) {
        const double a = distance(pts[0], pts[2]);
        const double b = distance(pts[0], pts[3]);
        if (a < NoLength)
            return {};
        return KEntityPtr(new KEntityEllipse(pts[0].x(), pts[0].y(), a, 0, b / a, 0, cw ? -2 * Pi : 2 * Pi));
    }
    if (op == QLatin1String("drawPolyline"))
        return polylineFromPairs(pts);
    if (op == QLatin1String("drawRect") && n >= 3)
        return rectangle(pts[0], pts[2]);
    if (op == QLatin1String("drawRunway") && n >= 3)
        return runway(pts[0], pts[2]);
    return {};
}

bool isShapeTool(const QString &op)
{
    static const QStringList tools = {"drawPoint", "drawLine",     "drawCircle", "drawArc",
                                      "drawEllipse", "drawPolyline", "drawRect",   "drawRunway"};
    return tools.contains(op);
}

} // namespace

void KActionDispatch::drawEntity(const QList<QPointF> &pts)
{
    if (!editrule::allows("绘图"))
        return;
    const QString op = currentOperation();
    KDrawingView *view = KDrawingView::ins();
    // Only the first vertex and the rubber band: nothing to build yet.
    if (op == QLatin1String("drawPolyline") && pts.size() <= 4) {
        emit view->notifyUpdate();
        return;
    }
    const KEntityPtr shape = buildShape(op, pts);
    // A tool whose shape has no size stays active for another try.
    if (!shape && isShapeTool(op))
        return;
    if (shape) {
        shape->setFlag(KEntity::Selected, true);
        const QList<bool> visible = layerVisible();
        for (int i = 1; i < visible.size(); ++i) {
            if (visible[i]) {
                shape->setLayer(unsigned(i));
                break;
            }
        }
        shape->cutOrder = KDocument::ins()->count() + 1;
        editcommand::push({}, {shape}, op);
    }
    set_currentOperation(QStringLiteral("select"));
    emit view->notifyDrawInfo(QStringLiteral("完成"));
}
