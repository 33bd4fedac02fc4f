/*
 * Holds the fill settings and the last fill of an entity, and rebuilds that fill on demand.
 * Setters change the sets under the lock and raise the stale mark; result checks the mark and the
 * owner's dirty bit, and calls the builder only if one of them is set. The two contour switches
 * only affect how the pieces are arranged afterwards, so changing them costs no refill.
 */
#include "document/khatchfillparams.h"

#include "document/hatchfill.h"

#include <QMutexLocker>

#include <limits>

KEntityList arrangeHatchPrimitives(const KHatchFillResult &result, bool enableContour, bool contourFirst)
{
    if (result.fill.isEmpty())
        return result.contours;
    if (!enableContour)
        return result.fill;
    return contourFirst ? result.contours + result.fill : result.fill + result.contours;
}

KHatchFillState::KHatchFillState()
{
    // The list has its full length from the start, which is what lets setSet index it after a
    // plain range check.
    for (int i = 0; i < HatchFillSetCount; ++i)
        m_sets.append(KHatchFillParams());
}

QList<KHatchFillParams> KHatchFillState::sets() const
{
    settingsstore::Lock lock(m_lock);
    return m_sets;
}

bool KHatchFillState::setSet(int index, const KHatchFillParams &set)
{
    if (index < 0 || index >= HatchFillSetCount)
        return false;
    settingsstore::Lock lock(m_lock);
    m_sets[index] = set;
    m_stale.store(true);
    return true;
}

void KHatchFillState::setPenNo(int layer)
{
    settingsstore::Lock lock(m_lock);
    for (KHatchFillParams &set : m_sets)
        set.penNo = layer;
    m_stale.store(true);
}

KHatchFillResult KHatchFillState::result(KEntity &owner, const Builder &build)
{
    settingsstore::Lock lock(m_lock);
    if (m_stale.load() || owner.testFlag(KEntity::PathDirty)) {
        // Both marks are cleared before building, so a markStale that arrives during the build
        // survives and causes another rebuild on the next read.
        m_stale.store(false);
        owner.setFlag(KEntity::PathDirty, false);
        m_result = build(m_sets);
    }
    return m_result;
}

KHatchFillResult KHatchFillState::cached() const
{
    settingsstore::Lock lock(m_lock);
    return m_result;
}

void KHatchFillState::copyTo(KHatchFillState &other, double angleStep) const
{
    // sets releases this state's lock before the other one is taken; the two are never held
    // together, so copies in opposite directions cannot deadlock.
    QList<KHatchFillParams> copy = sets();
    for (KHatchFillParams &set : copy)
        set.angle += angleStep;
    {
        settingsstore::Lock lock(other.m_lock);
        other.m_sets = copy;
        other.m_stale.store(true);
    }
    other.setEnableContour(enableContour());
    other.setContourFirst(contourFirst());
}

KEntityList KHatchFillState::outlinePrimitives(KEntity &owner, const KEntityList &outlines)
{
    // Capturing the outlines by reference is fine because result runs the builder before it
    // returns and does not keep it.
    const KHatchFillResult r = result(owner, [&outlines](const QList<KHatchFillParams> &sets) {
        return KHatchFillResult {outlines, hatchFillPieces(outlines, sets)};
    });
    // The outlines as they are now; the fill as the cache holds it.
    return arrangeHatchPrimitives({outlines, r.fill}, enableContour(), contourFirst());
}

bool KFilledEntity::setFillParams(int index, const KHatchFillParams &set)
{
    if (!m_fill.setSet(index, set))
        return false;
    // The stale mark covers only the fill; the owner's bit also tells the cut path's cache that it
    // is out of date.
    setFlag(PathDirty, true);
    return true;
}

QPointF KFilledEntity::nearestPoint(const QPointF &) const
{
    const double far = std::numeric_limits<double>::max();
    return {far, far};
}
