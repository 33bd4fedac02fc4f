// The settings dialogs loaded offscreen with their owners published: what the
// layer dialog shows for each machine, work type, laser and output mode, how
// an edit reaches the copies and a save the owners, and the checks around the
// layer page's save.
#include "settingspagesfixture.h"

#include "app/kapplicationshell.h"
#include "logcapture.h"
#include "motion/kwarning.h"
#include "qmlwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QScreen>

#include <memory>
#include <vector>

namespace {

// The dispatcher as the layer dialog asks it: how many shapes each layer has.
class LayerCounts : public QObject
{
    Q_OBJECT

public:
    // Indexed by layer. The list may be shorter than the row of tabs; a tab past its end counts as
    // having no shapes.
    QList<int> counts;
    Q_INVOKABLE QList<int> countByLayerIndex() const { return counts; }
};

// Keeps the event loop turning for at least the given time, so that queued signals, deferred
// deletions and layout work started by a change are done before the test looks. A single pass
// could miss events that are posted by other events.
void settle(int ms = 50)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Works on its own copy of the list, so it serves both to build a setter's argument and to state
// the expected result. The index must exist in the list.
template<typename T> QList<T> with(QList<T> list, int index, T value)
{
    list[index] = value;
    return list;
}

// Gives each test a new QML engine that sees the real settings objects under the names the dialogs
// use, with only the layer counts replaced. Tests open a dialog, change copies or emit the
// controls' signals, and then read the items, the facade's copies or the owners. Yes/no questions
// are recorded and answered at once.
class SettingsDialogs : public SettingsPages
{
protected:
    void SetUp() override
    {
        SettingsPages::SetUp();
        // The QML files come from compiled-in resources, which have to be registered before the
        // first window is loaded.
        shell::initResources();
        engine = std::make_unique<QQmlEngine>();
        QQmlContext *root = engine->rootContext();
        // The names are published before any window opens, since bindings look them up while a
        // dialog is created; a missing one would show up as a warning in the log.
        root->setContextProperty("addNewFunction", KAddNewFunction::ins());
        root->setContextProperty("cutter", KCutter::ins());
        root->setContextProperty("machineSetting", KMachineSetting::ins());
        root->setContextProperty("layerParameter", KLayerParameter::ins());
        root->setContextProperty("processParameter", KProcessParameter::ins());
        root->setContextProperty("userSetting", KUserSetting::ins());
        root->setContextProperty("deviceConfig", KDeviceConfig::ins());
        root->setContextProperty("dualPlatform", KDualPlatform::ins());
        root->setContextProperty("laserAllTyep", KLaserAllTyep::ins());
        root->setContextProperty("actionDispatch", &layers);
        // Runs directly inside the emit, so a save that asks a question has its answer when the
        // emit returns.
        m_answer = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNo, [this](const QString &text) {
            questions << text;
            KWarning::ins()->set_btRet(answer);
            KWarning::ins()->set_btIsEnter(true);
        });
    }
    void TearDown() override
    {
        QObject::disconnect(m_answer);
        // The windows go before the engine that made their objects, and both before the base class
        // takes down its part, so no binding is left to run against it.
        windows.clear();
        engine.reset();
        SettingsPages::TearDown();
    }

    // The fixture keeps the window; the caller gets a plain pointer that is valid until TearDown.
    // Opening a second dialog may move the owning pointers in the vector but not the windows
    // themselves.
    QQuickWindow *open(const char *file)
    {
        windows.push_back(openResourceWindow(*engine, file));
        settle();
        return windows.back().get();
    }
    // The object by name, also among the items that repeaters made (which
    // are no object children of anything).
    static QObject *find(QQuickWindow *w, const QString &name)
    {
        // The object tree is the quick way and also finds objects that are not items. Only when it
        // fails are the visual children walked.
        if (QObject *found = w->findChild<QObject *>(name))
            return found;
        // A breadth-first walk: the front item is taken off and its visual children go to the
        // back, so the match nearest to the content item is found first.
        QList<QQuickItem *> items {w->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeFirst();
            if (item->objectName() == name)
                return item;
            // Each visual item can have an object tree of its own, which the search from the
            // window did not reach.
            if (QObject *found = item->findChild<QObject *>(name))
                return found;
            items += item->childItems();
        }
        return nullptr;
    }
    // For items that must exist: a missing name is recorded as a failure together with the name,
    // and null is returned. EXPECT is used because ASSERT cannot leave a function that returns a
    // value.
    static QObject *child(QQuickWindow *w, const QString &name)
    {
        QObject *found = find(w, name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }
    // An item that does not exist counts as not shown, so entries that a repeater has not created
    // read as hidden. isVisible() also takes the parents into account: a field on a tab that is
    // not current is not shown, whatever its own setting.
    static bool shown(QQuickWindow *w, const QString &name)
    {
        auto *item = qobject_cast<QQuickItem *>(find(w, name));
        return item && item->isVisible();
    }
    // Types text into a field and leaves it, as the operator does.
    static void type(QObject *field, const QString &text)
    {
        // Setting the text does not emit editingFinished, which is the signal a field gives when
        // the operator leaves it, so it is emitted by hand.
        field->setProperty("text", text);
        QMetaObject::invokeMethod(field, "editingFinished");
    }
    // QML reports binding errors and unknown names as log messages and not as failures, so tests
    // compare this list with an empty one.
    QStringList problems() const { return log.messages(QtWarningMsg) + log.messages(QtCriticalMsg); }

    LogCapture log;
    LayerCounts layers;
    std::unique_ptr<QQmlEngine> engine;
    std::vector<std::unique_ptr<QQuickWindow>> windows;
    QStringList questions;
    int answer = KWarning::yesButton;

private:
    QMetaObject::Connection m_answer;
};

// Loads the eight dialogs one after the other and keeps them all open, so the log check at the end
// covers them together.
TEST_F(SettingsDialogs, EachLoadsWithoutWarningAndIsGrabbed)
{
    for (const char *file : {"LayerSettingDialog.qml", "SplitBlockDialog.qml", "MachineParamterDialog.qml",
                             "CutRangeDialog.qml", "OptimSettingDialog.qml", "CircleFaceDialog.qml",
                             "TestPatternDialog.qml", "LaserDialog.qml"}) {
        QQuickWindow *w = open(file);
        ASSERT_NE(w, nullptr) << file;
        EXPECT_TRUE(w->isVisible()) << file;
        EXPECT_GT(w->width(), 200) << file;
        const QImage image = w->screen()->grabWindow(w->winId()).toImage();
        ASSERT_FALSE(image.isNull()) << file;
        // The pictures land in the working directory under the full file name, such as
        // LaserDialog.qml.png, and replace those of an earlier run.
        EXPECT_TRUE(image.save(QDir::current().filePath(QString::fromLatin1(file) + QStringLiteral(".png")))) << file;
    }
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join('\n'));
}

// Which fields a layer tab shows, by machine type, work type, laser type and
// output mode (0 standard PWM, 1 TPWM, 2 PSO).
TEST_F(SettingsDialogs, LayerFieldsFollowMachineWorkTypeLaserAndOutputMode)
{
    QQuickWindow *w = open("LayerSettingDialog.qml");
    ASSERT_NE(w, nullptr);
    // The fields named with ":1" belong to layer 1's tab, which has to be current for them to be
    // visible at all.
    w->setProperty("currentIndex", 1);
    struct Case
    {
        int machine, work, laser, mode;
        // The object name. A number after the colon is the layer; names without one stand for
        // fields that are not made per layer.
        const char *field;
        bool visible;
    };
    const Case cases[] = {
        {1, 0, 0, 1, "dotPitchT:1", true},
        {1, 0, 2, 1, "dotPitchT:1", false}, // not for laser type 2
        {1, 0, 0, 0, "dotPitchT:1", false}, // standard PWM has no dot pitch
        {2, 0, 0, 2, "dotPitchT:1", true}, // PSO on machine type 2
        {1, 0, 0, 1, "derivedFrequency", true},
        {1, 0, 3, 0, "burstNumberT:1", true},
        {1, 0, 4, 0, "burstNumberT:1", false},
        {2, 0, 0, 2, "laserFreqT:1", false}, // PSO on machine type 2
        {2, 0, 0, 0, "laserFreqT:1", true},
        {1, 0, 0, 0, "laserFreqT:1", true},
        {1, 0, 0, 1, "laserFreqT:1", false},
        {1, 0, 5, 1, "laserFreqT:1", true}, // laser types 3 and 5 always
        {0, 0, 0, 1, "laserFreqT:1", false},
        {0, 0, 0, 0, "laserFreqT:1", true},
        {1, 0, 0, 1, "lowestFrequencyT:1", true},
        {1, 0, 2, 0, "l_moPaPlusWidthT:1", true},
        {1, 0, 0, 0, "initialPulseWT:1", true}, // first-pulse suppression: type 1, standard PWM
        {0, 0, 0, 0, "initialPulseWT:1", false},
        {1, 0, 0, 0, "allCutNumbT:1", true},
        {1, 1, 0, 0, "allCutNumbT:1", false},
        {1, 1, 0, 0, "apertureMaxT:1", true},
        {1, 2, 0, 0, "laserPowerT:1", false},
        {1, 2, 0, 0, "mM_laserPowerT:1", true},
        {1, 2, 3, 0, "mmBurstNumberT:1", true},
        {1, 2, 0, 0, "lineAccelerateT:1", true},
        {1, 3, 0, 0, "lineSpeedT:1", false},
        {1, 4, 0, 0, "lineAccelerateT:1", false},
        {1, 4, 0, 0, "mirrorFlightRegionT:1", true},
        {1, 2, 0, 0, "splitBlockWidthT", true},
        {1, 0, 0, 0, "layerHasCutNT", true}, // height change: type 0 off machine type 2
        {2, 0, 0, 0, "layerHasCutNT", false},
    };
    // One dialog stays open through all cases, so this also tests that the fields follow changes
    // and not only the state at loading. Every case sets all four inputs and does not depend on
    // the one before.
    for (const Case &c : cases) {
        KMachineSetting::ins()->set_currentMachineType(c.machine);
        facade()->set_cutTypeIndexT(with(facade()->cutTypeIndexT(), 1, c.work));
        facade()->set_laserTypeIndeT(c.laser);
        facade()->set_modleCutPSOT(with(facade()->modleCutPSOT(), 1, c.mode));
        settle(10);
        EXPECT_EQ(shown(w, QString::fromLatin1(c.field)), c.visible)
            << c.field << " machine " << c.machine << " work " << c.work << " laser " << c.laser << " mode "
            << c.mode;
    }
    // Also catches binding errors that appear only while switching between the cases.
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join('\n'));
}

// Tabs of layers without shapes are hidden; the job controller's layer
// refresh shows the new counts. Splitting is offered only where fitted.
TEST_F(SettingsDialogs, TabsFollowTheLayerCountsAndTheFittedFunctions)
{
    // Set before the dialog opens, which asks for the counts while loading. Layers 0, 1 and 3 have
    // shapes, layer 2 has none, and tab 4 lies past the end of the list.
    layers.counts = {2, 1, 0, 3};
    QQuickWindow *w = open("LayerSettingDialog.qml");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(shown(w, "tab:0"));
    EXPECT_TRUE(shown(w, "tab:1"));
    EXPECT_FALSE(shown(w, "tab:2"));
    EXPECT_TRUE(shown(w, "tab:3"));
    EXPECT_FALSE(shown(w, "tab:4")) << "past the counts";

    layers.counts = {0, 0, 5};
    // Changing the counts notifies nobody; this signal makes the dialog ask again.
    emit KCutter::ins()->notifyFreshLayer();
    settle(10);
    EXPECT_FALSE(shown(w, "tab:1"));
    EXPECT_TRUE(shown(w, "tab:2"));

    // Layer 2 is the only one with shapes now, so its tab is the one to look at.
    w->setProperty("currentIndex", 2);
    settle(10);
    EXPECT_FALSE(shown(w, "function:1"));
    KMachineSetting::ins()->set_existCracks(true);
    KCutter::ins()->functionNameChangeS(); // as the main window's wiring does
    settle(10);
    EXPECT_TRUE(shown(w, "function:1"));
    // Function 1 is splitting. Its speed field takes the place of the cutting one on the same tab.
    w->setProperty("functionIndex", 1);
    settle(10);
    EXPECT_TRUE(shown(w, "lineSpeed1T:2"));
    EXPECT_FALSE(shown(w, "lineSpeedT:2"));
}

// One edit on tab 3 writes the list back once with only entry 3 changed; a
// value outside the field's range leaves the copy as it was; "保存" puts the
// value into the owner.
TEST_F(SettingsDialogs, EditingAFieldWritesItsEntryOnceAndSaveReachesTheOwner)
{
    QQuickWindow *w = open("LayerSettingDialog.qml");
    ASSERT_NE(w, nullptr);
    w->setProperty("currentIndex", 3);
    settle(10);
    // Taken before the edit, so the comparison below also proves that the other layers' entries
    // stayed as they were.
    const QList<double> before = facade()->lineSpeedT();
    ChangeCounter counter(facade());
    // indexOfProperty() counts inherited properties too, while the counter numbers the class's own
    // from 0, so the offset is taken off.
    const int lineSpeedT = KAddNewFunctionBase::staticMetaObject.indexOfProperty("lineSpeedT") -
        KAddNewFunctionBase::staticMetaObject.propertyOffset();

    type(child(w, "lineSpeedT:3"), QStringLiteral("123.5"));
    // One signal for the edited list and one in total: the edit is not written twice and does not
    // touch another copy on its way.
    EXPECT_EQ(counter.count(lineSpeedT), 1);
    EXPECT_EQ(counter.total(), 1) << qPrintable(counter.fired());
    EXPECT_EQ(facade()->lineSpeedT(), with(before, 3, 123.5));

    // Out of the ranges: power above 100 %, a duty below 1 %, a low-pass
    // frequency below 2 Hz.
    counter.clear();
    const QList<double> power = facade()->laserPowerT();
    QObject *powerField = child(w, "laserPowerT:3");
    type(powerField, QStringLiteral("150"));
    type(child(w, "laserDutyT:3"), QStringLiteral("0.5"));
    EXPECT_EQ(counter.total(), 0) << qPrintable(counter.fired());
    EXPECT_EQ(facade()->laserPowerT(), power);
    // The refused text is replaced by the value still in the copy, so the field does not go on
    // showing 150.
    EXPECT_EQ(powerField->property("text").toString(), QString::number(power.value(3)));

    // The low-pass frequency is a single value on the first tab, so its name carries no layer
    // number.
    w->setProperty("currentIndex", 0);
    KUserSetting::ins()->set_useMicroStep(true);
    settle(10);
    const int lowpass = facade()->lowpassFreqT();
    // 1 lies below the range and leaves the copy alone; 12, typed next, is taken. The pair shows
    // that the field does write when the value is allowed.
    type(child(w, "lowpassFreqT"), QStringLiteral("1"));
    EXPECT_EQ(facade()->lowpassFreqT(), lowpass);
    type(child(w, "lowpassFreqT"), QStringLiteral("12"));
    EXPECT_EQ(facade()->lowpassFreqT(), 12);

    // Emitting the signal runs the save handler before invokeMethod returns, so the owners can be
    // read on the next line.
    QMetaObject::invokeMethod(child(w, "saveButton"), "clicked");
    // The two values belong to different owners, and one save reaches both.
    EXPECT_DOUBLE_EQ(KProcessParameter::ins()->lineSpeed().value(3), 123.5);
    EXPECT_EQ(KLayerParameter::ins()->lowpassFreq(), 12);
    // The text ends with a space, and the comparison is exact.
    EXPECT_TRUE(notice.boxes.contains(QStringLiteral("工艺参数保存成功 "))) << qPrintable(notice.boxes.join('|'));
}

// "保存" first raises the effective region to the flight region, then asks
// the PSO check; answered No, nothing is saved.
TEST_F(SettingsDialogs, SaveRaisesTheEffectiveRegionAndHonoursTheCheck)
{
    // The frequency check depends on the machine type; on type 0 it covers TPWM, the output mode
    // set below.
    KMachineSetting::ins()->set_currentMachineType(0);
    QQuickWindow *w = open("LayerSettingDialog.qml");
    ASSERT_NE(w, nullptr);
    w->setProperty("currentIndex", 1);
    // Layer 1, galvo flying drilling in TPWM without a dot pitch: too fast.
    facade()->set_cutTypeIndexT(with(facade()->cutTypeIndexT(), 1, 4));
    facade()->set_modleCutPSOT(with(facade()->modleCutPSOT(), 1, 1));
    facade()->set_dotPitchT(with(facade()->dotPitchT(), 1, 0.0));
    // The flight region of 60 is larger than the effective region of 40, so saving has to raise
    // the latter to 60.
    facade()->set_mirrorFlightRegionT(with(facade()->mirrorFlightRegionT(), 1, 60.0));
    facade()->set_mirrorEffectiveRegionT(with(facade()->mirrorEffectiveRegionT(), 1, 40.0));
    // The owner's value before the save, to show after a No that it has not moved.
    const double stored = KLayerParameter::ins()->mirrorEffectiveRegion().value(1);
    // A value to recognise: it may appear in the owner only after the Yes.
    facade()->set_lineSpeedT(with(facade()->lineSpeedT(), 1, 77.0));
    settle(10);

    answer = KWarning::noButton;
    QMetaObject::invokeMethod(child(w, "saveButton"), "clicked");
    EXPECT_EQ(questions.size(), 1);
    // The raise is made in the copy before the question is asked, so it stays even though the
    // answer was No.
    EXPECT_DOUBLE_EQ(facade()->mirrorEffectiveRegionT().value(1), 60.0);
    EXPECT_DOUBLE_EQ(KLayerParameter::ins()->mirrorEffectiveRegion().value(1), stored) << "nothing saved";
    EXPECT_NE(KProcessParameter::ins()->lineSpeed().value(1), 77.0);
    EXPECT_TRUE(notice.boxes.isEmpty());

    // The copies still hold the edits after the refusal, so the same click now saves them without
    // anything being typed again.
    answer = KWarning::yesButton;
    QMetaObject::invokeMethod(child(w, "saveButton"), "clicked");
    EXPECT_DOUBLE_EQ(KLayerParameter::ins()->mirrorEffectiveRegion().value(1), 60.0);
    EXPECT_DOUBLE_EQ(KProcessParameter::ins()->lineSpeed().value(1), 77.0);
}

// "加工模式": where code 1 is not offered, the entries above it store n + 1.
// The splitting mode sets the layer's PSO switches and clears its power curve.
TEST_F(SettingsDialogs, WorkTypeChoiceAndSplittingModeStoreTheirCodes)
{
    // Both functions are fitted before the dialog opens, so that the galvo work types and the
    // splitting page are on offer.
    KMachineSetting::ins()->set_existMirror(true);
    KMachineSetting::ins()->set_existCracks(true);
    QQuickWindow *w = open("LayerSettingDialog.qml");
    ASSERT_NE(w, nullptr);
    w->setProperty("currentIndex", 2);
    for (int machine : {0, 1, 2}) {
        KMachineSetting::ins()->set_currentMachineType(machine);
        // The list of work types depends on the machine type and is rebuilt here after the change.
        KMachineSetting::ins()->updateWorkTypes();
        settle(10);
        // Emits the signal with row 1, as choosing the second entry would. It does not move the
        // box itself, so the row read below comes from the stored code.
        QMetaObject::invokeMethod(child(w, "cutTypeIndex"), "activated", Q_ARG(int, 1));
        // Machine type 2 offers code 1, so row 1 stores 1. On types 0 and 1 that code is left out
        // and row 1 stores 1 + 1 = 2.
        EXPECT_EQ(facade()->cutTypeIndexT().value(2), machine == 2 ? 1 : 2) << "machine " << machine;
        // The way back: code 2 has to be shown as row 1 where code 1 is missing, or the box would
        // point at the wrong entry.
        EXPECT_EQ(child(w, "cutTypeIndex")->property("currentIndex").toInt(), 1) << "machine " << machine;
    }

    // The power curve and the soft PSO switch are turned on first, so that their clearing below
    // can be seen.
    KProcessParameter::ins()->set_isEnablePowerCurse(with(KProcessParameter::ins()->isEnablePowerCurse(), 2, true));
    facade()->set_seasmaSoftPSOT(with(facade()->seasmaSoftPSOT(), 2, true));
    w->setProperty("functionIndex", 1);
    settle(10);
    QMetaObject::invokeMethod(child(w, "modleSeasmaPSO"), "activated", Q_ARG(int, 1));
    EXPECT_EQ(facade()->modleSeasmaPSOT().value(2), 1);
    EXPECT_TRUE(facade()->seasmaPSOT().value(2));
    EXPECT_FALSE(facade()->seasmaSoftPSOT().value(2));
    // The curve flag is read from the owner and not from a copy: choosing the mode clears it at
    // once, without a save.
    EXPECT_FALSE(KProcessParameter::ins()->isEnablePowerCurse().value(2));
    QMetaObject::invokeMethod(child(w, "modleSeasmaPSO"), "activated", Q_ARG(int, 0));
    EXPECT_FALSE(facade()->seasmaPSOT().value(2));
}

// The derived frequency: speed over dot pitch, three decimals.
TEST_F(SettingsDialogs, DerivedFrequencyReadsSpeedOverDotPitch)
{
    // 100 mm/s over 2 µm is 100 / 0.002 = 50 000 pulses a second, shown as 50000.000. The mode is
    // set to TPWM, in which the field is shown.
    QQuickWindow *w = open("LayerSettingDialog.qml");
    ASSERT_NE(w, nullptr);
    w->setProperty("currentIndex", 1);
    facade()->set_modleCutPSOT(with(facade()->modleCutPSOT(), 1, 1));
    facade()->set_lineSpeedT(with(facade()->lineSpeedT(), 1, 100.0));
    facade()->set_dotPitchT(with(facade()->dotPitchT(), 1, 2.0));
    settle(10);
    QObject *derived = child(w, "derivedFrequency");
    EXPECT_EQ(derived->property("text").toString(), QStringLiteral("50000.000"));
    EXPECT_TRUE(derived->property("readOnly").toBool());
}

// A parent option cleared clears what is offered under it; the orderings of
// the optimisation page exclude each other.
TEST_F(SettingsDialogs, ParentOptionsClearTheirChildrenAndOrderingsExcludeEachOther)
{
    // Set before the dialog opens, so that the options which need vision are offered.
    KMachineSetting::ins()->set_existVision(true);
    QQuickWindow *w = open("LayerSettingDialog.qml");
    ASSERT_NE(w, nullptr);
    // The names serve twice: as the facade's properties and as the object names of the check
    // boxes.
    const struct
    {
        const char *parent, *child;
    } pairs[] = {{"useOrientationGroupT", "globalPositioningT"},
                 {"notPromptingT", "finishNowT"},
                 {"calculationNotPromptingT", "calculationReturnT"}};
    for (const auto &pair : pairs) {
        // Both are turned on through the facade first; the child is then visible, and its later
        // clearing is a real change.
        facade()->setProperty(pair.parent, true);
        facade()->setProperty(pair.child, true);
        settle(10);
        EXPECT_TRUE(shown(w, QString::fromLatin1(pair.child))) << pair.child;
        QObject *box = child(w, QString::fromLatin1(pair.parent));
        // Setting checked from code does not emit toggled, which is kept for the operator's
        // action, so the signal follows by hand.
        box->setProperty("checked", false);
        QMetaObject::invokeMethod(box, "toggled");
        EXPECT_FALSE(facade()->property(pair.parent).toBool()) << pair.parent;
        EXPECT_FALSE(facade()->property(pair.child).toBool()) << pair.child;
    }

    QQuickWindow *optim = open("OptimSettingDialog.qml");
    ASSERT_NE(optim, nullptr);
    // Starts with one ordering on, so that choosing another has something to clear.
    facade()->set_autoNearT(true);
    QMetaObject::invokeMethod(child(optim, "autoUpToDownT"), "clicked");
    EXPECT_TRUE(facade()->autoUpToDownT());
    EXPECT_FALSE(facade()->autoNearT());
    EXPECT_FALSE(facade()->autoLeftToRightT());
    // No ordering is the state in which all three switches are off; the radio button for it has no
    // switch of its own among them.
    QMetaObject::invokeMethod(child(optim, "noOrdering"), "clicked");
    EXPECT_FALSE(facade()->autoUpToDownT() || facade()->autoNearT() || facade()->autoLeftToRightT());
    EXPECT_TRUE(child(optim, "noOrdering")->property("checked").toBool());
    // The other direction: the copy changes without a click, and the button has to follow.
    facade()->set_autoNearT(true);
    EXPECT_TRUE(child(optim, "autoNearT")->property("checked").toBool()) << "the radios follow the copies";
}

// The machine page edits one axis' entry; the cut range dialog hands the saved
// range to the active table.
TEST_F(SettingsDialogs, MachineAndCutRangePagesWriteTheirEntries)
{
    QQuickWindow *machine = open("MachineParamterDialog.qml");
    ASSERT_NE(machine, nullptr);
    const QList<double> limits = facade()->forwardSoftLimitVT();
    // Entry 5 is edited below, so the list has to reach that far.
    ASSERT_GT(limits.size(), 5);
    type(child(machine, "forwardSoftLimitVT:5"), QStringLiteral("321"));
    EXPECT_EQ(facade()->forwardSoftLimitVT(), with(limits, 5, 321.0));
    // Motor 9 belongs to the scanner, and its row appears only once the mirror is fitted, also in
    // a dialog that is already open.
    EXPECT_FALSE(shown(machine, "countPerUnitT:9"));
    KMachineSetting::ins()->set_existMirror(true);
    settle(10);
    EXPECT_TRUE(shown(machine, "countPerUnitT:9"));

    // Platform 2 is made the active one before the dialog opens; the title names it, and the save
    // has to follow it.
    KDualPlatform::ins()->set_isPlatform2(true);
    QQuickWindow *range = open("CutRangeDialog.qml");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(child(range, "rangeGroup")->property("title").toString(), QStringLiteral("平台2切割范围"));
    type(child(range, "cutRangeRightT"), QStringLiteral("480"));
    QMetaObject::invokeMethod(child(range, "saveButton"), "clicked");
    // One save reaches two places: the range in use, and the stored range of the active platform.
    // Platform 1's range keeps its 0.
    EXPECT_DOUBLE_EQ(KDeviceConfig::ins()->cutRangeRight(), 480);
    EXPECT_DOUBLE_EQ(KDualPlatform::ins()->cutRangeRight2(), 480);
    EXPECT_DOUBLE_EQ(KDualPlatform::ins()->cutRangeRight1(), 0);
}

// The laser page: the fields by laser type, and "保存" reaching the laser
// settings.
TEST_F(SettingsDialogs, LaserDialogShowsItsTypeFieldsAndSaves)
{
    QQuickWindow *w = open("LaserDialog.qml");
    ASSERT_NE(w, nullptr);
    // The type is changed in the facade's copy while the dialog is open, first to 3 and then to 2,
    // so each field is seen both shown and hidden.
    facade()->set_laserTypeIndeT(3);
    settle(10);
    EXPECT_TRUE(shown(w, "burstNumbT"));
    EXPECT_FALSE(shown(w, "j_moPapowerT"));
    facade()->set_laserTypeIndeT(2);
    settle(10);
    EXPECT_FALSE(shown(w, "burstNumbT"));
    EXPECT_TRUE(shown(w, "j_moPapowerT"));

    type(child(w, "plusFreqT"), QStringLiteral("20000"));
    QMetaObject::invokeMethod(child(w, "saveButton"), "clicked");
    EXPECT_DOUBLE_EQ(KLaserAllTyep::ins()->plusFreq(), 20000);
    // The laser type was changed only in the copy, so reading 2 here shows that the save took it
    // along with the typed frequency.
    EXPECT_EQ(KLaserAllTyep::ins()->laserTypeInde(), 2);
    EXPECT_TRUE(notice.boxes.contains(QStringLiteral("激光器参数保存成功 "))) << qPrintable(notice.boxes.join('|'));
}

} // namespace

#include "settingsdialogs_test.moc"
