// Selection slots of the dispatcher: bulk rules, similar shapes, parallel
// lines, picking and snapping, the box of the selection, and the automatic
// corner rounding of the selection.
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "geometry/cornerfillet.h"

#include <cmath>

namespace {

constexpr int SameReferences = 20; // selected shapes that selectSame compares with
constexpr double SameSizeTolerance = 0.001; // mm
constexpr float ParallelTolerance = 1e-6f; // raw cross product, mm²
constexpr double RoundingChord = 1e-4; // mm, flattening of the path that is rounded

// Runs rule over every entity of the document, frozen or hidden layers alike,
// and repaints; an empty document is left alone and not repainted.
template<class Rule> void eachEntity(Rule rule)
{
    const KEntityList all = KDocument::ins()->entities();
    if (all.isEmpty())
        return;
    for (const KEntityPtr &e : all)
        rule(*e);
    emit KDrawingView::ins()->notifyUpdate();
}

void addWhen(KEntity &e, bool condition)
{
    if (condition)
        e.setFlag(KEntity::Selected, true);
}

// The rounded copy of an entity, or null when none of its corners was rounded.
KEntityPtr roundedCopy(const KEntityPtr &e, const KCornerRounding &rounding)
{
    const KCutPath path = e->buildPath(RoundingChord);
    if (path.segments.empty())
        return {};
    int rounded = 0;
    const std::vector<KCutSegment> out =
        roundCorners(path.segments(), e->isClosed(), e->testFlag(KEntity::Negative),
                     e->testFlag(KEntity::Clockwise), rounding, &rounded);
    if (rounded == 0)
        return {};
    KEntityPtr polyline(new KEntityPolyline(verticesAlong(out)));
    // The replacement stays what its source was: layer, side, group, craft, order.
    // Closed and clockwise follow from the polyline's own vertices.
    e->copyAttributesTo(polyline);
    return polyline;
}

} // namespace

void KActionDispatch::select(const QPointF &p1, const QPointF &p2)
{
    KDocument::ins()->select(p1, p2);
}

void KActionDispatch::selectAll()
{
    eachEntity([](KEntity &e) { e.setFlag(KEntity::Selected, true); });
}

void KActionDispatch::selectInverted()
{
    eachEntity([](KEntity &e) { e.setFlag(KEntity::Selected, !e.isSelected()); });
}

void KActionDispatch::selectClosed()
{
    eachEntity([](KEntity &e) { addWhen(e, e.isClosed()); });
}

void KActionDispatch::selectOpened()
{
    eachEntity([](KEntity &e) { addWhen(e, !e.isClosed()); });
}

void KActionDispatch::selectCutted()
{
    eachEntity([](KEntity &e) { e.setFlag(KEntity::Selected, e.testFlag(KEntity::AlreadyCut)); });
}

void KActionDispatch::selectNoCutted()
{
    eachEntity([](KEntity &e) { e.setFlag(KEntity::Selected, !e.testFlag(KEntity::AlreadyCut)); });
}

void KActionDispatch::selectLayer(int index)
{
    eachEntity([index](KEntity &e) { addWhen(e, e.layer() == index); });
}

void KActionDispatch::selectType(int type)
{
    eachEntity([type](KEntity &e) { addWhen(e, e.type() == type); });
}

void KActionDispatch::selectMarkGroup(int index)
{
    eachEntity([index](KEntity &e) { addWhen(e, e.groupId() == index); });
}

void KActionDispatch::selectSmallerThan(double value)
{
    if (KDocument::ins()->count() == 0)
        return;
    qInfo("%s", qPrintable(QString::asprintf("选择小于%f", value)));
    eachEntity([value](KEntity &e) { addWhen(e, value > e.xmax - e.xmin && value > e.ymax - e.ymin); });
}

void KActionDispatch::selectSame()
{
    KDocument *doc = KDocument::ins();
    const KEntityList selected = doc->selectedEntities();
    if (selected.isEmpty())
        return;
    struct Reference
    {
        int type;
        double width, height;
    };
    std::vector<Reference> refs;
    for (int i = 0; i < selected.size() && i < SameReferences; ++i) {
        const KEntity &r = *selected.at(i);
        refs.push_back({r.type(), r.xmax - r.xmin, r.ymax - r.ymin});
    }
    eachEntity([&refs](KEntity &e) {
        const int type = e.type();
        const double w = e.xmax - e.xmin, h = e.ymax - e.ymin;
        for (const Reference &r : refs) {
            if (type == r.type && std::fabs(w - r.width) < SameSizeTolerance
                && std::fabs(h - r.height) < SameSizeTolerance) {
                e.setFlag(KEntity::Selected, true);
                return;
            }
        }
    });
}

void KActionDispatch::selectParallelLines()
{
    KDocument *doc = KDocument::ins();
    const KEntityList selected = doc->selectedEntities();
    if (selected.size() != 1) {
        qInfo("只能选中一个图形，才可操作");
        return;
    }
    const KEntityPtr &ref = selected.first();
    // In single precision, as the cross product has always been formed.
    const float rx = float(ref->startPoint().x() - ref->endPoint().x());
    const float ry = float(ref->startPoint().y() - ref->endPoint().y());
    for (const KEntityPtr &e : doc->entities()) {
        if (e->type() != KEntity::LineType || e->isSelected())
            continue;
        const QPointF s = e->startPoint(), t = e->endPoint();
        const float dx = float(t.x() - s.x()), dy = float(t.y() - s.y());
        const float cross = rx * dy - dx * ry;
        if (std::fabs(cross) < ParallelTolerance)
            e->setFlag(KEntity::Selected, true);
    }
    emit KDrawingView::ins()->notifyUpdate();
}

QPointF KActionDispatch::getSnapPoint(const QPointF &p)
{
    return KDocument::ins()->snapPoint(p);
}

QPointF KActionDispatch::getSnapPointSelected(const QPointF &p)
{
    return KDocument::ins()->snapPointSelected(p);
}

QPointF KActionDispatch::getNearestPoint(const QPointF &p)
{
    return KDocument::ins()->nearestPoint(p);
}

QPointF KActionDispatch::getNearestPointSelected(const QPointF &p)
{
    return KDocument::ins()->nearestPointSelected(p);
}

QRectF KActionDispatch::getSelectedBox()
{
    const KEntityList selected = KDocument::ins()->selectedEntities();
    if (selected.isEmpty())
        return QRectF(0, 0, 0, 0);
    return entitiesBoundingRect(selected);
}

void KActionDispatch::selectReverseAngle(double radius, double minAngle, double maxAngle, bool notChangeStart)
{
    if (!editrule::allows("倒圆角"))
        return;
    KCornerRounding rounding;
    rounding.radius = radius;
    rounding.minAngle = minAngle;
    rounding.maxAngle = maxAngle;
    rounding.keepStart = notChangeStart;
    KEntityList before, after;
    for (const KEntityPtr &e : KDocument::ins()->selectedEntities()) {
        const KEntityPtr copy = roundedCopy(e, rounding);
        if (!copy)
            continue; // nothing rounded: the shape keeps its own kind
        before.append(e);
        after.append(copy);
    }
    editcommand::push(before, after, QStringLiteral("编辑"));
}
