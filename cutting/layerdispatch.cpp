// The "cut" work of one group: its entities split by the work type of their
// layer, the programs run in their fixed order, then the splitting pass.

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "document/explode.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "motion/machinecontrols.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"
#include "settings/listentry.h"

#include <cmath>

namespace {

// Work types of the cutting pass (cutTypeIndex).
enum CutType { MotorCut = 0, MotorDrill = 1, GalvoCut = 2, GalvoDrill = 3, GalvoFlight = 4 };
constexpr int smoothCuttingI10 = 1000;
constexpr int inkRemovalOutput = 13;
constexpr int automationOutput = 1;

void safeHeight()
{
    MachineControls::ins().moveSafeHeightZ();
}

void setAir(bool open, bool forCut)
{
    MachineControls::ins().set_airIO(open, forCut, false);
}

} // namespace

void KCuttingProcess::dispatchLayers(int previousLayer)
{
    KCutter *cutter = KCutter::ins();
    KLayerParameter *layers = KLayerParameter::ins();
    KMotionManager *mm = KMotionManager::ins();
    const bool bexRa = cutter->customer() == CustomerVariant::BexRa;

    KEntityList work;
    for (const KEntityPtr &e : jobEntities)
        if (e->testFlag(KEntity::LayerColour) && e->layer() != 0)
            work.append(explodeEntity(e, false, false));
    if (!keepCurrentGroup(work)) {
        KWarning::ins()->showWarningDelay(QStringLiteral("没有加工图形"), true);
        cutter->dellStop();
        return;
    }

    if (bexRa && KMachineSetting::ins()->existInkRemoval()) {
        mm->setOutputPinState(inkRemovalOutput, false);
        runInkRemoval(work);
    }
    safeHeight();
    if (stopRequest)
        return;

    cutter->cutStartPinChange();
    const bool intervalAir = layers->intervalAir();
    if (!intervalAir)
        setAir(true, true);

    KEntityList flight, drill, galvo, motor;
    for (const KEntityPtr &e : work) {
        const int layer = e->layer();
        if (entryOf(layers->noCutter(), layer))
            continue;
        const int type = entryOf(layers->cutTypeIndex(), layer);
        if (type == GalvoFlight)
            flight.append(e);
        else if (type == GalvoDrill)
            drill.append(e);
        else if (type == GalvoCut)
            galvo.append(e);
        else {
            if (type != MotorCut && type != MotorDrill)
                qInfo("图层%d的加工方式 %d 未知，按电机加工", layer, type);
            motor.append(e);
        }
    }

    // The group's own switch-offs, after it ends, however early.
    const auto groupOutputsOff = [&] {
        if (bexRa && !KDualPlatform::ins()->useAutomation()) {
            ClosingStepsScope closing;
            mm->setOutputPinState(automationOutput, false);
            mm->setOutputPinState(inkRemovalOutput, false);
        }
    };
    if (!motor.isEmpty() && KUserSetting::ins()->useMicroStep()) {
        bool ok = false;
        const double i10 = mm->getResponse(QStringLiteral("i10")).trimmed().toDouble(&ok);
        // A stop at the read ends the group as a stop, not as a wrong i10.
        const bool wrong = !stopRequest && (!ok || !std::isfinite(i10) || int(i10) != smoothCuttingI10);
        if (wrong)
            qInfo("检查发现i10不符合要求,不能使用平滑切割,请修改i10为1000,注意保存并且重启板卡才生效");
        if (wrong || stopRequest) {
            cutter->cutEndPinChange();
            groupOutputsOff();
            return;
        }
    }
    // A flight that failed or was stopped ends the cut; the group's closing
    // switch-offs still run, as after a stopped motor cut.
    bool flown = true;
    if (!flight.isEmpty()) {
        moveToFocus(flight.first()->layer(), 0, 0);
        flown = run2DFlight(flight) && !stopRequest;
        if (flown)
            safeHeight();
    }
    if (flown && !drill.isEmpty()) {
        moveToFocus(drill.first()->layer(), 0, 0);
        runGalvoDrilling(drill);
        safeHeight();
    }
    if (flown && !galvo.isEmpty()) {
        partitionGalvoBlocks(galvo, layers->splitBlockWidth(), layers->splitBlockHight());
        runGalvoBlockCutting(galvo);
        safeHeight();
    }
    if (flown && !motor.isEmpty()) {
        runMotorCutting(motor, previousLayer);
        safeHeight();
    }
    cutter->cutEndPinChange();
    if (!intervalAir) {
        ClosingStepsScope closing;
        setAir(false, true);
    }
    // A failed or stopped flight ends the group here: nothing cracks what it did not cut.
    if (!flown) {
        groupOutputsOff();
        return;
    }
    const bool intervalCrackAir = KUserSetting::ins()->intervalcrackWithAir();
    if (!intervalCrackAir)
        setAir(true, false);

    // Galvo splitting runs before motor splitting.
    galvo.clear();
    motor.clear();
    for (const KEntityPtr &e : work) {
        const int layer = e->layer();
        if (entryOf(layers->noLaser(), layer))
            continue;
        if (entryOf(layers->ceasmaTypeIndex(), layer) == galvoSplitting)
            galvo.append(e);
        else
            motor.append(e);
    }
    if (KMachineSetting::ins()->existCracks()) {
        if (bexRa)
            mm->setOutputPinState(inkRemovalOutput, true);
        if (!galvo.isEmpty()) {
            partitionGalvoBlocks(galvo, layers->s_splitBlockWidth(), layers->s_splitBlockHight());
            runGalvoSplitting(galvo);
            safeHeight();
        }
        if (!motor.isEmpty()) {
            runMotorSplitting(motor);
            safeHeight();
        }
        if (!intervalCrackAir) {
            ClosingStepsScope closing;
            setAir(false, false);
        }
    }
    groupOutputsOff();
}
