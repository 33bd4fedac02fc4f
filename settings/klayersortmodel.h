#pragma once

#include "document/kentity.h"
#include "settings/layercount.h"
#include "settings/propertystore.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

// One step of the layer processing order: the layer cut at this step, the
// algorithm that orders its shapes, and how many primitives it holds.
struct KLayerSortItem
{
    int entityCount = 0; // primitives on layerIndex, as last counted
    int layerIndex = 0; // 0 .. 16
    int sortType = 0; // sort algorithm code 0 .. 9
};

// The order in which the drawing's layers are processed, one row per step,
// shown by the layer order dialog ("layerSortModel") and walked row by row by
// the editor's layer sort. Row 0 always holds layer 0 and every layer stands
// in exactly one row; a row's sort type stays with the row when layers move.
// Lives in memory only: every start begins with layer i at step i, sort type 0.
// All operations run on the GUI thread.
class KLayerSortModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE set_currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QList<int> sortTypes READ sortTypes WRITE set_sortTypes NOTIFY sortTypesChanged)

public:
    enum Roles {
        EntityCountRole = Qt::UserRole + 1, // 257
        LayerIndexRole, // 258
        SortTypeRole, // 259
    };

    // Layer i at step i, every sort type 0, currentIndex 1.
    explicit KLayerSortModel(QObject *parent = nullptr);

    static KLayerSortModel *ins();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The selected row (step) of the dialog.
    int currentIndex() const { return m_currentIndex; }
    void set_currentIndex(int value);
    // Sort type of each row; setSortType keeps it equal to the rows' own.
    QList<int> sortTypes() const { return settingsstore::lockedCopy(m_sortTypesMutex, m_sortTypes); }
    void set_sortTypes(const QList<int> &value);

    // The rows in processing order, for the editor's layer sort.
    QList<KLayerSortItem> items() const { return m_items; }

    // Counts the primitives of entities (groups, texts, barcodes and hatches
    // exploded) per layer into the rows; primitives on a layer above 16 are
    // not counted.
    void countEntities(const KEntityList &entities);

public slots:
    // Exchange the selected row's layer (with its count) with the row above or
    // below and follow it with the selection; row 0 never moves.
    void toUp();
    void toDown();
    // Sort type of row idx (1 .. 16); other rows change nothing.
    void setSortType(int idx, int type);
    // Counts the document's entities (see countEntities).
    void updateEntitysCount();
    // Sort type of row index; 0, logged, for an index outside the rows.
    int getCurrentSortType(int index);

signals:
    void currentIndexChanged();
    void sortTypesChanged();

private:
    void exchangeLayers(int row, int other);

    QList<KLayerSortItem> m_items;
    int m_currentIndex = 1;
    mutable settingsstore::Mutex m_sortTypesMutex;
    QList<int> m_sortTypes;
};
