#include "vision/koutcprojection.h"

KOutCProjection *KOutCProjection::ins()
{
    static KOutCProjection *instance = new KOutCProjection;
    return instance;
}

void KOutCProjection::clearJection()
{
    settingsstore::Lock lock(m_mutex);
    m_projections.clear();
}

void KOutCProjection::setProjection(int group, const CProjection &projection)
{
    if (group < 0)
        return;
    settingsstore::Lock lock(m_mutex);
    if (m_projections.size() <= group)
        m_projections.resize(group + 1);
    m_projections[group] = QSharedPointer<const CProjection>::create(projection);
}

QSharedPointer<const CProjection> KOutCProjection::projection(int group) const
{
    settingsstore::Lock lock(m_mutex);
    return group >= 0 && group < m_projections.size() ? m_projections.at(group) : nullptr;
}
