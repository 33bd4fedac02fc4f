// Ink removal: before the cut, laser channel 2 burns the printed coating off
// along every cut line, at the ink spot's offset from the cutting head, with
// each layer's ink-removal values.

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "cutting/motionlines.h"
#include "devices/klaseralltyep.h"
#include "editor/kactiondispatch.h"
#include "motion/kmotionmanager.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

#include <cmath>

// Runs through the entities in the order given, each with all its passes before the next. A pass
// jumps to the start, sets up the layer if it changed, burns the path and waits for its end.
// Failures and stops return at once, leaving the remaining entities untouched.
void KCuttingProcess::runInkRemoval(KEntityList entities)
{
    qInfo("除墨");
    KCutter *cutter = KCutter::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    const KProcessParameter *process = KProcessParameter::ins();
    const double tolerance = KUserSetting::ins()->splineToPolylineTol();
    // The same offset shifts the jump's target and, through layerStyle, the path; if the two
    // differed, the burn would not begin where the jump ended.
    const QPointF offset(layers->inkRemovalOffsetX(), layers->inkRemovalOffsetY());
    if (!finiteOrFail(offset.x(), "inkRemovalOffsetX") || !finiteOrFail(offset.y(), "inkRemovalOffsetY"))
        return;
    // Kept across passes and entities, so consecutive work on one layer sets up Z and laser once.
    // With three passes, only the first sends them.
    int lastLayer = -1;

    for (const KEntityPtr &entity : qAsConst(entities)) {
        const int layer = entity->layer();
        if (layers->noInkRemoval().value(layer))
            continue;
        // A layer without an entry reads as zero passes and is skipped.
        const int passes = layers->inkRemovalNumber().value(layer);
        for (int pass = 0; pass < passes; ++pass) {
            const double jumpSpeed = layers->layerJumpSpeed();
            if (!finiteOrFail(jumpSpeed, "layerJumpSpeed"))
                return;
            // Needed before every jump, because the previous pass left the burning speed set by
            // the same command.
            sendLine(QString::asprintf("G06D%f", jumpSpeed));
            QPointF start = entity->startPoint();
            cutter->getMappingPoint(start, jobGroup());
            // Subtracted because the head must stand so that the spot, not the nozzle, meets the
            // start: for a start of (100, 50) and an offset of (20, -5) the head goes to (80, 55).
            start -= offset;
            if (!finiteOrFail(start.x(), "图形起点或定位变换") || !finiteOrFail(start.y(), "图形起点或定位变换"))
                return;
            sendLine(QString::asprintf("G01X%fY%f", scaleX(start.x()), scaleY(start.y())));
            // The jump ends before the layer's set-up, so Z does not move to the new height while
            // the head is still travelling.
            if (!waitBufferDrained())
                return;

            if (layer != lastLayer) {
                if (layers->useAxisZ()) {
                    const double zSpeed = cutter->jogRunSpeed().value(motorZ);
                    const double height = layers->inkRemovalHeight().value(layer);
                    // The order within the condition matters: Z moves only after both its speed
                    // and its height proved finite.
                    if (!finiteOrFail(zSpeed, "jogRunSpeed") || !finiteOrFail(height, "inkRemovalHeight") ||
                        !moveZForLayer(zSpeed, height, false))
                        return;
                }
                const double lineAccelerate = layers->inkRemovalLineAccelerate().value(layer);
                const double arcAccelerate = layers->inkRemovalArcAccelerate().value(layer);
                if (!finiteOrFail(lineAccelerate, "inkRemovalLineAccelerate") ||
                    !finiteOrFail(arcAccelerate, "inkRemovalArcAccelerate"))
                    return;
                sendLine(QString::asprintf("G07X%fY%f", lineAccelerate, arcAccelerate));
                // With the power curve on, selecting the curve takes the place of the laser
                // command and the pulse split below.
                if (process->isEnablePowerCurse().value(layer)) {
                    sendCurveSelect(layer);
                } else {
                    const double frequency =
                        layers->inkRemovalFreq().value(layer); // Hz, checked by the set-up
                    const double duty = layers->inkRemovalDuty().value(layer); // %
                    const double speed = layers->inkRemovalSpeed().value(layer);
                    const double dotPitch = layers->inkRemovalDotPitch().value(layer);
                    const double power = layers->l_electric().value(layer);
                    if (!finiteOrFail(speed, "inkRemovalSpeed") || !finiteOrFail(dotPitch, "inkRemovalDotPitch") ||
                        !finiteOrFail(power, "l_electric"))
                        return;
                    // The duty is tested ahead of the laser command in the same condition, so a
                    // bad value returns before anything reaches the laser.
                    if (!finiteOrFail(duty, "inkRemovalDuty") ||
                        !laserReached(KLaserAllTyep::ins()->laserSendCmd(
                                          layer, frequency, duty, speed, dotPitch, power,
                                          layers->l_workModleIndex().value(layer), psoInkRemoval, 0),
                                      layerName(layer)))
                        return;
                    // One period in µs, split into on-time and off-time.
                    const double period = 1000000.0 / frequency;
                    // At 20000 Hz the period is 50 µs; a duty of 40 % gives 20 µs on and 30 µs
                    // off.
                    const double on = period * duty / 100;
                    sendLine(QString::asprintf("G13X%fY%f", on, period - on));
                }
            }
            // Read outside the layer's set-up because every pass needs it, also on an unchanged
            // layer or with the power curve.
            const double speed = layers->inkRemovalSpeed().value(layer);
            if (!finiteOrFail(speed, "inkRemovalSpeed"))
                return;
            // Replaces the jump speed, and so has to come after the jump and before the path.
            sendLine(QString::asprintf("G06D%f", speed));

            // Channel 2 without delays; every switch joins the move before it.
            motionlines::PathStyle style = layerStyle(layer, 1, jobGroup(), offset);
            style.laser.delays = false;
            style.laser.tied = false;
            style.laser.tieOnTheFly = true;
            style.joinEverySwitch = true;
            style.startsDark = true;
            style.closingInText = false;
            motionlines::CardSink sink(stopRequest);
            motionlines::Builder builder(style, sink);
            QString text = QStringLiteral("$");
            // Only a failed build is handled here, with the builder's own message; a stop is left
            // to the wait for the buffer below.
            if (builder.appendPath(entity->cutPathWithTolerance(tolerance), text) == motionlines::Result::Failed) {
                failJob(builder.error());
                return;
            }
            sendLine(text);
            sendLine(QStringLiteral("M4"));
            if (!waitBufferDrained())
                return;
            // The entity counts as done only after both the buffer and the commands are waited
            // for. With several passes it is marked after the first already.
            cutter->waitCmdExecute();
            entity->setCutDone(true);
            lastLayer = layer;
            if (!waitWhilePaused())
                return;
            emit KActionDispatch::ins()->notifyReset();
        }
    }
}
