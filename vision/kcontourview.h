#pragma once

#include "settings/propertystore.h"

#include <QHash>
#include <QPolygon>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <atomic>

// The user contour models, published as "contourView": the store
// "PranixVision.db" in the working folder, the names for the user interface,
// the current model and its preview, painted where the vision dialog places
// the item.
//
// A model is its outline points in the order they were collected followed by
// its identify point (the last point is always the identify point), in picture
// pixels shifted so that the smallest x and y over all of them are 0.
//
// Threads: the store's connection lives on the GUI thread (openStore,
// storeModel, removeModel). loadContour, called by the recognizers on the
// preview loop and by painting, serves a copy of every stored model that the
// GUI thread fills from the store and refreshes after each commit, so no other
// thread touches the connection. Names, current name and the cache each have
// their own lock; modelUpdated is atomic.
class KContourView : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QStringList contourNames READ contourNames WRITE set_contourNames NOTIFY contourNamesChanged)
    Q_PROPERTY(QString currentName READ currentName WRITE set_currentName NOTIFY currentNameChanged)
    Q_PROPERTY(bool modelUpdated READ modelUpdated WRITE set_modelUpdated NOTIFY modelUpdatedChanged)

public:
    static KContourView *ins();

    // The names of the stored models, in store order.
    QStringList contourNames() const { return settingsstore::lockedCopy(m_contourNamesMutex, m_contourNames); }
    void set_contourNames(const QStringList &value);
    // The model shown and used by model recognition.
    QString currentName() const { return settingsstore::lockedCopy(m_currentNameMutex, m_currentName); }
    void set_currentName(const QString &value);
    // Set by every paint of the preview; the model recognizer clears it and
    // rebuilds its templates.
    bool modelUpdated() const { return m_modelUpdated.load(); }
    void set_modelUpdated(bool value);

    // Start-up: creates the vision folder, opens (creating) the store and
    // loads its names and models; the first name becomes current. Once; later
    // calls do nothing until closeStore.
    void openStore();
    // Closes the store and forgets names, models and the current name (exit,
    // and tests that start again from another working folder).
    void closeStore();

    // The points of model name, identify point last; empty when there is no
    // such model. Any thread.
    QPolygon loadContour(const QString &name) const;

    // Asks the operator for a name (preset to defaultName) and, when the name
    // is valid and an existing model of that name may be replaced, stores
    // points under it in one transaction. After the commit the name moves to
    // the end of contourNames and becomes current. False when nothing was
    // stored (cancelled, declined, invalid name, failed statement).
    bool storeModel(const QPolygon &points, const QString &defaultName);

    // Removes the model's rows, its name and the model file of that name in
    // the vision folder; the first remaining name becomes current. False when
    // the store refused (nothing changes).
    Q_INVOKABLE bool removeModel(const QString &name);

    // Empty when name can name a model: 1 to 50 characters, no control
    // character; otherwise the operator's message.
    static QString nameProblem(const QString &name);

    // Paints the current model's preview into painter over an item of size.
    void paintPreview(QPainter *painter, const QSizeF &size);
    void paint(QPainter *painter) override;

    static constexpr int maxNameLength = 50; // characters, the store's varchar(50)

signals:
    void contourNamesChanged();
    void currentNameChanged();
    void modelUpdatedChanged();

private:
    KContourView();

    // Reads every model of the store into the cache and returns the names.
    QStringList readStore();
    void setCached(const QString &name, const QPolygon &points);

    mutable settingsstore::Mutex m_contourNamesMutex;
    QStringList m_contourNames;
    mutable settingsstore::Mutex m_currentNameMutex;
    QString m_currentName;
    std::atomic<bool> m_modelUpdated {false};
    bool m_open = false; // GUI thread only

    // Every stored model by name, as committed.
    mutable settingsstore::Mutex m_cacheMutex;
    QHash<QString, QPolygon> m_cache;
};
