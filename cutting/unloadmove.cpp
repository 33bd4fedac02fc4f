// The move to the unload position at the end of a job, and the splitting
// station on the way there.

#include "cutting/kcuttingprocess.h"

#include "cutting/kcutter.h"
#include "cutting/splitposition.h"
#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"

namespace {

constexpr int ceramicMachine = 2;

// Acceleration and speed go out before the first move, so that the moves to the splitting station
// and to the unload position run with the jump values and not with those of the last cut.
void sendJumpSettings(KMotionManager *mm)
{
    KLayerParameter *layers = KLayerParameter::ins();
    mm->sendLine(QString::asprintf("G07X%fY%f", layers->jump_lineAccelerate(), layers->jump_arcAccelerate()));
    mm->sendLine(QString::asprintf("G06D%f", layers->layerJumpSpeed()));
}

} // namespace

void KCuttingProcess::moveToUnload()
{
    KCutter *cutter = KCutter::ins();
    KDualPlatform *table = KDualPlatform::ins();
    // While the table automation runs, its own flows drive to the unload position, so this move
    // stays out of their way.
    if (table->isRunning() || !cutter->bufferIsOpen() || !KLayerParameter::ins()->backToUnLoad())
        return;
    // Nothing moves after a stop or on a card that no longer answers.
    if (!jobGoesOn())
        return;
    KMotionManager *mm = KMotionManager::ins();
    sendJumpSettings(mm);
    // The two split positions are visited in order. A false from either one ends the method, so
    // the table does not go on to the unload position after a sequence that did not complete.
    if (KMachineSetting::ins()->currentMachineType() == ceramicMachine && cutter->useSpecialMod_1()) {
        if (!moveToSplitPosition(cutter->seasmaPositionX(), cutter->seasmaPositionY()))
            return;
        if (!moveToSplitPosition(cutter->seasmaPositionX_2(), cutter->seasmaPositionY_2()))
            return;
    }
    qInfo("平台移到下料位");
    // unloadPosition counts the tables from 1, hence 2 for platform 2 and 1 otherwise.
    const QPointF unload = table->unloadPosition(table->isPlatform2() ? 2 : 1);
    mm->sendLine(QString::asprintf("G01X%fY%f", scaleX(unload.x()), scaleY(unload.y())));
    mm->getResponse(QStringLiteral("G04D0"));
    waitBufferDrained();
}

// Connects SplitPositionSequence to the card, the warnings and the stop and pause flags through
// callbacks. x and y are passed on unscaled, because the moveTo callback applies scaleX and scaleY
// itself; scaling them here too would apply it twice.
bool KCuttingProcess::moveToSplitPosition(double x, double y)
{
    KCutter *cutter = KCutter::ins();
    KMotionManager *mm = KMotionManager::ins();
    SplitStationIo io;
    io.setOutput = [mm](int pin, bool on) { mm->setOutputPinState(pin, on); };
    io.input = [mm](int pin) { return mm->getInputPinState(pin); };
    io.moveTo = [mm](double px, double py) {
        mm->sendLine(QString::asprintf("G01X%fY%f", scaleX(px), scaleY(py)));
        mm->getResponse(QStringLiteral("G04D0"));
    };
    io.bufferEmpty = [mm] { return mm->getBufferCount() < 1; };
    io.notice = [](const QString &text) { emit KWarning::ins()->notifyNoticeMessage(text); };
    // Evaluated anew at each call, so a stop that comes during the sequence is seen as well.
    io.stopRequested = [this, cutter] { return cutter->mainThreadStop() || !jobGoesOn(); };
    io.paused = [cutter] { return cutter->isPaused(); };
    SplitPositionSequence sequence(io, x, y, cutter->overtimeTime(), cutter->delayCloseCylinderTime());
    return sequence.run();
}
