/*
 * Keeps a set of boundary entities together with a lazily computed fill and hands both out as one
 * list of primitives. Reads go through filled, which lets the fill state decide whether rebuild
 * has to run. The transforms map every boundary and pass the results to derived, which makes a new
 * hatch whose fill is stale. The box and flags come from init, which both constructors call once
 * the boundaries are in place.
 */
#include "document/khatchentity.h"

#include "document/hatchfill.h"

#include <limits>

KEntityHatch::KEntityHatch(const KEntityList &bounds)
{
    for (const KEntityPtr &b : bounds)
        if (b)
            m_bounds.append(b->clone());
    init();
}

// Takes over boundaries that a transform has just created, which saves cloning them a second time.
// Unlike the public constructor it does not drop null entries.
KEntityHatch::KEntityHatch(const KEntityList &bounds, Adopt)
    : m_bounds(bounds)
{
    init();
}

void KEntityHatch::init()
{
    setFlag(Closed, false);
    setFlag(Clockwise, false);
    if (m_bounds.isEmpty())
        return;
    // One open boundary makes the whole hatch open, and a hatch without boundaries stays open
    // through the early return above.
    bool closed = true;
    double largest = -std::numeric_limits<double>::infinity();
    for (const KEntityPtr &b : m_bounds) {
        b->setFlag(Selected, false);
        closed = closed && b->testFlag(Closed);
        const double size = (b->xmax - b->xmin) + (b->ymax - b->ymin);
        if (size > largest) { // the first of equal ones keeps its place
            largest = size;
            setFlag(Clockwise, b->testFlag(Clockwise));
        }
    }
    setFlag(Closed, closed);
    const QRectF box = entitiesBoundingRect(m_bounds);
    xmin = box.left();
    ymin = box.top();
    xmax = box.right();
    ymax = box.bottom();
}

KHatchFillResult KEntityHatch::rebuild(const QList<KHatchFillParams> &sets) const
{
    KHatchFillResult result;
    for (const KContourGroup &group : collectHatchContours(m_bounds, KHatchTolerance::Outline)) {
        // The first entry of a group goes last: a group of outer, a, b is output as a, b, outer.
        result.contours += group.mid(1);
        result.contours.append(group.first());
    }
    result.fill = hatchFillPieces(m_bounds, sets);
    return result;
}

KHatchFillResult KEntityHatch::filled() const
{
    // The cast is needed because a refill clears the owner's PathDirty bit, although callers see a
    // const read.
    return m_fill.result(const_cast<KEntityHatch &>(*this),
                         [this](const QList<KHatchFillParams> &sets) { return rebuild(sets); });
}

void KEntityHatch::hatchFill() const
{
    filled();
}

KEntityList KEntityHatch::primitives() const
{
    return arrangeHatchPrimitives(filled(), enableContour(), contourFirst());
}

void KEntityHatch::setLayer(unsigned layer)
{
    KEntity::setLayer(layer); // clamped like every kind's, so no layer table is read past its end
    for (const KEntityPtr &b : m_bounds)
        b->setLayer(layer);
    m_fill.setPenNo(int(layer));
    setFlag(PathDirty, true);
}

template<class Op> KEntityList KEntityHatch::eachBound(Op op) const
{
    KEntityList out;
    for (const KEntityPtr &b : m_bounds)
        out.append(op(b));
    return out;
}

QSharedPointer<KEntityHatch> KEntityHatch::derived(const KEntityList &bounds, double angleStep) const
{
    QSharedPointer<KEntityHatch> h(new KEntityHatch(bounds, Adopt()));
    copyAttributesTo(h);
    // This marks the new fill stale, so the copy's fillPieces stays empty until something asks for
    // a fill.
    m_fill.copyTo(h->m_fill, angleStep);
    return h;
}

KEntityPtr KEntityHatch::translated(double dx, double dy) const
{
    const auto h = derived(eachBound([&](const KEntityPtr &b) { return b->translated(dx, dy); }), 0);
    // Only a move refills at once; the other transforms leave that to the first read.
    h->hatchFill();
    return h;
}

KEntityPtr KEntityHatch::clone() const
{
    return derived(eachBound([](const KEntityPtr &b) { return b->clone(); }), 0);
}

KEntityPtr KEntityHatch::reversed() const
{
    // Half a turn added to each set's angle makes the scan lines run the opposite way.
    return derived(eachBound([](const KEntityPtr &b) { return b->reversed(); }), 3.141592653589793);
}

KEntityPtr KEntityHatch::scaled(const QPointF &base, double sx, double sy) const
{
    // The line spacing is not scaled: at twice the size a 0.1 mm fill still has 0.1 mm between
    // lines, and so about twice as many of them.
    return derived(eachBound([&](const KEntityPtr &b) { return b->scaled(base, sx, sy); }), 0);
}

KEntityPtr KEntityHatch::rotated(const QPointF &base, double angleDeg) const
{
    // The sets keep radians, so 90 degrees adds about 1.5708 and the lines turn with the outline.
    return derived(eachBound([&](const KEntityPtr &b) { return b->rotated(base, angleDeg); }),
                   angleDeg * 0.017453292519943295);
}

KEntityPtr KEntityHatch::sheared(const QPointF &base, double shx, double shy) const
{
    return derived(eachBound([&](const KEntityPtr &b) { return b->sheared(base, shx, shy); }), 0);
}
