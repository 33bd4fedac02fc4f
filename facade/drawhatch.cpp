// "填充": one hatch over the selected shapes of the cut layers.
#include "editor/editrule.h"
#include "facade/kaddnewfunction.h"

#include "document/explode.h"
#include "document/kdocument.h"
#include "document/khatchentity.h"
#include "editor/kdrawingview.h"

void KAddNewFunction::drawHatch()
{
    if (!editrule::allows("填充"))
        return;
    if (KDrawingView::ins()->selectedCount() == 0) {
        qInfo("没有选择数据");
        return;
    }
    const KEntityList selected = KDocument::ins()->selectedCutEntities();
    KEntityList pieces;
    for (const KEntityPtr &e : selected)
        pieces += explodeEntity(e, false, false);
    if (pieces.isEmpty())
        return;

    // The hatch takes copies: the selected shapes leave the drawing as they
    // were, so that undo brings them back unaltered.
    const QSharedPointer<KEntityHatch> hatch(new KEntityHatch(pieces));
    const QList<bool> enable = enableFillIn(), even = fillInAverageSpace();
    const QList<int> layer = fillInLayer(), type = fillInType(), rings = nCyLineCount();
    const QList<double> angle = fillInAngle(), space = fillInLineSpace();
    KHatchFillParams set; // a line distance of 0 keeps the previous set's
    for (int i = 0; i < HatchFillSetCount; ++i) {
        set.enable = enable.value(i);
        set.penNo = layer.value(i);
        set.type = type.value(i);
        set.angle = angle.value(i) * 0.017453292519943295; // degrees to rad
        set.loopCount = rings.value(i);
        set.turnCount = rings.value(i);
        set.evenSpacing = even.value(i);
        if (space.value(i) != 0)
            set.distance = space.value(i);
        hatch->setFillParams(i, set);
    }
    hatch->setEnableContour(useOutLine());
    hatch->setContourFirst(priorityOutLine());
    hatch->cutOrder = KDocument::ins()->count() + 1;
    pushEdit(selected, {hatch}, QString());
}
