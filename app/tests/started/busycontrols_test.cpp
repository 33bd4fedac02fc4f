// The controls whose action the operator's interlock would refuse, while the
// jog pad holds the machine: each is disabled, and its entry, reached another
// way, refuses saying why and sends nothing. Plain settings stay usable.
#include "startedjob.h"
#include "startedwindow.h"

#include "editor/kactiondispatch.h"
#include "facade/kaddnewfunction.h"
#include "motion/tests/cardtesting.h"
#include "settings/klayerparameter.h"

#include <QRegularExpression>

#include <functional>

using namespace started;

namespace {

// Fixture for tests that hold the machine with a real jog from the right panel. Each test starts
// with a free machine, and teardown gives back a jog that is still held.
class BusyControls : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        // A hold left from start-up would make the jog be refused, so the machine must be free
        // before a test begins.
        ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }));
        // holdJog relies on a press that keeps "点动" held until the release, so the step setting is
        // put to a known value first.
        KCutter::ins()->set_handleStepEneble(false);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body at once, possibly with the jog still held. Without
        // this release the machine would stay busy for the clean-up below.
        if (m_jogging)
            releaseJog();
        waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); });
        KDocument::ins()->clear();
        StartedWindow::TearDown();
    }

    QObject *panel(const char *name) const { return control(loaded(QStringLiteral("rightPanel")), name); }

    // The jog pad's X+ held down: the machine is the jog's until the release.
    void holdJog()
    {
        QMetaObject::invokeMethod(panel("jog:X+"), "pressed");
        // Set before the assertion, so that teardown sends the release even when the hold was not
        // the expected one.
        m_jogging = true;
        // An ASSERT inside a helper returns from the helper only; the calling test goes on and its
        // own checks fail.
        ASSERT_EQ(KCutter::ins()->heldAction(), QStringLiteral("点动"));
    }
    void releaseJog()
    {
        QMetaObject::invokeMethod(panel("jog:X+"), "released");
        // Cleared before the wait, so a timeout here does not make teardown release a second time.
        m_jogging = false;
        ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }));
    }

    // The number of commands card 1 has recorded so far. Passed to commandsSince as the start
    // index, it limits a check to what was sent afterwards.
    static int commandMark() { return mccsim_record_count(1, MCCSIM_REC_CMD); }

    bool m_jogging = false;
};

} // namespace

// Fault: these were enabled while a held action kept the machine, and their
// entries refused when pressed (the error measurement asked its question
// first); the panel's "开始" took only "idle, or paused".
TEST_F(BusyControls, MachineActionsAreDisabledWhileHeldAndTheirEntriesRefuse)
{
    KDocument *doc = KDocument::ins();
    doc->clear();
    KEntityPtr line(new KEntityLine(10, 10, 40, 10));
    line->setLayer(1);
    doc->addEntity(line);
    // The drawing holds one selected line, from (10,10) to (40,10), before the controls are
    // expected to be enabled.
    KActionDispatch::ins()->selectAll();
    QQuickWindow *support = openDialog("CheckSupportPointDialog.qml");
    QQuickWindow *positions = openDialog("PositioningDetectionDialog.qml");
    QQuickWindow *measure = openDialog("ErrorMeasureDialog.qml");
    QQuickWindow *galvo = openDialog("SplitBlockDialog.qml");
    // The dialogs are checked before their controls are looked up in the list below.
    ASSERT_TRUE(support && positions && measure && galvo);
    const std::vector<QObject *> controls = {
        control(support, "start"),
        control(positions, "cmd:第一个图形"),
        control(positions, "cmd:上一个图形"),
        control(positions, "cmd:下一个图形"),
        control(measure, "startMeasure"),
        control(galvo, "importCorTable"),
        panel("startButton"),
        m_window->findChild<QObject *>(QStringLiteral("menu:移到直线起点")),
        m_window->findChild<QObject *>(QStringLiteral("menu:移到直线终点")),
    };
    // Each control must first be seen enabled. Otherwise a control disabled for some other reason
    // would pass the check under the jog.
    for (QObject *c : controls) {
        // findChild returns null for a menu entry it does not find, and the lines below use the
        // pointer.
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(waitFor([c] { return enabled(c); })) << "free: " << qPrintable(c->objectName());
    }

    holdJog();
    for (QObject *c : controls)
        EXPECT_FALSE(enabled(c)) << "while the jog holds: " << qPrintable(c->objectName());

    // What the start input, the touch panel or a script still reach.
    KCutter *cutter = KCutter::ins();
    KAddNewFunction *feature = KAddNewFunction::ins();
    // Starts from false, so the check after the entries shows that the refused measurement did not
    // set it.
    cutter->set_errorMeasure(false);
    AnsweringNotice notice;
    // The notice in use is remembered and replaced by a local one whose boxes list shows whether a
    // question was asked. Until it is put back, use EXPECT and not ASSERT: an early return would
    // leave the installed pointer aimed at a destroyed local object.
    KOperatorNotice *shellNotice = KOperatorNotice::current();
    KOperatorNotice::install(&notice);
    // Taken with the jog already held, so commands recorded before this point do not count against
    // the entries.
    const int from = commandMark();
    const struct
    {
        std::function<void()> press;
        const char *refusal;
    } entries[] = {
        {[cutter] { cutter->checkPoint(); }, "点动中，支撑点检测被拒绝"},
        {[feature] { feature->moveToSelectEnt(1); }, "点动中，定位结果检测被拒绝"},
        {[cutter] { cutter->errorMeasureFunction(); }, "点动中，误差测定被拒绝"},
        {[cutter] { cutter->downLoadMirrorPa(); }, "点动中，导入校准数据表被拒绝"},
        {[feature] { feature->moveToLineP(true); }, "点动中，移到直线端点被拒绝"},
        {[cutter] { cutter->begineCut(); }, "点动中，开始被拒绝"},
    };
    // The entries are called directly, past the disabled buttons, so the refusal must come from
    // the entry itself. Its log text names the holder first: with "点动" held, begineCut logs
    // "点动中，开始被拒绝".
    for (const auto &entry : entries) {
        entry.press();
        EXPECT_TRUE(m_log.contains(QString::fromUtf8(entry.refusal))) << entry.refusal;
    }
    KOperatorNotice::install(shellNotice);
    EXPECT_TRUE(notice.boxes.isEmpty()) << "no question or file dialog: " << qPrintable(notice.boxes.join('|'));
    EXPECT_FALSE(cutter->errorMeasure());
    EXPECT_FALSE(cutter->isRunning());
    const QStringList sent = cardtesting::commandsSince(1, from);
    // Matches commands that begin like "#1j=" or "#4j:". The match is case-sensitive, so a stop
    // such as "#1JS" is not counted.
    EXPECT_TRUE(sent.filter(QRegularExpression(QStringLiteral("^#[1-4]j[=:]"))).isEmpty()) << qPrintable(sent.join('|'));

    releaseJog();
    // The controls must come back by themselves after the release, with a wait because they may
    // follow it later.
    for (QObject *c : controls)
        EXPECT_TRUE(waitFor([c] { return enabled(c); })) << "free again: " << qPrintable(c->objectName());
}

// Fault: during a held jog "电机参数配置" "保存" sent its card set-up and
// "通用IO取反" inverted the inputs; the process page's input switches saved too.
TEST_F(BusyControls, MachineSetUpWaitsForTheMachineAndPlainSettingsDoNot)
{
    QQuickWindow *motors = openFromRibbon("电机参数配置", "MachineParamterDialog.qml");
    QQuickWindow *inputs = openFromRibbon("通用IO取反", "GeneralIoNegativeDialog.qml");
    QQuickWindow *laser = openFromRibbon("激光控制", "LaserDialog.qml");
    QQuickWindow *layers = openDialog("LayerSettingDialog.qml");
    ASSERT_TRUE(motors && inputs && laser && layers);
    // These four are expected to be disabled by the hold alone. The process page's save button is
    // kept apart, because it depends on what was edited there.
    const std::vector<QObject *> setUps = {control(motors, "saveButton"), control(inputs, "negate:7"),
                                           control(inputs, "saveButton"), control(laser, "saveButton")};
    QObject *layerSave = control(layers, "saveButton");
    for (QObject *c : setUps)
        ASSERT_TRUE(enabled(c)) << qPrintable(c->objectName());

    holdJog();
    for (QObject *c : setUps)
        EXPECT_FALSE(enabled(c)) << "while the jog holds: " << qPrintable(c->objectName());
    EXPECT_TRUE(enabled(layerSave)) << "the process page with its input switches as they are";
    // The safety door's switch edited: the page's save waits too.
    KLayerParameter *layerSettings = KLayerParameter::ins();
    // The stored switch. The click below changes only the edited value, saftyGateT in
    // KAddNewFunction, so the two differ until a save.
    const bool door = layerSettings->saftyGate();
    clickItem(control(layers, "saftyGateT"));
    ASSERT_NE(KAddNewFunction::ins()->saftyGateT(), door);
    EXPECT_FALSE(enabled(layerSave));

    KCutter *cutter = KCutter::ins();
    // The stored inversion of input 7, the same input as the "negate:7" control. Asking for its
    // opposite below means that an accepted call would show as a change.
    const bool inverted = cutter->generalIoNegation().value(7);
    const int from = commandMark();
    // The save functions are called without their buttons. Both must return false, log their
    // refusal and leave the stored settings as they were.
    EXPECT_FALSE(KAddNewFunction::ins()->saveSetUp(QStringLiteral("machineParameter")));
    cutter->setInputNegation(7, !inverted);
    EXPECT_FALSE(KAddNewFunction::ins()->saveSetUp(QStringLiteral("layerSetting")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("点动中，保存电机参数被拒绝")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("点动中，通用IO取反被拒绝")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("点动中，保存工艺参数被拒绝")));
    EXPECT_EQ(cutter->generalIoNegation().value(7), inverted);
    EXPECT_EQ(layerSettings->saftyGate(), door);
    // Matches a command containing "->", or one such as "I113=" or "I214=": an I, at least one
    // digit, then 13 or 14 and the equals sign. "I13=" alone does not match.
    const QRegularExpression setUp(QStringLiteral("->|^I\\d+1[34]="));
    QStringList sent = cardtesting::commandsSince(1, from);
    EXPECT_TRUE(sent.filter(setUp).isEmpty()) << qPrintable(sent.join('|'));

    // Free again, the same save sets the card up.
    clickItem(control(layers, "saftyGateT"));
    // The door switch has been clicked a second time by now, so its edit is undone before the
    // machine becomes free.
    releaseJog();
    // A fresh mark, so that only what the accepted save sends is examined.
    const int saved = commandMark();
    click(control(motors, "saveButton"));
    sent = cardtesting::commandsSince(1, saved);
    // The counterpart of the empty result above: the same pattern does find the commands of an
    // accepted save, so the earlier check was able to fail.
    EXPECT_FALSE(sent.filter(setUp).isEmpty()) << qPrintable(sent.join('|'));
    for (QObject *c : setUps)
        EXPECT_TRUE(enabled(c)) << "free again: " << qPrintable(c->objectName());
}
