// Galvo splitting: the split lines run again with the splitting laser, block
// by block in the frame of galvo cutting. Output 9 is on while the scanner
// splits the blocks; the platform stands over each block's centre less the
// splitting laser's offset.

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "cutting/motionlines.h"
#include "devices/klaseralltyep.h"
#include "editor/kactiondispatch.h"
#include "motion/kmotionmanager.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"

#include <cmath>

namespace {

constexpr int splittingOutput = 9;

// Output 9 on for its lifetime, and off on every way out, a stop included.
class SplittingOutput
{
public:
    SplittingOutput() { KMotionManager::ins()->setOutputPinState(splittingOutput, true); }
    ~SplittingOutput() { off(); }
    // Clearing m_on makes a second call do nothing, so the destructor sends no further command
    // after an explicit off().
    void off()
    {
        if (!m_on)
            return;
        m_on = false;
        // After a stop the job sends nothing more, but this output must go off.
        KCuttingProcess::StopSequenceScope passes;
        KMotionManager::ins()->setOutputPinState(splittingOutput, false);
    }

private:
    bool m_on = true;
};

} // namespace

// As in cutting, the entities passed in only give the empty check and the layer for the Z height;
// the shapes come from the block and over-range lists.
void KCuttingProcess::runGalvoSplitting(KEntityList entities)
{
    if (entities.isEmpty())
        return;
    KCutter *cutter = KCutter::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    const QPointF offset(layers->laserOffsetX(), layers->laserOffsetY());
    if (!finiteOrFail(offset.x(), "laserOffsetX") || !finiteOrFail(offset.y(), "laserOffsetY"))
        return;

    // Constructed after the offset check, so an unusable offset returns without switching the
    // output on. Each return below this point switches it off through the destructor.
    SplittingOutput output;
    int lastLaserLayer = -1;
    if (layers->useAxisZ()) {
        const double zSpeed = cutter->jogRunSpeed().value(motorZ);
        // The first entity's layer sets the Z height for the whole run; later layers do not move Z
        // again.
        const double height = layers->sliveHeight().value(entities.first()->layer());
        if (!finiteOrFail(zSpeed, "jogRunSpeed") || !finiteOrFail(height, "sliveHeight") ||
            !moveZForLayer(zSpeed, height, true))
            return;
    }
    if (!enterScannerSystem())
        return;
    if (!galvoBlockList.isEmpty())
        qInfo("振镜裂片分块图形");
    const auto splitOne = [&](const KEntityPtr &entity) { buildGalvoSplitLines(entity, lastLaserLayer); };
    // The offset moves only the platform target and the field centre. If the mapping changes
    // nothing, a block centred at (100, 50) with offset (30, 0) puts the platform at (70, 50), and
    // a point at (102, 50) becomes (32, 50) for the scanner.
    if (!runGalvoBlocks(offset, splitOne))
        return;
    // Switched off before the platform system takes over, as the output is meant for the blocks
    // alone; waiting for the destructor would keep it on through the over-range entities.
    output.off();
    runGalvoOverRange("振镜裂片超振镜范围图形", splitOne);
}

// Returns nothing, so the callers learn of a failure only by asking jobGoesOn afterwards. Each
// pass jumps to the start, sets up the laser if the layer has changed, then sends the path and
// waits for the buffer to drain.
void KCuttingProcess::buildGalvoSplitLines(KEntityPtr entity, int &lastLaserLayer)
{
    KMotionManager *mm = KMotionManager::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    const int layer = entity->layer();
    const double speed = layers->s_mM_lineSpeed().value(layer);
    const double power = layers->s_mM_laserPower().value(layer);
    const double frequency = layers->s_mM_laserFreq().value(layer);
    const double duty = layers->s_mM_laserDuty().value(layer);
    const double dotPitch = layers->seasmaDotPitch().value(layer);
    if (!finiteOrFail(speed, "s_mM_lineSpeed") || !finiteOrFail(power, "s_mM_laserPower") ||
        !finiteOrFail(frequency, "s_mM_laserFreq") || !finiteOrFail(duty, "s_mM_laserDuty") ||
        !finiteOrFail(dotPitch, "seasmaDotPitch"))
        return;

    const QPointF zero = KCutter::ins()->vibrationMmirrorZero();
    const motionlines::PathStyle style = galvoSplitStyle(layer, zero);

    const int passes = layers->s_mM_allCutNumb().value(layer);
    for (int pass = 0; pass < passes; ++pass) {
        QPointF start;
        if (!beginJump(entity, zero, start))
            return;
        sendLine(QString::asprintf("G01X%fY%f", scaleX(start.x()), scaleY(start.y())));
        mm->getResponse(QStringLiteral("G04D0"));
        // The jump has to drain before the laser is set up and the path is sent.
        if (!waitBufferDrained())
            return;
        // Entities on layers 2, 2 and 3 set up the laser for the first and third only.
        // lastLaserLayer is updated after a pass has drained, so a pass that breaks off does not
        // record its layer as set up.
        if (layer != lastLaserLayer) {
            if (!laserReached(
                    KLaserAllTyep::ins()->laserSendCmd(layer, frequency, duty, speed, dotPitch, power,
                                                       layers->l_workModleIndex().value(layer), psoSplitting,
                                                       layers->s_mmBurstNumber().value(layer)),
                    layerName(layer)))
                return;
            sendLaserPower(power);
        }
        // Sent in every pass, not just on a layer change, because scannerHome puts the jump speed
        // in force after each block entity.
        sendLine(QString::asprintf("G06D%f", speed));

        QString text = QStringLiteral("$");
        motionlines::CardSink sink(stopRequest);
        motionlines::Builder builder(style, sink);
        if (builder.appendPath(entity->cutPathWithTolerance(style.tolerance), text) ==
            motionlines::Result::Failed) {
            // The text is dropped unsent, so a path that fails to build moves nothing beyond the
            // jump already made.
            failJob(builder.error());
            return;
        }
        sendLine(text);
        // The style keeps the closing laser-off out of the text, so it follows as a line of its
        // own, with the code's last character removed.
        sendLine(style.laser.code(false).chopped(1));
        if (!waitBufferDrained())
            return;
        entity->setCutDone(true);
        lastLaserLayer = layer;
        if (!waitWhilePaused())
            return;
        emit KActionDispatch::ins()->notifyReset();
    }
}

// Differs from galvoCutStyle in the laser channel, which follows laserUseChannel1, and in carrying
// no delays. closingInText = false requires the separate laser-off line that buildGalvoSplitLines
// sends after the path.
motionlines::PathStyle KCuttingProcess::galvoSplitStyle(int layer, const QPointF &zero) const
{
    motionlines::PathStyle style = layerStyle(layer, KLayerParameter::ins()->laserUseChannel1() ? 0 : 1, jobGroup(), zero);
    // No delays: the splitting codes carry none, whatever the delay settings hold.
    style.laser.delays = false;
    style.laser.onDelay = style.laser.offDelay = 0;
    style.laser.tied = false;
    style.laser.tieOnTheFly = true;
    style.joinEverySwitch = true;
    style.startsDark = true;
    style.closingInText = false;
    return style;
}
