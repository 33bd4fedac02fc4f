// "样条平滑": each selected shape becomes a curve through its flattened points.
#include "editor/editrule.h"
#include "facade/kaddnewfunction.h"
#include "facade/straightcubics.h"

#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "document/ksplineentity.h"

void KAddNewFunction::splineSmoothing()
{
    if (!editrule::allows("曲线平滑"))
        return;
    const KEntityList selection = KDocument::ins()->selectedEntities();
    const double accuracy = KCutter::ins()->splittingAccuracy(); // mm
    KEntityList after;
    bool changed = false;
    for (const KEntityPtr &e : selection) {
        qInfo("平滑");
        const QPainterPath path = straightCubicPath(e->toPoints(accuracy));
        if (path.isEmpty()) {
            qInfo("拆分后点数太少，平滑失败");
            after.append(e);
            continue;
        }
        // A new entity: none of the shape's layer, flags, cut order or craft.
        after.append(KEntityPtr(new KEntitySpline(path)));
        changed = true;
    }
    if (changed)
        pushEdit(selection, after, QStringLiteral("样条平滑"));
}
