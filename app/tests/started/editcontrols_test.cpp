// The window's controls of the drawing as the rule lets them act: an edit's
// control is enabled only above level 0 while no job, automation or
// identification runs; measuring and the craft dialogs' settings, which
// change no drawing, also during an identification. And an edit whose file
// dialog or question is up when a job starts (the touch panel's "开始", read
// by the dialog's loop) changes nothing under that job.
#include "editstates.h"
#include "serialpeers.h"

#include "document/documentfile.h"
#include "document/klineentity.h"
#include "ptypeer.h"
#include "settings/kmachinesetting.h"

#include <QTemporaryDir>

#include <functional>
#include <vector>

using namespace started;

namespace {

// Who may use a control.
enum class ControlRow {
    Edit, // above level 0, no job, automation or identification
    Tool, // above level 0, no job or automation
};

struct RuledControl
{
    const char *place; // a loader of the window, or "dialog:" and the dialog's document
    const char *name;
    ControlRow row;
};

// Questions answered Yes (the start's homing question No), file dialogs with
// the test's drawing; while one is up, whileUp runs first.
class UpNotice : public HandNotice
{
public:
    QString drawing;
    std::function<void()> whileUp;

    QString openFileName(const QString &, const QString &, const QString &) override
    {
        up();
        return drawing;
    }
    int questionBox(const QString &, const QString &text, int) override
    {
        boxes << text;
        if (text.contains(QStringLiteral("回零")))
            return QMessageBox::No;
        up();
        return QMessageBox::Yes;
    }

private:
    void up()
    {
        if (whileUp)
            std::exchange(whileUp, nullptr)();
    }
};

class EditControls : public EditStates
{
protected:
    HandNotice &notice() override { return m_upNotice; }

    void SetUp() override
    {
        ASSERT_TRUE(m_files.isValid());
        m_upNotice.drawing = m_files.filePath(QStringLiteral("other.dxf"));
        EditStates::SetUp();
        KDocument::ins()->clear();
        KDocument::ins()->addEntity(KEntityPtr(new KEntityLine(0, 0, 40, 0)));
        ASSERT_TRUE(saveDocument(m_upNotice.drawing));
        m_vision = KMachineSetting::ins()->existVision();
        KMachineSetting::ins()->set_existVision(true);
    }
    void TearDown() override
    {
        EditStates::TearDown();
        KMachineSetting::ins()->set_existVision(m_vision);
        KVisionView::ins()->set_useMuiltModel(false);
        KCutter::ins()->set_e_m_circleNumb(0);
    }

    // A mark of group 1, bound to a user model, and count lines of its group
    // for a job to cut.
    void drawMarkAndLines(int count)
    {
        KDocument *doc = KDocument::ins();
        doc->clear();
        findCircleMarksOf3mm();
        placeMarks({QPointF(0, 0)});
        for (int i = 0; i < count; ++i) {
            KEntityPtr line(new KEntityLine(20, 10 + 2.0 * i, 40, 10 + 2.0 * i));
            line->setLayer(1);
            line->setGroupId(1);
            line->cutOrder = i + 1; // as the job numbers them
            doc->addEntity(line);
        }
        KActionDispatch::ins()->clear();
    }

    QObject *controlIn(const char *place, const char *name)
    {
        const QString where = QString::fromLatin1(place);
        QObject *in = loaded(where);
        if (where.startsWith(QLatin1String("dialog:")) && !in)
            in = openDialog(place + 7);
        return control(in, name);
    }

    UpNotice m_upNotice;
    QTemporaryDir m_files;
    bool m_vision = false;
};

} // namespace

// Fault: "重置Mark", the vision dialog's model box and the roll dialog's "打开文件"
// were enabled at level 0 and refused or acted; the error-measure console and
// the batch, stretch and merge dialogs stayed enabled during an
// identification; measuring and the craft settings were greyed there though
// they change no drawing.
TEST_F(EditControls, EachControlIsEnabledExactlyWhereItsRowAllowsIt)
{
    const std::vector<RuledControl> controls = {
        {"rightPanel", "cmd:重置Mark", ControlRow::Edit},
        {"dialog:VisionDialog.qml", "visionMarkModel:0", ControlRow::Edit},
        {"dialog:VisionDialog.qml", "visionSavePage", ControlRow::Edit},
        {"dialog:RollDialog.qml", "rotate90", ControlRow::Edit},
        {"dialog:RollDialog.qml", "openFile", ControlRow::Edit},
        {"dialog:ErrorMeasureDialog.qml", "locate0", ControlRow::Edit},
        {"dialog:ErrorMeasureDialog.qml", "clearResults", ControlRow::Edit},
        {"dialog:BatchModificationDialog.qml", "apply", ControlRow::Edit},
        {"dialog:StretchDialog.qml", "confirm", ControlRow::Edit},
        {"dialog:MergeConnectirsDialog.qml", "toleranceEdit", ControlRow::Edit},
        {"dialog:CraftLeadDialog.qml", "apply", ControlRow::Edit},
        // The marking controller's test line waits as an edit does: a job or
        // the automation may be waiting for the controller's echo.
        {"dialog:TcpIpCheckDialog.qml", "tcpSend", ControlRow::Edit},
        {"ribbon", "page:绘图", ControlRow::Edit},
        {"leftBar", "tool:直线", ControlRow::Edit},
        {"leftBar", "tool:测量", ControlRow::Tool},
        {"dialog:CraftLeadDialog.qml", "dialogBody", ControlRow::Tool},
    };
    struct State
    {
        const char *what;
        int level;
        std::function<void()> enter;
        bool edits, tools;
    };
    const std::vector<State> states = {
        {"level 0, idle", 0, [] {}, false, false},
        {"level 1, idle", 1, [] {}, true, true},
        {"level 1, a job cutting", 1, [this] { startCutting(20000); }, false, false},
        {"level 1, the exchange table's automation", 1, [this] { startAutomation(); }, false, false},
        {"level 1, the vision dialog's identification", 1, [this] { identifyByHand(); }, false, true},
    };
    for (const State &s : states) {
        SCOPED_TRACE(s.what);
        ASSERT_NO_FATAL_FAILURE(placedAsDrawn());
        drawMarkAndLines(QByteArray(s.what).contains("job") ? 200 : 2);
        // A result to mark in the drawing, and a model box per mark.
        KCutter::ins()->set_e_m_circleNumb(1);
        KVisionView::ins()->set_typeIndex(UserModelType);
        KVisionView::ins()->set_useMuiltModel(true);
        KCutter::ins()->set_userPermission(s.level);
        ASSERT_NO_FATAL_FAILURE(s.enter());
        settle(20);
        for (const RuledControl &c : controls) {
            QObject *o = controlIn(c.place, c.name);
            ASSERT_NE(o, nullptr) << c.place << " " << c.name;
            EXPECT_EQ(o->property("enabled").toBool(), c.row == ControlRow::Edit ? s.edits : s.tools)
                << c.place << " " << c.name;
        }
        leaveStates();
    }
}

// Fault: the open, the import and "重置Mark" asked the rule before their file
// dialog or question only: a start pressed on the touch panel meanwhile ran
// a job, and the drawing or its marks changed under it.
TEST_F(EditControls, AStartPressedWhileTheDialogIsUpLeavesTheDrawingToTheJob)
{
    PtyPeer panel;
    ASSERT_TRUE(panel.isOpen());
    ASSERT_TRUE(offerPorts({panel.slavePath()}));
    ASSERT_TRUE(connectTouchPanel(panel.slavePath()));
    KCutter::ins()->set_handleStepEneble(false);
    const std::vector<std::pair<const char *, std::function<void()>>> presses = {
        {"打开", [this] { click(ribbonCommand("打开")); }},
        {"导入", [this] { click(ribbonCommand("导入")); }},
        {"重置Mark", [this] { click(control(loaded(QStringLiteral("rightPanel")), "cmd:重置Mark")); }},
    };
    for (const auto &press : presses) {
        SCOPED_TRACE(press.first);
        ASSERT_NO_FATAL_FAILURE(placedAsDrawn());
        drawMarkAndLines(200);
        mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1); // each line keeps the card a moment
        const std::string before = drawingState();
        bool started = false;
        m_upNotice.whileUp = [&] {
            panel.send(QByteArray::fromHex("5aa506830000010002"));
            started = waitFor([] { return KCutter::ins()->isRunning(); });
        };
        press.second();
        EXPECT_TRUE(started) << "the job began while the dialog was up";
        EXPECT_TRUE(KCutter::ins()->isRunning());
        EXPECT_EQ(changes(before, drawingState()), "");
        EXPECT_TRUE(m_log.contains(
            QStringLiteral("%1：系统正在运行过程中，不允许修改图纸").arg(QString::fromUtf8(press.first))));
        leaveStates();
    }
    disconnectTouchPanel();
    serialports::setEnumerator({});
}
