/*
 * Copies one layer's values into the clipboard that KLayerParameter holds and writes them into
 * another layer. One table pairs each clipboard field with the list property it mirrors, and both
 * directions walk it, so a row added there takes part in copy and paste alike. Each row carries a
 * group: copy checks it against the fitted equipment, paste against the equipment at that moment
 * and the flags the copy left. The two slots at the end put the range check around this and, for
 * paste, the edit permission and the operator's confirmation.
 */
#include "layercopy.h"

#include "settings/facadesettings.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kprocessparameter.h"
#include "settings/settingsguard.h"
#include "settings/warningbox.h"

#include <functional>
#include <vector>

namespace layercopy {

namespace {

enum class Group { Always, Galvo, Splitting, GalvoSplitting };

// One clipboard field and the list property whose entry it holds.
struct Value
{
    Group group;
    // Moves the layer's list entry into the clipboard, put the other way round. Both index by
    // layer with no check of their own, so callers must pass a valid one.
    std::function<void(KLayerClipboard &, int)> take;
    std::function<void(const KLayerClipboard &, int)> put;
};

// Field and entry types may differ: the galvo frequency-curve switch is held as 1.0 or 0.0.
template<typename Owner, typename Base, typename List, typename Field>
Value value(Group group, Owner *owner, List (Base::*read)() const, void (Base::*write)(const List &),
            Field KLayerClipboard::*field)
{
    using Entry = typename List::value_type;
    // The lambdas keep copies of the owner pointer and the member pointers, so they work after
    // this call for as long as the owner lives. Base is deduced apart from Owner because a pointer
    // to an inherited member has the type of the class that declares it.
    return Value {group,
                  [=](KLayerClipboard &clipboard, int layer) {
                      clipboard.*field = static_cast<Field>((owner->*read)().at(layer));
                  },
                  [=](const KLayerClipboard &clipboard, int layer) {
                      // The setter takes a whole list, so the current one is read, one entry
                      // replaced and the result handed back; the other layers keep the values just
                      // read.
                      List list = (owner->*read)();
                      // For a bool list this turns 1.0 back into true and 0.0 into false.
                      list[layer] = static_cast<Entry>(clipboard.*field);
                      (owner->*write)(list);
                  }};
}

// In the order in which paste writes them back.
const std::vector<Value> &values()
{
    // The initialiser runs once, at the first copy or paste, so both parameter objects are fetched
    // then and not during static initialisation.
    static const std::vector<Value> table = [] {
        KProcessParameter *base = KProcessParameter::ins();
        KLayerParameter *layers = KLayerParameter::ins();
// One name stands for the getter, the set_ setter and the clipboard field, so a row compiles only
// when all three are spelled alike.
#define PRANIX_BASE(group, name)                                                                             \
    value(Group::group, base, &KProcessParameter::name, &KProcessParameter::set_##name,                      \
          &KLayerClipboard::name)
// The same for properties reached through KLayerParameter; the macro must match the class that has
// the property.
#define PRANIX_EX(group, name)                                                                               \
    value(Group::group, layers, &KLayerParameter::name, &KLayerParameter::set_##name, &KLayerClipboard::name)
        std::vector<Value> t {
            PRANIX_BASE(Always, lineSpeed),
            PRANIX_BASE(Always, lineAccelerate),
            PRANIX_BASE(Always, arcAccelerate),
            PRANIX_BASE(Always, focusHeight),
            PRANIX_EX(Always, plat2_focusHeight),
            PRANIX_EX(Always, layerLaserOpenDelay),
            PRANIX_EX(Always, allCutNumb),
            PRANIX_EX(Always, uselayerHeightChange),
            PRANIX_EX(Always, layerHasCutN),
            PRANIX_EX(Always, layerDescendValue),
            PRANIX_EX(Always, microporeModle),
            PRANIX_EX(Always, apertureMax),
            PRANIX_EX(Always, openLightTime),
            PRANIX_EX(Always, modleCutPSO),
            PRANIX_BASE(Always, isEnablePowerCurse),
            PRANIX_BASE(Always, usePSO),
            PRANIX_EX(Always, useSoftPSO),
            PRANIX_BASE(Always, laserPower),
            PRANIX_BASE(Always, airPressure),
            PRANIX_BASE(Always, laserDuty),
            PRANIX_BASE(Always, dotPitch),
            PRANIX_EX(Always, repetLaserFreq),
            PRANIX_EX(Always, pulseWidth),
            PRANIX_EX(Always, l_moPapower),
            PRANIX_BASE(Always, laserFreq),
            PRANIX_EX(Always, l_workModleIndex),
            PRANIX_EX(Always, powerCoefficient),
            PRANIX_EX(Always, speedCoefficient),
            PRANIX_EX(Always, useFPS),
            PRANIX_EX(Always, initialPulseW),
            PRANIX_EX(Always, stepPlusW),
            PRANIX_EX(Always, usePointFunction),
            PRANIX_EX(Always, holeSize),
            PRANIX_EX(Always, pointLightTime),

            PRANIX_EX(Galvo, mM_lineSpeed),
            PRANIX_EX(Galvo, mM_allCutNumb),
            PRANIX_EX(Galvo, mM_laserPower),
            PRANIX_EX(Galvo, mM_laserDuty),
            PRANIX_EX(Galvo, mM_laserFreq),
            PRANIX_EX(Galvo, mM_layerLaserOpenDelay),
            PRANIX_EX(Galvo, mM_laserOffDelay),
            PRANIX_BASE(Galvo, isEnableFreqCurse),

            PRANIX_EX(Splitting, modleSeasmaPSO),
            PRANIX_BASE(Splitting, lineSpeed1),
            PRANIX_EX(Splitting, seasmaLineAccelerate),
            PRANIX_EX(Splitting, seasmaArcAccelerate),
            PRANIX_EX(Splitting, sliveHeight),
            PRANIX_EX(Splitting, s_layerLaserOpenDelay),
            PRANIX_EX(Splitting, laserCutNumb),
            PRANIX_EX(Splitting, seasmaPSO),
            PRANIX_EX(Splitting, seasmaSoftPSO),
            PRANIX_EX(Splitting, seasmaDotPitch),
            PRANIX_EX(Splitting, s_repetLaserFreq),
            PRANIX_BASE(Splitting, laserDuty1),
            PRANIX_BASE(Splitting, laserFreq1),

            PRANIX_EX(GalvoSplitting, s_mM_lineSpeed),
            PRANIX_EX(GalvoSplitting, s_mM_allCutNumb),
            PRANIX_EX(GalvoSplitting, s_mM_laserPower),
            PRANIX_EX(GalvoSplitting, s_mM_laserDuty),
            PRANIX_EX(GalvoSplitting, s_mM_laserFreq),
            PRANIX_EX(GalvoSplitting, s_mM_layerLaserOpenDelay),
            PRANIX_EX(GalvoSplitting, s_mM_laserOffDelay),
        };
#undef PRANIX_BASE
#undef PRANIX_EX
        return t;
    }();
    return table;
}

bool fitted(Group group, const Equipment &equipment)
{
    switch (group) {
    case Group::Always:
        return true;
    case Group::Galvo:
        return equipment.mirror;
    case Group::Splitting:
        return equipment.cracks;
    // Needs both parts: with cracks true and mirror false, a copy takes the Always and Splitting
    // rows only.
    case Group::GalvoSplitting:
        return equipment.cracks && equipment.mirror;
    }
    // Reached only for a value outside the enumeration. With no default case, compilers can warn
    // when a new group is not handled here.
    return false;
}

// Answers from the last copy, not from the machine: whether the clipboard fields of the group were
// filled by it.
bool taken(Group group, const KLayerClipboard &clipboard)
{
    switch (group) {
    case Group::Always:
        return true;
    case Group::Galvo:
        return clipboard.galvoTaken;
    case Group::Splitting:
        return clipboard.splittingTaken;
    case Group::GalvoSplitting:
        return clipboard.galvoSplittingTaken;
    }
    return false;
}

} // namespace

Equipment fittedEquipment()
{
    const KMachineSetting *machine = KMachineSetting::ins();
    return Equipment {machine->existMirror(), machine->existCracks()};
}

void copyLayer(KLayerClipboard &clipboard, int layer, const Equipment &equipment)
{
    for (const Value &v : values()) {
        if (fitted(v.group, equipment))
            v.take(clipboard, layer);
    }
    // Assigned on each copy, also to false: a second copy made without a scanner withdraws the
    // galvo values of the first, which still sit in their fields.
    clipboard.galvoTaken = fitted(Group::Galvo, equipment);
    clipboard.splittingTaken = fitted(Group::Splitting, equipment);
    clipboard.galvoSplittingTaken = fitted(Group::GalvoSplitting, equipment);
}

void pasteLayer(const KLayerClipboard &clipboard, int layer, const Equipment &equipment)
{
    for (const Value &v : values()) {
        // Copied with a scanner only and pasted with scanner and splitting, the Always and Galvo
        // rows are written; both splitting groups are skipped because their flags are false.
        if (fitted(v.group, equipment) && taken(v.group, clipboard))
            v.put(clipboard, layer);
    }
}

} // namespace layercopy

void KLayerParameter::copyCurrentLayerPa(int layer)
{
    // Only the range is checked here; the edit permission is asked for at paste, where layer
    // values change.
    if (!settingsguard::layerInRange(layer, QStringLiteral("复制工艺参数")))
        return;
    qInfo("复制 %d 层工艺参数", layer);
    m_clipboard.copiedLayer = layer;
    layercopy::copyLayer(m_clipboard, layer, layercopy::fittedEquipment());
}

void KLayerParameter::translateLayerPaTo(int layer)
{
    const QString action = QStringLiteral("粘贴工艺参数");
    if (!settingsguard::operatorMayEdit(action) || !settingsguard::layerInRange(layer, action))
        return;
    if (m_clipboard.copiedLayer == 0) {
        qInfo("没有复制参数，粘贴无效");
        return;
    }
    if (!warningBoxYes(
            QString::asprintf("是否要将第%d层工艺参数，复制到第%d层工艺参数中", m_clipboard.copiedLayer, layer))) {
        qInfo("已取消粘贴");
        return;
    }
    // The equipment is read after the operator's answer, so a setting changed while the question
    // was open counts.
    layercopy::pasteLayer(m_clipboard, layer, layercopy::fittedEquipment());
    // Must follow the paste, since a load before it would meet the old values.
    SettingsPageLoads::ins().openWindowLoadSetUp(QStringLiteral("layerSetting"));
    qInfo("粘贴成功");
}
