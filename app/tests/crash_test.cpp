// A crash of the program: the dump first, then the shell's emergency steps.
#include "app/kapplicationshell.h"
#include "app/klogrecord.h"
#include "platform/win/crashhandler.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <sys/wait.h>
#include <unistd.h>

TEST(ShellCrash, LeavesTheDumpAndWritesTheLogsPendingRows)
{
#ifdef PRANIX_ASAN
    GTEST_SKIP() << "faults on purpose: under the sanitizers their own handler takes the fault first";
#endif
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "faults on purpose: ThreadSanitizer reports each call of the emergency steps, which the fault "
                    "handler makes as a last attempt that is not signal-safe";
#endif
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        pranixwin::installCrashHandler(shell::emergencyShutdown);
        KLogRecord::ins()->init();
        qInfo("last words");
        volatile int *nowhere = nullptr;
        *nowhere = 1;
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    QFile dump(QString::fromLatin1(pranixwin::crashDumpName));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_TRUE(dump.readAll().startsWith("Pranix crash dump\nsignal: 11 (SIGSEGV)"));

    // The row was still pending at the crash; the emergency steps wrote it.
    QStringList messages;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("crash"));
        db.setDatabaseName(QString::fromLatin1(KLogRecord::databaseFileName));
        ASSERT_TRUE(db.open());
        QSqlQuery query(QStringLiteral("select message from PranixLog"), db);
        while (query.next())
            messages << query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("crash"));
    EXPECT_TRUE(messages.contains(QStringLiteral("last words"))) << qPrintable(messages.join('|'));
    // So did the machine settings.
    EXPECT_TRUE(QFile::exists(QStringLiteral("KMachineSetting.json")));
}

// The crashing thread holds the log's lock: the emergency steps give up on the
// log after their time-out instead of waiting for ever.
TEST(ShellCrash, ACrashInsideTheLogStillEndsTheProcess)
{
#ifdef PRANIX_ASAN
    GTEST_SKIP() << "faults on purpose: under the sanitizers their own handler takes the fault first";
#endif
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "faults on purpose: ThreadSanitizer reports each call of the emergency steps, which the fault "
                    "handler makes as a last attempt that is not signal-safe";
#endif
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        pranixwin::installCrashHandler(shell::emergencyShutdown);
        KLogRecord::ins()->init();
        // A category that points nowhere faults while the handler holds its lock.
        QMessageLogContext context(nullptr, 0, nullptr, reinterpret_cast<const char *>(16));
        KLogRecord::messageHandler(QtInfoMsg, context, QStringLiteral("never stored"));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV) << "not ended by the watchdog";
    EXPECT_TRUE(QFile::exists(QString::fromLatin1(pranixwin::crashDumpName)));
    EXPECT_TRUE(QFile::exists(QStringLiteral("KMachineSetting.json"))) << "the steps after the log still ran";
}
