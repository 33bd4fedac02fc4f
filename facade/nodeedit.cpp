// Node editing: dragging one node of a selected line, polyline or spline.
// Matching, painting and dragging use one node list per entity, so the node
// under the press is the node that moves: for lines and polylines the points
// at the spline precision (lead lines are no nodes), for splines the move-to,
// line-to and curve end points counted over the whole path.

#include "editor/editrule.h"
#include "facade/kaddnewfunction.h"

#include "document/kdocument.h"
#include "document/klineentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "settings/kusersetting.h"

#include <QPainter>
#include <QPainterPath>

namespace {

enum SplineElement { MoveTo = 0, LineTo = 1, CurveTo = 2, CurveData = 3 };

struct Node
{
    QPointF at; // mm
    int triple = -1; // splines: the triple of the path elements that holds the node
};

QPointF tripleAt(const QList<double> &t, int k)
{
    return QPointF(t[3 * k + 1], t[3 * k + 2]);
}

// Nodes of a spline's path elements: move-to and line-to points and curve end points.
QList<Node> splineNodes(const QList<double> &t)
{
    QList<Node> nodes;
    const int count = t.size() / 3;
    for (int k = 0; k < count; ++k) {
        const int type = int(t[3 * k]);
        if (type == MoveTo || type == LineTo) {
            nodes.append({tripleAt(t, k), k});
        } else if (type == CurveTo && k + 2 < count) {
            nodes.append({tripleAt(t, k + 2), k + 2});
            k += 2;
        }
    }
    return nodes;
}

bool editable(int type)
{
    return type == KEntity::LineType || type == KEntity::PolylineType || type == KEntity::SplineType;
}

double nodeTolerance()
{
    return KUserSetting::ins()->splineToPolylineTol(); // mm
}

// The nodes of a line, polyline or spline; empty for other kinds.
QList<Node> nodesOf(const KEntity &e)
{
    if (e.type() == KEntity::SplineType)
        return splineNodes(e.params());
    QList<Node> nodes;
    if (e.type() == KEntity::LineType || e.type() == KEntity::PolylineType) {
        for (const QPointF &p : e.toPoints(nodeTolerance()))
            nodes.append({p, -1});
    }
    return nodes;
}

// The handle square of a node at p, side px screen pixels at zoom factor.
QRectF handleAt(const QPointF &p, double factor)
{
    const double side = KAddNewFunction::nodeHandleSize / factor; // mm
    return QRectF(p.x() - side / 2, p.y() - side / 2, side, side);
}

// Edges included.
bool inside(const QRectF &r, const QPointF &p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

// The new path of a spline whose node n (at triple k) moves to p, and the
// preview: the node before, then the control and end points of the pieces on
// both sides of the moved node. The moved node carries its neighbouring
// control points along; every line piece becomes a cubic.
QPainterPath draggedSpline(QList<double> t, const QList<Node> &nodes, int n, const QPointF &p, QList<QPointF> &preview)
{
    const int k = nodes[n].triple;
    const QPointF delta = p - tripleAt(t, k);
    auto shift = [&t](int triple, const QPointF &by) {
        t[3 * triple + 1] += by.x();
        t[3 * triple + 2] += by.y();
    };
    const int count = t.size() / 3;
    // A curve's node: its second control point comes along, and so does the
    // first control point of a curve that follows; a following line's end
    // is the next node and stays.
    if (k >= 2 && int(t[3 * (k - 2)]) == CurveTo) {
        shift(k - 1, delta);
        if (k + 1 < count && int(t[3 * (k + 1)]) == CurveTo)
            shift(k + 1, delta);
    }
    shift(k, delta);

    QPainterPath path;
    int node = -1;
    for (int j = 0; j < count; ++j) {
        const int type = int(t[3 * j]);
        const QPointF at = tripleAt(t, j);
        QPointF c1, c2, end;
        if (type == MoveTo) {
            ++node;
            path.moveTo(at);
            if (node + 1 == n || node == n)
                preview << at;
            continue;
        }
        if (type == LineTo) {
            ++node;
            c1 = tripleAt(t, j - 1 >= 0 ? j - 1 : j);
            c2 = end = at;
        } else if (type == CurveTo && j + 2 < count) {
            ++node;
            c1 = at;
            c2 = tripleAt(t, j + 1);
            end = tripleAt(t, j + 2);
            j += 2;
        } else {
            continue;
        }
        path.cubicTo(c1, c2, end);
        if (node + 1 == n)
            preview << end;
        if (node == n || node == n + 1)
            preview << c1 << c2 << end;
    }
    return path;
}

} // namespace

bool KAddNewFunction::matchingNode(const QPointF &p)
{
    if (!editrule::allows("节点编辑"))
        return false;
    qInfo("当前点击点：(%g, %g)", p.x(), p.y());
    clearEditParameter();
    const QRectF square = handleAt(p, KDrawingView::ins()->factor());
    for (const KEntityPtr &e : KDocument::ins()->selectedEntities()) {
        set_endPointIndex(0);
        if (!editable(e->type()))
            return false;
        const QList<Node> nodes = nodesOf(*e);
        // A spline's first node anchors the curve and cannot be grabbed, nor
        // a closing node on top of it.
        const bool spline = e->type() == KEntity::SplineType;
        for (int i = 0; i < nodes.size(); ++i) {
            if (spline && nodes[i].at == nodes[0].at)
                continue;
            if (!inside(square, nodes[i].at))
                continue;
            set_endPointIndex(i);
            set_endPoint(nodes[i].at);
            editedEntity = e;
            return true;
        }
    }
    return false;
}

void KAddNewFunction::runTimeupdateEnt(const QPointF &p, bool stopMoving)
{
    const KEntityPtr entity = editedEntity;
    if (!entity) {
        qInfo(" matchingEnt为空");
        return;
    }
    set_entType(entity->type());
    set_entLayerIndex(entity->layer());
    const int index = endPointIndex();
    const QList<Node> nodes = nodesOf(*entity);

    QList<QPointF> preview;
    KEntityPtr moved;
    QString text;
    switch (entity->type()) {
    case KEntity::LineType:
        if (nodes.size() != 2 || (index != 0 && index != 1))
            return;
        preview = index == 0 ? QList<QPointF> {p, nodes[1].at} : QList<QPointF> {nodes[0].at, p};
        moved.reset(new KEntityLine(preview[0].x(), preview[0].y(), preview[1].x(), preview[1].y()));
        text = QStringLiteral("移动直线");
        break;
    case KEntity::PolylineType: {
        const int n = nodes.size();
        if (n < 2 || index < 0 || index >= n)
            return;
        if (index == 0)
            preview = {p, nodes[1].at};
        else if (index == n - 1)
            preview = {nodes[n - 2].at, p};
        else
            preview = {nodes[index - 1].at, p, nodes[index + 1].at};
        QList<KPolylineVertex> vertices;
        for (int i = 0; i < n; ++i) {
            const QPointF v = i == index ? p : nodes[i].at;
            vertices.append({v.x(), v.y(), 0});
        }
        moved.reset(new KEntityPolyline(vertices));
        text = QStringLiteral("移动多线段");
        break;
    }
    case KEntity::SplineType: {
        if (index <= 0 || index >= nodes.size())
            return;
        if (endPoint() == QPointF(0, 0)) {
            qInfo("样条获取点失败");
            return;
        }
        const QPainterPath path = draggedSpline(entity->params(), nodes, index, p, preview);
        moved.reset(new KEntitySpline(path));
        text = QStringLiteral("样条线移动");
        break;
    }
    default:
        return;
    }
    if (preview.isEmpty())
        return;
    if (!stopMoving) {
        set_editPointList(preview);
        emit notifyEditPointChange();
        return;
    }
    // A release where the press was changes nothing; nor one the rule refuses
    // now (a job or an identification begun during the move).
    if (p != endPoint() && editrule::allows("节点编辑")) {
        entity->copyAttributesTo(moved);
        pushEdit({entity}, {moved}, text);
    }
    clearEditParameter();
}

void KAddNewFunction::clearEditParameter()
{
    set_editPointList({});
    editedEntity.reset();
    set_endPoint(QPointF(0, 0));
}

void KAddNewFunction::noticeEdit(QPainter *painter, const KViewTransform &view)
{
    KActionDispatch *dispatch = KActionDispatch::ins();
    if (dispatch->currentOperation() != QLatin1String("nodeEdit"))
        return;
    const KEntityList selection = KDocument::ins()->selectedEntities();
    if (selection.isEmpty())
        return;
    const QPointF mouse = dispatch->worldMousePosition();
    painter->save();
    for (const KEntityPtr &e : selection) {
        QList<QPointF> points;
        if (editable(e->type())) {
            for (const Node &node : nodesOf(*e))
                points << node.at;
        } else {
            const KCutPath path = e->cutPathWithTolerance(nodeTolerance());
            for (const KCutSegment &segment : path.segments)
                points << segment.startPoint();
            if (e->endPoint() != e->startPoint())
                points << e->endPoint();
        }
        for (int i = 0; i < points.size(); ++i) {
            const QColor colour = i == 0 ? QColor(Qt::yellow) : QColor(Qt::blue);
            QPen pen(colour, 0);
            pen.setCosmetic(true);
            painter->setPen(pen);
            const QRectF square = handleAt(points[i], view.factor);
            painter->setBrush(inside(square, mouse) ? QBrush(i == 0 ? Qt::yellow : Qt::cyan) : QBrush(Qt::NoBrush));
            painter->drawRect(square);
        }
    }
    painter->restore();
}
