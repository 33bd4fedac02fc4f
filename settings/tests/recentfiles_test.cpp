// The recent-file list: "recentFiles.dat" byte for byte, its maintenance, its
// life across start-up, and saves that fail without harming the old file.
#include "filesizelimit.h"
#include "logcapture.h"
#include "settings/jsonfile.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"
#include "settings/recentfiles.h"
#include "settingstesting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>

namespace recentfiles_test {

namespace {

const QString datFile = QString::fromLatin1(RecentFiles::fileName);

} // namespace

TEST(RecentFilesFile, isTheNamesJoinedByBarsAndNothingElse)
{
    struct Case
    {
        QStringList names;
        QByteArray bytes;
    };
    const Case cases[] = {
        {{"a", "b"}, "a|b"},
        {{}, ""},
        {{"D:/图纸/门.zkc"}, QString("D:/图纸/门.zkc").toUtf8()},
        {{"a", "", "b|c", "d"}, "a|d"}, // what cannot be read back is not written
    };
    for (const Case &c : cases) {
        LogCapture capture;
        ASSERT_TRUE(RecentFiles::save(c.names));
        EXPECT_EQ(capture.contains("b|c"), c.names.contains("b|c"));
        EXPECT_EQ(readFile(datFile), c.bytes) << qPrintable(c.names.join(','));
    }
}

TEST(RecentFilesFile, readsNamesAndSkipsEmptyOnes)
{
    struct Case
    {
        QByteArray bytes;
        QStringList names;
    };
    const Case cases[] = {
        {"a|b", {"a", "b"}},
        {"a|b|", {"a", "b"}},
        {"", {}},
        {"|a||b|", {"a", "b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecentFiles::parse(c.bytes), c.names) << c.bytes.constData();

    QStringList names {"kept"};
    EXPECT_FALSE(RecentFiles::load(&names)); // missing file
    EXPECT_EQ(names, QStringList {"kept"});

    // One that cannot be read is reported, and the list stays as it was.
    ASSERT_TRUE(QDir::current().mkdir(datFile));
    LogCapture capture;
    EXPECT_FALSE(RecentFiles::load(&names));
    EXPECT_EQ(names, QStringList {"kept"});
    EXPECT_TRUE(capture.contains(datFile));
}

TEST(RecentFilesList, opensMoveToTheFrontWithoutDuplicatesUpToTwenty)
{
    QStringList names;
    for (int i = 1; i <= 21; ++i)
        names = RecentFiles::opened(names, QStringLiteral("f%1").arg(i));
    ASSERT_EQ(names.size(), 20);
    EXPECT_EQ(names.first(), "f21");
    EXPECT_EQ(names.last(), "f2"); // the oldest went

    names = RecentFiles::opened(names, "f10");
    EXPECT_EQ(names.size(), 20);
    EXPECT_EQ(names.mid(0, 3), (QStringList {"f10", "f21", "f20"}));
    EXPECT_EQ(names.count("f10"), 1);

    EXPECT_EQ(RecentFiles::opened(names, "F10").first(), "F10"); // names are case-sensitive
    EXPECT_EQ(RecentFiles::opened(names, "x|y.zkc"), names);
    EXPECT_EQ(RecentFiles::opened(names, ""), names);
    EXPECT_EQ(RecentFiles::removed(names, "f21").size(), 19);
}

// The list belongs to its own file: a start-up whose main settings file lacks
// "userSetting" must neither lose nor empty it.
TEST(RecentFilesList, survivesAMainSettingsFileWithoutUserSetting)
{
    writeFile(datFile, "c:/a.zkc|c:/b.dxf");
    KUserSetting setting; // start-up: no fromJson, the main file had no object
    EXPECT_EQ(setting.recentFile(), (QStringList {"c:/a.zkc", "c:/b.dxf"}));
    setting.toJson();
    EXPECT_EQ(readFile(datFile), "c:/a.zkc|c:/b.dxf");

    // fromJson reads the file again; a missing file leaves the list alone.
    QFile::remove(datFile);
    setting.fromJson(QJsonObject());
    EXPECT_EQ(setting.recentFile(), (QStringList {"c:/a.zkc", "c:/b.dxf"}));
}

// A save that fails while committing its bytes reports it and leaves the old
// file as it was, with no temporary file behind.
TEST(SettingsFileSave, failedCommitLeavesTheOldFileIntact)
{
    const QByteArray oldDat = "old.zkc";
    const QByteArray oldMachine = "{\"currentMachineType\": 0}";
    writeFile(datFile, oldDat);
    writeFile(KMachineSetting::fileName, oldMachine);
    KMachineSetting machine;
    machine.set_existMirror(true);
    const QStringList longNames {QString(300, QLatin1Char('a')), QString(300, QLatin1Char('b'))};

    LogCapture capture;
    {
        FileSizeLimit limit(100); // room for the lock file, not for the settings
        EXPECT_FALSE(RecentFiles::save(longNames));
        EXPECT_FALSE(machine.deInit());
    }
    EXPECT_EQ(readFile(datFile), oldDat);
    EXPECT_EQ(readFile(KMachineSetting::fileName), oldMachine);
    EXPECT_EQ(capture.messages(QtWarningMsg).filter(datFile).size(), 1);
    EXPECT_EQ(capture.messages(QtWarningMsg).filter(KMachineSetting::fileName).size(), 1);
    const QStringList left = QDir::current().entryList(QDir::Files);
    EXPECT_EQ(left.size(), 2) << qPrintable(left.join(' '));

    EXPECT_TRUE(RecentFiles::save(longNames)); // and works again once it can
    EXPECT_EQ(RecentFiles::parse(readFile(datFile)), longNames);
}

} // namespace recentfiles_test
