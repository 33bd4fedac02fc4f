// The drawing's own clipboard: cut or copy the selection, follow the mouse
// with a preview of it and paste copies where the operator clicks.
#include "editor/editrule.h"
#include "facade/kaddnewfunction.h"

#include "document/kdocument.h"
#include "editor/editcommand.h"

namespace {

// The clipboard's entities moved so that their lower left corner lies at p (mm).
KEntityList movedTo(const KEntityList &entities, const QPointF &p)
{
    const QPointF shift = p - entitiesBoundingRect(entities).topLeft(); // (xmin, ymin): y is up
    KEntityList moved;
    moved.reserve(entities.size());
    for (const KEntityPtr &e : entities)
        moved.append(e->translated(shift.x(), shift.y()));
    return moved;
}

// The clipboard takes the selection itself (pasting always copies it);
// false, with emptyText, when nothing is selected.
bool takeIntoClipboard(const char *command, const char *emptyText)
{
    qInfo("命令：%s", command);
    KAddNewFunction::copiedEntities = KDocument::ins()->selectedEntities();
    if (!KAddNewFunction::copiedEntities.isEmpty())
        return true;
    qInfo("%s", emptyText);
    return false;
}

} // namespace

void KAddNewFunction::setCopyEnt()
{
    // Copying changes no drawing: it waits for nothing.
    if (!takeIntoClipboard("复制", "请先选中图形,再复制"))
        return;
    set_mainCopyEnts(true);
    set_mainCutEnts(false);
}

void KAddNewFunction::setCutEnt()
{
    if (!editrule::allows("剪切") || !takeIntoClipboard("剪切", "请先选中图形,再剪切"))
        return;
    set_mainCopyEnts(false);
    set_mainCutEnts(true);
    editcommand::push(copiedEntities, {}, tr("删除"));
}

void KAddNewFunction::updateCopyEntPostion(const QPointF &letBouttom)
{
    if (!copiedEntities.isEmpty())
        copiedEntities = movedTo(copiedEntities, letBouttom);
}

void KAddNewFunction::pasteCurrentEnt(const QPointF &letBouttom)
{
    if (copiedEntities.isEmpty() || !editrule::allows("粘贴"))
        return;
    editcommand::push({}, movedTo(copiedEntities, letBouttom), tr("粘贴"));
}
