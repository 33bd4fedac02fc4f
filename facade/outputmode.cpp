// A layer's laser output mode (0 standard PWM, 1 TPWM, 2 PSO on machine type 2)
// and the switches it implies: the power curve over speed, PSO and software PSO.
#include "kaddnewfunction.h"

#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kprocessparameter.h"
#include "settings/layercount.h"
#include "settings/settingsguard.h"

namespace {

struct OutputSwitches
{
    bool known = false; // false: the mode leaves the switches as they are
    bool powerCurve = false;
    bool pso = false;
    bool softPso = false;
};

// On machine type 2 TPWM means software PSO for the owners' pass over all
// layers, but PSO for one layer changed on the page.
OutputSwitches outputSwitches(int machineType, int mode, bool allLayers)
{
    if (mode == 0 && machineType >= 0 && machineType <= 2)
        return {true, false, false, false};
    if (mode == 1 && (machineType == 0 || machineType == 1))
        return {true, false, true, false};
    if (machineType == 2 && mode == 1)
        return allLayers ? OutputSwitches {true, false, false, true} : OutputSwitches {true, false, true, false};
    if (machineType == 2 && mode == 2)
        return {true, false, true, false};
    return {};
}

// Entry i of a per-layer list; a list that is too short stays as it is.
template<typename T> void setEntry(QList<T> &list, int i, const T &value)
{
    if (i >= 0 && i < list.size())
        list[i] = value;
}

} // namespace

void KAddNewFunction::cutLaserModleChange(int layerIndex)
{
    if (!settingsguard::layerInRange(layerIndex, QStringLiteral("切换出光模式")))
        return;
    const OutputSwitches switches = outputSwitches(KMachineSetting::ins()->currentMachineType(),
                                                   modleCutPSOT().value(layerIndex, -1), false);
    if (!switches.known)
        return;
    QList<bool> powerCurve = KProcessParameter::ins()->isEnablePowerCurse();
    QList<bool> pso = usePSOT();
    QList<bool> softPso = useSoftPSOT();
    setEntry(powerCurve, layerIndex, switches.powerCurve);
    setEntry(pso, layerIndex, switches.pso);
    setEntry(softPso, layerIndex, switches.softPso);
    KProcessParameter::ins()->set_isEnablePowerCurse(powerCurve);
    set_usePSOT(pso);
    set_useSoftPSOT(softPso);
}

void KAddNewFunction::allLayerCutLaserModleChange()
{
    const int machineType = KMachineSetting::ins()->currentMachineType();
    const QList<int> modes = KLayerParameter::ins()->modleCutPSO();
    QList<bool> powerCurve = KProcessParameter::ins()->isEnablePowerCurse();
    QList<bool> pso = KProcessParameter::ins()->usePSO();
    QList<bool> softPso = KLayerParameter::ins()->useSoftPSO();
    for (int layer = 0; layer < LAYER_COUNT; ++layer) {
        const OutputSwitches switches = outputSwitches(machineType, modes.value(layer, -1), true);
        if (!switches.known)
            continue;
        setEntry(powerCurve, layer, switches.powerCurve);
        setEntry(pso, layer, switches.pso);
        setEntry(softPso, layer, switches.softPso);
    }
    KProcessParameter::ins()->set_isEnablePowerCurse(powerCurve);
    KProcessParameter::ins()->set_usePSO(pso);
    KLayerParameter::ins()->set_useSoftPSO(softPso);
}

void KAddNewFunction::setLayerHeightChang(bool state)
{
    if (!state)
        return;
    // Layer by layer, so that each layer switched off is told on its own.
    for (int layer = 0; layer < LAYER_COUNT; ++layer) {
        QList<bool> changes = uselayerHeightChangeT();
        setEntry(changes, layer, false);
        set_uselayerHeightChangeT(changes);
    }
}
