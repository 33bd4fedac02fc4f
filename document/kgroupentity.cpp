/*
 * Binds several entities into one that answers with their joint bounding box, direction and
 * nearest point. The constructor works out the flags and the box from the members; nothing here
 * updates them when a member's geometry changes later. The transforms run through eachMember,
 * which builds a new group from the changed members, whereas setLayer and setGroupId write into
 * the shared members themselves.
 */
#include "document/kgroupentity.h"

#include "geometry/nearest.h"

#include <QVector2D>

#include <cmath>

// The list holds pointers, so clearing Selected below also deselects the caller's own objects. An
// empty list gives a group that counts as closed and keeps the box of the base class.
KEntityGroup::KEntityGroup(const KEntityList &members)
    : m_members(members)
{
    setFlag(Closed, true);
    setFlag(Clockwise, false);
    double largest = -INFINITY;
    for (const KEntityPtr &m : m_members) {
        m->setFlag(Selected, false);
        if (!m->testFlag(Closed))
            setFlag(Closed, false);
        const double size = (m->xmax - m->xmin) + (m->ymax - m->ymin);
        // The strict comparison lets the first of equally large members set the direction: with
        // sizes 30, 50, 50 the second member decides.
        if (size > largest) {
            largest = size;
            setFlag(Clockwise, m->testFlag(Clockwise));
        }
    }
    if (m_members.isEmpty())
        return;
    const QRectF box = entitiesBoundingRect(m_members);
    xmin = box.left();
    ymin = box.top();
    xmax = box.right();
    ymax = box.bottom();
}

template<class Op> KEntityPtr KEntityGroup::eachMember(Op op) const
{
    KEntityList out;
    for (const KEntityPtr &m : m_members)
        out.append(op(m));
    // The constructor derives the box from the new members, so no transform has to compute it.
    return withAttributes(KEntityPtr(new KEntityGroup(out)));
}

KEntityPtr KEntityGroup::translated(double dx, double dy) const
{
    return eachMember([&](const KEntityPtr &m) { return m->translated(dx, dy); });
}

KEntityPtr KEntityGroup::clone() const
{
    return eachMember([](const KEntityPtr &m) { return m->clone(); });
}

KEntityPtr KEntityGroup::reversed() const
{
    return eachMember([](const KEntityPtr &m) { return m->reversed(); });
}

KEntityPtr KEntityGroup::scaled(const QPointF &base, double sx, double sy) const
{
    return eachMember([&](const KEntityPtr &m) { return m->scaled(base, sx, sy); });
}

KEntityPtr KEntityGroup::rotated(const QPointF &base, double angleDeg) const
{
    return eachMember([&](const KEntityPtr &m) { return m->rotated(base, angleDeg); });
}

KEntityPtr KEntityGroup::sheared(const QPointF &base, double shx, double shy) const
{
    return eachMember([&](const KEntityPtr &m) { return m->sheared(base, shx, shy); });
}

std::vector<QPointF> KEntityGroup::toPoints(double) const
{
    if (m_members.isEmpty())
        return {};
    return {m_members.first()->startPoint()};
}

QPointF KEntityGroup::nearestPoint(const QPointF &q) const
{
    QPointF best = noNearestPoint();
    float bestDistance = INFINITY;
    for (const KEntityPtr &m : m_members) {
        const QPointF candidate = m->nearestPoint(q);
        const float d = QVector2D(candidate - q).lengthSquared();
        // On a tie the earlier member wins; an infinite distance is never less than the starting
        // value, so such a candidate is not taken.
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}

void KEntityGroup::setLayer(unsigned layer)
{
    KEntity::setLayer(layer);
    for (const KEntityPtr &m : m_members)
        m->setLayer(layer);
}

void KEntityGroup::setGroupId(int id)
{
    KEntity::setGroupId(id);
    for (const KEntityPtr &m : m_members)
        m->setGroupId(id);
}

QPointF KEntityGroup::startPoint()
{
    return m_members.isEmpty() ? QPointF() : m_members.first()->startPoint();
}

QPointF KEntityGroup::endPoint()
{
    return m_members.isEmpty() ? QPointF() : m_members.last()->endPoint();
}
