#pragma once

#include "settings/propertystore.h"
#include "vision/cprojection.h"

#include <QObject>
#include <QSharedPointer>
#include <QVector>

// The fitted registrations of the mark groups, indexed by group number;
// published to QML as "cprojection". The group registration stores them, the
// job's point mapping and the camera's position prediction read them from
// other threads: the list is guarded, and readers work on copies of the shared
// pointers, so a clear during a cut never frees a registration in use.
class KOutCProjection : public QObject
{
    Q_OBJECT
    // Kept for the QML side; nothing reads them.
    Q_PROPERTY(double X_offset MEMBER m_X_offset NOTIFY X_offsetChanged)
    Q_PROPERTY(double Y_offset MEMBER m_Y_offset NOTIFY Y_offsetChanged)
    Q_PROPERTY(double rot MEMBER m_rot NOTIFY rotChanged)
    Q_PROPERTY(double markNumbers MEMBER m_markNumbers NOTIFY markNumbersChanged)

public:
    static KOutCProjection *ins();

    // A copy of the store; entries of groups never fitted are null.
    QVector<QSharedPointer<CProjection>> projections() const;
    // Null when the group has no registration.
    QSharedPointer<CProjection> projection(int group) const;
    bool isRegistered(int group) const { return !projection(group).isNull(); }

public slots:
    void clearJection();
    // Stores jc at index groupNb, padding the store with null entries up to it.
    void setJection(int groupNb, QSharedPointer<CProjection> jc);

signals:
    void X_offsetChanged();
    void Y_offsetChanged();
    void rotChanged();
    void markNumbersChanged();

private:
    KOutCProjection() = default;

    double m_X_offset = 0;
    double m_Y_offset = 0;
    double m_rot = 0;
    double m_markNumbers = 0;
    mutable settingsstore::Mutex m_mutex;
    QVector<QSharedPointer<CProjection>> m_projections;
};
