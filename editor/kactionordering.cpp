// The dispatcher's cut-ordering commands: each takes its entities from the
// document, orders them with the list orderings, numbers them after every
// entity of the document and pushes one record.
#include "document/kdocument.h"
#include "document/kmodifyentitycommand.h"
#include "editor/cutordering.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "settings/klayersortmodel.h"

#include <QVector>

namespace {

using ListOrdering = void (*)(KEntityList &, const KOrderingSwitches &);

constexpr int GroupBuckets = 200; // group ids 0 .. 199; any other id goes to one bucket after them

// The ordered list, numbered after every entity of the document, and the
// unchanged entities replace before. The old numbers are taken before the new
// ones are written, since both lists may hold the same entities, so that undo
// brings back the old sequence and redo the new one.
void pushOrdering(KActionDispatch *dispatch, const KEntityList &before, const KEntityList &ordered,
                  const KEntityList &unchanged = {})
{
    QList<int> oldOrders;
    oldOrders.reserve(before.size());
    for (const KEntityPtr &e : before)
        oldOrders.append(e->cutOrder.load());
    const int first = KDocument::ins()->count() + 1;
    for (int i = 0; i < ordered.size(); ++i)
        ordered.at(i)->cutOrder = first + i;
    dispatch->push(
        new KModifyEntityCommand(before, oldOrders, unchanged + ordered, KActionDispatch::tr("编辑")));
}

void orderSelection(KActionDispatch *dispatch, ListOrdering ordering)
{
    // The record holds every cut entity, the unselected ones unchanged: the
    // document renumbers them 1 .. k meanwhile, and undo must give back a
    // sequence in which no two numbers clash.
    const KEntityList cut = KDocument::ins()->cutEntities();
    KEntityList selected, unselected;
    for (const KEntityPtr &e : cut)
        (e->isSelected() ? selected : unselected).append(e);
    if (selected.isEmpty())
        return;
    KEntityList list = rebuildGroups(selected);
    ordering(list, currentOrderingSwitches());
    pushOrdering(dispatch, cut, list, unselected);
}

} // namespace

void KActionDispatch::sortLeftToRight()
{
    if (!editrule::allows("排序"))
        return;
    orderSelection(this, sortListLeftToRight);
}

void KActionDispatch::sortRightToLeft()
{
    if (!editrule::allows("排序"))
        return;
    orderSelection(this, sortListRightToLeft);
}

void KActionDispatch::sortTopToBottom()
{
    if (!editrule::allows("排序"))
        return;
    orderSelection(this, sortListTopToBottom);
}

void KActionDispatch::sortBottomToTop()
{
    if (!editrule::allows("排序"))
        return;
    orderSelection(this, sortListBottomToTop);
}

void KActionDispatch::sortSmallToBig()
{
    if (!editrule::allows("排序"))
        return;
    orderSelection(this, sortListSmallToBig);
}

void KActionDispatch::sortBigToSmall()
{
    if (!editrule::allows("排序"))
        return;
    orderSelection(this, sortListBigToSmall);
}

void KActionDispatch::sortInToOut()
{
    if (!editrule::allows("排序"))
        return;
    orderSelection(this, sortListInToOut);
}

void KActionDispatch::sortOutToIn()
{
    if (!editrule::allows("排序"))
        return;
    orderSelection(this, sortListOutToIn);
}

void KActionDispatch::sortNearest()
{
    if (!editrule::allows("排序"))
        return;
    const KEntityList all = KDocument::ins()->entities();
    if (all.isEmpty())
        return;
    QVector<KEntityList> buckets(GroupBuckets + 1);
    for (const KEntityPtr &e : rebuildGroups(all)) {
        const int id = e->groupId();
        buckets[id >= 0 && id < GroupBuckets ? id : GroupBuckets].append(e);
    }
    const KOrderingSwitches switches = currentOrderingSwitches();
    KEntityList ordered;
    ordered.reserve(all.size());
    for (KEntityList &bucket : buckets) {
        sortListNearest(bucket, switches);
        ordered += bucket;
    }
    pushOrdering(this, all, ordered);
}

void KActionDispatch::layerSort()
{
    if (!editrule::allows("图层排序"))
        return;
    const KEntityList before = KDocument::ins()->cutEntities();
    if (before.isEmpty())
        return;
    QVector<KEntityList> buckets(LayerCount);
    for (const KEntityPtr &e : before)
        buckets[qBound(0, e->layer(), LayerCount - 1)].append(e);
    const KOrderingSwitches switches = currentOrderingSwitches();
    QVector<bool> done(LayerCount, false);
    KEntityList ordered;
    ordered.reserve(before.size());
    for (const KLayerSortItem &row : KLayerSortModel::ins()->items()) {
        if (row.layerIndex < 0 || row.layerIndex >= LayerCount || done[row.layerIndex])
            continue;
        done[row.layerIndex] = true;
        KEntityList &bucket = buckets[row.layerIndex];
        sortListByType(bucket, row.sortType, switches);
        ordered += bucket;
    }
    // A layer the model does not list keeps its place after the listed ones
    // rather than leaving the drawing with the record.
    for (int layer = 0; layer < LayerCount; ++layer)
        if (!done[layer])
            ordered += buckets[layer];
    pushOrdering(this, before, ordered);
}
