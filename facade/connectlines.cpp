// "合并相连线": the selected pieces that meet end to end become one entity per chain.
#include "editor/editrule.h"
#include "facade/kaddnewfunction.h"
#include "facade/linemerge.h"

#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "settings/kusersetting.h"

void KAddNewFunction::connectSplineLine(double tol)
{
    if (!editrule::allows("合并相连线"))
        return;
    const KEntityList selection = KDocument::ins()->selectedEntities();
    const KLineMerge merge = mergeConnectedLines(
        selection, {tol, KUserSetting::ins()->splineToPolylineTol(), KCutter::ins()->accuracy()});
    if (merge.chains > 0)
        pushEdit(selection, merge.after, QStringLiteral("mergeSpline"));
}
