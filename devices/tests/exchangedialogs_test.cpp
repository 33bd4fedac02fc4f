// The exchange table's dialogs loaded offscreen with the real services and the
// simulated card: positions taken and moved to, the roll feed by hand, the
// quarter turn, the drawing opened and the page saved.
#include "app/kapplicationshell.h"
#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "exchangetesting.h"
#include "editor/kactiondispatch.h"
#include "facade/kaddnewfunction.h"
#include "logcapture.h"
#include "pausehook.h"
#include "qmlwindow.h"
#include "settings/kmachinesetting.h"
#include "settings/koperatornotice.h"
#include "vision/kmodifyfunction.h"

#include <QMessageBox>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <cmath>
#include <memory>

using cardtesting::waitFor;
using exchangetesting::position;

namespace {

class AnsweringNotice : public KOperatorNotice
{
public:
    QStringList asked; // texts of the boxes and captions of the file dialogs
    void informationBox(const QString &, const QString &text) override { asked << text; }
    void warning(const QString &, int) override { }
    int questionBox(const QString &, const QString &text, int) override
    {
        asked << text;
        return QMessageBox::Ok;
    }
    QString openFileName(const QString &caption, const QString &, const QString &) override
    {
        asked << caption;
        return QString();
    }
};

class ExchangeDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        shell::initResources();
        KDualPlatform::ins()->restoreDefaults();
        KAddNewFunction::ins()->restoreDefaults();
        KCutter::ins()->set_customerName(QString());
        KCutter::ins()->set_handleStepEneble(false);
        exchangetesting::motionSettings();
        KOperatorNotice::install(&notice);
        engine = std::make_unique<QQmlEngine>();
        QQmlContext *root = engine->rootContext();
        root->setContextProperty("addNewFunction", KAddNewFunction::ins());
        root->setContextProperty("dualPlatform", KDualPlatform::ins());
        root->setContextProperty("dualPlatFormFunction", KDualPlatFormFunction::ins());
        root->setContextProperty("motionManager", KMotionManager::ins());
        root->setContextProperty("cutter", KCutter::ins());
        root->setContextProperty("machineSetting", KMachineSetting::ins());
        root->setContextProperty("modifyFunciton", KModifyFunction::ins());
        root->setContextProperty("actionDispatch", KActionDispatch::ins());
    }
    void TearDown() override
    {
        windows.clear();
        engine.reset();
        exchangetesting::stopPolledCard();
        KOperatorNotice::install(nullptr);
        KDualPlatform::ins()->setViewHooks({});
        KDualPlatform::ins()->restoreDefaults();
        KAddNewFunction::ins()->restoreDefaults();
    }

    QQuickWindow *open(const char *file)
    {
        windows.push_back(openResourceWindow(*engine, file));
        waitFor([] { return false; }, 100);
        return windows.back().get();
    }
    static QObject *child(QQuickWindow *w, const QString &name)
    {
        QObject *found = w->findChild<QObject *>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }
    static void emitSignal(QObject *item, const char *signal) { QMetaObject::invokeMethod(item, signal); }
    QStringList problems() const { return log.messages(QtWarningMsg) + log.messages(QtCriticalMsg); }

    LogCapture log;
    AnsweringNotice notice;
    std::unique_ptr<QQmlEngine> engine;
    std::vector<std::unique_ptr<QQuickWindow>> windows;
};

TEST_F(ExchangeDialog, EachLoadsCleanly)
{
    for (const char *file : {"DualPlatformDialog.qml", "RollDialog.qml", "DualPlatMoreShetDialog.qml"}) {
        QQuickWindow *w = open(file);
        ASSERT_NE(w, nullptr) << file;
        EXPECT_TRUE(w->isVisible()) << file;
    }
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join('\n'));
}

// Opening loads the page; "当前" takes where the table's motor stands, "移到"
// moves it to the copy; the table changes only with "保存".
TEST_F(ExchangeDialog, PositionsAreTakenMovedToAndSaved)
{
    exchangetesting::startPolledCard(4);
    KDualPlatform::ins()->set_double_loadPosY2(7);
    KDualPlatform::ins()->set_currentPlat(1);
    QQuickWindow *w = open("DualPlatformDialog.qml");
    ASSERT_NE(w, nullptr);
    KAddNewFunction *facade = KAddNewFunction::ins();
    EXPECT_DOUBLE_EQ(facade->double_loadPosY2T(), 7) << "loaded when opened";

    KMotionManager::ins()->moveTo(4, 25);
    ASSERT_TRUE(waitFor([] { return std::fabs(position(4) - 25) < 0.001; }));
    emitSignal(child(w, "double_loadPosY2T:current"), "clicked");
    EXPECT_DOUBLE_EQ(facade->double_loadPosY2T(), 25);

    facade->set_double_unloadPosY2T(40);
    emitSignal(child(w, "double_unloadPosY2T:move"), "clicked");
    EXPECT_TRUE(waitFor([] { return std::fabs(position(4) - 40) < 0.001; })) << position(4);
    EXPECT_DOUBLE_EQ(KDualPlatform::ins()->double_unloadPosY2(), 0);

    emitSignal(child(w, "saveButton"), "clicked");
    EXPECT_DOUBLE_EQ(KDualPlatform::ins()->double_loadPosY2(), 25);
    EXPECT_DOUBLE_EQ(KDualPlatform::ins()->double_unloadPosY2(), 40);
    EXPECT_TRUE(notice.asked.contains(QStringLiteral("双平台参数保存成功 ")));
}

// Which positions a table offers: its X only when it alone is chosen, the
// waiting position with both tables, the cleaning ones by customer; the
// table outside the choice is disabled.
TEST_F(ExchangeDialog, FieldsFollowTheChoiceAndTheCustomer)
{
    QQuickWindow *w = open("DualPlatformDialog.qml");
    ASSERT_NE(w, nullptr);
    auto shown = [&](const char *name) {
        QObject *field = child(w, QString::fromLatin1(name));
        return field && field->parent() && field->parent()->property("visible").toBool();
    };
    auto groupEnabled = [&](const char *name) {
        QObject *field = child(w, QString::fromLatin1(name));
        return field && field->property("enabled").toBool();
    };
    struct Case
    {
        int choice;
        const char *customer;
        bool x1, x2, waiting1, clean1, brush1, vacuum1, enabled1, enabled2;
    };
    const Case cases[] = {
        {0, "", true, false, false, false, false, false, true, false},
        {1, "bex_ra", false, true, false, true, true, false, false, true},
        {2, "bex_ra_glassCutting", false, false, true, true, false, true, true, true},
    };
    for (const Case &c : cases) {
        KAddNewFunction::ins()->set_currentPlatT(c.choice);
        KCutter::ins()->set_customerName(QString::fromLatin1(c.customer));
        const std::string at = std::to_string(c.choice) + " " + c.customer;
        EXPECT_EQ(shown("double_loadPosX1T"), c.x1) << at;
        EXPECT_EQ(shown("double_unloadPosX2T"), c.x2) << at;
        EXPECT_EQ(shown("plat1_waitWorkPT"), c.waiting1) << at;
        EXPECT_EQ(shown("plat1_cleanPYT"), c.clean1) << at;
        EXPECT_EQ(shown("plat1_brushPXT"), c.brush1) << at;
        EXPECT_EQ(shown("plat1_vacuum_TimeT"), c.vacuum1) << at;
        EXPECT_EQ(groupEnabled("double_loadPosY1T"), c.enabled1) << at;
        EXPECT_EQ(groupEnabled("double_loadPosY2T"), c.enabled2) << at;
    }
}

// "拉料" feeds while held and stops on release; in step mode the release
// leaves the one-millimetre step alone. The shown values are the table's.
TEST_F(ExchangeDialog, PullFeedsWhileHeldAndShowsTheTableValues)
{
    exchangetesting::startPolledCard(2);
    KDualPlatform::ins()->set_processMargin(2);
    QQuickWindow *w = open("RollDialog.qml");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(child(w, "processMargin")->property("text").toString(), QStringLiteral("2"));
    EXPECT_EQ(child(w, "rollAxsi")->property("text").toString(), QStringLiteral("4"));

    QObject *pull = child(w, "pullButton");
    emitSignal(pull, "pressed");
    ASSERT_TRUE(waitFor([] { return position(4) > 2; }));
    int from = cardtesting::commandCount(1);
    emitSignal(pull, "released");
    EXPECT_TRUE(cardtesting::commandsSince(1, from).contains(QStringLiteral("#4JS")));

    KCutter::ins()->set_handleStepEneble(true);
    emitSignal(pull, "pressed");
    from = cardtesting::commandCount(1);
    emitSignal(pull, "released");
    EXPECT_FALSE(cardtesting::commandsSince(1, from).contains(QStringLiteral("#4JS")));
    EXPECT_TRUE(waitFor([] { return std::fabs(position(4) - 1) < 0.001; })) << position(4);
}

// Fault: "拉料" sent its 1000 mm pull after a stop given in its settle: the
// roll fed on with the machine free.
TEST_F(ExchangeDialog, AStopInThePullsSettleSendsNoPull)
{
    exchangetesting::startPolledCard(2);
    QQuickWindow *w = open("RollDialog.qml");
    ASSERT_NE(w, nullptr);
    QObject *pull = child(w, "pullButton");
    LogCapture log;
    const int from = cardtesting::commandCount(1);
    int stopAt = 0;
    {
        // The stop input's stop, given in the settle after the axis' zeroing.
        PauseHook hook(20, [&stopAt] {
            stopAt = cardtesting::commandCount(1);
            KCutter::ins()->stop();
        });
        emitSignal(pull, "pressed");
        ASSERT_TRUE(hook.ran());
    }
    EXPECT_TRUE(cardtesting::commandsSince(1, from).contains(QStringLiteral("#4hmz")));
    const QStringList after = cardtesting::commandsSince(1, stopAt);
    EXPECT_TRUE(after.filter(QRegularExpression(QStringLiteral("^#4j"))).isEmpty())
        << qPrintable(after.join('|'));
    EXPECT_TRUE(log.contains(QStringLiteral("已停止，停止前的命令未发送")));
    EXPECT_TRUE(KCutter::ins()->heldAction().isEmpty());
    emitSignal(pull, "released");
    EXPECT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }))
        << qPrintable(KCutter::ins()->machineBusy());
}

// Fault: the press took its hold, then asked for the pull, which took a hold
// of its own: a stop in between ended the first, and the pull took a fresh
// one and fed after the stop.
TEST_F(ExchangeDialog, AStopAsThePressTakesItsHoldSendsNoPull)
{
    exchangetesting::startPolledCard(2);
    KCutter *cutter = KCutter::ins();
    cutter->set_handleStepEneble(false);
    QQuickWindow *w = open("RollDialog.qml");
    ASSERT_NE(w, nullptr);
    QObject *pull = child(w, "pullButton");
    int stopAt = -1;
    const auto connection = QObject::connect(
        cutter, &KCutterBase::heldActionChanged, cutter,
        [cutter, &stopAt] {
            if (stopAt >= 0 || cutter->heldAction() != KDualPlatFormFunction::pullHold)
                return;
            stopAt = cardtesting::commandCount(1);
            cutter->stop();
            // Ended before the press goes on, as a stop from another thread may be.
            EXPECT_TRUE(waitFor([cutter] { return !cutter->isCutStoping(); }));
        },
        Qt::DirectConnection);
    emitSignal(pull, "pressed");
    QObject::disconnect(connection);
    ASSERT_GE(stopAt, 0) << "the press took no hold";
    const QStringList after = cardtesting::commandsSince(1, stopAt);
    EXPECT_TRUE(after.filter(QRegularExpression(QStringLiteral("^#4j"))).isEmpty()) << qPrintable(after.join('|'));
    EXPECT_TRUE(cutter->heldAction().isEmpty());
    emitSignal(pull, "released");
    EXPECT_TRUE(waitFor([cutter] { return cutter->machineBusy().isEmpty(); })) << qPrintable(cutter->machineBusy());
}

TEST_F(ExchangeDialog, QuarterTurnAndOpenFileReachTheirServices)
{
    std::vector<double> turns;
    KDualPlatform::ViewHooks hooks;
    hooks.selectedBox = [] { return QRectF(0, 0, 10, 10); };
    hooks.rotateSelected = [&](const QPointF &, double degrees) { turns.push_back(degrees); };
    KDualPlatform::ins()->setViewHooks(hooks);
    QQuickWindow *w = open("RollDialog.qml");
    ASSERT_NE(w, nullptr);
    QObject *rotate = child(w, "rotate90");
    rotate->setProperty("checked", true);
    emitSignal(rotate, "toggled");
    rotate->setProperty("checked", false);
    emitSignal(rotate, "toggled");
    EXPECT_EQ(turns, (std::vector<double> {90, -90}));
    EXPECT_TRUE(notice.asked.contains(QStringLiteral("旋转选中-90°")));

    // The open waits as every edit of the drawing: it acts for an operator who may.
    QObject *openFile = child(w, "openFile");
    EXPECT_FALSE(openFile->property("enabled").toBool()) << "level 0";
    KCutter::ins()->set_userPermission(1);
    EXPECT_TRUE(openFile->property("enabled").toBool());
    const int before = notice.asked.size();
    emitSignal(openFile, "clicked");
    EXPECT_GT(notice.asked.size(), before) << "the open dialog was asked for";
    KCutter::ins()->set_userPermission(0);
}

} // namespace
