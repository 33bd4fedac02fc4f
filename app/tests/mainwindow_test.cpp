// The main window loaded offscreen with every published service.
#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "devices/klaseralltyep.h"
#include "cutting/kpermissionpasswords.h"
#include "windowfixture.h"

#include "testsupport/logcapture.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

class MainWindow : public WindowFixture
{
protected:
    // find("messageArea") yields the loader, whose "item" holds the content; appendLine, send and
    // stepHistory are invoked on what loaded() returns.
    QObject *messageArea() const { return loaded("messageArea"); }
};

} // namespace

TEST_F(MainWindow, LoadsWithoutAnyWarningAndShowsItsAreasAndTheCanvas)
{
    load();
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join(QLatin1Char('\n')));

    EXPECT_TRUE(m_window->isVisible());
    // A loader can exist although its content failed to load, so the "item" is checked as well as
    // the loader. The ASSERT stops at a missing loader because the next line dereferences it.
    for (const char *area : {"ribbon", "leftBar", "rightPanel", "statusBar", "messageArea", "mainView"}) {
        QObject *loader = find(area);
        ASSERT_NE(loader, nullptr) << area;
        EXPECT_NE(loader->property("item").value<QObject *>(), nullptr) << area;
    }
    // The canvas is checked only where it is published, so the test also holds for a build without
    // one.
    if (shell::publishedNames().contains(QStringLiteral("drawingView"))) {
        auto *view =
            m_engine->rootContext()->contextProperty(QStringLiteral("drawingView")).value<QQuickItem *>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->parentItem(), find("canvasHost")) << "the canvas lives in the main view";
        EXPECT_GT(view->width(), 0);
    }

    // A picture of the window for a person to look at. The offscreen screen
    // hands out what the window last drew.
    m_window->update();
    // update() only schedules a repaint; the event loop has to run for a while before there is a
    // drawn frame to grab.
    processEventsFor(200);
    const QImage image = m_window->screen()->grabWindow(m_window->winId()).toImage();
    ASSERT_FALSE(image.isNull());
    // PRANIX_GRAB_DIR chooses the folder for the picture; without it the picture lands in the
    // current directory.
    const QString target = qEnvironmentVariableIsSet("PRANIX_GRAB_DIR")
        ? QDir(qEnvironmentVariable("PRANIX_GRAB_DIR")).filePath(QStringLiteral("mainwindow.png"))
        : QDir::current().filePath(QStringLiteral("mainwindow.png"));
    EXPECT_TRUE(image.save(target));
    std::printf("window picture: %s\n", qPrintable(target));
}

TEST_F(MainWindow, LoadsWithoutAnyWarningBesideTheServicesStillToCome)
{
    // Connected before load() because the signal expected below is emitted while the window comes
    // up; a later connection would leave the count at 0.
    QObject::connect(&motion, &StandInMotionManager::axisPosChanged, [&]() { ++motion.axisPosSignals; });
    load({{"warning", &warning}, {"cutter", &cutter}, {"motionManager", &motion}});
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join(QLatin1Char('\n')));
    // Once up, the idle lamp is on and the machine mark placed.
    EXPECT_EQ(motion.pins, (QList<QPair<int, bool>> {{3, true}}));
    EXPECT_EQ(motion.axisPosSignals, 1);
}

// Regression: device and peer texts were appended as rich text, so markup in
// them was interpreted.
TEST_F(MainWindow, MessagePagesShowTextsAsTheyCameAndDropTheirOldestPart)
{
    load();
    QObject *bottom = messageArea();
    ASSERT_NE(bottom, nullptr);
    QObject *page = find("systemPage");
    ASSERT_NE(page, nullptr);

    // Holds tags, an entity and both kinds of quotes, so the exact suffix match below fails if a
    // part of it is interpreted or escaped on the way.
    const QString markup = QStringLiteral("<b>bold</b> <img src=\"x.png\"> &amp; 'q'");
    // Untyped parameters of a QML function are QVariants, so each argument is wrapped in one; with
    // other argument types invokeMethod finds no match and calls nothing.
    QMetaObject::invokeMethod(bottom, "appendLine", Q_ARG(QVariant, 1),
                              Q_ARG(QVariant, QVariant::fromValue(page)), Q_ARG(QVariant, markup));
    EXPECT_TRUE(page->property("text").toString().endsWith(QStringLiteral(" >> ") + markup))
        << qPrintable(page->property("text").toString());

    const QString line(500, QLatin1Char('x'));
    // 25 lines of 500 characters make 12500 even without their prefixes, more than the upper bound
    // of 10600 below, so the page can pass only by dropping text.
    for (int i = 0; i < 25; ++i)
        QMetaObject::invokeMethod(bottom, "appendLine", Q_ARG(QVariant, 1),
                                  Q_ARG(QVariant, QVariant::fromValue(page)), Q_ARG(QVariant, line));
    const int length = page->property("text").toString().size();
    EXPECT_LE(length, 10000 + 600);
    // The lower bound, 8400, catches trimming that throws away far more than the excess, such as
    // clearing the page.
    EXPECT_GT(length, 10000 - 1000 - 600);
    // The newest line must still be whole at the end, so the cut was made at the front.
    EXPECT_TRUE(page->property("text").toString().endsWith(line));
}

// Regression: the card-command line was open to every operator, also during a job.
TEST_F(MainWindow, CardCommandLineOnlyForEditPermissionAndNoRunningJob)
{
    load({{"cutter", &cutter}, {"motionManager", &motion}});
    QObject *bottom = messageArea();
    QObject *field = find("commandField");
    ASSERT_TRUE(bottom && field);

    struct Case
    {
        int permission;
        bool running;
        bool allowed;
    };
    // No permission is refused even when idle, and permission 1 is refused only while a job runs.
    // Permission 2 is tried idle only.
    for (const Case &c :
         {Case {0, false, false}, Case {1, true, false}, Case {1, false, true}, Case {2, false, true}}) {
        cutter.set("userPermission", c.permission);
        cutter.set("isRunning", c.running);
        EXPECT_EQ(field->property("enabled").toBool(), c.allowed) << c.permission << c.running;
        // Emptied for each case so that the count below is that of this case's send alone.
        motion.commands.clear();
        field->setProperty("text", QStringLiteral("PR"));
        // Setting the text and calling send() from C++ does not depend on the field being enabled,
        // so this shows that send() itself refuses, not just that the field cannot be typed in.
        QMetaObject::invokeMethod(bottom, "send");
        EXPECT_EQ(motion.commands.size(), c.allowed ? 1 : 0) << c.permission << c.running;
    }
}

TEST_F(MainWindow, CommandHistoryKeepsTenWithoutRepeatsAndWraps)
{
    cutter.userPermission = 1;
    load({{"cutter", &cutter}, {"motionManager", &motion}});
    QObject *bottom = messageArea();
    QObject *field = find("commandField");
    ASSERT_TRUE(bottom && field);
    auto send = [&](const QString &text) {
        field->setProperty("text", text);
        QMetaObject::invokeMethod(bottom, "send");
    };
    send(QString());
    EXPECT_TRUE(motion.commands.isEmpty()) << "an empty line sends nothing";
    send(QStringLiteral("same"));
    send(QStringLiteral("same"));
    // Both sends reach the motion manager; only the history leaves out the repeat.
    EXPECT_EQ(motion.commands.size(), 2);
    EXPECT_EQ(bottom->property("history").toStringList(), QStringList({QStringLiteral("same")}));
    // With "same" this makes 13 different entries. Ten are kept, so "same", c0 and c1 fall out and
    // the list runs from c2 to c11.
    for (int i = 0; i < 12; ++i)
        send(QStringLiteral("c%1").arg(i));
    const QStringList history = bottom->property("history").toStringList();
    ASSERT_EQ(history.size(), 10);
    EXPECT_EQ(history.first(), QStringLiteral("c2"));
    EXPECT_EQ(history.last(), QStringLiteral("c11"));

    // After a send, the first step back gives the newest entry, c11. The step forward from there
    // has nothing newer and goes round to c2.
    QMetaObject::invokeMethod(bottom, "stepHistory", Q_ARG(QVariant, -1));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("c11"));
    QMetaObject::invokeMethod(bottom, "stepHistory", Q_ARG(QVariant, 1));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("c2")) << "Down wraps to the oldest";
}

TEST_F(MainWindow, CloseIsRefusedWhileAJobRuns)
{
    cutter.isRunning = true;
    load({{"warning", &warning}, {"cutter", &cutter}});
    m_window->close();
    processEventsFor(50);
    EXPECT_TRUE(m_window->isVisible());
    // Exactly one notice is expected, so a refusal that is silent or reported twice fails.
    EXPECT_EQ(warning.notices, QStringList({QStringLiteral("系统正在运行过程中，不允许执行此操作")}));

    // The same close() now succeeds, which ties the refusal to the running job.
    cutter.set("isRunning", false);
    m_window->close();
    EXPECT_TRUE(waitFor([this] { return !m_window->isVisible(); }));
}

TEST_F(MainWindow, VeilsCoverTheWindowWhileChoosingAUserOrHoming)
{
    load({{"cutter", &cutter}, {"motionManager", &motion}});
    QObject *permissionVeil = find("permissionVeil");
    QObject *homingVeil = find("homingVeil");
    ASSERT_TRUE(permissionVeil && homingVeil);
    EXPECT_FALSE(permissionVeil->property("visible").toBool());
    EXPECT_FALSE(homingVeil->property("visible").toBool());
    cutter.set("setUserPermission", true);
    motion.homing = true;
    // homing is assigned directly, which notifies nobody; the bindings read it again only on this
    // signal.
    emit motion.changed();
    EXPECT_TRUE(permissionVeil->property("visible").toBool());
    EXPECT_TRUE(homingVeil->property("visible").toBool());
}

TEST_F(MainWindow, AWorkerThreadsQuestionIsAnsweredOnTheGuiThread)
{
    load({{"warning", &warning}});
    // -1 stands for "no answer yet". It is atomic because the worker writes it while this thread
    // polls it.
    std::atomic<int> answer {-1};
    // waitSelect() holds the worker until the question is answered on this thread, so this thread
    // must wait with waitFor() and not go straight to join().
    std::thread worker(
        [&] { answer = warning.waitSelect(StandInWarning::yesNo, QStringLiteral("继续加工？")); });
    waitFor([&] { return answer != -1; });
    if (answer == -1) {
        // Unblock the worker before failing.
        QMetaObject::invokeMethod(&warning, "showMessageBoxYes", Q_ARG(QString, QString()));
    }
    // join() comes before the checks so that the worker has finished with warning and answer.
    // Destroying a thread that is still joinable would end the whole test program.
    worker.join();
    EXPECT_EQ(answer, StandInWarning::yes);
    EXPECT_EQ(warning.asked, QStringList({QStringLiteral("继续加工？")}));
    EXPECT_TRUE(warning.answeredOnGuiThread);
}

TEST_F(MainWindow, PromptOpensWhenTheJobControllerRaisesIt)
{
    load({{"cutter", &cutter}});
    QObject *loader = find("dialog:PromptMessage.qml");
    ASSERT_NE(loader, nullptr);
    auto *prompt = loader->property("item").value<QQuickWindow *>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(prompt->isVisible()) << "dialogs are created hidden";

    // The text is set and announced before the request is raised, so the prompt already has it
    // when it opens.
    cutter.warnInformation = QStringLiteral("<i>请取走板材</i>");
    emit cutter.changed();
    cutter.displayWarning = true;
    emit cutter.displayWarningChanged();
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_FALSE(cutter.displayWarning) << "the prompt takes the request back";
    QObject *text = prompt->findChild<QObject *>(QStringLiteral("promptText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), cutter.warnInformation);
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join(QLatin1Char('\n')));
}

TEST_F(MainWindow, CanvasIsTheSingletonOfModulePranix)
{
    if (!shell::publishedNames().contains(QStringLiteral("drawingView")))
        GTEST_SKIP() << "no canvas in this build";
    load();
    // Uses the window's own engine, since QML singletons belong to an engine and the comparison
    // below is by object identity.
    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick 2.15\nimport Pranix 1.0\nQtObject { property var view: KDrawingView }",
                      QUrl(QStringLiteral("qrc:/singleton.qml")));
    // create() returns null if the document does not compile, and otherwise leaves the object to
    // the caller to delete.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << qPrintable(component.errorString());
    EXPECT_EQ(object->property("view").value<QObject *>(),
              m_engine->rootContext()->contextProperty(QStringLiteral("drawingView")).value<QObject *>());
}

TEST_F(MainWindow, TitleIsTheApplicationAndTheOpenDocument)
{
    cutter.fileUrl = QStringLiteral("/parts/plate.zkc");
    load({{"cutter", &cutter}});
    EXPECT_EQ(m_window->title(),
              QCoreApplication::applicationName() + QString(43, QLatin1Char(' ')) + cutter.fileUrl);
}

// The login dialog with the real job controller: opened by its request, the
// veil up while it shows, a good password sets the level and closes it.
TEST_F(MainWindow, LoginDialogLogsInWithTheLevelsPassword)
{
    KCutter *jobController = KCutter::ins();
    jobController->set_userPermission(0);
    QFile file(QString::fromLatin1(KCutter::fileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The entries are joined with '|' in order of level: index 0 is a1, 1 is b2 and 2 is c3. The
    // key is spelled "passward" in the file.
    file.write("{\"passward\": \"" +
               QStringList {permissionpasswords::hashEntry("a1"), permissionpasswords::hashEntry("b2"),
                            permissionpasswords::hashEntry("c3")}
                   .join('|')
                   .toLatin1() +
               "\"}");
    // Closing flushes the buffered text; loadSetup() could otherwise read an incomplete file.
    file.close();
    jobController->loadSetup();
    load();
    QObject *loader = find("dialog:UserSelectDialog.qml");
    ASSERT_NE(loader, nullptr);
    auto *dialog = loader->property("item").value<QQuickWindow *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible()) << "dialogs are created hidden";

    emit jobController->notifyUserPermission();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(jobController->setUserPermission());
    EXPECT_TRUE(find("permissionVeil")->property("visible").toBool());

    QObject *level = dialog->findChild<QObject *>(QStringLiteral("levelBox"));
    QObject *password = dialog->findChild<QObject *>(QStringLiteral("passwordField"));
    ASSERT_TRUE(level && password);
    level->setProperty("currentIndex", 1);
    // c3 is a valid password, but for index 2, while index 1 is selected. It must be refused, with
    // the dialog left open and the level still 0.
    password->setProperty("text", QStringLiteral("c3"));
    QVariant accepted;
    QMetaObject::invokeMethod(dialog, "login", Q_RETURN_ARG(QVariant, accepted));
    EXPECT_FALSE(accepted.toBool()) << "the administrator's password is not the technician's";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(jobController->userPermission(), 0);
    EXPECT_TRUE(m_log.contains(QStringLiteral("登录被拒绝")));
    m_log.clear();

    password->setProperty("text", QStringLiteral("b2"));
    QMetaObject::invokeMethod(dialog, "login", Q_RETURN_ARG(QVariant, accepted));
    EXPECT_TRUE(accepted.toBool());
    EXPECT_EQ(jobController->userPermission(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(jobController->setUserPermission());
    EXPECT_FALSE(find("permissionVeil")->property("visible").toBool());
    // Closing the login dialog offers homing; the first time after start-up it always asks,
    // and with nobody to answer offscreen the question is logged and declined.
    QStringList rest = problems();
    // filter() finds the homing question and removeAll() returns how often that text occurred.
    // None gives 0 and the same text twice gives 2, so both fail; a differently worded second one
    // stays in the list and fails the next check.
    EXPECT_EQ(rest.removeAll(rest.filter(QStringLiteral("是否回零")).value(0)), 1);
    EXPECT_TRUE(rest.isEmpty()) << qPrintable(rest.join(QLatin1Char('\n')));
    jobController->set_userPermission(0);
}

// The machine panel's job buttons follow the job controller's state.
TEST_F(MainWindow, JobButtonsFollowTheJobState)
{
    KCutter *jobController = KCutter::ins();
    load();
    QObject *panelLoader = find("rightPanel");
    ASSERT_NE(panelLoader, nullptr);
    auto *panel = panelLoader->property("item").value<QObject *>();
    ASSERT_NE(panel, nullptr);
    auto button = [panel](const char *name) {
        return panel->findChild<QObject *>(QString::fromLatin1(name));
    };
    ASSERT_TRUE(button("startButton") && button("pauseButton") && button("stopButton"));

    struct Case
    {
        bool running, paused;
        const char *mode;
        const char *startText;
        bool startEnabled, pauseEnabled;
    };
    // A paused job turns the start button into "继续" and enables it, while pausing again is
    // disabled. Running in "runBorder" mode differs from "cut" in that it cannot be paused. Stop
    // is expected to be enabled in all four rows, even when idle.
    const Case cases[] = {
        {false, false, "idle", "开始", true, false},
        {true, false, "cut", "开始", false, true},
        {true, true, "cut", "继续", true, false},
        {true, false, "runBorder", "开始", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        jobController->set_isRunning(c.running);
        jobController->set_isPaused(c.paused);
        jobController->set_cuttingMode(QString::fromLatin1(c.mode));
        EXPECT_EQ(button("startButton")->property("text").toString(), QString::fromUtf8(c.startText));
        EXPECT_EQ(button("startButton")->property("enabled").toBool(), c.startEnabled);
        EXPECT_EQ(button("pauseButton")->property("enabled").toBool(), c.pauseEnabled);
        EXPECT_TRUE(button("stopButton")->property("enabled").toBool());
    }
    jobController->set_isRunning(false);
    jobController->set_isPaused(false);
    jobController->set_cuttingMode(QStringLiteral("idle"));

    // The held laser: on while pressed, off on release, cancel or a hidden button.
    QObject *laser = button("laserButton");
    ASSERT_NE(laser, nullptr);
    KLaserAllTyep *laserState = KLaserAllTyep::ins();
    for (const char *end : {"released", "canceled"}) {
        SCOPED_TRACE(end);
        // Invoking a signal by name emits it, so the button's handlers run without a real mouse
        // event.
        QMetaObject::invokeMethod(laser, "pressed");
        EXPECT_TRUE(laserState->laserIsOpen());
        QMetaObject::invokeMethod(laser, end);
        EXPECT_FALSE(laserState->laserIsOpen());
    }
    // No release follows this press. Setting this customer name hides the button, and the hiding
    // alone has to switch the laser off.
    QMetaObject::invokeMethod(laser, "pressed");
    jobController->set_customerName(QStringLiteral("sarquelin"));
    EXPECT_FALSE(laser->property("visible").toBool());
    EXPECT_FALSE(laserState->laserIsOpen());
    jobController->set_customerName(QString());
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join(QLatin1Char('\n')));
}
