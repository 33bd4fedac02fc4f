// The dispatcher's clean-up commands on the selection: polylines taken apart,
// crossing lines broken, duplicates merged and tiny shapes deleted, each one
// undo step, also when nothing changed.
#include "document/kdocument.h"
#include "document/kmodifyentitycommand.h"
#include "document/polylinemerge.h"
#include "document/shapecleanup.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "settings/kusersetting.h"

void KActionDispatch::splitPolyline()
{
    if (!editrule::allows("拆散多段线"))
        return;
    const KEntityList before = KDocument::ins()->selectedEntities();
    // The record takes out the whole selection and puts in the result, so an entity missing from
    // the returned list leaves the drawing.
    push(new KModifyEntityCommand(before, explodePolylines(before), QStringLiteral("splitPolyline")));
}

void KActionDispatch::splitIntersect()
{
    if (!editrule::allows("折断交叉线"))
        return;
    const KEntityList before = KDocument::ins()->selectedEntities();
    // The tolerance is the setting that mergePolyline also uses, so changing it affects both
    // breaking and joining.
    const KEntityList after = splitAtIntersections(before, KUserSetting::ins()->joinTol());
    push(new KModifyEntityCommand(before, after, QStringLiteral("splitIntersect")));
}

void KActionDispatch::dropOverlap()
{
    if (!editrule::allows("删除重复线"))
        return;
    const KEntityList before = KDocument::ins()->selectedEntities();
    // The last argument is one more than the document's present count, read before the push: with
    // 20 entities it is 21, the same number drawEntity gives a new shape as its cut order.
    const KEntityList after =
        dropDuplicates(before, KUserSetting::ins()->overlapTol(), KDocument::ins()->count() + 1);
    push(new KModifyEntityCommand(before, after, QStringLiteral("dropOverlap")));
}

void KActionDispatch::dropTiny()
{
    if (!editrule::allows("删除微小段"))
        return;
    const KEntityList before = KDocument::ins()->selectedEntities();
    // The result lists the survivors; the deletion comes from before naming the whole selection.
    const KEntityList kept = dropTinyEntities(before, KUserSetting::ins()->tinyTol());
    push(new KModifyEntityCommand(before, kept, QStringLiteral("dropTiny")));
}

void KActionDispatch::mergePolyline()
{
    if (!editrule::allows("合并多段线"))
        return;
    KEntityList before;
    for (const KEntityPtr &e : KDocument::ins()->selectedEntities()) {
        const int type = e->type();
        // A closed arc is left out because it has no free end to join. Selected shapes that fail
        // this test never enter before, so the record leaves them in the drawing untouched, unlike
        // the commands above, which take the whole selection.
        if (type == KEntity::LineType || type == KEntity::PolylineType || (type == KEntity::ArcType && !e->isClosed()))
            before.append(e);
    }
    const KEntityList after = mergePieces(before, KUserSetting::ins()->joinTol(), KDocument::ins()->count() + 1);
    push(new KModifyEntityCommand(before, after, QStringLiteral("mergePolyline")));
}
