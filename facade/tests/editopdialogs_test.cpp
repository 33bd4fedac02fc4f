// The dialogs of batch modification, the manual array and stretching,
// offscreen with the program's services.
#include "drawingedits.h"
#include "logcapture.h"
#include "qmlwindow.h"

#include "app/kapplicationshell.h"
#include "document/craftmap.h"

#include <QQmlContext>

namespace {

// Drives the dialogs through the object names of their controls, without mouse or keyboard events.
// A test prepares the drawing, calls open() and then uses click(), tick() and setField() on the
// one open window.
class EditOpDialogs : public FacadeEdit
{
protected:
    void SetUp() override
    {
        FacadeEdit::SetUp();
        shell::initResources();
        // Types and services have to be in place before open(), since a dialog resolves both while
        // it loads.
        shell::registerQmlTypes();
        m_engine = std::make_unique<QQmlEngine>();
        shell::publishServices(m_engine->rootContext());
    }
    void TearDown() override
    {
        // The window is destroyed before the engine that created it, and both before the base
        // class resets the drawing and settings they are bound to.
        m_window.reset();
        m_engine.reset();
        FacadeEdit::TearDown();
    }
    void open(const char *file)
    {
        m_window = openResourceWindow(*m_engine, file);
        ASSERT_TRUE(m_window);
    }
    // A name that is not found is recorded as a failure together with the name, which tells a
    // renamed control from a wrong reaction.
    QObject *child(const char *name) const
    {
        QObject *o = findNamed(m_window.get(), QString::fromUtf8(name));
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
    void click(const char *name) const { QMetaObject::invokeMethod(child(name), "clicked"); }
    // A check box as the operator ticks it.
    void tick(const char *name) const
    {
        QObject *box = child(name);
        // Setting checked from code does not emit toggled, which a check box sends only for a
        // user's action. The signal is therefore raised by hand after the new state is in place.
        box->setProperty("checked", !box->property("checked").toBool());
        QMetaObject::invokeMethod(box, "toggled");
    }
    void setField(const char *name, const QString &text) const { child(name)->setProperty("text", text); }

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace

TEST_F(EditOpDialogs, batchDialogAppliesTheTickedBits)
{
    LogCapture log;
    const KEntityPtr templ = add(rect(0, 0, 10, 5), true);
    // The template carries the negative flag and the peer does not, so the ticked bits have
    // something to change.
    templ->setFlag(KEntity::Negative, true);
    const KEntityPtr peer = add(rect(50, 0, 10, 5));
    open("BatchModificationDialog.qml");
    EXPECT_EQ(m_window->width(), 450);
    EXPECT_EQ(m_window->height(), 350);
    tick("function:3"); // 阴切
    tick("function:5"); // 反向
    tick("function:7");
    tick("function:7"); // on and off again
    // Bit n belongs to the box named function:n. Ticks 3 and 5 give 8 + 32 = 40, and bit 7 was set
    // and cleared again.
    EXPECT_EQ(m_window->property("functionCode").toInt(), 0x08 | 0x20);
    click("apply");
    EXPECT_EQ(steps(), 1);
    // Applying replaces the peer, so the original object is no longer in the drawing.
    EXPECT_FALSE(inDocument(peer));
    EXPECT_TRUE(m_window->isVisible()) << "the dialog stays for the next Apply";
    const QStringList problems = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join('\n'));
}

TEST_F(EditOpDialogs, manualTabMakesACopyPerPressAndStaysOpen)
{
    LogCapture log;
    add(circle(0, 0, 1), true);
    open("EditRegularArray.qml");
    // Raising clicked by hand does not check the tab button, so its state is set separately.
    QMetaObject::invokeMethod(child("tabManual"), "clicked");
    child("tabManual")->setProperty("checked", true);
    EXPECT_EQ(child("confirm")->property("text").toString(), "生成");
    setField("fieldBaseX", "10");
    setField("fieldBaseY", "10");
    setField("fieldOffsetX", "30");
    setField("fieldOffsetY", "10");
    click("confirm");
    EXPECT_EQ(doc()->count(), 2);
    EXPECT_DOUBLE_EQ(facade()->offsePointX(), 30);
    EXPECT_TRUE(m_window->isVisible());
    click("confirm");
    // Three and not four: the second press copies the selected circle again but not the copy made
    // by the first press.
    EXPECT_EQ(doc()->count(), 3) << "each press adds one more copy from the selection";

    // Below operator level 1 nothing of the dialog reacts.
    KCutter::ins()->set_userPermission(0);
    // The window is still open when the permission drops, so the button must follow the change by
    // itself.
    EXPECT_FALSE(child("confirm")->property("enabled").toBool());
    const QStringList problems = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join('\n'));
}

TEST_F(EditOpDialogs, stretchDialogStretchesByTheOffsetAndEndsOnClose)
{
    LogCapture log;
    add(line(0, 0, 10, 0), true);
    // The shapes to stretch are taken from the selection here, before the dialog opens.
    facade()->getShapeStretcEnt();
    KCutter *job = KCutter::ins();
    job->set_isHandleStretch(true);
    // The rectangle spans x from 5 to 15 and y from -1 to 1, so it holds the line's end at (10, 0)
    // but not its start, and only the end moves.
    job->set_startRectangle({5, -1});
    job->set_endRectangle({15, 1});
    dispatch()->set_currentOperation("stretch");
    open("StretchDialog.qml");
    setField("offsetX", "3");
    click("confirm");
    setField("offsetX", "4");
    click("confirm");
    // The second press replaces the result of the first instead of adding a step. Its offset
    // counts from the original shape, so the end lies at 10 + 4 = 14 and not at 17.
    EXPECT_EQ(steps(), 1);
    ASSERT_EQ(doc()->count(), 1);
    EXPECT_EQ(drawing().first()->endPoint(), QPointF(14, 0));
    EXPECT_TRUE(m_window->isVisible());
    // Closing has to end the stretch mode as well: the flag and the rectangle are cleared and the
    // select operation returns.
    QMetaObject::invokeMethod(m_window.get(), "closeWindow");
    EXPECT_FALSE(job->isHandleStretch());
    EXPECT_EQ(job->startRectangle(), QPointF());
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    const QStringList problems = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join('\n'));
}
