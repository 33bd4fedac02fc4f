// The preparation of a freshly opened drawing: the clean-ups switched on in
// the optimisation settings, each one undo step on the whole drawing,
// centring on the cutting range, and the chosen automatic ordering.
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "settings/cuttersettings.h"
#include "settings/kdeviceconfig.h"
#include "settings/kusersetting.h"

void KActionDispatch::autoOptim()
{
    autoOptim(true);
}

void KActionDispatch::autoOptim(bool autoFitCenter)
{
    const KCutterBase *cutter = &cutterSettings();
    const bool ordering = cutter->autoLeftToRight() || cutter->autoNear() || cutter->autoUpToDown();
    // Drawings of the program's own format were prepared when they were saved.
    if (currentfileName().endsWith(QLatin1String("zkc"), Qt::CaseInsensitive)) {
        if (ordering)
            qInfo().noquote() << tr("zkc文件不支持自动排序");
        return;
    }
    const editrule::ProgramEdit own;
    const KUserSetting *user = KUserSetting::ins();
    // Duplicates go before joining, and tiny pieces only after it, so that
    // the short pieces of a longer contour survive once joined.
    using Step = void (KActionDispatch::*)();
    const std::pair<bool, Step> cleanups[] = {
        {user->autoSplineToPolyline(), &KActionDispatch::splineToPolyline},
        {user->autoDropOverlap(), &KActionDispatch::dropOverlap},
        {user->autoJoin(), &KActionDispatch::mergePolyline},
        {user->autoDropTiny(), &KActionDispatch::dropTiny},
        {user->autoPointsToLines(), &KActionDispatch::convertPointsToLines},
    };
    for (const auto &cleanup : cleanups) {
        if (!cleanup.first)
            continue;
        selectAll();
        (this->*cleanup.second)();
    }
    if (autoFitCenter) {
        selectAll();
        const QRectF box = getSelectedBox();
        const KDeviceConfig *range = KDeviceConfig::ins();
        const QPointF centre((range->cutRangeLeft() + range->cutRangeRight()) / 2,
                             (range->cutRangeTop() + range->cutRangeBottom()) / 2);
        translateAll(centre - box.center());
    }
    if (!ordering)
        return;
    selectAll();
    if (cutter->autoLeftToRight())
        sortLeftToRight();
    else if (cutter->autoNear())
        sortNearest();
    else
        sortTopToBottom();
}
