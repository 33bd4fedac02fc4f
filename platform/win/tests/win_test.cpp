/*
 * Crashes forked children on purpose and judges the handler by what they leave behind: the wait
 * status, the dump and a marker file written by the emergency step. The handler is installed only
 * inside the children, so the test process keeps its own signal actions. A chdir in a child does
 * not move the parent, which is why the parent looks for the files by paths relative to its own
 * folder. The last two tests crash nothing; they check the executable's path and the text of a
 * message box.
 */
#include "platform/win/crashhandler.h"
#include "platform/win/messagebox.h"
#include "platform/win/modulepath.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Written by the emergency step of the crashing child; async-signal-safe.
void markEmergency()
{
    const int fd = ::open("emergency.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        // The dump must already be complete when the emergency steps run.
        struct stat dump
        {
        };
        // A missing or empty dump is recorded as "no dump", which fails the parent's comparison
        // later; the child itself has no way to report to the test framework.
        const char *text =
            ::stat(pranixwin::crashDumpName, &dump) == 0 && dump.st_size > 0 ? "after dump" : "no dump";
        if (::write(fd, text, std::strlen(text)) < 0)
            ::_exit(3);
        ::close(fd);
    }
}

void crashNow()
{
    // The target is volatile so that the store counts as a visible effect and is not dropped.
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

// Runs body in a child process and returns its wait status.
template<typename Body> int inChild(Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30); // a hung handler must not hang the test
        // A body that returns instead of crashing ends with exit status 0, which the callers'
        // WIFSIGNALED checks reject. Leaving by _exit also keeps the child from running on into
        // the parent's remaining tests.
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

QByteArray readAll(const QString &name)
{
    // A file that cannot be opened reads as empty, so the comparisons with expected text fail for
    // it too.
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(CrashHandler, FatalSignalsLeaveAnOwnerOnlyDumpThenRunTheEmergencyStep)
{
#ifdef PRANIX_ASAN
    GTEST_SKIP() << "faults on purpose: under the sanitizers their own handler takes the fault first";
#endif
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "faults on purpose: ThreadSanitizer reports each call of the emergency step, which the fault "
                    "handler makes as a last attempt that is not signal-safe";
#endif
    struct Case
    {
        const char *name;
        int signal;
        void (*trigger)();
        // Raises the fault on a second thread while the child's main thread waits in join.
        bool onWorker;
    };
    const Case cases[] = {
        {"null write", SIGSEGV, crashNow, false},
        {"null write on a worker thread", SIGSEGV, crashNow, true},
        {"abort", SIGABRT, [] { std::abort(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pranixwin::crashDumpName);
        QFile::remove("emergency.txt");
        // An old dump readable by everyone must not keep its mode.
        {
            QFile old(pranixwin::crashDumpName);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old dump");
            // This gives mode 0604. The mode passed to open counts only for a file it creates, so
            // the handler's fchmod is what brings this one to 0600.
            old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        }
        const int status = inChild([&] {
            pranixwin::installCrashHandler(markEmergency);
            if (c.onWorker)
                std::thread(c.trigger).join();
            else
                c.trigger();
        });
        // Holds because the handler restores the default action and raises the signal again; an
        // ordinary exit, even with 128 + 11 = 139 for SIGSEGV, would fail here.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);

        const QByteArray dump = readAll(pranixwin::crashDumpName);
        EXPECT_TRUE(dump.startsWith("Pranix crash dump\n")) << dump.left(200).constData();
        EXPECT_TRUE(dump.contains(QByteArray("signal: ") + QByteArray::number(c.signal)));
        EXPECT_TRUE(dump.contains("backtrace:\n"));
        EXPECT_TRUE(dump.contains("memory map:\n"));
        EXPECT_TRUE(dump.contains("[stack]")) << "the memory map is copied whole";
        EXPECT_TRUE(dump.endsWith("end of dump\n"));
        struct stat info
        {
        };
        ASSERT_EQ(::stat(pranixwin::crashDumpName, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(readAll("emergency.txt"), QByteArray("after dump"));
    }
}

TEST(CrashHandler, DumpGoesToTheWorkingFolderOfTheMomentOfTheCrash)
{
#ifdef PRANIX_ASAN
    GTEST_SKIP() << "faults on purpose: under the sanitizers their own handler takes the fault first";
#endif
    QDir().mkdir("later");
    const int status = inChild([] {
        // A null step is allowed: the handler then goes from the dump straight to the notice.
        pranixwin::installCrashHandler(nullptr);
        ::chdir("later");
        crashNow();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(QFile::exists(pranixwin::crashDumpName));
    EXPECT_TRUE(QFile::exists(QStringLiteral("later/") + pranixwin::crashDumpName));
}

TEST(CrashHandler, UnwritableFolderSkipsTheDumpButStillRunsTheEmergencyStep)
{
#ifdef PRANIX_ASAN
    GTEST_SKIP() << "faults on purpose: under the sanitizers their own handler takes the fault first";
#endif
    QDir().mkdir("locked");
    // Mode 0500 takes away the right to create files, so opening the dump fails and writeDumpFile
    // returns early; the handler must still go on to the step.
    const int status = inChild([] {
        pranixwin::installCrashHandler([] {
            // The child stands inside the locked folder by then, so the marker goes one level up.
            const int fd = ::open("../emergency.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::close(fd);
        });
        ::chdir("locked");
        ::chmod(".", 0500);
        crashNow();
    });
    // The child's chmod outlives it on disk; write permission is given back so that the folder can
    // be used or removed afterwards.
    QFile::setPermissions("locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(QFile::exists("emergency.txt"));
    if (::geteuid() != 0) { // root writes anyway
        EXPECT_FALSE(QFile::exists(QStringLiteral("locked/") + pranixwin::crashDumpName));
    }
}

TEST(ModulePath, IsTheRunningExecutable)
{
    const QString path = pranixwin::executablePath();
    EXPECT_EQ(QFileInfo(path).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(pranixwin::executableFolder(), QFileInfo(path).absolutePath());
    EXPECT_EQ(pranixwin::executableBaseName(), QStringLiteral("win_tests"));
}

TEST(MessageBox, WithoutAScreenTheTextGoesToStandardErrorAndNothingWaits)
{
    // Holds without a widget application as well as on the offscreen and minimal platforms.
    EXPECT_FALSE(pranixwin::boxesCanBeShown());
    testing::internal::CaptureStderr();
    pranixwin::messageBox(pranixwin::BoxIcon::Information, QStringLiteral("提示"), QStringLiteral("文本"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "提示: 文本\n");
}
