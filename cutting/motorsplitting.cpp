// Motor splitting: after all cutting of the job, every entity once more with
// its layer's splitting laser, mounted at a fixed offset from the cutting
// head, on the platform axes. Like motor cutting, without cycles, drilling or
// data gathering.

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "cutting/motionlines.h"
#include "cutting/sphereface.h"
#include "devices/klaseralltyep.h"
#include "editor/kactiondispatch.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

// Takes the entities once through the list, skipping layers marked noLaser, and repeats each one
// for its layer's splitting passes. A pass jumps to the shifted start, sets height and laser if
// the layer differs from the previous pass, restores the working speed and acceleration, then
// sends the path either smoothed or as plain elements. Jump and path must use the same laser
// offset, or the beam would start beside its line. An entity is marked done only after the card
// has been waited for, and a stop or failed check returns at once.
void KCuttingProcess::runMotorSplitting(const KEntityList &entities)
{
    qInfo("电机裂片");
    KCutter *cutter = KCutter::ins();
    const KUserSetting *user = KUserSetting::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    const KProcessParameter *process = KProcessParameter::ins();
    if (user->circleFace_Enable())
        sphereface::getRadiusAngle();

    // Handed to beginJump and to both path builders; checked here once, before the first line goes
    // out.
    const QPointF offset(layers->laserOffsetX(), layers->laserOffsetY());
    if (!finiteOrFail(offset.x(), "laserOffsetX") || !finiteOrFail(offset.y(), "laserOffsetY"))
        return;
    const bool channel1 = layers->laserUseChannel1();
    const bool withAir = user->intervalcrackWithAir();
    const double tolerance = user->splineToPolylineTol();
    // Starts at -1 so that a first entity on layer 0 still counts as a layer change and gets its
    // height and laser settings.
    int lastLayer = -1;

    for (const KEntityPtr &entity : entities) {
        const int layer = entity->layer();
        if (layers->noLaser().value(layer))
            continue;
        const int passes = layers->laserCutNumb().value(layer);
        for (int pass = 0; pass < passes; ++pass) {
            QPointF start;
            if (!beginJump(entity, offset, start))
                return;
            sendLine(QString::asprintf("G01X%fY%f", scaleX(start.x()), scaleY(start.y())));
            sendLine(QString::asprintf("G04D%d", layers->jumpDelay()));
            if (!waitBufferDrained())
                return;

            const double power = process->laserPower().value(layer);
            // Compares with the previous pass, not with all layers seen: entities on layers 1, 2,
            // 1 send the settings three times, so a list sorted by layer saves time.
            if (layer != lastLayer) {
                if (layers->useAxisZ()) {
                    const double zSpeed = cutter->jogRunSpeed().value(motorZ);
                    const double height = layers->sliveHeight().value(layer);
                    // The Z move stands last in the condition, so it starts only when both numbers
                    // are finite.
                    if (!finiteOrFail(zSpeed, "jogRunSpeed") || !finiteOrFail(height, "sliveHeight") ||
                        !moveZForLayer(zSpeed, height, true))
                        return;
                }
                if (!finiteOrFail(power, "laserPower"))
                    return;
                // A power curve takes the place of the frequency, duty and speed command; the
                // power itself is sent in both cases.
                if (process->isEnablePowerCurse().value(layer)) {
                    sendCurveSelect(layer);
                } else {
                    const double frequency = process->laserFreq1().value(layer);
                    const double duty = process->laserDuty1().value(layer);
                    const double speed = process->lineSpeed1().value(layer);
                    const double dotPitch = layers->seasmaDotPitch().value(layer);
                    if (!finiteOrFail(frequency, "laserFreq1") || !finiteOrFail(duty, "laserDuty1") ||
                        !finiteOrFail(speed, "lineSpeed1") || !finiteOrFail(dotPitch, "seasmaDotPitch"))
                        return;
                    if (!laserReached(KLaserAllTyep::ins()->laserSendCmd(
                                          layer, frequency, duty, speed, dotPitch, power,
                                          layers->l_workModleIndex().value(layer), psoSplitting,
                                          layers->s_burstNumber().value(layer)),
                                      layerName(layer)))
                        return;
                }
                sendLaserPower(power);
            }
            // Switched on in every pass but off only after the entity's last one.
            if (withAir)
                MachineControls::ins().set_airIO(true, false, false);

            const double lineAccelerate = layers->seasmaLineAccelerate().value(layer);
            const double arcAccelerate = layers->seasmaArcAccelerate().value(layer);
            const double speed = process->lineSpeed1().value(layer);
            const double offDelay = process->s_laserOffDelay().value(layer);
            if (!finiteOrFail(lineAccelerate, "seasmaLineAccelerate") ||
                !finiteOrFail(arcAccelerate, "seasmaArcAccelerate") || !finiteOrFail(speed, "lineSpeed1") ||
                !finiteOrFail(offDelay, "s_laserOffDelay"))
                return;
            // Needed in every pass, not just on a layer change, because beginJump has just set the
            // jump's acceleration and speed.
            sendLine(QString::asprintf("G07X%fY%f", lineAccelerate, arcAccelerate));
            sendLine(QString::asprintf("G06D%f", speed));

            QString text = QStringLiteral("$");
            if (user->useMicroStep()) {
                // The smoothed path switches laser channel 2, whichever channel splits.
                if (!buildLaserPathLines(entity, text, 1, offset))
                    return;
                sendLine(text);
                sendLine(QString::asprintf("G04D%.2f", offDelay + 1));
            } else {
                const KCutPath path = entity->cutPathWithTolerance(tolerance);
                if (path.segments.empty()) {
                    qWarning().noquote() << QStringLiteral("裂片：第 %1 个图形（图层 %2）没有切割路径，跳过")
                                                .arg(entity->cutOrder.load())
                                                .arg(layer);
                    // Further passes would find the same empty path. The entity stays unmarked and
                    // lastLayer unchanged, while the air is still switched off below.
                    break;
                }
                // The channel is given as an index from zero: 0 for channel 1, 1 for channel 2.
                motionlines::PathStyle style = layerStyle(layer, channel1 ? 0 : 1, jobGroup(), offset);
                // The splitting delays replace those layerStyle filled in. The names change with
                // them, so that an error about a delay names the setting the operator has to
                // correct.
                style.laser.onDelay = layers->s_layerLaserOpenDelay().value(layer);
                style.laser.offDelay = offDelay;
                style.laser.onDelayName = "s_layerLaserOpenDelay";
                style.laser.offDelayName = "s_laserOffDelay";
                // Plain switches go out without "S1"; those attached on the fly keep it, since
                // they must follow the motion.
                style.laser.tied = false;
                style.laser.tieOnTheFly = true;
                style.closingInText = false;
                motionlines::CardSink sink(stopRequest);
                motionlines::Builder builder(style, sink);
                if (builder.appendPath(path, text) == motionlines::Result::Failed) {
                    failJob(builder.error());
                    return;
                }
                sendLine(text);
                // With closingInText false the text carries no closing switch, so this line must
                // follow it directly; without it the laser could stay on after the path.
                sendLine(style.laser.code(false));
            }
            cutter->waitCmdExecute();
            if (!entity->testFlag(KEntity::AlreadyCut)) {
                entity->setCutDone(true);
                emit KActionDispatch::ins()->notifyReset();
            }
            // Set at the end of the pass, so the entity's next pass skips the height and laser
            // settings.
            lastLayer = layer;
            if (!waitWhilePaused())
                return;
        }
        if (withAir)
            MachineControls::ins().set_airIO(false, false, false);
    }
}
