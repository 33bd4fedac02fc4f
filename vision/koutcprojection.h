#pragma once

#include "settings/propertystore.h"

#include <QPointF>
#include <QSharedPointer>
#include <QTransform>
#include <QVector>

// The registration of one mark group: the transform from drawing to machine
// coordinates fitted from its marks.
struct CProjection
{
    QTransform transform;
    QPointF map(const QPointF &p) const { return transform.map(p); }
};

// The per-group registrations, indexed by group number. The fit stores them,
// jobs read them from the cutting thread; every access is under one lock.
class KOutCProjection
{
public:
    static KOutCProjection *ins();

    // Empties the per-group registrations.
    void clearJection();
    void setProjection(int group, const CProjection &projection);
    // Null when the group has no registration.
    QSharedPointer<const CProjection> projection(int group) const;
    bool isRegistered(int group) const { return !projection(group).isNull(); }

private:
    KOutCProjection() = default;

    mutable settingsstore::Mutex m_mutex;
    QVector<QSharedPointer<const CProjection>> m_projections;
};
