// The dispatcher's shape conversions on the selection: splines to polylines,
// arcs to lines, nearly closed polylines closed, rows of points to lines and
// any shape to a point. Each is one undo step.
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "document/kmodifyentitycommand.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "document/pointrows.h"
#include "document/splinepolyline.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "settings/cuttersettings.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

namespace {

// Picks by exact type and keeps the selection's order. Since the conversions use this list as
// their before, selected shapes of other types stay in the drawing.
KEntityList selectedOfType(int type)
{
    KEntityList out;
    for (const KEntityPtr &e : KDocument::ins()->selectedEntities())
        if (e->type() == type)
            out.append(e);
    return out;
}

// The layers' dot pitches as a step of the same record as the lines, so that
// undo gives the old pitches back with the points.
class DotPitchCommand : public QUndoCommand
{
public:
    // Passing parent to QUndoCommand makes this a child of that step, which then owns it and runs
    // it with its own redo and undo.
    DotPitchCommand(const QList<double> &before, const QList<double> &after, QUndoCommand *parent)
        : QUndoCommand(parent)
        , m_before(before)
        , m_after(after)
    { }
    // Both directions set a complete stored list instead of applying a difference, so repeated
    // undo and redo cannot drift.
    void redo() override { KProcessParameter::ins()->set_dotPitch(m_after); }
    void undo() override { KProcessParameter::ins()->set_dotPitch(m_before); }

private:
    QList<double> m_before;
    QList<double> m_after;
};

} // namespace

void KActionDispatch::splineToPolyline()
{
    if (!editrule::allows("样条转多段"))
        return;
    const KEntityList before = selectedOfType(KEntity::SplineType);
    const double tolerance = KUserSetting::ins()->splineToPolylineTol();
    KEntityList after;
    // Each spline yields exactly one entry in after, either its polyline or itself, so none is
    // lost from the record.
    for (const KEntityPtr &e : before)
        if (const KEntityPtr polyline = splineAsPolyline(*e, tolerance))
            after.append(polyline);
        else
            after.append(e); // nothing to flatten: the spline stays
    push(new KModifyEntityCommand(before, after, QStringLiteral("splineToPolyline")));
}

void KActionDispatch::handleArcToPolyLine()
{
    if (!editrule::allows("圆弧转多段"))
        return;
    const KEntityList before = selectedOfType(KEntity::ArcType);
    const double accuracy = cutterSettings().accuracy();
    KEntityList after;
    for (const KEntityPtr &arc : before) {
        const std::vector<QPointF> points = arc->toPoints(accuracy);
        // Like segment entities: the arc's layer, no craft.
        for (std::size_t i = 1; i < points.size(); ++i) {
            // Neighbouring points are joined in order, so 5 points give 4 lines, each starting
            // where the previous one ended.
            const KEntityPtr line(new KEntityLine(points[i - 1].x(), points[i - 1].y(), points[i].x(), points[i].y()));
            line->setLayer(unsigned(arc->layer()));
            after.append(line);
        }
    }
    push(new KModifyEntityCommand(before, after, tr("编辑")));
}

void KActionDispatch::handleCloseLine()
{
    if (!editrule::allows("闭合图形"))
        return;
    KEntityList before, after;
    const double tolerance = cutterSettings().closeLineTol();
    for (const KEntityPtr &e : selectedOfType(KEntity::PolylineType)) {
        // Closed polylines are kept out of both lists, so the record neither removes nor replaces
        // them.
        if (e->isClosed())
            continue;
        before.append(e);
        // The cast is unchecked and relies on selectedOfType having returned polylines only.
        after.append(static_cast<const KEntityPolyline &>(*e).closed(tolerance));
    }
    push(new KModifyEntityCommand(before, after, tr("闭合图形")));
}

void KActionDispatch::convertPointsToLines()
{
    if (!editrule::allows("等距点转线"))
        return;
    const KEntityList points = selectedOfType(KEntity::PointType);
    // A row needs at least two points; with fewer, no step is pushed at all.
    if (points.size() < 2)
        return;
    // This one copy serves as the input of the conversion, the reference for the change test and
    // the value undo restores.
    const QList<double> pitches = KProcessParameter::ins()->dotPitch();
    const KPointRows rows = pointsToLines(points, KUserSetting::ins()->pointsToLinesLR(), pitches);
    auto *step = new QUndoCommand(tr("covertPointsToLines"));
    // The new pointer is not kept because the parent step owns it. Children are redone in the
    // order they were created and undone in reverse, so the entities change before the pitches and
    // the pitches return first.
    new KModifyEntityCommand(rows.points, rows.result, step->text(), step);
    // Without a changed pitch the step holds the entity record alone, and undoing it does not
    // touch the process parameters.
    if (rows.dotPitch != pitches)
        new DotPitchCommand(pitches, rows.dotPitch, step);
    // Pushing runs redo of the children, so the drawing changes here and not where they were
    // created.
    push(step);
}

void KActionDispatch::convert2PointSelected()
{
    if (!editrule::allows("转化为点"))
        return;
    const KEntityList before = KDocument::ins()->selectedEntities();
    if (before.isEmpty())
        return;
    KEntityList after;
    for (const KEntityPtr &e : before) {
        // The point sits in the middle of the shape's extents: x from 0 to 10 and y from 2 to 6
        // give (5, 4). For a bent or open shape this need not lie on its outline.
        const KEntityPtr point(new KEntityPoint((e->xmin + e->xmax) / 2, (e->ymin + e->ymax) / 2));
        e->copyAttributesTo(point);
        after.append(point);
    }
    push(new KModifyEntityCommand(before, after, QStringLiteral("convert2Point")));
}
