/*
 * Holds the processing order as rows that pair a step with a layer, and lets the dialog move
 * layers, choose sort types and refresh the primitive counts. Moving exchanges the layer and its
 * count between neighbouring rows and leaves the sort type with the step. Sort types are held
 * twice, in the rows and in a mutex-guarded list; setSortType writes both.
 */
#include "klayersortmodel.h"

#include "document/explode.h"

#if __has_include("document/kdocument.h")
#include "document/kdocument.h"
#include "settings/applicationthread.h"
#define PRANIX_HAS_DOCUMENT 1
#endif

#include <QDebug>

#include <array>

namespace {

constexpr int sortTypeCount = 10; // codes 0 .. 9, from "从左到右" to "自定义方向"

// Row 0 is excluded, so moving up ends at row 1, and moving down ends at the last row, 16.
bool movableRow(int row)
{
    return row >= 1 && row < LAYER_COUNT;
}

} // namespace

KLayerSortModel::KLayerSortModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_sortTypes(settingsstore::filled(LAYER_COUNT, 0))
{
    for (int layer = 0; layer < LAYER_COUNT; ++layer) {
        KLayerSortItem item;
        item.layerIndex = layer;
        m_items.append(item);
    }
}

KLayerSortModel *KLayerSortModel::ins()
{
    static KLayerSortModel *instance = onApplicationThread(new KLayerSortModel);
    return instance;
}

int KLayerSortModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_items.size();
}

QVariant KLayerSortModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return QVariant();
    const KLayerSortItem &item = m_items.at(index.row());
    switch (role) {
    case EntityCountRole:
        return item.entityCount;
    case LayerIndexRole:
        return item.layerIndex;
    case SortTypeRole:
        return item.sortType;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> KLayerSortModel::roleNames() const
{
    return {{EntityCountRole, "entityCount"}, {LayerIndexRole, "layerIndex"}, {SortTypeRole, "sortType"}};
}

void KLayerSortModel::set_currentIndex(int value)
{
    if (m_currentIndex == value)
        return;
    m_currentIndex = value;
    emit currentIndexChanged();
}

void KLayerSortModel::set_sortTypes(const QList<int> &value)
{
    if (!settingsstore::acceptLength("sortTypes", value.size(), LAYER_COUNT))
        return;
    if (settingsstore::replaceIfChanged(m_sortTypesMutex, m_sortTypes, value))
        emit sortTypesChanged();
}

// The callers guarantee two valid, adjacent rows. Whole items are not swapped, because that would
// carry sortType along with the layer.
void KLayerSortModel::exchangeLayers(int row, int other)
{
    KLayerSortItem &a = m_items[row];
    KLayerSortItem &b = m_items[other];
    std::swap(a.layerIndex, b.layerIndex);
    std::swap(a.entityCount, b.entityCount);
    const int first = qMin(row, other);
    // Being neighbours, the smaller row and the one after it cover both: moving row 3 up gives
    // first = 2 and reports rows 2 to 3.
    emit dataChanged(index(first), index(first + 1));
    set_currentIndex(other);
}

void KLayerSortModel::toUp()
{
    // set_currentIndex accepts any value, so the row and its neighbour are both tested before
    // m_items is indexed.
    const int row = m_currentIndex;
    if (movableRow(row) && movableRow(row - 1))
        exchangeLayers(row, row - 1);
}

void KLayerSortModel::toDown()
{
    const int row = m_currentIndex;
    if (movableRow(row) && movableRow(row + 1))
        exchangeLayers(row, row + 1);
}

void KLayerSortModel::setSortType(int idx, int type)
{
    if (!movableRow(idx))
        return;
    // The editor's layer sort knows only these codes.
    if (type < 0 || type >= sortTypeCount) {
        qWarning("排序方式 %d 不存在，第 %d 步的排序方式保持 %d", type, idx, m_items.at(idx).sortType);
        return;
    }
    // Edits a copy; replaceIfChanged then stores the whole list under the mutex. The index fits,
    // as set_sortTypes refuses a list of another length.
    QList<int> types = sortTypes();
    types[idx] = type;
    // Compared before the row is overwritten. List and row are checked separately, so each signal
    // goes out just for the part that changed.
    const bool rowChanged = m_items.at(idx).sortType != type;
    m_items[idx].sortType = type;
    if (settingsstore::replaceIfChanged(m_sortTypesMutex, m_sortTypes, types))
        emit sortTypesChanged();
    if (rowChanged)
        emit dataChanged(index(idx), index(idx));
}

int KLayerSortModel::getCurrentSortType(int index)
{
    const QList<int> types = sortTypes();
    if (index >= 0 && index < types.size())
        return types.at(index);
    qInfo("图层排序索引出错，请检查");
    return 0;
}

void KLayerSortModel::countEntities(const KEntityList &entities)
{
    // All counting is done before the model reset begins, so views see the rows change in one
    // step.
    std::array<int, LAYER_COUNT> counts {};
    for (const KEntityPtr &entity : entities) {
        for (const KEntityPtr &primitive : explodeEntity(entity, false, false)) {
            // The flags word has room for layers past the last one; no counter for them.
            const int layer = primitive->layer();
            if (layer >= 0 && layer < LAYER_COUNT)
                ++counts[size_t(layer)];
        }
    }
    beginResetModel();
    // Looked up by the layer the row holds, not by the row number: with layer 5 moved to row 2,
    // row 2 receives counts[5].
    for (KLayerSortItem &item : m_items)
        item.entityCount = counts[size_t(item.layerIndex)];
    endResetModel();
}

void KLayerSortModel::updateEntitysCount()
{
#ifdef PRANIX_HAS_DOCUMENT
    countEntities(KDocument::ins()->entities());
#else
    countEntities(KEntityList());
#endif
}
