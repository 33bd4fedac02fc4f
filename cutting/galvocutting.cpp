// Galvo block cutting: the platform stands over one block at a time and the
// scanner cuts every entity of the block in its own coordinate system, each
// point taken relative to the field centre. The entities too large for a
// field follow on the platform axes with the same line builder, the field
// centre then at (0, 0).

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "cutting/motionlines.h"
#include "devices/kdualplatform.h"
#include "editor/kactiondispatch.h"
#include "motion/kmotionmanager.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

#include <QThread>

#include <cmath>

namespace {

constexpr int platformPollMs = 20;
constexpr int bufferCloseSettleMs = 50;
// Motor numbers, not axis letters: selectScannerSystem ties motor 9 to X and motor 10 to Y.
constexpr int scannerX = 9;
constexpr int scannerY = 10;

} // namespace

// Both line builders read this value back as their zero and take it off each mapped point. It
// therefore has to be set before an entity is built, and must stay unchanged while its lines are
// being sent.
void KCuttingProcess::setFieldCentre(const QPointF &centre)
{
    KCutter *cutter = KCutter::ins();
    if (cutter->vibrationMmirrorZero() != centre)
        cutter->set_vibrationMmirrorZero(centre);
}

// The offset comes off in drawing coordinates, before getMappingPoint changes the centre in place,
// so the mapping acts on the shifted point. A block spanning 0 to 40 in x and 0 to 20 in y, with
// offset (5, 0), has centre (20, 10) and goes into the mapping as (15, 10).
bool KCuttingProcess::blockCentre(const KEntityList &block, const QPointF &offset, QPointF &centre)
{
    centre = entitiesBoundingRect(block).center() - offset;
    KCutter::ins()->getMappingPoint(centre, jobGroup());
    if (std::isfinite(centre.x()) && std::isfinite(centre.y()))
        return true;
    // Failing here returns false before platformOverBlock is called, so a NaN or infinite centre
    // never becomes a platform move.
    failJob(QStringLiteral("振镜分块中心或定位变换不是有限数值，加工结束"));
    return false;
}

// "&2" goes first because the two assignments after it apply to the coordinate system it
// addresses. If wholeCountsOf(9) gave 1000, the X line would read "#9->1000X".
void KCuttingProcess::selectScannerSystem()
{
    command(QStringLiteral("&2"));
    command(QStringLiteral("#%1->%2X").arg(scannerX).arg(wholeCountsOf(scannerX)));
    command(QStringLiteral("#%1->%2Y").arg(scannerY).arg(wholeCountsOf(scannerY)));
}

// The motion buffer is closed before the axes are reassigned, and the galvo buffer opens only
// afterwards, so the assignments fall between the two programs. False means that the scanner did
// not reach its centre or the job is ending; the caller must then send no entity.
bool KCuttingProcess::enterScannerSystem()
{
    KCutter *cutter = KCutter::ins();
    cutter->karCloseBuffer();
    selectScannerSystem();
    cutter->karOpenGmBuffer();
    command(QStringLiteral("R"));
    return scannerHome();
}

// Sends the scanner to the field centre at jump speed and blocks until the card has finished.
// runGalvoBlocks calls it after each entity, so the scanner has come to rest at (0, 0) before the
// platform leaves for the next block. It also leaves the jump speed in force.
bool KCuttingProcess::scannerHome()
{
    const double jumpSpeed = KLayerParameter::ins()->layerJumpSpeed();
    if (!finiteOrFail(jumpSpeed, "layerJumpSpeed"))
        return false;
    sendLine(QString::asprintf("G06D%f", jumpSpeed));
    sendLine(QStringLiteral("G01X0Y0"));
    sendLine(QStringLiteral("G04D0"));
    return KCutter::ins()->waitCmdOver() != QLatin1String("return");
}

// The counterpart of enterScannerSystem, in the same order: close, reassign, open, run. It does
// not wait for the scanner itself; runGalvoBlocks has already done so through scannerHome after
// the last entity.
void KCuttingProcess::enterPlatformSystem()
{
    KCutter *cutter = KCutter::ins();
    cutter->karCloseGmBuffer();
    // The platform's own assignment: on the second table Y is motor 4.
    selectPlatformSystem();
    cutter->karOpenBuffer();
    command(QStringLiteral("R"));
}

// Starts the move, then polls until X and the active Y motor both report in position. The only
// other way out is the end of the job, which gives false.
bool KCuttingProcess::platformOverBlock(const QPointF &centre)
{
    KMotionManager *mm = KMotionManager::ins();
    mm->moveToXY(centre);
    // The Y motor the move drove: the second platform's Y is motor 4.
    const int yMotor = KDualPlatform::ins()->isPlatform2() ? motorSecondY : motorY;
    while (true) {
        mm->getState_axisPos();
        const QList<int> state = mm->motorState();
        // value() yields 0 for a motor missing from the list, so an absent state counts as not yet
        // in position.
        if ((state.value(motorX) & inPositionBit) && (state.value(yMotor) & inPositionBit))
            return true;
        if (!jobGoesOn()) {
            // The scanner must not start on a table that may still move.
            StopSequenceScope closing;
            KCutter::ins()->karCloseBuffer();
            KCutter::ins()->karCloseGmBuffer();
            QThread::msleep(bufferCloseSettleMs);
            return false;
        }
        QThread::msleep(platformPollMs);
    }
}

// The entities passed in serve only for the empty check and the focus layer. What gets cut comes
// from galvoBlockList and galvoOverRangeList, which must be filled beforehand.
void KCuttingProcess::runGalvoBlockCutting(KEntityList entities)
{
    if (entities.isEmpty())
        return;
    moveToFocus(entities.first()->layer(), 0, 0);
    if (!jobGoesOn() || !enterScannerSystem())
        return;
    if (!galvoBlockList.isEmpty())
        qInfo("振镜切割分块图形");

    // -1 matches no layer, so the first entity counts as a layer change. The variable is shared by
    // the blocks and the over-range entities.
    int lastLaserLayer = -1;
    const auto cutOne = [&](const KEntityPtr &entity) { buildGalvoCutLines(entity, lastLaserLayer); };
    if (runGalvoBlocks(QPointF(), cutOne))
        runGalvoOverRange("振镜切割超振镜范围图形", cutOne);
}

// For each block the order is fixed: platform in place, field centre set, then the entities. The
// builder's own answer is not seen here; jobGoesOn and scannerHome decide after each entity
// whether to go on. False tells the caller to skip the over-range entities too.
bool KCuttingProcess::runGalvoBlocks(const QPointF &offset, const std::function<void(const KEntityPtr &)> &build)
{
    for (const KEntityList &block : qAsConst(galvoBlockList)) {
        if (block.isEmpty())
            continue;
        QPointF centre;
        if (!blockCentre(block, offset, centre) || !platformOverBlock(centre))
            return false;
        // With the centre at (120, 80), a point mapped to (125, 78) becomes (5, -2) for the
        // scanner, before scaling.
        setFieldCentre(centre);
        for (const KEntityPtr &entity : block) {
            build(entity);
            if (!jobGoesOn() || !scannerHome())
                return false;
        }
    }
    return true;
}

void KCuttingProcess::runGalvoOverRange(const char *logLine, const std::function<void(const KEntityPtr &)> &build)
{
    // Done even when the over-range list is empty, so a run that completes its blocks ends with
    // the platform's axes selected again.
    enterPlatformSystem();
    if (!galvoOverRangeList.isEmpty())
        qInfo("%s", logLine);
    // The same line builder now gives absolute machine coordinates.
    setFieldCentre(QPointF(0, 0));
    for (const KEntityPtr &entity : qAsConst(galvoOverRangeList)) {
        build(entity);
        if (!jobGoesOn())
            return;
    }
}

// Answers "break" once every pass has run and "return" when one could not be finished. With zero
// passes only the air pressure is sent, and the entity is not marked as cut.
QString KCuttingProcess::buildGalvoCutLines(KEntityPtr entity, int &lastLaserLayer)
{
    const QString stopped = QStringLiteral("return");
    KCutter *cutter = KCutter::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    const KProcessParameter *process = KProcessParameter::ins();
    const int layer = entity->layer();
    const double air = process->airPressure().value(layer);
    const double pierce = process->stopTime().value(layer); // ms
    const double speed = layers->mM_lineSpeed().value(layer);
    if (!finiteOrFail(air, "airPressure") || !finiteOrFail(pierce, "stopTime") || !finiteOrFail(speed, "mM_lineSpeed"))
        return stopped;
    cutter->sendAirPressCmd(air);

    // Every point is the mapped drawing point less the field centre.
    const QPointF zero = cutter->vibrationMmirrorZero();
    const motionlines::PathStyle style = galvoCutStyle(layer, zero);

    const int passes = layers->mM_allCutNumb().value(layer);
    for (int pass = 0; pass < passes; ++pass) {
        QPointF start;
        if (!beginJump(entity, zero, start))
            return stopped;
        sendLayerLaserSettings(entity, lastLaserLayer);
        lastLaserLayer = layer;
        if (!jobGoesOn())
            return stopped;
        sendLine(QString::asprintf("G01X%fY%f", scaleX(start.x()), scaleY(start.y())));
        // The jump must be over before the laser fires, or the pierce would land on the way to the
        // start point.
        if (cutter->waitCmdOver() == stopped)
            return stopped;
        // A pierce time of 150 sends "$M1|G04D150.00|M2|": laser on, dwell, laser off, with the
        // scanner standing at the start point. Zero or less sends nothing.
        if (pierce > 0)
            sendLine(QString::asprintf("$M1|G04D%.2f|M2|", pierce));
        // scannerHome sets the jump speed with this same code, so the cutting speed has to be sent
        // again before each path.
        sendLine(QString::asprintf("G06D%f", speed));

        const KCutPath path = entity->cutPathWithTolerance(style.tolerance);
        if (path.segments.empty())
            return stopped;
        QString text = QStringLiteral("$");
        motionlines::CardSink sink(stopRequest);
        motionlines::Builder builder(style, sink);
        if (builder.appendPath(path, text) == motionlines::Result::Failed) {
            failJob(builder.error());
            return stopped;
        }
        sendLine(text);
        // galvoCutStyle keeps the closing laser-off out of the text, so it is sent here with the
        // layer's off delay.
        sendLine(QString::asprintf("M2D%.2f", style.laser.offDelay));
        if (cutter->waitCmdOver() == stopped)
            return stopped;
        // Set as soon as the first pass has finished, so an entity with three passes already
        // counts as cut during the second.
        entity->setCutDone(true);
        emit KActionDispatch::ins()->notifyReset();
        if (!waitWhilePaused())
            return stopped;
    }
    return QStringLiteral("break");
}

// Starts from the layer's common style and replaces only the laser switching. closingInText =
// false belongs together with the separate M2 line in buildGalvoCutLines; change both or neither.
motionlines::PathStyle KCuttingProcess::galvoCutStyle(int layer, const QPointF &zero) const
{
    const KLayerParameter *layers = KLayerParameter::ins();
    motionlines::PathStyle style = layerStyle(layer, 0, jobGroup(), zero);
    style.laser.onDelay = layers->mM_layerLaserOpenDelay().value(layer);
    style.laser.offDelay = layers->mM_laserOffDelay().value(layer);
    style.laser.onDelayName = "mM_layerLaserOpenDelay";
    style.laser.offDelayName = "mM_laserOffDelay";
    style.laser.tied = false;
    style.laser.tieOnTheFly = true;
    style.closingInText = false;
    return style;
}
