// The motion status windows and the card console, loaded offscreen as the
// shell publishes them, with the real motion managers on the simulated cards.
#include "app/kapplicationshell.h"
#include "app/kscreenshots.h"
#include "cardtesting.h"
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "logcapture.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "qmlwindow.h"
#include "settings/kmachinesetting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

namespace motiondialogs_test {
namespace {

using namespace cardtesting;

// Each name serves as resource file and as part of a loader's object name; the count of saved
// pictures must match this list.
const char *const windowFiles[] = {"StatusAxisDialog.qml", "StatusIODialog.qml", "StatusExtendIODialog.qml",
                                   "MccCmdDialog.qml"};

// Reads the word from the simulated card rather than the manager's copy from the last poll, so a
// click's effect can be checked at once.
unsigned int cardOutput(int card, int word)
{
    unsigned int value = 0;
    mccsim_get_output(card, word, &value);
    return value;
}

// The condition is never met, so the wait runs its full time. It is meant for places where nothing
// is expected to happen, or where bindings need a moment to update.
void settle(int ms = 50)
{
    waitFor([] { return false; }, ms);
}

// Sends a press and a release at the item's centre through the window, so the normal delivery
// decides which item gets them. sendEvent returns after the handlers have run, which lets callers
// check the card right away.
void mouseClick(QQuickItem *item)
{
    QQuickWindow *window = item->window();
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = window->mapToGlobal(at.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    // The left button caused the event but is no longer held, hence NoButton as the state.
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
}

// Enter in the text of an editable box (focus sent there as the Tab key does).
void pressEnter(QQuickItem *box)
{
    // An item receives keys only while its window is active, so the activation is awaited before
    // the focus is set.
    QQuickWindow *window = box->window();
    window->requestActivate();
    waitFor([window] { return window->isActive(); });
    box->forceActiveFocus(Qt::TabFocusReason);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
}

QString nameOf(CustomerVariant variant)
{
    return customerVariantName(variant);
}

// Loads the windows against the real managers. These are singletons, so SetUp and TearDown both
// put back customer, permission, machine type and running flags, while the engine and the windows
// are made anew for each case.
class MotionDialogs : public testing::Test
{
protected:
    void SetUp() override
    {
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        // Empties the simulator before any manager starts, so that no outputs or records of an
        // earlier case remain.
        mccsim_reset();
        KCutter *cutter = KCutter::ins();
        cutter->set_stopFlag(false);
        cutter->set_userPermission(0);
        cutter->set_isRunning(false);
        cutter->set_customerName(QString());
        cutter->set_generalIoNegation(settingsstore::filled(16, false));
        KDualPlatform::ins()->set_isRunning(false);
        KMachineSetting::ins()->set_currentMachineType(1);
        shell::initResources();
        engine = std::make_unique<QQmlEngine>();
        // The windows look up the services in the root context, so they are published before the
        // first window loads.
        shell::publishServices(engine->rootContext());
    }
    void TearDown() override
    {
        // The windows go before the engine that runs their bindings, and both go before the
        // managers they show are closed.
        windows.clear();
        engine.reset();
        KSecondMotionManager::ins()->closeDevice();
        // Waits up to 5 s for the polling thread to end, so that it does not run on into the next
        // case.
        KSecondMotionManager::ins()->wait(5000);
        KSecondMotionManager::ins()->setLinkLost(false);
        KMotionManager::ins()->closeDevice();
        KMotionManager::ins()->wait(5000);
        KMotionManager::ins()->closeCard();
        KMotionManager::ins()->setLinkLost(false);
        KCutter *cutter = KCutter::ins();
        cutter->set_customerName(QString());
        cutter->set_userPermission(0);
        cutter->set_isRunning(false);
        cutter->set_stopFlag(false);
        KDualPlatform::ins()->set_isRunning(false);
        KMachineSetting::ins()->set_currentMachineType(1);
    }

    // The fixture keeps ownership; the returned pointer is valid until TearDown. The pause lets
    // the window finish its first updates.
    QQuickWindow *open(const char *file)
    {
        windows.push_back(openResourceWindow(*engine, file));
        settle(100);
        return windows.back().get();
    }
    // Searched in the item tree: the items a Repeater makes have no object parent.
    static QQuickItem *findItem(QQuickItem *root, const QString &name)
    {
        // Depth first with the starting item included, and the first match wins. Starting at a
        // lamp therefore finds that lamp's own "light", a name the lamps share.
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    static QQuickItem *item(QQuickWindow *window, const QString &name)
    {
        QQuickItem *found = findItem(window->contentItem(), name);
        // A non-fatal check, because a fatal one cannot be used in a function that returns a
        // value; callers get null for a missing item.
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }
    // Clicks the lamp's light.
    static void clickLamp(QQuickWindow *window, const QString &name)
    {
        QQuickItem *lamp = item(window, name);
        ASSERT_NE(lamp, nullptr);
        mouseClick(findItem(lamp, QStringLiteral("light")));
    }
    // A missing lamp counts as off, and item() has already recorded the failure.
    static bool lampOn(QQuickWindow *window, const QString &name)
    {
        QQuickItem *lamp = item(window, name);
        return lamp && lamp->property("on").toBool();
    }
    // What card 1 receives in two poll cycles with nobody else sending.
    static QSet<QString> pollCommands()
    {
        // Two cycles are awaited so that at least one is complete, wherever in a cycle the count
        // begins. As a set, the result ignores order and repeats.
        const int from = commandCount(1);
        EXPECT_TRUE(waitPolls(1, 2));
        const QStringList seen = commandsSince(1, from);
        return QSet<QString>(seen.begin(), seen.end());
    }
    // Nothing but polls since record index from.
    static void onlyPolls(int from, const QSet<QString> &polls)
    {
        for (const QString &cmd : commandsSince(1, from))
            EXPECT_TRUE(polls.contains(cmd)) << qPrintable(cmd);
    }
    // Card 1 polled by its thread.
    static void cardOnePolled()
    {
        KMotionManager::ins()->startThread();
        ASSERT_TRUE(waitPolls(1, 2));
    }
    // The customer with two cards, both polled.
    static void bothCardsPolled()
    {
        // The customer is set first because the number of cards follows from it; the check on 2
        // guards what the cases rest on.
        KCutter::ins()->set_customerName(nameOf(CustomerVariant::Sarquelin));
        ASSERT_EQ(KCutter::ins()->boardCardNumb(), 2);
        cardOnePolled();
        KSecondMotionManager::ins()->startThread();
        ASSERT_TRUE(waitPolls(2, 2));
    }
    // Errors in QML bindings are logged as warnings, so both levels are needed to find them.
    QStringList problems() const { return log.messages(QtWarningMsg) + log.messages(QtCriticalMsg); }

    // Declared first, so it is recording before the engine exists and is the last of the three to
    // be destroyed.
    LogCapture log;
    std::unique_ptr<QQmlEngine> engine;
    std::vector<std::unique_ptr<QQuickWindow>> windows;
};

TEST_F(MotionDialogs, LabelsFollowMachineTypeAndCustomer)
{
    QQuickWindow *w = open("StatusIODialog.qml");
    ASSERT_NE(w, nullptr);
    struct Case
    {
        int machineType;
        CustomerVariant customer;
        const char *lamp;
        const char *label;
    };
    // The table goes through one open window, so the labels must follow a change without a reload.
    // A customer's own label wins over the machine type's: inputLamp7 reads the same for types 0,
    // 1 and 2.
    const Case cases[] = {
        {0, CustomerVariant::BexRa, "inputLamp7", "急停开关"},
        {1, CustomerVariant::BexRa, "inputLamp7", "急停开关"},
        {2, CustomerVariant::BexRa, "inputLamp7", "急停开关"},
        {1, CustomerVariant::Ordinary, "outputLamp0", "加工中"},
        {0, CustomerVariant::Ordinary, "outputLamp0", "平台1启动"},
        {2, CustomerVariant::Ordinary, "inputLamp12", "气缸1原点"},
        {7, CustomerVariant::Ordinary, "inputLamp12", "气缸1原点"}, // any other type: the third column
        {0, CustomerVariant::Ordinary, "inputLamp12", "真空检测"},
        {1, CustomerVariant::Ordinary, "inputLamp12", ""},
        {0, CustomerVariant::Dolvemar, "inputLamp0", "安全门1"},
        {0, CustomerVariant::BexRaPunch, "inputLamp0", ""},
        {2, CustomerVariant::BexRaGlassCutting, "outputLamp15", "挡光气缸"},
        {0, CustomerVariant::BexRa, "outputLamp13", "除墨/裂片"},
        // Customers without labels of their own keep those of the machine type.
        {0, CustomerVariant::Sarquelin, "inputLamp5", "就绪"},
        {2, CustomerVariant::Velmarosk, "outputLamp12", "气缸1"},
    };
    for (const Case &c : cases) {
        KMachineSetting::ins()->set_currentMachineType(c.machineType);
        KCutter::ins()->set_customerName(nameOf(c.customer));
        // Gives the bindings time to pick up the new machine type and customer.
        settle(10);
        QQuickItem *lamp = item(w, QString::fromLatin1(c.lamp));
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->property("label").toString(), QString::fromUtf8(c.label))
            << c.machineType << " " << qPrintable(nameOf(c.customer)) << " " << c.lamp;
    }

    // Opened with the type and customer of the last case still set. Lamps without a use have an
    // empty label, not a missing one.
    QQuickWindow *ex = open("StatusExtendIODialog.qml");
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(item(ex, "inputLamp13")->property("label").toString(), QStringLiteral("漏水开关报警"));
    EXPECT_EQ(item(ex, "inputLamp14")->property("label").toString(), QString());
    EXPECT_EQ(item(ex, "outputLamp1")->property("label").toString(), QStringLiteral("伺服控制电源上电"));
    EXPECT_EQ(item(ex, "outputLamp15")->property("label").toString(), QString());
}

TEST_F(MotionDialogs, OutputLampsSwitchTheirBitAndInputLampsOnlyShow)
{
    cardOnePolled();
    KMotionManager *motion = KMotionManager::ins();
    QQuickWindow *io = open("StatusIODialog.qml");
    QQuickWindow *ex = open("StatusExtendIODialog.qml");
    ASSERT_NE(io, nullptr);
    ASSERT_NE(ex, nullptr);
    // With the customer name empty there is one card, so the rows of the second stay hidden.
    EXPECT_FALSE(item(io, "card2Output")->isVisible());

    // 0x85 is bits 7, 2 and 0, written to the general and the extended word alike, so a lamp tied
    // to the wrong word would show up once they differ.
    motion->setOutputState(0x85);
    motion->setExOutputState(0x85);
    mccsim_set_input(1, MCCSIM_WORD_GP, 0x80);
    mccsim_set_input(1, MCCSIM_WORD_L32, 0x2);
    // The lamps show polled state, so they are waited for; the card itself can be read directly
    // after a click.
    ASSERT_TRUE(waitFor([&] { return lampOn(io, "outputLamp7") && lampOn(ex, "outputLamp7"); }));
    ASSERT_TRUE(waitFor([&] { return lampOn(io, "inputLamp7") && lampOn(ex, "inputLamp1"); }));
    EXPECT_FALSE(lampOn(io, "inputLamp6"));
    EXPECT_FALSE(lampOn(io, "outputLamp1"));

    // Clears bit 7: 0x85 becomes 0x05 and the other two outputs stay on.
    clickLamp(io, "outputLamp7");
    EXPECT_EQ(cardOutput(1, MCCSIM_WORD_GP), 0x05u);
    EXPECT_TRUE(waitFor([&] { return !lampOn(io, "outputLamp7"); }));
    // Sets bit 1: 0x05 becomes 0x07.
    clickLamp(io, "outputLamp1");
    EXPECT_EQ(cardOutput(1, MCCSIM_WORD_GP), 0x07u);

    // The extended word goes from 0x85 to 0x05 while the general word keeps its 0x07.
    clickLamp(ex, "outputLamp7");
    EXPECT_EQ(cardOutput(1, MCCSIM_WORD_L32), 0x05u);
    EXPECT_EQ(cardOutput(1, MCCSIM_WORD_GP), 0x07u);

    // An input lamp sends nothing.
    const QSet<QString> polls = pollCommands();
    // Counted after the poll commands were collected, so whatever else the clicks send would stand
    // out from them.
    const int before = commandCount(1);
    clickLamp(io, "inputLamp7");
    clickLamp(ex, "inputLamp1");
    settle();
    onlyPolls(before, polls);
}

TEST_F(MotionDialogs, CardTwoLampsOfTheTwoCardCustomer)
{
    bothCardsPolled();
    QQuickWindow *io = open("StatusIODialog.qml");
    ASSERT_NE(io, nullptr);
    // The taller window has room for the second card's rows; with one card it is 470.
    EXPECT_EQ(io->height(), 850);
    EXPECT_TRUE(item(io, "card2Output")->isVisible());
    EXPECT_EQ(item(io, "card2InputLamp0")->property("label").toString(), QString());

    // 0x3 switches on outputs 0 and 1 of card 2, and 0x8000 is its input 15.
    KSecondMotionManager::ins()->second_setOutputState(0x3);
    mccsim_set_input(2, MCCSIM_WORD_GP, 0x8000);
    ASSERT_TRUE(waitFor([&] { return lampOn(io, "card2OutputLamp1") && lampOn(io, "card2InputLamp15"); }));
    // The same input of card 1 must stay dark, which shows that each row reads its own card.
    EXPECT_FALSE(lampOn(io, "inputLamp15"));

    // 0x3 becomes 0x1 on card 2, and card 1 receives no output.
    clickLamp(io, "card2OutputLamp1");
    EXPECT_EQ(cardOutput(2, MCCSIM_WORD_GP), 0x1u);
    EXPECT_EQ(cardOutput(1, MCCSIM_WORD_GP), 0x0u);

    // Back to one card while the window is open: the height must follow without a reload.
    KCutter::ins()->set_customerName(QString());
    settle(10);
    EXPECT_EQ(io->height(), 470);
}

// Fault: a lamp wrote the word of the last poll with its bit inverted, so an
// output switched since (by a job, by another control) was switched back.
// Here the other output is switched just before the click, with no poll
// read in between.
TEST_F(MotionDialogs, AnOutputLampLeavesTheOtherOutputsAsTheCardHasThem)
{
    bothCardsPolled();
    KMotionManager *motion = KMotionManager::ins();
    KSecondMotionManager *second = KSecondMotionManager::ins();
    QQuickWindow *io = open("StatusIODialog.qml");
    QQuickWindow *ex = open("StatusExtendIODialog.qml");
    ASSERT_NE(io, nullptr);
    ASSERT_NE(ex, nullptr);
    struct Case
    {
        QQuickWindow *window;
        const char *lamp; // bit 7
        int card;
        int word;
        std::function<void(bool)> switchOther; // bit 3, as another path switches it
    };
    // One entry for each output word a lamp can write: general and extended on card 1, general on
    // card 2.
    const Case cases[] = {
        {io, "outputLamp7", 1, MCCSIM_WORD_GP, [motion](bool on) { motion->setOutputPinState(3, on); }},
        {ex, "outputLamp7", 1, MCCSIM_WORD_L32, [motion](bool on) { motion->setExOutputPinState(3, on); }},
        {io, "card2OutputLamp7", 2, MCCSIM_WORD_GP, [second](bool on) { second->second_setOutputPinState(3, on); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lamp);
        c.switchOther(false);
        // Waits until the poll has shown bit 7 as off, so the clicks start from a known state.
        ASSERT_TRUE(waitFor([&] { return !lampOn(c.window, c.lamp); }));
        c.switchOther(true);
        // Bit 3 was set just before, so the card holds 0x08 and the click must give 0x88. A write
        // built from the last polled word, 0x00, would give 0x80 and lose bit 3.
        clickLamp(c.window, c.lamp);
        EXPECT_EQ(cardOutput(c.card, c.word) & 0x88u, 0x88u) << "both outputs on";
        c.switchOther(false);
        // No poll is awaited after the first click either, so this one must switch off by the
        // card's present state and not by what the lamp still shows: 0x80 becomes 0x00.
        clickLamp(c.window, c.lamp);
        EXPECT_EQ(cardOutput(c.card, c.word) & 0x88u, 0u) << "both outputs off";
    }
}

TEST_F(MotionDialogs, AxisLampsShowEachMotorsStatusBits)
{
    cardOnePolled();
    QQuickWindow *w = open("StatusAxisDialog.qml");
    ASSERT_NE(w, nullptr);
    mccsim_motor_alarm(1, 2, 1);
    ASSERT_TRUE(waitFor([&] { return lampOn(w, "motor2Lamp8"); }));
    // The neighbours on both sides are checked, which catches a row shifted by one motor.
    EXPECT_FALSE(lampOn(w, "motor1Lamp8"));
    EXPECT_FALSE(lampOn(w, "motor3Lamp8"));
    // The motors are enabled by the start-up, the alarmed one killed.
    EXPECT_TRUE(lampOn(w, "motor1Lamp5"));
    EXPECT_TRUE(lampOn(w, "motor4Lamp5"));
    EXPECT_FALSE(lampOn(w, "motor2Lamp5"));
    // Read-only: a click sends nothing.
    const QSet<QString> polls = pollCommands();
    // Taken after the polls were collected, so a command caused by the click would be the one not
    // in the set.
    const int before = commandCount(1);
    clickLamp(w, "motor2Lamp8");
    settle();
    onlyPolls(before, polls);
}

TEST_F(MotionDialogs, ConsoleSendsEachRowToItsCard)
{
    bothCardsPolled();
    // Permission 0 would leave the console disabled, as the next test checks.
    KCutter::ins()->set_userPermission(1);
    // The console passes the emergency-stop gate.
    KCutter::ins()->set_stopFlag(true);
    QQuickWindow *w = open("MccCmdDialog.qml");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->height(), 150);
    QQuickItem *box1 = item(w, "card1Box");
    QQuickItem *box2 = item(w, "card2Box");
    ASSERT_TRUE(box1 && box2);
    ASSERT_TRUE(box2->isVisible());

    // An empty second box sends nothing, whatever the first one holds.
    box1->setProperty("editText", QStringLiteral("P4711"));
    // Both indexes stay fixed for the whole test, so the counts below are totals: "P4712" is
    // expected once after the first Enter and twice after the second.
    int one = commandCount(1), two = commandCount(2);
    mouseClick(item(w, "card2Button"));
    settle();
    EXPECT_EQ(countOf(commandsSince(2, two), "P4711"), 0);
    EXPECT_EQ(countOf(commandsSince(1, one), "P4711"), 0);
    // The text of row 1 survives a click on the button of row 2.
    EXPECT_EQ(box1->property("editText").toString(), QStringLiteral("P4711"));

    // Enter sends and clears, the selection too.
    box2->setProperty("editText", QStringLiteral("P4712"));
    pressEnter(box2);
    EXPECT_EQ(countOf(commandsSince(2, two), "P4712"), 1);
    EXPECT_EQ(countOf(commandsSince(1, one), "P4712"), 0);
    EXPECT_EQ(box2->property("editText").toString(), QString());
    // Back to no selection, so that picking entry 0 again later is a change and fills the text in
    // once more.
    EXPECT_EQ(box2->property("currentIndex").toInt(), -1);
    EXPECT_TRUE(log.contains("second_Mcc命令 -> P4712"));
    // Chosen again from the row's list.
    EXPECT_EQ(box2->property("model").toStringList(), QStringList {"P4712"});
    // Choosing the entry only fills in the text; nothing is sent until Enter.
    box2->setProperty("currentIndex", 0);
    EXPECT_EQ(box2->property("editText").toString(), QStringLiteral("P4712"));
    pressEnter(box2);
    EXPECT_EQ(countOf(commandsSince(2, two), "P4712"), 2);
    EXPECT_EQ(box2->property("currentIndex").toInt(), -1);
    EXPECT_EQ(box2->property("editText").toString(), QString());

    // The button of row 1, with "a" that the gate would refuse.
    box1->setProperty("editText", QStringLiteral("a"));
    mouseClick(item(w, "card1Button"));
    EXPECT_EQ(countOf(commandsSince(1, one), "a"), 1);
    EXPECT_EQ(box1->property("editText").toString(), QString());
    EXPECT_TRUE(log.contains("Mcc命令 -> a"));
}

// Goes through the conditions for the console: a permission above 0, no running job and no running
// table. The first three cases each break one of them, and the last meets all three and must
// enable the box and the button again.
TEST_F(MotionDialogs, ConsoleIsDisabledWhereTheManagersRefuse)
{
    cardOnePolled();
    QQuickWindow *w = open("MccCmdDialog.qml");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->height(), 100);
    EXPECT_FALSE(item(w, "card2")->isVisible());
    QQuickItem *box = item(w, "card1Box");
    QQuickItem *button = item(w, "card1Button");
    struct Case
    {
        int permission;
        bool job;
        bool table;
        bool enabled;
    };
    for (const Case &c : {Case {0, false, false, false}, Case {1, true, false, false},
                          Case {2, false, true, false}, Case {1, false, false, true}}) {
        KCutter::ins()->set_userPermission(c.permission);
        KCutter::ins()->set_isRunning(c.job);
        KDualPlatform::ins()->set_isRunning(c.table);
        // The program's start-up ties the published busy state to its
        // sources; this test starts none of it.
        KCutter::ins()->refreshMachineBusy();
        // The busy state reaches the controls through the job controller's notice.
        EXPECT_TRUE(waitFor([&] { return box->isEnabled() == c.enabled && button->isEnabled() == c.enabled; }))
            << c.permission << c.job << c.table;
        // Set from code, which works on a disabled box too. A click that sends nothing is then due
        // to the disabled button and not to an empty text.
        box->setProperty("editText", QStringLiteral("P4713"));
        const int before = commandCount(1);
        mouseClick(button);
        EXPECT_EQ(countOf(commandsSince(1, before), "P4713"), c.enabled ? 1 : 0);
        // A disabled console leaves its text standing, so it is emptied here for the next case.
        box->setProperty("editText", QString());
    }
}

// Each window as the main window creates it, saved to a picture that shows its lamps.
TEST_F(MotionDialogs, EachWindowLoadsCleanlyAndIsSavedAsAPicture)
{
    cardOnePolled();
    // Some outputs on and others off, so that both lamp colours appear in the pictures.
    KMotionManager::ins()->setOutputState(0x85);
    KMotionManager::ins()->setExOutputState(0x1);
    // The state must have come back through a poll before the windows load and are drawn.
    ASSERT_TRUE(waitFor([] { return KMotionManager::ins()->exOutputState() == 0x1; }));
    // The screenshot function takes an application engine, so the fixture's engine cannot serve
    // here. The services are published again because each engine has its own root context.
    QQmlApplicationEngine app;
    shell::publishServices(app.rootContext());
    // Builds a small scene with one loader for each window, named "dialog:" plus the file name.
    QString root = QStringLiteral("import QtQuick 2.15\nItem {\n");
    for (const char *file : windowFiles)
        root += QStringLiteral("Loader { objectName: \"dialog:%1\"; source: \"qrc:/src/resource/%1\" }\n")
                    .arg(QLatin1String(file));
    root += QStringLiteral("}\n");
    app.loadData(root.toUtf8());
    // Stays at 0 when the scene fails to load.
    ASSERT_EQ(app.rootObjects().size(), 1);
    const QString folder = QDir::current().filePath(QStringLiteral("pictures"));
    EXPECT_EQ(shell::saveScreenshots(app, folder), 4);
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join('\n'));

    // The heights 470 and 100 are those of the one-card layout, as no customer is set here.
    struct Picture
    {
        const char *name;
        QSize size;
        bool lamps;
    };
    for (const Picture &p :
         {Picture {"StatusAxisDialog", {700, 600}, true}, Picture {"StatusIODialog", {800, 470}, true},
          Picture {"StatusExtendIODialog", {800, 600}, true}, Picture {"MccCmdDialog", {400, 100}, false}}) {
        const QImage image(QDir(folder).filePath(QString::fromLatin1(p.name) + QStringLiteral(".png")));
        // A null image means that the file is missing or unreadable; nothing below would make
        // sense then.
        ASSERT_FALSE(image.isNull()) << p.name;
        EXPECT_EQ(image.size(), p.size) << p.name;
        int red = 0, green = 0;
        // Every second pixel in both directions, a quarter of the image, is enough to find a lamp.
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb c = image.pixel(x, y);
                // The comparison adds 0 or 1. It is exact, so pixels blended at a lamp's edge do
                // not count.
                red += c == qRgb(0xe0, 0x3b, 0x3b);
                green += c == qRgb(0x2f, 0xb3, 0x44);
            }
        }
        // Windows with lamps must show both colours; the console must not.
        EXPECT_EQ(red > 0 && green > 0, p.lamps) << p.name << " red " << red << " green " << green;
    }
}

} // namespace
} // namespace motiondialogs_test
