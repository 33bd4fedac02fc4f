// Settings files after a save cut short: the lock file a killed save leaves
// behind, and its temporary files.
#include "logcapture.h"
#include "settings/jsonfile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jsonfilelock_test {

namespace {

void makeFile(const QString &name, const QByteArray &bytes, qint64 ageMs)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.flush()); // a later flush would stamp the file again
    const QDateTime when = QDateTime::currentDateTime().addMSecs(-ageMs);
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

qint64 generationIn(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? qint64(document.object().value("generation").toDouble(-1)) : -1;
}

QJsonObject generation(qint64 n)
{
    // Some padding, so that a write takes a few system calls.
    return {{"generation", double(n)}, {"padding", QString(4000, QChar('x'))}};
}

} // namespace

// An empty lock file older than a second has no owner left: it is removed
// (logged once) and the save goes ahead at once.
TEST(JsonFileLock, EmptyLockOfAKilledSaveIsTakenOver)
{
    makeFile("k.lock", QByteArray(), 5000);
    LogCapture log;
    // Taken over, not waited out: a lock never taken ends the save unwritten.
    EXPECT_TRUE(jsonfile::writeObject("k.json", generation(1)));
    EXPECT_EQ(log.count(QStringLiteral("没有写入持有者")), 1);
    EXPECT_EQ(generationIn("k.json"), 1);
    EXPECT_FALSE(QFile::exists("k.lock"));
}

// A young empty lock is waited for until it is old enough; one held by a live
// process (its system lock taken, its owner not yet written) is never removed.
TEST(JsonFileLock, LiveLocksWin)
{
    makeFile("k.lock", QByteArray(), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(jsonfile::writeObject("k.json", generation(1)));
    EXPECT_GE(timer.elapsed(), jsonfile::ownerlessLockAgeMs - 100);

    makeFile("k.lock", QByteArray(), 5000);
    const int fd = ::open("k.lock", O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    LogCapture log;
    EXPECT_FALSE(jsonfile::writeObject("k.json", generation(2)));
    EXPECT_TRUE(log.contains(QStringLiteral("被占用")));
    EXPECT_EQ(generationIn("k.json"), 1);
    ::close(fd);

    // A lock that names a live owner is not touched, however old.
    QFile::remove("k.lock");
    QLockFile held("k.lock");
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_FALSE(jsonfile::writeObject("k.json", generation(3)));
    EXPECT_EQ(generationIn("k.json"), 1);
}

// Temporary files of saves cut short go at the next write once a minute old;
// younger ones, damaged files set aside and other names stay.
TEST(JsonFileLock, LeftoverTemporaryFilesAreRemoved)
{
    makeFile("k.json.Ab12Cd", "{", 120000);
    makeFile("k.json.Zz99zz", "{", 1000);
    makeFile("k.json.bad-20260101-120000", "[", 120000);
    makeFile("k.json.abc", "{", 120000);
    makeFile("kk.json.Ab12Cd", "{", 120000);
    EXPECT_TRUE(jsonfile::writeObject("k.json", generation(1)));
    EXPECT_FALSE(QFile::exists("k.json.Ab12Cd"));
    for (const char *kept : {"k.json.Zz99zz", "k.json.bad-20260101-120000", "k.json.abc", "kk.json.Ab12Cd"})
        EXPECT_TRUE(QFile::exists(kept)) << kept;
}

// A child process saves generation after generation and reports each save
// that returned true; it is killed at random moments. The file always holds
// a whole object at least as new as the last reported save, and the next save
// succeeds without waiting out the lock time.
TEST(JsonFileLock, SavesKilledAtRandomMomentsLoseNothing)
{
    const quint32 seed = qEnvironmentVariableIsSet("PRANIX_SEED")
        ? qEnvironmentVariable("PRANIX_SEED").toUInt()
        : QRandomGenerator::global()->generate();
    std::printf("seed %u (PRANIX_SEED to repeat)\n", seed);
    QRandomGenerator random(seed);
    ASSERT_TRUE(jsonfile::writeObject("k.json", generation(0)));
    int emptyLocks = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        const qint64 first = qint64(round + 1) * 1000000;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(acks[0]);
            for (qint64 n = first;; ++n) {
                if (jsonfile::writeObject("k.json", generation(n))) {
                    if (::write(acks[1], &n, sizeof n) != sizeof n)
                        ::_exit(3);
                }
            }
        }
        ::close(acks[1]);
        ::usleep(useconds_t(random.bounded(2000, 40000)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        qint64 acknowledged = -1;
        for (qint64 n; ::read(acks[0], &n, sizeof n) == sizeof n;)
            acknowledged = n;
        ::close(acks[0]);

        const qint64 found = generationIn("k.json");
        ASSERT_GE(found, 0) << "the file holds a whole object";
        if (acknowledged >= 0) {
            EXPECT_GE(found, acknowledged) << "an acknowledged save was lost";
        }
        QFile lock("k.lock");
        if (lock.exists() && lock.size() == 0)
            ++emptyLocks;

        EXPECT_TRUE(jsonfile::writeObject("k.json", generation(found))) << "the killed save's lock is taken over";
    }
    std::printf("%d of 40 kills left an empty lock\n", emptyLocks);
    EXPECT_FALSE(QFile::exists("k.lock"));
}

} // namespace jsonfilelock_test
