// "图形拉伸": what of the taken shapes lies in a box moves by one vector, the
// rest stays: line ends and inner polyline vertices in the box, and circles
// that reach it, whole. A drag stretches again on every mouse move, so each
// stretch of one set replaces the previous one in the undo history.
#include "document/kentitytree.h"
#include "editor/editrule.h"
#include "facade/kaddnewfunction.h"

#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "document/kcircleentity.h"
#include "document/klineentity.h"
#include "document/kmodifyentitycommand.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"
#include "settings/kusersetting.h"

#include <algorithm>
#include <cmath>

namespace {

const QString StretchText = QStringLiteral("stretching");

// The record of one stretch, known again by its number. When it is taken
// back to be replaced, it leaves the history instead of waiting for a redo.
class StretchRecord : public KModifyEntityCommand
{
public:
    StretchRecord(const KEntityList &before, const KEntityList &after, quint64 number)
        : KModifyEntityCommand(before, after, StretchText)
        , number(number)
    {
    }
    void undo() override
    {
        KModifyEntityCommand::undo();
        if (discardOnUndo)
            setObsolete(true);
    }

    const quint64 number;
    bool discardOnUndo = false;
};

// GUI thread only, like the set itself. Aligned with stretchEntities: what
// stands for each taken shape in the drawing below the last stretch record
// (base) and what that record put there (current); null where nothing does.
KEntityList g_base;
KEntityList g_current;
quint64 g_lastRecord = 0; // 0: none pushed for this set
quint64 g_recordCount = 0;

bool inBox(const QRectF &box, const QPointF &p)
{
    return box.left() <= p.x() && p.x() <= box.right() && box.top() <= p.y() && p.y() <= box.bottom();
}

bool inDrawing(const KEntityPtr &e)
{
    for (const KTreeEntry &entry : KDocument::ins()->query(e->boundingRect()))
        if (entry.second == e)
            return true;
    return false;
}

// The stretched form of e; e itself when nothing of it moves.
KEntityPtr stretched(const KEntityPtr &e, const QRectF &box, const QPointF &d, double tolerance)
{
    if (d.isNull())
        return e;
    const KCutPath path = e->buildPath(tolerance);
    if (path.segments.empty())
        return e;
    switch (e->type()) {
    case KEntity::CircleType: {
        const auto &circle = static_cast<const KEntityCircle &>(*e);
        if (!KAddNewFunction::ins()->intersects_circle_Rect(box, circle.centre(), circle.radius()))
            return e;
        return e->translated(d.x(), d.y());
    }
    case KEntity::LineType: {
        // The bare geometry's ends: a lead-in is craft, not a part of the line.
        QPointF a = path.segments.front().startPoint();
        QPointF b = path.segments.back().endPoint();
        const bool moveA = inBox(box, a), moveB = inBox(box, b);
        if (!moveA && !moveB)
            return e;
        if (moveA)
            a += d;
        if (moveB)
            b += d;
        const KEntityPtr line(new KEntityLine(a.x(), a.y(), b.x(), b.y()));
        e->copyAttributesTo(line);
        return line;
    }
    case KEntity::PolylineType: {
        QList<KPolylineVertex> vertices = static_cast<const KEntityPolyline &>(*e).vertices();
        bool moved = false;
        // The first and last vertex hold the shape's start and end: they stay.
        for (int i = 1; i + 1 < vertices.size(); ++i) {
            if (inBox(box, QPointF(vertices[i].x, vertices[i].y))) {
                vertices[i].x += d.x();
                vertices[i].y += d.y();
                moved = true;
            }
        }
        if (!moved)
            return e;
        const KEntityPtr polyline(new KEntityPolyline(vertices));
        e->copyAttributesTo(polyline);
        return polyline;
    }
    default:
        return e; // arcs, splines, groups and the rest keep their shape
    }
}

// Our last record lies in the applied part of the undo history.
bool lastRecordApplied(const KActionDispatch *stack)
{
    for (int i = 0; i < stack->index(); ++i) {
        const auto *record = dynamic_cast<const StretchRecord *>(stack->command(i));
        if (record && record->number == g_lastRecord)
            return true;
    }
    return false;
}

} // namespace

bool KAddNewFunction::intersects_circle_Rect(const QRectF &rect, const QPointF &circleCenter, double radius)
{
    const QRectF r = rect.normalized();
    const double nx = std::clamp(circleCenter.x(), r.left(), r.right());
    const double ny = std::clamp(circleCenter.y(), r.top(), r.bottom());
    return std::hypot(circleCenter.x() - nx, circleCenter.y() - ny) <= radius;
}

void KAddNewFunction::getShapeStretcEnt()
{
    stretchEntities = KDocument::ins()->selectedEntities();
    stretchIsFirst = true;
    g_base.clear();
    g_current.clear();
    g_lastRecord = 0;
}

void KAddNewFunction::clearStretchParameter()
{
    KCutter *job = KCutter::ins();
    job->set_contryStretchStep(0);
    job->set_startRectangle(QPointF());
    job->set_endRectangle(QPointF());
    job->set_startStretch(QPointF());
    job->set_endStretch(QPointF());
}

void KAddNewFunction::shapeStretching()
{
    if (!editrule::allows("图形拉伸"))
        return;
    if (stretchEntities.isEmpty()) {
        qInfo("没有框选选图形，拉伸失败");
        return;
    }
    const KCutter *job = KCutter::ins();
    const QPointF a = job->startRectangle(), b = job->endRectangle();
    if (a == b || a.x() == b.x() || a.y() == b.y()) {
        qInfo("框选选范围只有一个点，拉伸失败");
        return;
    }
    const QRectF box = QRectF(a, b).normalized();
    const QPointF d = job->endStretch() - job->startStretch(); // mm
    const double tolerance = KUserSetting::ins()->splineToPolylineTol(); // mm

    // The shapes as they stand below the previous stretch of this set. Only
    // that stretch is taken back, and only while it is the last edit; after
    // another edit the new stretch starts from the previous result, which
    // that edit may have changed in part.
    KActionDispatch *stack = KActionDispatch::ins();
    const int top = stack->index() - 1;
    const auto *mine = top >= 0 ? dynamic_cast<const StretchRecord *>(stack->command(top)) : nullptr;
    if (stretchIsFirst) {
        g_base = stretchEntities;
    } else if (mine && mine->number == g_lastRecord) {
        const_cast<StretchRecord *>(mine)->discardOnUndo = true;
        stack->QUndoStack::undo();
    } else if (lastRecordApplied(stack)) {
        g_base = g_current;
    }
    for (KEntityPtr &e : g_base)
        if (e && !inDrawing(e))
            e.reset();

    KEntityList before, after;
    g_current = g_base;
    for (int i = 0; i < stretchEntities.size(); ++i) {
        if (!g_base.at(i))
            continue;
        const KEntityPtr result = stretched(stretchEntities.at(i), box, d, tolerance);
        if (result == g_base.at(i))
            continue;
        before.append(g_base.at(i));
        after.append(result);
        g_current[i] = result;
    }
    if (before.isEmpty())
        return;
    g_lastRecord = ++g_recordCount;
    stack->push(new StretchRecord(before, after, g_lastRecord));
    stretchIsFirst = false;
    emit stack->notifyReset();
}
