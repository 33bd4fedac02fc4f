/*
 * Checks how KMainSettingsFile loads and saves the settings held by singleton services, using real
 * files in the current directory. A test typically writes a file, loads it into the services,
 * saves, and reads the result back as JSON. The services outlive each test, so the fixture puts
 * back the two values that tests set directly, along with the application name. Two tests fork: a
 * child does the saving under a file size limit or until it is killed, and the parent then
 * inspects the file left behind.
 */
#include "devices/klaserdevice.h"
#include "editor/kmainsettingsfile.h"

#include "settings/kdeviceconfig.h"
#include "settings/kusersetting.h"

#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString mainFile = QStringLiteral("Pranix.json");

// Replaces what the file held. A failed open ends only this helper, so the calling test is marked
// failed but runs on.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as empty, the same as an empty one.
QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Unparsable text yields an empty object, so comparing its keys with fourMembers fails.
QJsonObject readMain()
{
    return QJsonDocument::fromJson(readFile(mainFile)).object();
}

QStringList asideFiles()
{
    return QDir().entryList({QStringLiteral("Pranix.json.bad-*")}, QDir::Files);
}

// In alphabetical order, because QJsonObject::keys() returns sorted keys and the lists are
// compared element by element.
const QStringList fourMembers = {QStringLiteral("deviceConfig"), QStringLiteral("laserDevice"),
                                 QStringLiteral("processParameter"), QStringLiteral("userSetting")};

// Restores the services' values that a test changes.
class MainSettingsFile : public testing::Test
{
protected:
    void SetUp() override
    {
        // The file is named after the application.
        m_appName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("Pranix"));
        m_cutRangeTop = KDeviceConfig::ins()->property("cutRangeTop");
        m_sortType = KUserSetting::ins()->property("circleFlyCutSortType");
    }
    void TearDown() override
    {
        KDeviceConfig::ins()->setProperty("cutRangeTop", m_cutRangeTop);
        KUserSetting::ins()->setProperty("circleFlyCutSortType", m_sortType);
        QCoreApplication::setApplicationName(m_appName);
    }

private:
    QString m_appName;
    QVariant m_cutRangeTop;
    QVariant m_sortType;
};

} // namespace

// The start-up's own writing of a first file: StartedProgram and Program.
TEST_F(MainSettingsFile, WithoutAFileNothingLoadsAndASaveWritesAllFourMembers)
{
    // Needs a current directory without the settings file.
    EXPECT_FALSE(KMainSettingsFile::loadSetup());
    ASSERT_TRUE(KMainSettingsFile::saveSetup());
    EXPECT_EQ(readMain().keys(), fourMembers);
}

TEST_F(MainSettingsFile, AMemberPresentIsLoadedAndTheNextSaveWritesAllFour)
{
    writeFile(mainFile, R"({"deviceConfig": {"cutRangeTop": 1234.5}, "laserDevice": {"freq": 20000, "duty": 30}})");
    ASSERT_TRUE(KMainSettingsFile::loadSetup());
    EXPECT_DOUBLE_EQ(KDeviceConfig::ins()->property("cutRangeTop").toDouble(), 1234.5);
    ASSERT_TRUE(KMainSettingsFile::saveSetup());
    const QJsonObject saved = readMain();
    EXPECT_EQ(saved.keys(), fourMembers);
    EXPECT_DOUBLE_EQ(saved.value("deviceConfig").toObject().value("cutRangeTop").toDouble(), 1234.5);
    // The laser device's values go through its service; a key it lacked keeps its value.
    const QJsonObject laser = saved.value("laserDevice").toObject();
    EXPECT_DOUBLE_EQ(laser.value("freq").toDouble(), 20000);
    EXPECT_DOUBLE_EQ(laser.value("duty").toDouble(), 30);
    // "power" is absent from the file written above, so it is compared with the service's own
    // value.
    EXPECT_DOUBLE_EQ(laser.value("power").toDouble(), KLaserDevice::ins()->power());
    EXPECT_DOUBLE_EQ(KLaserDevice::ins()->freq(), 20000);
}

TEST_F(MainSettingsFile, AnEmptyFileLoadsAsEmptyAndIsReplacedWithoutACopyAside)
{
    writeFile(mainFile, QByteArray());
    EXPECT_TRUE(KMainSettingsFile::loadSetup());
    EXPECT_TRUE(KMainSettingsFile::saveSetup());
    EXPECT_EQ(readMain().keys(), fourMembers);
    EXPECT_TRUE(asideFiles().isEmpty());
}

// Regression: a damaged file was silently dropped at the next save.
TEST_F(MainSettingsFile, ADamagedFileIsKeptAsideAndTheRunStartsOnTheCurrentValues)
{
    // Cut off after a complete value: a loader that applied what it could read would set 77, which
    // the check after loading rules out.
    const QByteArray damaged = R"({"deviceConfig": {"cutRangeTop": 77, )";
    writeFile(mainFile, damaged);
    LogCapture log;
    EXPECT_TRUE(KMainSettingsFile::loadSetup());
    EXPECT_NE(KDeviceConfig::ins()->property("cutRangeTop").toDouble(), 77.0);
    EXPECT_TRUE(log.contains(QStringLiteral("已另存为")));
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(aside.first()), damaged);

    EXPECT_TRUE(KMainSettingsFile::saveSetup());
    EXPECT_EQ(readMain().keys(), fourMembers);
    EXPECT_EQ(asideFiles(), aside) << "the save adds no second copy";
}

TEST_F(MainSettingsFile, AFailedSaveReportsFalseAndKeepsTheOldFile)
{
    // Holds one member, so it can't be mistaken for a new save, which writes four.
    writeFile(mainFile, R"({"userSetting": {}})");
    // A file size limit makes the write fail, whoever runs the test.
    const pid_t pid = ::fork();
    // The limit and the ignored signal stay in the child. With SIGXFSZ ignored, a write past the
    // limit returns an error instead of killing the process.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The test relies on a full save being larger than this; the old file has only 19 bytes.
        const rlimit limit {1000, 1000}; // bytes
        ::setrlimit(RLIMIT_FSIZE, &limit);
        LogCapture log;
        const bool saved = KMainSettingsFile::saveSetup();
        ::_exit(saved ? 1 : log.messages(QtWarningMsg).isEmpty() ? 2 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported as saved, 2: not logged";
    EXPECT_EQ(readFile(mainFile), QByteArray(R"({"userSetting": {}})"));
}

// A save killed at any moment leaves the old or the new file, never a mix.
TEST_F(MainSettingsFile, SaveKilledAtRandomMomentsLeavesAWholeFile)
{
    // PRANIX_SEED=<seed> repeats a run.
    const quint32 seed = qEnvironmentVariableIsSet("PRANIX_SEED")
        ? qEnvironmentVariable("PRANIX_SEED").toUInt()
        : QRandomGenerator::global()->generate();
    std::printf("seed %u (PRANIX_SEED to repeat)\n", seed);
    // A seed repeats the waits before each kill, not the exact point the child has reached by
    // then.
    QRandomGenerator random(seed);
    // Both members start at 0, so the file passes the equality check even if a child dies before
    // its first save completes.
    KDeviceConfig::ins()->setProperty("cutRangeTop", 0.0);
    KUserSetting::ins()->setProperty("circleFlyCutSortType", 0);
    ASSERT_TRUE(KMainSettingsFile::saveSetup());
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        const pid_t pid = ::fork();
        // The child never leaves this loop; only the parent's SIGKILL ends it.
        if (pid == 0) {
            // Each generation writes its number into two members.
            for (int generation = 1;; ++generation) {
                KDeviceConfig::ins()->setProperty("cutRangeTop", double(generation));
                KUserSetting::ins()->setProperty("circleFlyCutSortType", generation);
                KMainSettingsFile::saveSetup();
            }
        }
        ::usleep(useconds_t(random.bounded(1000, 60000))); // 1 to 60 ms
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(readFile(mainFile), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
        const QJsonObject root = document.object();
        EXPECT_EQ(root.keys(), fourMembers);
        // Both numbers are set before each save, so a difference means that parts of two
        // generations were mixed.
        EXPECT_EQ(root.value("deviceConfig").toObject().value("cutRangeTop").toInt(),
                  root.value("userSetting").toObject().value("circleFlyCutSortType").toInt());
        EXPECT_TRUE(asideFiles().isEmpty());
    }
}
