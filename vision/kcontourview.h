#pragma once

#include "settings/propertystore.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The user contour models, published as "contourView". So far only the names
// of the stored models and the current one, which the mark groups bind marks
// to; the model store, its editor and the preview come with the contour
// model service.
class KContourView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList contourNames READ contourNames WRITE set_contourNames NOTIFY contourNamesChanged)
    Q_PROPERTY(QString currentName READ currentName WRITE set_currentName NOTIFY currentNameChanged)

public:
    static KContourView *ins();

    // The names of the stored models, in store order.
    QStringList contourNames() const { return settingsstore::lockedCopy(m_contourNamesMutex, m_contourNames); }
    void set_contourNames(const QStringList &value);
    // The model that recognition uses when a mark names none.
    QString currentName() const { return settingsstore::lockedCopy(m_currentNameMutex, m_currentName); }
    void set_currentName(const QString &value);

signals:
    void contourNamesChanged();
    void currentNameChanged();

private:
    KContourView() = default;

    mutable settingsstore::Mutex m_contourNamesMutex;
    QStringList m_contourNames;
    mutable settingsstore::Mutex m_currentNameMutex;
    QString m_currentName;
};
