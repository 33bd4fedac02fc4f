// The main of every test executable: offscreen Qt, one fresh temporary
// working folder per test, and the log capture's message handler.
#include "logcapture.h"
#include "testend.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#ifdef PRANIX_TEST_GUI
// The application the program runs: QTest's mouse and key helpers take the
// instance as a QApplication wherever the widgets module is linked.
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// The test that runs, for a crash to name: a fault kills the binary before
// gtest prints anything of it.
char runningTest[512] = "(between tests)";

void nameTheCrashedTest(int signal)
{
    static const char prefix[] = "\n*** crashed in test ";
    ssize_t ignored = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    ignored = ::write(STDERR_FILENO, runningTest, std::strlen(runningTest));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    std::raise(signal); // the default action, restored by SA_RESETHAND
}

void installCrashNamer()
{
    struct sigaction action {};
    action.sa_handler = nameTheCrashedTest;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, nullptr);
}

class CrashNameListener : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo &info) override
    {
        std::snprintf(runningTest, sizeof runningTest, "%s.%s", info.test_suite_name(), info.name());
    }
    void OnTestEnd(const testing::TestInfo &) override { std::snprintf(runningTest, sizeof runningTest, "(between tests)"); }
};

class WorkingFolderListener : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo &) override
    {
        m_previous = QDir::currentPath();
        m_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_dir->isValid());
        QDir::setCurrent(m_dir->path());
    }
    void OnTestEnd(const testing::TestInfo &) override
    {
        QDir::setCurrent(m_previous);
        m_dir.reset();
    }

private:
    QString m_previous;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// What a test started on the shared pool has ended before the next test
// begins: a task still running then would act in the next test's world (a
// card it closes, a latch it sets). The end waits for it, and a task that
// still did something then (it logged) fails the test that left it. Tails
// that only return (Qt's own image conversions, a task that has just
// signalled its end) log nothing and pass, and so do the test's own events
// that the wait serves.
class PoolLeftoverListener : public testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const testing::TestInfo &) override
    {
        for (const auto &putBack : testend::hooks())
            putBack();
        QThreadPool *pool = QThreadPool::globalInstance();
        if (pool->activeThreadCount() == 0)
            return;
        LogCapture late;
        // Events run meanwhile: a task may wait for the window's thread.
        if (!waitFor([pool] { return pool->activeThreadCount() == 0; }))
            ADD_FAILURE() << "a task of the shared thread pool never ended after the test";
        const QStringList lines = late.messagesFromOtherThreads();
        if (!lines.isEmpty())
            ADD_FAILURE() << "a task of the shared thread pool still ran at the test's end and logged:\n  "
                          << lines.join(QStringLiteral("\n  ")).toStdString();
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    installTestMessageHandler();
    installCrashNamer();
    testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    testing::TestEventListeners &listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new CrashNameListener);
    listeners.Append(new WorkingFolderListener);
    // Ends are heard in reverse order: the check's failure comes before the
    // printer reports the test.
    listeners.Append(new PoolLeftoverListener);
    return RUN_ALL_TESTS();
}
