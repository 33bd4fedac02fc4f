// The automatic flying cut: the selection itself, unchanged, bound into one
// fly-cut group whose cut path the document plans when the job runs.
#include "document/kdocument.h"
#include "document/kgroupentity.h"
#include "document/kmodifyentitycommand.h"
#include "editor/editrule.h"
#include "editor/flycut.h"
#include "editor/kactiondispatch.h"

void KActionDispatch::autoFlyCut()
{
    if (!editrule::allows("飞切"))
        return;
    // Every selected entity, layer 0 too: the group decides what is cut.
    const KEntityList members = KDocument::ins()->selectedEntities();
    if (members.isEmpty())
        return;
    // Grouping clears the members' selection, so undo brings them back unselected.
    const KEntityPtr group = makeFlyCutGroup(members, KEntity::FlyCutChained);
    push(new KModifyEntityCommand(members, {group}, tr("编辑")));
}
