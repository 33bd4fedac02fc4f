// Motor cutting: the X/Y axes carry the head along each entity's cut path,
// every pass one program line, the card's buffer drained after each pass. The
// job repeats in cycles; small entities of motor drilling layers are drilled
// at their centre instead.

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "cutting/sphereface.h"
#include "devices/kdualplatform.h"
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "geometry/pointmath.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

#include <cmath>

namespace {

// Runs the job as nested cycles, entities and passes. A pass either drills the entity with one
// timed shot or jumps to the path start, sets laser and height, sends the path text and waits for
// the card to empty its buffer. The order within a pass matters, because the jump leaves its own
// speed and acceleration in force and the Z steps follow a drained buffer. A stop or a number that
// is not finite ends the run: the helpers return false or the text mStop, and the caller returns
// at once.
constexpr int drillPollMs = 1;
constexpr int intervalSleepMs = 100;
const QString stopAnswer = QStringLiteral("mStop");

} // namespace

// lastLaserLayer is a copy: the drilling helper and the cut pass both update it during the run,
// and the caller does not see the change.
void KCuttingProcess::runMotorCutting(const KEntityList &entities, int lastLaserLayer)
{
    qInfo("电机切割");
    KCutter *cutter = KCutter::ins();
    KUserSetting *user = KUserSetting::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    const KProcessParameter *process = KProcessParameter::ins();
    KMotionManager *mm = KMotionManager::ins();

    const bool sphere = user->circleFace_Enable();
    if (sphere && !sphereface::getRadiusAngle()) {
        failJob(QStringLiteral("球面参数（circleFace_ChordHeight、circleFace_StartX/Y、circleRectWidth/Height）"
                               "不可用，加工结束"));
        return;
    }
    cutter->set_lastcycleN(-1);
    // Matters to cyclic jobs alone; any other job returns after its first trip through the list.
    // The loop reads the number afresh each time, so a change during the job counts.
    if (cutter->circulateNumber() < 2)
        cutter->set_circulateNumber(2);

    int cycleIndex = 0; // completed passes over the list
    bool needsFocus = true;
    double descendValue = 0; // mm
    int descendIndex = 0;
    int entityPassCount = 0;

    for (int passIndex = 0; passIndex < cutter->circulateNumber(); ++passIndex) {
        for (const KEntityPtr &entity : entities) {
            const int layer = entity->layer();
            // Without this setting the descent starts over at every entity; with it, the counters
            // carry on from entity to entity and from cycle to cycle.
            if (!layers->useCycleHeightChange()) {
                descendIndex = 0;
                entityPassCount = 0;
                descendValue = 0;
            }
            if (layers->noCutter().value(layer))
                continue;
            const double air = process->airPressure().value(layer);
            if (!finiteOrFail(air, "airPressure"))
                return;
            cutter->sendAirPressCmd(air);

            // With a count of zero the pass loop is skipped, but the steps after it (safe height,
            // trace, air off) still run.
            const int passes = layers->allCutNumb().value(layer);
            for (int j = 0; j < passes; ++j) {
                // The answer is one of three texts: "mStop" ends the run, "continue" means this
                // pass was drilled, "false" means it has to be cut. A drilled layer with three
                // passes is drilled three times.
                const QString drilled = drillSmallEntity(entity, lastLaserLayer);
                if (drilled == stopAnswer || !jobGoesOn())
                    return;
                if (drilled == QLatin1String("continue"))
                    continue;

                QPointF start;
                if (!beginJump(entity, QPointF(), start))
                    return;

                sendLayerLaserSettings(entity, lastLaserLayer);
                if (!jobGoesOn())
                    return;
                // The move and its dwell must have left the buffer before the height changes
                // below, or Z would move while the head is still travelling.
                sendLine(QString::asprintf("G01X%fY%f", scaleX(start.x()), scaleY(start.y())));
                sendLine(QString::asprintf("G04D%d", layers->jumpDelay()));
                if (!waitBufferDrained())
                    return;

                // Called before the pass count rises and before lastLaserLayer takes this layer,
                // so it gets count 0 on the first cut pass and can still see the previous layer.
                // Drilled passes do not count.
                descendForRepeat(needsFocus, cycleIndex, entityPassCount, descendValue, descendIndex,
                                 lastLaserLayer, entity);
                if (!jobGoesOn())
                    return;
                entityPassCount += 1;

                // On a sphere the surface height depends on the start point, so the first pass of
                // each entity focuses again, whatever needsFocus says. Otherwise one focus move
                // lasts until needsFocus is set again.
                if (sphere && j == 0) {
                    // moveToFocus adds circleFace_StartZ itself: give it the rise above it.
                    const double z0 = sphereface::getRefeltZ(start.x(), start.y()) - user->circleFace_StartZ();
                    if (!finiteOrFail(z0, "circleFace_StartZ"))
                        return;
                    moveToFocus(layer, descendValue, z0);
                    needsFocus = false;
                } else if (needsFocus) {
                    moveToFocus(layer, descendValue, 0);
                    needsFocus = false;
                }
                if (!jobGoesOn())
                    return;
                if (layers->intervalAir())
                    MachineControls::ins().set_airIO(true, true, false);
                lastLaserLayer = layer;

                const double lineAccelerate = process->lineAccelerate().value(layer);
                const double arcAccelerate = process->arcAccelerate().value(layer);
                const double offDelay = process->laserOffDelay().value(layer);
                if (!finiteOrFail(lineAccelerate, "lineAccelerate") || !finiteOrFail(arcAccelerate, "arcAccelerate") ||
                    !finiteOrFail(offDelay, "laserOffDelay"))
                    return;
                // Replaces the jump accelerations that beginJump left in force; without it the
                // path would run with those.
                sendLine(QString::asprintf("G07X%fY%f", lineAccelerate, arcAccelerate));
                if (cutter->useErrorMeasure())
                    mm->getResponse(QStringLiteral("gatgat"));

                QString text = QStringLiteral("$");
                if (!sendPathLines(entity, text) || !jobGoesOn())
                    return;
                sendLine(text);
                // The dwell outlasts the off delay by one: a laserOffDelay of 0.5 gives
                // "G04D1.50". It queues behind the path, so the wait below covers it too.
                sendLine(QString::asprintf("G04D%.2f", offDelay + 1));
                if (!waitBufferDrained())
                    return;
                // Inside the pass loop, so an entity with several passes is marked once its first
                // one has run.
                if (!entity->testFlag(KEntity::AlreadyCut)) {
                    entity->setCutDone(true);
                    emit KActionDispatch::ins()->notifyReset();
                }
                if (!waitWhilePaused())
                    return;
            }

            if (sphere && !layers->cuttingNoUp())
                MachineControls::ins().moveSafeHeightZ();
            if (cutter->useErrorMeasure())
                addMeasurementTrace(entity, false);
            if (layers->intervalAir())
                MachineControls::ins().set_airIO(false, true, false);
        }

        // Counts finished trips through the list; a stop or failure returns earlier and leaves the
        // count alone.
        user->add_cuttedCont(1);
        cycleIndex += 1;
        if (!cutter->isCirculateCut())
            return;
        qInfo("循环加工等待间隔时间");
        const int intervalMs = cutter->circulateInterval() * 1000;
        // Sleeps in short steps so that a stop, or switching cycling off, takes effect within
        // about 100 ms: an interval of 2 gives 2000 ms, or 20 steps.
        for (int waited = 0; waited < intervalMs; waited += intervalSleepMs) {
            if (!jobGoesOn() || !cutter->isCirculateCut())
                return;
            QThread::msleep(intervalSleepMs);
        }
        // Catches a change during the last sleep, and is the sole check when the interval is zero.
        if (!jobGoesOn() || !cutter->isCirculateCut())
            return;
    }
}

// Sends the jump's accelerations and speed and works out where to go, but sends no move: the
// caller does that with start. On false the job has failed and start must not be used.
bool KCuttingProcess::beginJump(const KEntityPtr &entity, const QPointF &offset, QPointF &start)
{
    const KLayerParameter *layers = KLayerParameter::ins();
    const double jumpLine = layers->jump_lineAccelerate();
    const double jumpArc = layers->jump_arcAccelerate();
    const double jumpSpeed = layers->layerJumpSpeed();
    if (!finiteOrFail(jumpLine, "jump_lineAccelerate") || !finiteOrFail(jumpArc, "jump_arcAccelerate") ||
        !finiteOrFail(jumpSpeed, "layerJumpSpeed"))
        return false;
    sendLine(QString::asprintf("G07X%fY%f", jumpLine, jumpArc));
    sendLine(QString::asprintf("G06D%f", jumpSpeed));

    start = entity->startPoint();
    // A fly-cut entity's path may begin elsewhere than its start point, so the jump aims at the
    // first segment. An empty path keeps the entity's own start.
    if (entity->testFlag(KEntity::FlyCutGroup)) {
        const KCutPath path = entity->cutPathWithTolerance(KUserSetting::ins()->splineToPolylineTol());
        if (!path.segments.empty())
            start = path.segments.front().startPoint();
    }
    // The offset is in machine mm, so it comes off after the mapping: a start mapped to (100, 50)
    // with offset (30, 0) becomes (70, 50).
    KCutter::ins()->getMappingPoint(start, jobGroup());
    start -= offset;
    if (!isFinitePoint(start)) {
        failJob(QStringLiteral("图形起点或定位变换不是有限数值，加工结束"));
        return false;
    }
    return true;
}

// lastLaserLayer is a reference here, so the caller's next cut pass knows which layer the laser
// was set up for.
QString KCuttingProcess::drillSmallEntity(const KEntityPtr &entity, int &lastLaserLayer)
{
    const int layer = entity->layer();
    const KLayerParameter *layers = KLayerParameter::ins();
    const double width = std::fabs(entity->xmax - entity->xmin);
    const double height = std::fabs(entity->ymax - entity->ymin);
    const double aperture = layers->apertureMax().value(layer); // mm
    // Both sides must be strictly below the aperture: with 2 mm, a 1.5 by 1.9 entity is drilled
    // and a 1.5 by 2.0 one is cut. The negated comparisons also send a NaN to cutting.
    if (layers->cutTypeIndex().value(layer) != 1 || !(width < aperture) || !(height < aperture))
        return QStringLiteral("false");

    KCutter *cutter = KCutter::ins();
    KMotionManager *mm = KMotionManager::ins();
    // Waits in 1 ms polls until the card has run its buffer; false on a stop.
    auto drained = [&] {
        while (mm->getBufferCount() >= 1) {
            if (!jobGoesOn())
                return false;
            QThread::msleep(drillPollMs);
        }
        // Asks once more, since a stop may arrive just as the buffer runs empty.
        return jobGoesOn();
    };

    // The middle of the bounding box, which for a lopsided shape is not its centre of area.
    QPointF centre((entity->xmin + entity->xmax) / 2, (entity->ymin + entity->ymax) / 2);
    cutter->getMappingPoint(centre, jobGroup());
    const double jumpSpeed = layers->layerJumpSpeed();
    const double openTime = layers->openLightTime().value(layer);
    if (!isFinitePoint(centre)) {
        failJob(QStringLiteral("图形中心或定位变换不是有限数值，加工结束"));
        return stopAnswer;
    }
    if (!finiteOrFail(jumpSpeed, "layerJumpSpeed") || !finiteOrFail(openTime, "openLightTime"))
        return stopAnswer;
    sendLine(QString::asprintf("G06D%f", jumpSpeed));
    sendLine(QString::asprintf("G01X%fY%f", scaleX(centre.x()), scaleY(centre.y())));
    mm->getResponse(QStringLiteral("G04D0"));
    if (!drained())
        return stopAnswer;

    // Laser and focus are set only when the layer changes, so further holes of a layer need just
    // the jump and the shot.
    if (layer != lastLaserLayer) {
        sendLayerLaserSettings(entity, lastLaserLayer);
        if (!jobGoesOn())
            return stopAnswer;
        lastLaserLayer = layer;
        if (layers->useAxisZ()) {
            const double zSpeed = cutter->jogRunSpeed().value(motorZ);
            const double focus = KDualPlatform::ins()->isPlatform2()
                ? layers->plat2_focusHeight().value(layer)
                : KProcessParameter::ins()->focusHeight().value(layer);
            if (!finiteOrFail(zSpeed, "jogRunSpeed") || !finiteOrFail(focus, "focusHeight"))
                return stopAnswer;
            // This Z speed stays in force after the move; the next drilling or beginJump sends its
            // own G06 before travelling.
            sendLine(QString::asprintf("G06D%f", zSpeed));
            sendLine(QStringLiteral("G04D10"));
            sendLine(QString::asprintf("G01Z%f", focus));
            mm->getResponse(QStringLiteral("G04D0"));
            if (!drained())
                return stopAnswer;
        }
    }

    // The D of the off switch sets how long the laser burns: an openLightTime of 1.5 gives
    // "M2D1.50S1".
    sendLine(QStringLiteral("M1S1"));
    sendLine(QString::asprintf("M2D%.2fS1", openTime));
    if (!drained())
        return stopAnswer;
    entity->setCutDone(true);
    emit KActionDispatch::ins()->notifyReset();
    while (cutter->isPaused()) {
        if (!jobGoesOn())
            return stopAnswer;
        QThread::msleep(drillPollMs);
    }
    return QStringLiteral("continue");
}
