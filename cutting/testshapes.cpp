// Two small jobs that need no drawing to cut: a test shape around the
// relative zero with the laser's own test values (to calibrate the camera
// against the cut), and the walk over the support points of the table, one
// point per operator request, with the laser off.

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "devices/klaseralltyep.h"
#include "document/explode.h"
#include "editor/kactiondispatch.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "motion/machinecontrols.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"

#include <cmath>

namespace {

constexpr int cycleMs = 100;

// Test shapes (selectModel).
enum Shape { TestCross = 0, TestCircle = 1, TestSquare = 2 };

// The lines of shape around (x0, y0) with size c (mm), the laser switched
// between the moves. A test shape goes to the card as it is, neither scaled
// nor mapped: it calibrates the camera against the card's own coordinates.
void sendShape(int shape, double x0, double y0, double c)
{
    const QString on = QStringLiteral("M1S1");
    const QString off = QStringLiteral("M2S1");
    switch (shape) {
    case TestCross:
        moveLineUnscaled(x0 - c, y0);
        sendLine(on);
        moveLineUnscaled(x0 + c, y0);
        sendLine(off);
        moveLineUnscaled(x0, y0 + c);
        sendLine(on);
        moveLineUnscaled(x0, y0 - c);
        sendLine(off);
        break;
    case TestCircle:
        moveLineUnscaled(x0 + c, y0);
        sendLine(on);
        // A full clockwise turn back to its start, the centre c to the left.
        sendLine(QString::asprintf("G02X%fY%fI%fJ0", x0 + c, y0, -c));
        sendLine(off);
        break;
    case TestSquare:
        moveLineUnscaled(x0 + c, y0);
        sendLine(on);
        moveLineUnscaled(x0 + c, y0 - c);
        moveLineUnscaled(x0 - c, y0 - c);
        moveLineUnscaled(x0 - c, y0 + c);
        moveLineUnscaled(x0 + c, y0 + c);
        moveLineUnscaled(x0 + c, y0);
        sendLine(off);
        break;
    default:
        break;
    }
}

} // namespace

void KCuttingProcess::cutTestShapes()
{
    qInfo("切割测试图形");
    KCutter *cutter = KCutter::ins();
    KMotionManager *mm = KMotionManager::ins();
    KLayerParameter *layers = KLayerParameter::ins();
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    MachineControls::ins().moveSafeHeightZ();

    const QPointF zero = KUserSetting::ins()->currentRelativeZero();
    const double speed = layers->layerJumpSpeed();
    const double size = cutter->testModelParam();
    if (!finiteOrFail(zero.x(), "currentRelativeZero") || !finiteOrFail(zero.y(), "currentRelativeZero") ||
        !finiteOrFail(speed, "layerJumpSpeed") || !finiteOrFail(size, "testModelParam"))
        return;
    if (!jobGoesOn())
        return;
    sendLine(QString::asprintf("G06D%f", speed));
    moveLineUnscaled(zero.x(), zero.y());
    mm->getResponse(QStringLiteral("G04D0"));
    if (!waitBufferDrained())
        return;

    cutter->cutStartPinChange();
    QThread::msleep(pinSettleMs);
    if (!laserReached(laser->laserOneSendCmd(laser->j_moPaPlusWidth(), laser->plusFreq(), laser->plusDuty(),
                                             laser->contryLaserPower(), laser->j_moPapower(),
                                             laser->j_workModleInde(), 1),
                      QStringLiteral("测试图形")))
        return;
    cutter->sendLaserPowrCmd(laser->contryLaserPower());
    cutter->sendAirPressCmd(layers->defualtAir());

    moveToTestFocus();
    if (layers->useAxisZ())
        mm->getResponse(QStringLiteral("G04D0"));
    if (!jobGoesOn())
        return;

    sendLine(QString::asprintf("G06D%f", speed));
    sendShape(cutter->selectModel(), zero.x(), zero.y(), size);
    mm->getResponse(QStringLiteral("G04D0"));
    if (!waitBufferDrained())
        return;

    emit KActionDispatch::ins()->notifyReset();
    MachineControls::ins().moveSafeHeightZ();
    cutter->cutEndPinChange();
    cutter->sendLaserPowrCmd(0);
}

void KCuttingProcess::checkSupportPoints()
{
    qInfo("开始测试支撑点");
    KCutter *cutter = KCutter::ins();
    KMotionManager *mm = KMotionManager::ins();

    KEntityList points;
    for (const KEntityPtr &e : qAsConst(jobEntities))
        if (e->layer() != 0)
            points.append(explodeEntity(e, false, false));
    if (points.isEmpty()) {
        // Nothing marks a support point: there is nowhere to go.
        KWarning::ins()->showWarningDelay(QStringLiteral("没有加工图形"), true);
        return;
    }
    const QRectF box = entitiesBoundingRect(points);
    const QRectF range = cutter->cutRange();
    if (!range.contains(box.topLeft()) || !range.contains(box.bottomRight())) {
        qInfo("超出切割范围");
        KWarning::ins()->showWarningDelay(QStringLiteral("超出切割范围"), true);
        return;
    }
    for (const KEntityPtr &e : qAsConst(points))
        if (e->type() != KEntity::PointType)
            qInfo("请使用点表示支撑点");

    const double speed = KLayerParameter::ins()->layerJumpSpeed();
    if (!finiteOrFail(speed, "layerJumpSpeed"))
        return;
    sendLine(QString::asprintf("G06D%f", speed));
    QThread::msleep(cycleMs);

    int index = 0;
    bool first = true;
    while (jobGoesOn()) {
        bool taken = false;
        if (cutter->nextPoit()) {
            ++index;
            cutter->set_nextPoit(false);
            taken = true;
        } else if (cutter->previousPoint()) {
            --index;
            cutter->set_previousPoint(false);
            taken = true;
        }
        if (index >= points.size())
            index = 0;
        else if (index < 0)
            index = points.size() - 1;
        if (first || taken) {
            first = false;
            QPointF p = points.at(index)->startPoint() - QPointF(cutter->supportOffsetX(), cutter->supportOffsetY());
            cutter->getMappingPoint(p, jobGroup());
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
                failJob(QStringLiteral("支撑点或定位变换不是有限数值，检查结束"));
                return;
            }
            moveLine(p.x(), p.y());
            mm->getResponse(QStringLiteral("G04D0"));
        }
        if (!waitWhilePaused())
            return;
        QThread::msleep(cycleMs);
    }
}
