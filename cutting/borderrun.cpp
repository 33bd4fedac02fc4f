// The border run: the head travels round the box of the drawing with the
// laser off, so that the operator sees where the work lies on the sheet.

#include "cutting/kcuttingprocess.h"

#include "cutting/kcutter.h"
#include "document/explode.h"
#include "document/kdocument.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"

#include <QVector>

namespace {

constexpr double flatBelow = 1e-6; // mm

// The corners the head visits, in order: the rectangle, or out and back
// along a box without height or width.
QVector<QPointF> borderPath(const QRectF &box)
{
    const double xmin = box.left(), xmax = box.right();
    const double ymin = box.top(), ymax = box.bottom();
    // A line's box is padded by a hair so that it is never empty: below what
    // the card's six decimals can show, a box is flat.
    if (box.height() < flatBelow) {
        qInfo("横直线走边框");
        return {{xmin, ymin}, {xmax, ymin}, {xmin, ymin}};
    }
    if (box.width() < flatBelow) {
        qInfo("竖线直线走边框");
        return {{xmin, ymin}, {xmin, ymax}, {xmin, ymin}};
    }
    return {{xmin, ymin}, {xmin, ymax}, {xmax, ymax}, {xmax, ymin}, {xmin, ymin}};
}

} // namespace

void KCuttingProcess::runBorder()
{
    qInfo("走边框");
    KMotionManager *mm = KMotionManager::ins();
    MachineControls::ins().moveSafeHeightZ();

    // Every entity, layer 0 and uncut ones included, in drawing coordinates:
    // the larger box errs on the safe side.
    const KEntityList entities = KUserSetting::ins()->onlyCutSelected() ? KDocument::ins()->selectedEntities()
                                                                        : KDocument::ins()->entities();
    const QRectF box = entitiesBoundingRect(explodeEntities(entities, false, false));
    if (!insideCutRange(box))
        return;
    const double speed = KLayerParameter::ins()->layerJumpSpeed();
    if (!finiteOrFail(speed, "layerJumpSpeed") || !jobGoesOn())
        return;
    mm->sendLine(QString::asprintf("G06D%f", speed));
    mm->sendLine(QStringLiteral("G07X2000Y2000"));
    for (const QPointF &p : borderPath(box))
        mm->sendLine(QString::asprintf("G01X%fY%f", scaleX(p.x()), scaleY(p.y())));
    mm->getResponse(QStringLiteral("G04D0"));
    waitBufferDrained();
}
