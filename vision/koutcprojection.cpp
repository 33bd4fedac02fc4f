/*
 * Keeps the registrations in a vector indexed by group number; the accessors and both slots lock
 * the same mutex for as long as they touch it.
 */
#include "vision/koutcprojection.h"
#include "settings/applicationthread.h"

KOutCProjection *KOutCProjection::ins()
{
    static KOutCProjection *instance = onApplicationThread(new KOutCProjection);
    return instance;
}

QVector<QSharedPointer<CProjection>> KOutCProjection::projections() const
{
    settingsstore::Lock lock(m_mutex);
    return m_projections;
}

QSharedPointer<CProjection> KOutCProjection::projection(int group) const
{
    settingsstore::Lock lock(m_mutex);
    return group >= 0 && group < m_projections.size() ? m_projections.at(group) : nullptr;
}

void KOutCProjection::clearJection()
{
    settingsstore::Lock lock(m_mutex);
    m_projections.clear();
}

void KOutCProjection::setJection(int groupNb, QSharedPointer<CProjection> jc)
{
    if (groupNb < 0)
        return;
    settingsstore::Lock lock(m_mutex);
    if (groupNb < m_projections.size()) {
        m_projections[groupNb] = jc;
        return;
    }
    // With two entries and groupNb 5, resize fills 2 to 4 with null and append puts jc at 5.
    m_projections.resize(groupNb);
    m_projections.append(jc);
}
