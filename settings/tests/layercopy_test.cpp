// Copy and paste of one layer's main process values into another layer.
#include "storetesting.h"

#include "facade/kaddnewfunction.h"
#include "motion/kwarning.h"
#include "testsupport/logcapture.h"

namespace layercopy_test {
namespace {

// One value as the tests expect it to be copied. The name is the property's name on its owner and
// also the key in entriesOf, so a name may appear in one group only.
struct Listed
{
    bool base; // owned by the base parameters, else by the extended ones
    const char *name;
};

// The values of each group, by owner.
const std::vector<Listed> always = {{true, "lineSpeed"},
                                    {true, "lineAccelerate"},
                                    {true, "arcAccelerate"},
                                    {true, "focusHeight"},
                                    {false, "plat2_focusHeight"},
                                    {false, "layerLaserOpenDelay"},
                                    {false, "allCutNumb"},
                                    {false, "uselayerHeightChange"},
                                    {false, "layerHasCutN"},
                                    {false, "layerDescendValue"},
                                    {false, "microporeModle"},
                                    {false, "apertureMax"},
                                    {false, "openLightTime"},
                                    {false, "modleCutPSO"},
                                    {true, "isEnablePowerCurse"},
                                    {true, "usePSO"},
                                    {false, "useSoftPSO"},
                                    {true, "laserPower"},
                                    {true, "airPressure"},
                                    {true, "laserDuty"},
                                    {true, "dotPitch"},
                                    {false, "repetLaserFreq"},
                                    {false, "pulseWidth"},
                                    {false, "l_moPapower"},
                                    {true, "laserFreq"},
                                    {false, "l_workModleIndex"},
                                    {false, "powerCoefficient"},
                                    {false, "speedCoefficient"},
                                    {false, "useFPS"},
                                    {false, "initialPulseW"},
                                    {false, "stepPlusW"},
                                    {false, "usePointFunction"},
                                    {false, "holeSize"},
                                    {false, "pointLightTime"}};
// Expected to move only when a mirror is fitted. One of these values, isEnableFreqCurse, belongs
// to the base parameters, so the owner cannot be told from the group.
const std::vector<Listed> galvo = {{false, "mM_lineSpeed"},     {false, "mM_allCutNumb"},
                                   {false, "mM_laserPower"},    {false, "mM_laserDuty"},
                                   {false, "mM_laserFreq"},     {false, "mM_layerLaserOpenDelay"},
                                   {false, "mM_laserOffDelay"}, {true, "isEnableFreqCurse"}};
// Expected to move only when cracks are enabled in the machine settings.
const std::vector<Listed> splitting = {{false, "modleSeasmaPSO"},
                                       {true, "lineSpeed1"},
                                       {false, "seasmaLineAccelerate"},
                                       {false, "seasmaArcAccelerate"},
                                       {false, "sliveHeight"},
                                       {false, "s_layerLaserOpenDelay"},
                                       {false, "laserCutNumb"},
                                       {false, "seasmaPSO"},
                                       {false, "seasmaSoftPSO"},
                                       {false, "seasmaDotPitch"},
                                       {false, "s_repetLaserFreq"},
                                       {true, "laserDuty1"},
                                       {true, "laserFreq1"}};
// Expected to move only when both mirror and cracks are set; one of them alone is not enough.
const std::vector<Listed> galvoSplitting = {{false, "s_mM_lineSpeed"},    {false, "s_mM_allCutNumb"},
                                            {false, "s_mM_laserPower"},   {false, "s_mM_laserDuty"},
                                            {false, "s_mM_laserFreq"},    {false, "s_mM_layerLaserOpenDelay"},
                                            {false, "s_mM_laserOffDelay"}};

QObject *ownerOf(const Listed &value)
{
    // The two owners are different classes, so one branch is cast to QObject to give the
    // conditional a common type; the other converts by itself.
    return value.base ? static_cast<QObject *>(KProcessParameter::ins()) : KLayerParameter::ins();
}

std::vector<Listed> allValues()
{
    std::vector<Listed> out;
    for (const auto *group : {&always, &galvo, &splitting, &galvoSplitting})
        out.insert(out.end(), group->begin(), group->end());
    return out;
}

// Gives every copied value and the ink-removal frequency (never copied) a new entry at layer.
void giveLayerItsOwnValues(int layer)
{
    // inkRemovalFreq is put in by hand because it is in none of the groups. It serves as the
    // control: a paste that copied whole objects instead of the listed values would change it.
    QStringList baseNames, extendedNames {"inkRemovalFreq"};
    // Names are sorted by owner first because giveDistinctEntries works on one object at a time.
    for (const Listed &value : allValues())
        (value.base ? baseNames : extendedNames) << QString::fromLatin1(value.name);
    giveDistinctEntries(KProcessParameter::ins(), baseNames, layer);
    giveDistinctEntries(KLayerParameter::ins(), extendedNames, layer);
}

// Takes a snapshot of one layer as values keyed by name, so that the state before a paste can be
// compared with the state after it. The control value is included.
QMap<QString, QVariant> entriesOf(int layer)
{
    QMap<QString, QVariant> out;
    for (const Listed &value : allValues())
        out.insert(value.name, entryOf(ownerOf(value), value.name, layer));
    out.insert("inkRemovalFreq", entryOf(KLayerParameter::ins(), "inkRemovalFreq", layer));
    return out;
}

// The question goes through the warning service as the interface wires it;
// the box is answered by the test's notice.
class LayerCopyTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The handler records the question and then shows the box, which the notice answers with
        // buttonAnswer. The answer is thus in place when the emitting call returns, and the paste
        // can go on in the same call.
        QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNo, &m_context, [this](const QString &text) {
            asked << text;
            KWarning::ins()->showMessageBoxYesNo(text);
        });
        // Records the pages that are asked to load again, so a test can tell a paste that
        // refreshed the interface from one that did not.
        QObject::connect(KAddNewFunction::ins(), &KAddNewFunction::setUpLoaded, &m_context,
                         [this](const QString &page) { reloaded << page; });
    }

    // Copy and paste both depend on these two settings, so tests call this before the copy and,
    // where the equipment changes, again before the paste.
    void setEquipment(bool mirror, bool cracks)
    {
        KMachineSetting::ins()->set_existMirror(mirror);
        KMachineSetting::ins()->set_existCracks(cracks);
    }

    QStringList asked;
    QStringList reloaded;

private:
    // Declared after the two lists, so it is destroyed before them. The connections on the
    // singletons end with it, and no handler can reach a list that is gone.
    QObject m_context;
};

TEST_F(LayerCopyTest, pasteAfterTheOperatorsAnswerByFittedEquipment)
{
    struct Case
    {
        bool mirror;
        bool cracks;
        bool yes;
    };
    // The eight rows are all combinations of mirror, cracks and answer, so each equipment is tried
    // with a yes and with a no.
    const Case cases[] = {{false, false, true}, {true, false, true},   {false, true, true},
                          {true, true, true},   {false, false, false}, {true, false, false},
                          {false, true, false}, {true, true, false}};
    for (const Case &c : cases) {
        // The base class's SetUp is called on purpose. This class's own would connect the handlers
        // a second time, and each question would then be recorded and shown twice.
        StoreTest::SetUp(); // parameters, clipboard and equipment afresh; the wiring stays
        asked.clear();
        reloaded.clear();
        notice.questions.clear();
        const std::string context =
            std::string(c.mirror ? "mirror " : "") + (c.cracks ? "cracks " : "") + (c.yes ? "yes" : "no");
        // This has to follow the SetUp call, which resets the equipment, and come before the copy,
        // which takes only the groups that the equipment allows.
        setEquipment(c.mirror, c.cracks);
        notice.buttonAnswer = c.yes ? QMessageBox::Yes : QMessageBox::No;
        giveLayerItsOwnValues(2);
        // Both snapshots are taken before the paste: source holds what moved values must become,
        // target what all the others must still be.
        const QMap<QString, QVariant> source = entriesOf(2);
        const QMap<QString, QVariant> target = entriesOf(5);

        LogCapture logged;
        layer()->copyCurrentLayerPa(2);
        // The logs start after the copy, so they hold the signals of the paste alone.
        SignalLog baseLog(base());
        SignalLog layerLog(layer());
        layer()->translateLayerPaTo(5);

        EXPECT_EQ(asked, QStringList {"是否要将第2层工艺参数，复制到第5层工艺参数中"}) << context;
        ASSERT_EQ(notice.questions.size(), 1) << context;
        EXPECT_EQ(std::get<0>(notice.questions.first()), "提示");
        EXPECT_EQ(std::get<2>(notice.questions.first()), 81920);
        EXPECT_TRUE(logged.contains("复制 2 层工艺参数")) << context;

        // After a no this list stays empty, so the checks below demand that every entry kept its
        // old value and that nothing signalled.
        std::vector<Listed> moved;
        if (c.yes) {
            moved = always;
            if (c.mirror)
                moved.insert(moved.end(), galvo.begin(), galvo.end());
            if (c.cracks)
                moved.insert(moved.end(), splitting.begin(), splitting.end());
            if (c.mirror && c.cracks)
                moved.insert(moved.end(), galvoSplitting.begin(), galvoSplitting.end());
        }
        const QMap<QString, QVariant> after = entriesOf(5);
        // The map holds all groups plus inkRemovalFreq, not just the moved values. Groups that the
        // equipment rules out are therefore checked for staying as they were.
        for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
            const bool isMoved = std::any_of(moved.begin(), moved.end(), [&](const Listed &v) {
                return it.key() == QLatin1String(v.name);
            });
            EXPECT_EQ(it.value(), isMoved ? source.value(it.key()) : target.value(it.key()))
                << context << " " << qPrintable(it.key());
        }
        // Each moved list signals once, from its own owner; nothing else signals.
        EXPECT_EQ(baseLog.total() + layerLog.total(), int(moved.size()))
            << context << " " << qPrintable((baseLog.fired() + layerLog.fired()).join(' '));
        for (const Listed &v : moved)
            EXPECT_EQ((v.base ? baseLog : layerLog).count(v.name), 1) << context << " " << v.name;

        EXPECT_EQ(logged.contains("粘贴成功"), c.yes) << context;
        EXPECT_EQ(logged.contains("已取消粘贴"), !c.yes) << context;
        // The page is loaded again only after a paste that wrote something, and just once.
        EXPECT_EQ(reloaded, c.yes ? QStringList {"layerSetting"} : QStringList()) << context;
    }
}

// Pasting does not use up the clipboard: the second paste still finds the values, and copiedLayer
// stays 2. One value of each owner is checked, laserPower from the base and layerHasCutN from the
// extended parameters.
TEST_F(LayerCopyTest, onePasteServesSeveralLayers)
{
    notice.buttonAnswer = QMessageBox::Yes;
    giveLayerItsOwnValues(2);
    layer()->copyCurrentLayerPa(2);
    layer()->translateLayerPaTo(4);
    layer()->translateLayerPaTo(6);
    EXPECT_EQ(entriesOf(4).value("laserPower"), entriesOf(2).value("laserPower"));
    EXPECT_EQ(entriesOf(6).value("layerHasCutN"), entriesOf(2).value("layerHasCutN"));
    EXPECT_EQ(layer()->clipboard().copiedLayer, 2);
}

// A copy taken without a galvo scanner must not paste the galvo values of an
// older copy once the scanner is fitted.
TEST_F(LayerCopyTest, pasteWritesOnlyTheGroupsTheLastCopyTook)
{
    notice.buttonAnswer = QMessageBox::Yes;
    // The first copy, of layer 3, is taken with everything fitted and fills all four groups of the
    // clipboard.
    setEquipment(true, true);
    giveLayerItsOwnValues(3);
    layer()->copyCurrentLayerPa(3);
    // The second copy, of layer 2, is taken with neither setting on, so it may offer the first
    // group alone.
    setEquipment(false, false);
    giveLayerItsOwnValues(2);
    layer()->copyCurrentLayerPa(2);
    // Both settings are on again before the paste, so the equipment no longer keeps the other
    // groups out. What remains to stop them is the clipboard's record of what the last copy took.
    setEquipment(true, true);
    const QMap<QString, QVariant> target = entriesOf(5);
    layer()->translateLayerPaTo(5);

    const QMap<QString, QVariant> after = entriesOf(5);
    for (const Listed &v : always)
        EXPECT_EQ(after.value(v.name), entriesOf(2).value(v.name)) << v.name;
    for (const auto *group : {&galvo, &splitting, &galvoSplitting}) {
        // Were layer 3's old values still offered, they would appear here in layer 5.
        for (const Listed &v : *group)
            EXPECT_EQ(after.value(v.name), target.value(v.name)) << v.name;
    }
}

TEST_F(LayerCopyTest, pasteWithoutACopyAsksNothing)
{
    // The first round makes no copy call at all; the second copies layer 0, which the clipboard
    // cannot tell from being empty because copiedLayer is 0 in both states.
    for (const int copied : {-1, 0}) { // nothing copied; layer 0 counts as nothing
        if (copied == 0)
            layer()->copyCurrentLayerPa(0);
        LogCapture logged;
        SignalLog layerLog(layer());
        layer()->translateLayerPaTo(5);
        EXPECT_TRUE(logged.contains("没有复制参数，粘贴无效")) << copied;
        // The question must not be reached: the empty clipboard ends the paste before the operator
        // is asked, any list signals or the page is loaded again.
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_EQ(layerLog.total(), 0);
        EXPECT_TRUE(reloaded.isEmpty());
    }
}

TEST_F(LayerCopyTest, slotsRefuseLayersOutsideTheListsAndPasteWithoutPermission)
{
    // The answer is set to yes so that a question asked by mistake would lead to a paste and fail
    // the checks below, rather than pass as a cancelled one.
    notice.buttonAnswer = QMessageBox::Yes;
    giveLayerItsOwnValues(2);
    for (const int outside : {-1, 17}) {
        notice.warnings.clear();
        layer()->copyCurrentLayerPa(outside);
        // A refused copy leaves the clipboard empty, so a later paste cannot use a half-taken
        // copy.
        EXPECT_EQ(layer()->clipboard().copiedLayer, 0);
        ASSERT_EQ(notice.warnings.size(), 1);
        EXPECT_TRUE(notice.warnings.first().contains(QString("图层 %1").arg(outside)));
    }
    // A valid copy comes first; otherwise the pastes below would stop at the empty clipboard and
    // not at the layer number.
    layer()->copyCurrentLayerPa(2);
    for (const int outside : {-1, 17}) {
        notice.warnings.clear();
        layer()->translateLayerPaTo(outside);
        ASSERT_EQ(notice.warnings.size(), 1);
        EXPECT_TRUE(notice.warnings.first().contains(QString("图层 %1").arg(outside)));
    }
    // Layer 5 is a valid target and the copy is valid too, so the missing permission is the one
    // reason left for refusing.
    KCutter::ins()->set_userPermission(0);
    notice.warnings.clear();
    const QMap<QString, QVariant> target = entriesOf(5);
    layer()->translateLayerPaTo(5);
    ASSERT_EQ(notice.warnings.size(), 1);
    EXPECT_TRUE(notice.warnings.first().contains("权限不足"));
    // This covers the out-of-range pastes above as well: the list is not cleared in this test, so
    // none of the refusals got as far as the question.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(entriesOf(5), target);
}

// Without the interface's connector nobody can answer, so the paste must not wait for ever.
TEST_F(LayerCopyTest, pasteWithNoInterfaceToAskIsCancelled)
{
    // Removes every receiver of the question, including the one that SetUp connected, so the
    // signal is emitted with nobody to answer it.
    QObject::disconnect(KWarning::ins(), &KWarning::notifyBoxYesNo, nullptr, nullptr);
    giveLayerItsOwnValues(2);
    layer()->copyCurrentLayerPa(2);
    const QMap<QString, QVariant> target = entriesOf(5);
    LogCapture logged;
    layer()->translateLayerPaTo(5);
    EXPECT_TRUE(logged.contains("已取消粘贴"));
    EXPECT_TRUE(logged.contains("没有界面连接提问"));
    // With no receiver the answer ends as noButton, which the paste treats like a refusal: it logs
    // the cancellation and leaves layer 5 as it was.
    EXPECT_EQ(KWarning::ins()->btRet(), KWarning::noButton);
    EXPECT_EQ(entriesOf(5), target);
}

} // namespace
} // namespace layercopy_test
