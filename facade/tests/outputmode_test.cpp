// The switches a layer's output mode implies, on the page and on the owners.
#include "settingspagesfixture.h"

namespace {

// Checks which of three switches stay on for each pair of machine type and output mode. One table
// serves two paths: cutLaserModleChange works on one layer and the page's copies,
// allLayerCutLaserModleChange on all layers and the parameter owners. Both start with the switches
// on, so that a cleared one shows. The last test covers the per-layer height change flags on the
// page.
struct Switches
{
    bool powerCurve, pso, softPso;
    bool operator==(const Switches &o) const
    {
        return powerCurve == o.powerCurve && pso == o.pso && softPso == o.softPso;
    }
};

// Lets a failed EXPECT_EQ print the three switches as digits, for example 010 when PSO alone is
// on.
std::ostream &operator<<(std::ostream &out, const Switches &s)
{
    return out << s.powerCurve << s.pso << s.softPso;
}

struct Case
{
    int machineType, mode;
    Switches page, owners; // from all three on
};

// Equals the starting state, so it stands for a mode that clears none of the three.
const Switches Unchanged {true, true, true};
const Case cases[] = {
    {0, 0, {false, false, false}, {false, false, false}}, {0, 1, {false, true, false}, {false, true, false}},
    {0, 2, Unchanged, Unchanged},                          {1, 0, {false, false, false}, {false, false, false}},
    {1, 1, {false, true, false}, {false, true, false}},    {1, 2, Unchanged, Unchanged},
    {2, 0, {false, false, false}, {false, false, false}},
    // Machine type 2: TPWM is PSO on the page but software PSO on the owners.
    {2, 1, {false, true, false}, {false, false, true}},    {2, 2, {false, true, false}, {false, true, false}},
};

// One entry per layer, indices 0 to 16.
const QList<bool> allOn = settingsstore::filled(17, true);

} // namespace

TEST_F(SettingsPages, outputModeSwitchesOfOneLayerOnThePage)
{
    facade()->openWindowLoadSetUp(QStringLiteral("layerSetting"));
    for (const Case &c : cases) {
        // Machine type 2 with mode 1 shows as 21 in a failure.
        SCOPED_TRACE(c.machineType * 10 + c.mode);
        KMachineSetting::ins()->set_currentMachineType(c.machineType);
        KProcessParameter::ins()->set_isEnablePowerCurse(allOn);
        facade()->set_usePSOT(allOn);
        facade()->set_useSoftPSOT(allOn);
        // The property holds the whole list, so one layer is changed in a copy that is then set
        // back.
        QList<int> modes = facade()->modleCutPSOT();
        modes[4] = c.mode;
        facade()->set_modleCutPSOT(modes);
        facade()->cutLaserModleChange(4);
        // The power curve is read from KProcessParameter in both tests; the two PSO switches come
        // from the page here and from the owners below.
        EXPECT_EQ((Switches {KProcessParameter::ins()->isEnablePowerCurse().at(4), facade()->usePSOT().at(4),
                             facade()->useSoftPSOT().at(4)}),
                  c.page);
        // With layer 4 taken out, the other 16 must still be on, which shows the change kept to
        // its own layer.
        QList<bool> others = facade()->usePSOT();
        others.removeAt(4);
        EXPECT_EQ(others, settingsstore::filled(16, true));
        EXPECT_EQ(KProcessParameter::ins()->usePSO(), settingsstore::filled(17, false)); // owners untouched
    }
}

TEST_F(SettingsPages, outputModeSwitchesOfAllLayersOnTheOwners)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.machineType * 10 + c.mode);
        KMachineSetting::ins()->set_currentMachineType(c.machineType);
        KProcessParameter::ins()->set_isEnablePowerCurse(allOn);
        KProcessParameter::ins()->set_usePSO(allOn);
        KLayerParameter::ins()->set_useSoftPSO(allOn);
        KLayerParameter::ins()->set_modleCutPSO(settingsstore::filled(17, c.mode));
        facade()->allLayerCutLaserModleChange();
        // The first, a middle and the last layer stand for all 17, which were given the same mode.
        for (int layer : {0, 9, 16})
            EXPECT_EQ((Switches {KProcessParameter::ins()->isEnablePowerCurse().at(layer),
                                 KProcessParameter::ins()->usePSO().at(layer),
                                 KLayerParameter::ins()->useSoftPSO().at(layer)}),
                      c.owners);
    }
}

TEST_F(SettingsPages, cyclicHeightChangeClearsEveryLayersOwnOneByOne)
{
    facade()->openWindowLoadSetUp(QStringLiteral("layerSetting"));
    QList<bool> changes = settingsstore::filled(17, false);
    changes[1] = changes[7] = changes[16] = true;
    facade()->set_uselayerHeightChangeT(changes);
    ChangeCounter counter(facade());
    // Passing false must leave the flags alone and send no change.
    facade()->setLayerHeightChang(false);
    EXPECT_EQ(counter.total(), 0);
    facade()->setLayerHeightChang(true);
    // Three layers were set, so three changes are expected: the list is written once per cleared
    // layer, not once for all.
    EXPECT_EQ(counter.fired(), QStringLiteral("uselayerHeightChangeTx3"));
    EXPECT_EQ(facade()->uselayerHeightChangeT(), settingsstore::filled(17, false));
}
