// Height-follow cutting: on machines whose head rides a capacitive height
// controller instead of a Z axis, every entity is cut on its own: the jump,
// the controller's fixed height or its leapfrog and following, the pierce,
// the path. Also the two ways of switching following on, and the range
// finder's check of the sheet before a job.

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "devices/kheightcontroller.h"
#include "devices/klaseralltyep.h"
#include "devices/kmodbusserialport.h"
#include "document/explode.h"
#include "editor/kactiondispatch.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/fixedn.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/listentry.h"

#include <QStringList>

#include <cmath>

namespace {

// The step of the waits on the nozzle height and on the motors, and the slice settle cuts its wait
// into, so a stop is noticed within about one step.
constexpr int pollMs = 20;
constexpr int followPollMs = 100;
// Slept after a move command before the motor states are looked at; an in-position bit still set
// from the old position could otherwise end the wait at once.
constexpr int moveSettleMs = 40;
constexpr int measureSettleMs = 500;
constexpr int measureWaitMs = 500;
// The measured height hardly ever equals the target exactly, so a difference below this counts as
// arrived.
constexpr double heightReached = 0.1; // mm

const QString controllerLost = QStringLiteral("调高器未连接");

// The controller stopped answering: the job controller's stop sequence ends the job.
void stopForLostController()
{
    qInfo().noquote() << controllerLost;
    // This asks for the stop and does not leave the caller's loop; each caller has to return by
    // itself afterwards.
    KCutter::ins()->stop();
}

// Following settings for a plain follow at height, sent, and following on.
void startFollowing(double height)
{
    // The values are filled in first, then sent, then following goes on, so that it starts with
    // this height and not with the one of the entity before. Second and third stage are switched
    // off each time because a plain follow has none.
    KHeightController *hc = KHeightController::ins();
    hc->set_followHeight(height);
    hc->set_followType(0);
    hc->set_secondEnable(0);
    hc->set_thirdEnable(0);
    hc->putSetting();
    hc->followOn();
}

bool onSurface()
{
    return KHeightController::ins()->CuttingInPlaceSignal() & KHeightController::onSurfaceBit;
}

} // namespace

// Cuts one group. For each entity: air, jump, layer settings, nozzle to height, pierce, path, each
// finished before the next needs it. Helpers that return nothing report trouble through the job's
// state, which is why jobGoesOn is asked after them.
void KCuttingProcess::runHeightFollowCutting()
{
    qInfo("高度跟随切割");
    KCutter *cutter = KCutter::ins();
    KLayerParameter *layers = KLayerParameter::ins();
    KProcessParameter *process = KProcessParameter::ins();
    KMotionManager *mm = KMotionManager::ins();
    KHeightController *hc = KHeightController::ins();

    // Read once and used for every jump of the group. It is checked before anything moves, since
    // asprintf would print a NaN or infinity straight into the card's line.
    const double jumpSpeed = layers->layerJumpSpeed();
    if (!finiteOrFail(jumpSpeed, "layerJumpSpeed"))
        return;

    KEntityList work;
    for (const KEntityPtr &e : jobEntities)
        if (e->testFlag(KEntity::LayerColour) && e->layer() != 0)
            work.append(explodeEntity(e, false, false));
    // The group loop visits every group; this one may hold nothing to cut.
    if (!keepCurrentGroup(work)) {
        // An empty group is a plain return and not a failed job, so the groups after it still get
        // their turn.
        qInfo("%d组没有加工数据", jobGroup());
        return;
    }
    if (!showJobInRange(work))
        return;
    // The pins get their settle time and the head goes to its safe height before the first jump
    // across the sheet.
    cutter->cutStartPinChange();
    QThread::msleep(pinSettleMs);
    MachineControls::ins().moveSafeHeightZ();
    if (!jobGoesOn())
        return;

    // Where the head stands now: the start of the first leapfrog of a later group.
    QPointF previous = mm->realCurrentXY();
    // Both switches are needed. With useHeightContry off, the branch below neither leapfrogs nor
    // follows: the entity is cut at whatever height the head has.
    const bool fixedHeight = layers->fixedHigh() && layers->useHeightContry();
    const int passes = layers->cutNumb();
    for (int pass = 0; pass < passes; ++pass) {
        // Starts at -1 in every pass, so the first entity of a pass gets its layer's settings sent
        // again, even when the pass before ended on the same layer.
        int previousLayer = -1;
        for (const KEntityPtr &entity : qAsConst(work)) {
            // The flag was tested on the entities before they were exploded; the pieces that came
            // out are tested again here.
            if (!entity->testFlag(KEntity::LayerColour))
                continue;
            const int layer = entity->layer();
            const double air = entryOf(process->airPressure(), layer);
            if (!finiteOrFail(air, "airPressure"))
                return;
            cutter->sendAirPressCmd(air);
            // Raised before the leapfrog is considered, so the very first piece arrives there as 1
            // and is not leapt to. It is a member and runs on over the passes.
            heightFollowPieces += 1;

            QPointF start = entity->startPoint();
            sendLine(QString::asprintf("G06D%f", jumpSpeed));
            // Maps the local copy of the start in place, for this group's position; the check
            // below therefore covers both the drawing's point and the mapping.
            cutter->getMappingPoint(start, jobGroup());
            if (!std::isfinite(start.x()) || !std::isfinite(start.y())) {
                failJob(QStringLiteral("图形起点或定位变换不是有限数值，加工结束"));
                return;
            }
            if (layer != previousLayer) {
                sendLayerLaserSettings(entity, previousLayer);
                previousLayer = layer;
            }
            if (!jobGoesOn())
                return;
            sendLine(QString::asprintf("G01X%fY%f", scaleX(start.x()), scaleY(start.y())));
            mm->getResponse(QStringLiteral("G04D0"));

            if (fixedHeight) {
                // The jump has to be finished before the nozzle goes down to its fixed height, or
                // it would descend while still travelling.
                if (!waitBufferDrained())
                    return;
                const double height = entryOf(process->nozzleHeight(), layer);
                hc->moveTo(height, hc->jumpSpeed());
                // There is no time limit: the loop ends when the height is reached, the job stops
                // or the controller is lost.
                while (true) {
                    if (!jobGoesOn())
                        return;
                    if (hc->ConnTimeOut() < 1) {
                        stopForLostController();
                        return;
                    }
                    // With a target of 1.0 mm, a reading of 1.05 ends the wait and 1.2 goes on
                    // waiting.
                    if (std::fabs(hc->currentHeight() - height) < heightReached)
                        break;
                    QThread::msleep(pollMs);
                }
            } else {
                // Given before the wait for the buffer, unlike the fixed height above: the
                // leapfrog has to run while the jump is under way, and after the wait there would
                // be no travel left to time it by.
                leapfrogBeforeEntity(heightFollowPieces, entity, previous.x(), previous.y(), start);
                if (!waitBufferDrained())
                    return;
                // Also needed after a leapfrog: that one lands at the last follow height, while
                // this sends the entity's own layer height and waits for the surface before the
                // pierce.
                if (layers->useHeightContry())
                    followOnAtLayerHeight(entity);
                if (!jobGoesOn())
                    return;
            }

            const double pierce = entryOf(process->stopTime(), layer);
            if (!finiteOrFail(pierce, "stopTime"))
                return;
            // Zero or a negative time means no pierce, and then the whole line is left out instead
            // of sent with an empty dwell.
            if (pierce > 0)
                sendLine(QString::asprintf("$M1|G04D%f|M2|", pierce));
            QString text = QStringLiteral("$");
            if (!sendPathLines(entity, text) || !jobGoesOn())
                return;
            sendLine(text);
            if (!waitBufferDrained())
                return;
            // Set only after the buffer has drained, so an entity interrupted by a stop stays
            // unmarked.
            entity->setCutDone(true);
            emit KActionDispatch::ins()->notifyReset();
            // Taken from the axes at rest after the path, so the next leapfrog's distance starts
            // where the head really stands.
            previous = mm->realCurrentXY();
            if (!waitWhilePaused())
                return;
        }
    }

    // Reached only when every pass ran through; the early returns above leave without these steps.
    sendLaserPower(0);
    cutter->cutEndPinChange();
    MachineControls::ins().moveSafeHeightZ();
    // The unload move after the last group is the job end's own (unloadAtJobEnd).
}

void KCuttingProcess::leapfrogBeforeEntity(int counter, const KEntityPtr &entity, double prevX, double prevY,
                                           const QPointF &start)
{
    const KLayerParameter *layers = KLayerParameter::ins();
    if (counter <= 1 || !layers->useHeightContry())
        return;
    // Measured in the scaled coordinates the jump itself is sent in. A move of 30 by 40 gives 50,
    // which leapfrogs at a limit of 50 but not at 60.
    const double distance = std::hypot(scaleX(start.x()) - scaleX(prevX), scaleY(start.y()) - scaleY(prevY));
    // Written as a negated >= so that a NaN distance returns too; a plain < would let it through.
    if (!(distance >= layers->fromJumpLimitValue()))
        return;
    const int layer = entity->layer();
    const double accelerate = entryOf(KProcessParameter::ins()->lineAccelerate(), layer);
    if (!finiteOrFail(accelerate, "lineAccelerate"))
        return;
    const QString reply = KMotionManager::ins()->getResponse(
        QString::asprintf("SCPT %f,%f,%f,0,0", distance, layers->layerJumpSpeed(), accelerate));
    // The number is read with or without its unit: "125.7ms" is cut to "125.7" and later passed on
    // as 125 whole milliseconds. An empty reply fails the conversion and ends in the warning.
    const int unit = reply.indexOf(QLatin1String("ms"));
    bool ok = false;
    const double ms = (unit < 0 ? reply : reply.left(unit)).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(ms) || ms < 0) {
        // Without the travel time the controller cannot time its landing: the head follows instead.
        qWarning().noquote() << QStringLiteral("板卡没有给出跳转时间（%1），不蛙跳").arg(reply);
        return;
    }
    KHeightController *hc = KHeightController::ins();
    const double lift = entryOf(KProcessParameter::ins()->liftHeight(), layer);
    // The landing height is the one following was last set to, which may belong to the previous
    // entity's layer; followOnAtLayerHeight corrects it afterwards.
    hc->frogJumpAndFollowOn(int(ms), lift, lift, hc->followHeight());
}

// Both waits end on the cutting-surface bit: following at a height never
// reports a pierce level.
void KCuttingProcess::followOnAtTestHeight()
{
    startFollowing(KCutter::ins()->testModelFocusZ());
    // Gives the controller time to act on the new settings before its surface bit is read for the
    // first time.
    QThread::msleep(followPollMs);
    while (jobGoesOn()) {
        if (KHeightController::ins()->ConnTimeOut() < 1) {
            stopForLostController();
            return;
        }
        if (onSurface())
            return;
        QThread::msleep(followPollMs);
    }
}

void KCuttingProcess::followOnAtLayerHeight(const KEntityPtr &entity)
{
    startFollowing(entryOf(KProcessParameter::ins()->nozzleHeight(), entity->layer()));
    // Sleeps before each look for the same reason. It has no time limit and returns nothing, so
    // the caller must ask jobGoesOn whether the surface was reached or the job ended.
    while (true) {
        QThread::msleep(followPollMs);
        if (!jobGoesOn())
            return;
        if (KHeightController::ins()->ConnTimeOut() < 1) {
            stopForLostController();
            return;
        }
        if (onSurface())
            return;
    }
}

bool KCuttingProcess::checkHeightBeforeCut(const QRectF &range, const KEntityList &entities)
{
    KModBusSerialPort *finder = KModBusSerialPort::ins();
    KMotionManager *mm = KMotionManager::ins();
    const QList<double> xs = finder->movePointList_x();
    const QList<double> ys = finder->movePointList_y();
    // Cleared before the first possible refusal, so a failed check never leaves the offset of an
    // earlier sheet in force.
    finder->set_cutDistance(0);

    if (!KLayerParameter::ins()->useAxisZ()) {
        qInfo("没有启用Z轴");
        return false;
    }
    if (!finder->mudBusTcpConSu()) {
        qInfo("modbus 未连接");
        return false;
    }
    const QList<double> focus = KProcessParameter::ins()->focusHeight();
    const double laserFocus = KLaserAllTyep::ins()->focusPosZ();
    for (const KEntityPtr &e : entities) {
        // One offset is applied to the whole job, so a single layer with another focus refuses the
        // check. The comparison is exact.
        if (entryOf(focus, e->layer()) != laserFocus) {
            qInfo().noquote() << QStringLiteral("图层%1的焦点和激光界面的焦点不一致，基准焦点不同，加工前不可使用激光测距")
                                     .arg(e->layer());
            return false;
        }
    }

    QList<QPointF> points;
    for (int j = 0; j < xs.size(); ++j) {
        const QPointF p(xs.at(j), entryOf(ys, j));
        // A pair of zeros counts as an unused row. Later messages number the kept points only:
        // with rows (0,0) and (50,50), the second is row 1 here but point 0 when measured.
        if (p.x() == 0 && p.y() == 0)
            continue;
        if (!range.contains(p)) {
            qInfo().noquote() << QStringLiteral("位移检测的点%1位不在加工范围内").arg(j);
            return false;
        }
        points.append(p);
    }

    // Waits until the motors stand in position; false when the job must end
    // first (a stop, the program ending, the card lost).
    auto inPosition = [this, mm](std::initializer_list<int> motors) {
        QThread::msleep(moveSettleMs);
        while (true) {
            if (!jobGoesOn())
                return false;
            QThread::msleep(pollMs);
            mm->getState_axisPos();
            const QList<int> states = mm->motorState();
            bool all = true;
            // All the motors must show the bit in the same reading; one that arrived earlier is
            // tested again each turn.
            for (int motor : motors)
                all = all && (entryOf(states, motor) & inPositionBit);
            if (all)
                return true;
        }
    };
    auto settle = [this](int ms) {
        // 500 ms becomes 25 slices of 20 ms, with the job's state asked before each and once more
        // after the last.
        for (int waited = 0; waited < ms; waited += pollMs) {
            if (!jobGoesOn())
                return false;
            QThread::msleep(pollMs);
        }
        return jobGoesOn();
    };

    // Z goes to its zero position before the first XY move and stays there, so the readings can be
    // compared.
    mm->moveTo(motorZ, finder->setZeroPosintion());
    if (!inPosition({motorZ}))
        return false;

    const double allowed = finder->allowDistance();
    QList<double> measured;
    for (int i = 0; i < points.size(); ++i) {
        mm->moveToXY(points.at(i));
        if (!inPosition({motorX, motorY}))
            return false;
        qInfo("到位");
        if (!settle(measureSettleMs))
            return false;
        double value = 0;
        if (!finder->measureDistance(measureWaitMs, &value)) {
            qInfo().noquote() << QStringLiteral("第%1个点没有读到测距值").arg(i);
            // Leaves the loop only; the count check below then refuses, as with two readings for
            // three points.
            break;
        }
        const double m = getFixedN(value, 3);
        // Deviations up or down count alike, and one exactly at the limit passes.
        if (std::fabs(m) > allowed) {
            qInfo().noquote() << QStringLiteral("第%1个点测量值大于允许最大偏差==%2").arg(i).arg(m);
            return false;
        }
        qInfo().noquote() << QStringLiteral("点%1偏移零位: %2").arg(i).arg(m);
        measured.append(m);
    }
    if (measured.size() != points.size()) {
        qInfo("数据个数大小不一致，检查");
        return false;
    }
    // No points were set up: the check passes without a correction, and the division below is
    // never reached with a count of zero.
    if (measured.isEmpty()) {
        finder->set_cutDistance(0);
        return true;
    }
    double sum = 0;
    QStringList texts;
    for (double m : qAsConst(measured)) {
        sum += m;
        texts << QString::number(m);
    }
    // Readings of 0.12, -0.04 and 0.1 add up to 0.18 and give a mean of 0.06.
    const double mean = getFixedN(sum / measured.size(), 3);
    if (std::fabs(mean) > allowed) {
        qInfo().noquote() << QStringLiteral("平均差值大于允许误差==:%1").arg(mean);
        return false;
    }
    finder->set_cutDistance(mean);
    qInfo().noquote() << QStringLiteral("检测结果列表:(%1) sum==%2 平均偏差==%3")
                             .arg(texts.join(QLatin1Char(',')))
                             .arg(sum)
                             .arg(mean);
    return true;
}
