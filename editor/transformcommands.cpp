// Geometric transforms of the selection, cut direction and cut side, and the
// sorting of nested contours into positive and negative cuts.
#include "document/explode.h"
#include "document/kdocument.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "settings/kusersetting.h"

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cmath>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using editcommand::WhenEmpty;

namespace {

constexpr double ZeroFactor = 1e-6; // scale factors below this count as 0
constexpr double NestingChord = 0.05; // mm, outlines compared for nesting

// Texts are moved by turns and shears but keep upright; say so when one is involved.
void tellAboutTexts()
{
    // The selection is searched in exploded form, and the first text ends the search, so one call
    // shows at most one message.
    for (const KEntityPtr &e : explodeEntities(KDocument::ins()->selectedEntities(), false, false)) {
        if (e->type() == KEntity::TextType) {
            emit KDrawingView::ins()->notifyDrawInfo(QStringLiteral("文字只随图形移动，不旋转也不倾斜"));
            return;
        }
    }
}

// The selection moved so that each box lines up with the box of all.
void align(const QString &text, const std::function<QPointF(const QRectF &all, const KEntity &e)> &shift)
{
    // Measured once, before anything is mapped, so that all entities are shifted against the same
    // box.
    const QRectF all = entitiesBoundingRect(KDocument::ins()->selectedEntities());
    editcommand::mapSelected(text, WhenEmpty::Nothing, [&](const KEntityPtr &e) {
        const QPointF d = shift(all, *e);
        // Builds a moved entity and leaves the selected one as it is, since the undo puts the old
        // objects back.
        return e->translated(d.x(), d.y());
    });
}

} // namespace

void KActionDispatch::tanslateSelected(double dx, double dy)
{
    if (!editrule::allows("平移"))
        return;
    // With nothing selected this slot leaves no undo step, while translateSelected below pushes an
    // empty one. The tests hold both to this difference.
    editcommand::mapSelected(QStringLiteral("平移"), WhenEmpty::Nothing,
                             [=](const KEntityPtr &e) { return e->translated(dx, dy); });
}

void KActionDispatch::translateSelected()
{
    if (!editrule::allows("拖动"))
        return;
    // The distance is read once and captured by value, so all entities of the step move by the
    // same amount.
    const double dx = KDrawingView::ins()->dragX(), dy = KDrawingView::ins()->dragY();
    editcommand::mapSelected(QStringLiteral("translateSelected"), WhenEmpty::EmptyStep,
                             [=](const KEntityPtr &e) { return e->translated(dx, dy); });
}

// The angle is in degrees and counts from x towards y: 90 about the origin takes (1, 0) to (0, 1).
void KActionDispatch::rotateSelected(const QPointF &ref, double angle)
{
    if (!editrule::allows("旋转"))
        return;
    // Comes after the rule check, so a refused rotation shows no message about texts.
    tellAboutTexts();
    editcommand::mapSelected(QStringLiteral("旋转"), WhenEmpty::Nothing,
                             [&](const KEntityPtr &e) { return e->rotated(ref, angle); });
}

void KActionDispatch::scaleSelected(const QPointF &ref, double sx, double sy)
{
    if (!editrule::allows("尺寸"))
        return;
    // Read once, because it decides two things that must agree: whether the selection grows and
    // which point each shape is scaled about.
    const bool similar = KUserSetting::ins()->scaleApplyToSimilar();
    if (similar)
        selectSame(); // grows the selection even when the scale is then refused
    // Counted only after selectSame(), which may have changed the selection.
    if (KDocument::ins()->selectedCount() == 0)
        return;
    // A single zero factor means "same as the other": 0 and 2 become 2 and 2. Two zeros would
    // collapse the shape and are refused. The comparison uses the magnitude, so a negative factor
    // is kept.
    const bool zeroX = std::fabs(sx) < ZeroFactor, zeroY = std::fabs(sy) < ZeroFactor;
    if (zeroX && zeroY)
        return;
    if (zeroX)
        sx = sy;
    else if (zeroY)
        sy = sx;
    editcommand::mapSelected(QStringLiteral("缩放"), WhenEmpty::Nothing, [&](const KEntityPtr &e) {
        // With similar shapes each one stays centred where it is; scaling them about the common
        // point would also move them apart or together.
        const QPointF base = similar ? e->boundingRect().center() : ref;
        return e->scaled(base, sx, sy);
    });
}

void KActionDispatch::mirrorSelected(const QPointF &ref, int type)
{
    if (!editrule::allows("镜像"))
        return;
    // Type 0 gives the factors -1 and 1, a mirror about the vertical line through ref; any other
    // type gives 1 and -1, a mirror about the horizontal one. With ref.x() = 5 and type 0, x = 1
    // lands on 9.
    const double sx = type == 0 ? -1 : 1;
    editcommand::mapSelected(QStringLiteral("镜像"), WhenEmpty::Nothing,
                             [&](const KEntityPtr &e) { return e->scaled(ref, sx, -sx); });
}

void KActionDispatch::shearSelected(const QPointF &ref, double ax, double ay)
{
    // The name asked of the rule differs from the text of the undo step, here as in scaleSelected,
    // so the two strings cannot be merged into one constant.
    if (!editrule::allows("错切"))
        return;
    tellAboutTexts();
    editcommand::mapSelected(QStringLiteral("倾斜"), WhenEmpty::Nothing,
                             [&](const KEntityPtr &e) { return e->sheared(ref, ax, ay); });
}

void KActionDispatch::alignToLeft()
{
    if (!editrule::allows("左对齐"))
        return;
    align(QStringLiteral("alignToLeft"), [](const QRectF &b, const KEntity &e) { return QPointF(b.left() - e.xmin, 0); });
}

void KActionDispatch::alignToRight()
{
    if (!editrule::allows("右对齐"))
        return;
    // QRectF::right() is left plus width without the offset of one that QRect has, so it can be
    // compared directly with xmax.
    align(QStringLiteral("alignToRight"),
          [](const QRectF &b, const KEntity &e) { return QPointF(b.right() - e.xmax, 0); });
}

void KActionDispatch::alignToTop()
{
    if (!editrule::allows("上对齐"))
        return;
    // y up: the box's bottom() is its largest y.
    align(QStringLiteral("alignToTop"), [](const QRectF &b, const KEntity &e) { return QPointF(0, b.bottom() - e.ymax); });
}

void KActionDispatch::alignToBottom()
{
    if (!editrule::allows("下对齐"))
        return;
    // The counterpart of the case above: with y up, top() is the smallest y of the box and belongs
    // with ymin.
    align(QStringLiteral("alignToBottom"), [](const QRectF &b, const KEntity &e) { return QPointF(0, b.top() - e.ymin); });
}

void KActionDispatch::alignToVertical()
{
    if (!editrule::allows("竖对齐"))
        return;
    // Centres an entity on the middle of the common box in x only. A box from 0 to 4 and an entity
    // from 1 to 2 give 2 - 1.5 = 0.5; y stays as it is.
    align(QStringLiteral("alignToVertical"),
          [](const QRectF &b, const KEntity &e) { return QPointF(b.center().x() - (e.xmin + e.xmax) / 2, 0); });
}

void KActionDispatch::alignToHorizontal()
{
    if (!editrule::allows("横对齐"))
        return;
    align(QStringLiteral("alignToHorizontal"),
          [](const QRectF &b, const KEntity &e) { return QPointF(0, b.center().y() - (e.ymin + e.ymax) / 2); });
}

void KActionDispatch::reverseSelected()
{
    if (!editrule::allows("反向"))
        return;
    editcommand::mapSelected(QStringLiteral("reverse"), WhenEmpty::EmptyStep,
                             [](const KEntityPtr &e) { return e->reversed(); });
}

void KActionDispatch::cwSelected()
{
    if (!editrule::allows("顺时针"))
        return;
    editcommand::mapSelected(QStringLiteral("cw"), WhenEmpty::EmptyStep, [](const KEntityPtr &e) {
        // An entity that is already clockwise is passed through as the same object, so it keeps
        // its identity across the step.
        return e->testFlag(KEntity::Clockwise) ? e : e->reversed();
    });
}

void KActionDispatch::ccwSelected()
{
    if (!editrule::allows("逆时针"))
        return;
    editcommand::mapSelected(QStringLiteral("ccw"), WhenEmpty::EmptyStep, [](const KEntityPtr &e) {
        return e->testFlag(KEntity::Clockwise) ? e->reversed() : e;
    });
}

void KActionDispatch::positiveSelected()
{
    if (!editrule::allows("阳切"))
        return;
    editcommand::mapSelected(QStringLiteral("positive"), WhenEmpty::EmptyStep, [](const KEntityPtr &e) {
        // The flag is set on a clone; changed in place, the original would come back from an undo
        // with the new side.
        KEntityPtr c = e->clone();
        c->setFlag(KEntity::Negative, false);
        return c;
    });
}

void KActionDispatch::nagativeSelected()
{
    if (!editrule::allows("阴切"))
        return;
    editcommand::mapSelected(QStringLiteral("nagative"), WhenEmpty::EmptyStep, [](const KEntityPtr &e) {
        // Cloned even if the flag is already set, so each selected entity is replaced, unlike in
        // the two direction slots.
        KEntityPtr c = e->clone();
        c->setFlag(KEntity::Negative, true);
        return c;
    });
}

// Peels the selection from the outside in. Each pass takes the contours that lie inside no other
// remaining one, gives them the side of that pass and removes them. Concentric circles of radius
// 30, 20 and 10 go in passes 0, 1 and 2 and become positive, negative and positive.
void KActionDispatch::identityNegative()
{
    if (!editrule::allows("识别阴阳切"))
        return;
    using Point = bg::model::d2::point_xy<double>;
    using Box = bg::model::box<Point>;
    using Polygon = bg::model::polygon<Point>;
    using Item = std::pair<Box, int>; // index into the candidates

    KEntityList before;
    std::vector<Polygon> outlines;
    std::vector<Item> items;
    for (const KEntityPtr &e : KDocument::ins()->selectedEntities()) {
        // Open shapes and points enter neither list, so they stay in the document with the side
        // they had.
        if (!e->isClosed() || e->type() == KEntity::PointType)
            continue;
        Polygon polygon;
        for (const QPointF &p : e->toPoints(NestingChord))
            bg::append(polygon.outer(), Point(p.x(), p.y()));
        // Closes the ring and puts it in the orientation Boost expects; without this, relate()
        // could give wrong answers.
        bg::correct(polygon);
        // Must come before the append: the size at this moment is the index the entity gets in
        // before and its outline in outlines.
        items.emplace_back(Box(Point(e->xmin, e->ymin), Point(e->xmax, e->ymax)), before.size());
        before.append(e);
        outlines.push_back(std::move(polygon));
    }
    bgi::rtree<Item, bgi::rstar<16>> index(items.begin(), items.end());
    // The first shape must share interior with the second, and neither its interior nor its
    // boundary may reach outside. Touching the outer contour from within still counts as inside.
    static const bg::de9im::mask within("T*F**F***");

    KEntityList after;
    after.reserve(before.size());
    for (int pass = 0; !index.empty(); ++pass) {
        // Collected first and removed after the loop, since removing from the tree while iterating
        // over it would invalidate the iterators.
        std::vector<Item> outermost;
        std::vector<Item> around;
        for (const Item &h : index) {
            const Box &hb = h.first;
            // The vector is reused, and the query only appends to it.
            around.clear();
            // A cheap first choice: a contour can only lie inside one whose box covers its own.
            // The box alone proves nothing, as a shape in the notch of an L shows, so the outlines
            // are compared afterwards.
            index.query(bgi::covers(hb), std::back_inserter(around));
            bool inside = false;
            for (const Item &p : around) {
                if (bg::equals(p.first, hb))
                    continue; // equal boxes, h itself among them, never nest
                if (bg::relate(outlines[size_t(h.second)], outlines[size_t(p.second)], within)) {
                    inside = true;
                    break;
                }
            }
            if (!inside)
                outermost.push_back(h);
        }
        if (outermost.empty()) // cannot happen for true nesting; never loop for ever
            outermost.assign(index.begin(), index.end());
        for (const Item &item : outermost) {
            KEntityPtr c = before.at(item.second)->clone();
            // Even passes are positive and odd ones negative, whatever side the source had.
            c->setFlag(KEntity::Negative, pass % 2 == 1);
            after.append(c);
            // Removal compares box and index, so of two contours with equal boxes the right one
            // goes. Each pass removes at least one item, which ends the outer loop.
            index.remove(item);
        }
    }
    // Pushed even if no closed contour was found; both lists are then empty and the step changes
    // nothing, as in the other cut side slots.
    editcommand::push(before, after, QStringLiteral("identityNegative"));
}
