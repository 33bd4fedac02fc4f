// Structure edits of the dispatcher: delete, group, break up, move to a
// layer, freeze and hide layers, and the count of primitives per layer.
#include "document/explode.h"
#include "document/kdocument.h"
#include "document/kgroupentity.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"

namespace {

bool acceptLayer(const char *slot, int index)
{
    if (index >= 0 && index < KActionDispatch::LayerCount)
        return true;
    qWarning("%s: layer %d does not exist (0 to %d)", slot, index, KActionDispatch::LayerCount - 1);
    return false;
}

} // namespace

void KActionDispatch::eraseSelected()
{
    if (!editrule::allows("删除"))
        return;
    KDocument *doc = KDocument::ins();
    if (doc->selectedCount() == 0)
        return;
    emit KDrawingView::ins()->notifyDrawInfo(QStringLiteral("删除"));
    // Frozen layers keep their entities even with the selected bit set.
    editcommand::push(doc->entities(), doc->unselectedEntities(), QStringLiteral("删除"));
}

void KActionDispatch::groupSelected()
{
    if (!editrule::allows("群组"))
        return;
    const KEntityList candidates = KDocument::ins()->selectedCutEntities();
    if (candidates.size() < 2)
        return;
    KEntityPtr group(new KEntityGroup(explodeEntities(candidates, false, false)));
    // Grouping does not move the shapes in the cut sequence.
    group->cutOrder = candidates.first()->cutOrder.load();
    editcommand::push(candidates, {group}, QStringLiteral("groupSelected"));
}

void KActionDispatch::breakupSelected()
{
    if (!editrule::allows("打散"))
        return;
    KEntityList before, after;
    for (const KEntityPtr &e : KDocument::ins()->selectedEntities()) {
        if (e->type() != KEntity::GroupType)
            continue;
        before.append(e);
        after.append(explodeEntity(e, true, true));
    }
    editcommand::push(before, after, QStringLiteral("breakupSelected"));
}

void KActionDispatch::setLayerIndex(int value)
{
    if (!editrule::allows("图层"))
        return;
    if (!acceptLayer("setLayerIndex", value))
        return;
    editcommand::mapSelected(QStringLiteral("setLayerIndex"), editcommand::WhenEmpty::Nothing,
                             [value](const KEntityPtr &e) {
                                 KEntityPtr c = e->clone();
                                 c->setFlag(KEntity::Selected, false);
                                 c->setLayer(unsigned(value));
                                 return c;
                             });
}

void KActionDispatch::setLayerFrozen(int index, bool frozen)
{
    if (!acceptLayer("setLayerFrozen", index))
        return;
    // Stored even without a drawing, so that the next drawing opens as the
    // layer controls show.
    KEntity::setLayerFrozen(index, frozen);
    emit KDrawingView::ins()->notifyUpdate();
}

void KActionDispatch::setLayerVisible(int index, bool visible)
{
    if (!acceptLayer("setLayerVisible", index))
        return;
    KEntity::setLayerVisible(index, visible);
    QList<bool> list = layerVisible();
    list[index] = visible;
    set_layerVisible(list);
    emit KDrawingView::ins()->notifyUpdate();
}

QList<int> KActionDispatch::countByLayerIndex()
{
    QList<int> counts;
    for (int i = 0; i < LayerCount; ++i)
        counts.append(0);
    KDocument *doc = KDocument::ins();
    const KEntityList all = doc->entities();
    if (all.isEmpty())
        counts[1] = 1;
    for (const KEntityPtr &piece : explodeEntities(all, false, false)) {
        const int layer = piece->layer();
        if (layer < LayerCount)
            ++counts[layer];
    }
    // A drawing wholly on layer 0 still opens the settings of layer 1.
    if (counts[0] == all.size())
        counts[1] = 1;
    return counts;
}
