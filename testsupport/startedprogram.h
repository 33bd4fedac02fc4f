#pragma once

// The program as main starts it, once per test process: the version text,
// shell::startServices(), the main window with the published services and the
// start-up step after it. Tests of what an operator meets after start-up run
// on it instead of calling a service's init() themselves. Their suites are
// named "Started..." and run in a process of their own (see
// cmake/PranixTargets.cmake), since the started services stay up to the end.

#include "app/kapplicationshell.h"
#include "settings/koperatornotice.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace startedprogram {

inline void processEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Ends the program as main does once the event loop returns, while the
// application still lives; in a folder of its own, which the files written at
// exit do not outlive.
class Exit : public testing::EmptyTestEventListener
{
public:
    explicit Exit(std::unique_ptr<QQmlApplicationEngine> *engine)
        : m_engine(engine)
    { }
    void OnTestProgramEnd(const testing::UnitTest &) override
    {
        QTemporaryDir folder;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        shell::shutdown();
        m_engine->reset();
        QDir::setCurrent(previous);
    }

private:
    std::unique_ptr<QQmlApplicationEngine> *m_engine;
};

// The main window of the started program; null when it did not load. The
// first call starts the program in the working folder of the test that makes
// it, a fresh one.
// The started program's engine; empty before the start and after the exit.
inline std::unique_ptr<QQmlApplicationEngine> &engine()
{
    static std::unique_ptr<QQmlApplicationEngine> kept;
    return kept;
}

inline QQuickWindow *window()
{
    std::unique_ptr<QQmlApplicationEngine> &engine = startedprogram::engine();
    static QQuickWindow *main = nullptr;
    static bool started = false;
    if (started)
        return main;
    started = true;
    // The shell installs its own boxes; a test that answers them already keeps doing so.
    KOperatorNotice *answering = KOperatorNotice::current();
    KOperatorNotice::install(nullptr);
    const bool testAnswers = answering != KOperatorNotice::current();
    static QtMessageHandler testLog = nullptr, programLog = nullptr;
    testLog = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(testLog);
    shell::translateQtTexts();
    shell::storeVersionText();
    shell::startServices();
    if (testAnswers)
        KOperatorNotice::install(answering);
    // The program's log store takes every message; the tests' capture sees them too.
    programLog = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (programLog)
            programLog(type, context, text);
        if (testLog)
            testLog(type, context, text);
    });
    shell::initResources();
    engine = std::make_unique<QQmlApplicationEngine>();
    shell::registerQmlTypes();
    shell::publishServices(engine->rootContext());
    engine->load(QUrl(QString::fromLatin1(shell::mainWindowUrl)));
    shell::scheduleStartupStep();
    // Due no earlier than the step, so it fires after it: the step has run.
    const auto stepDue = std::make_shared<bool>(false);
    QTimer::singleShot(shell::startupStepMs, [stepDue] { *stepDue = true; });
    testing::UnitTest::GetInstance()->listeners().Append(new Exit(&engine));
    if (engine->rootObjects().size() == 1)
        main = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    // The step after start-up, and a margin for what it starts.
    waitFor([stepDue] { return *stepDue; });
    processEventsFor(300);
    return main;
}

} // namespace startedprogram
