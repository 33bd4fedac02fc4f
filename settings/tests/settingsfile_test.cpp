// Settings files: reading with a clear report, atomic writes under the lock
// file, damaged files moved aside, and the "EX" object of "Pranix.json".
#include "logcapture.h"
#include "parametertesting.h"
#include "settings/jsonfile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace settingsfile_test {
namespace {

// WriteOnly truncates, so each call replaces the whole content. A failed ASSERT_TRUE leaves only
// this helper, and the calling test carries on.
void writeBytes(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened yields a null array, which compares equal to an empty one.
QByteArray readBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList asideFiles(const QString &name)
{
    return QDir::current().entryList({name + QStringLiteral(".bad-*")}, QDir::Files);
}

// Values such as lowpassFreq 8 and lineSpeed 150 differ from the 6 and 200 that the tests expect
// without a load. The last byte closes the outermost object, so every shorter prefix is invalid
// JSON.
const QByteArray goodMainFile = R"({
    "userSetting": {"csType": 1},
    "processParameter": {
        "lineSpeed": [150],
        "EX": {"lowpassFreq": 8, "noCutter": [true], "hasCycleN": "2/"}
    }
})";

TEST(JsonFile, readReportsWhatIsWrongWithTheFile)
{
    struct Case
    {
        const char *what;
        QByteArray bytes; // null: no file
        jsonfile::ReadStatus status;
    };
    // QByteArray() is null and stands for no file, while QByteArray("") is not null and gives a
    // file of zero bytes: the first must read as Missing, the second as Damaged.
    std::vector<Case> cases {
        {"missing", QByteArray(), jsonfile::ReadStatus::Missing},
        {"empty", QByteArray(""), jsonfile::ReadStatus::Damaged},
        {"blank", QByteArray(" \n"), jsonfile::ReadStatus::Damaged},
        {"top-level array", QByteArray("[1, 2]"), jsonfile::ReadStatus::Damaged},
        {"not JSON", QByteArray("lineSpeed=200"), jsonfile::ReadStatus::Damaged},
        {"object", QByteArray(R"({"a": 1})"), jsonfile::ReadStatus::Ok},
    };
    // The cuts run from a lone opening brace to the loss of just the last newline and brace; the
    // outer object stays open in all four.
    for (int cut : {1, 10, goodMainFile.size() / 2, goodMainFile.size() - 2})
        cases.push_back({"truncated", goodMainFile.left(cut), jsonfile::ReadStatus::Damaged});

    for (const Case &c : cases) {
        // Removes what the previous case wrote, since a case with null bytes writes nothing and
        // must find no file.
        QFile::remove("s.json");
        if (!c.bytes.isNull())
            writeBytes("s.json", c.bytes);
        LogCapture log;
        const jsonfile::ReadResult result = jsonfile::readObject("s.json");
        EXPECT_EQ(result.status, c.status) << c.what << " " << c.bytes.size();
        // Only damage is logged and fills in an error text; a missing file is as quiet as a good
        // one.
        const bool reported = c.status == jsonfile::ReadStatus::Damaged;
        EXPECT_EQ(log.contains("\"s.json\""), reported) << c.what;
        EXPECT_EQ(result.error.isEmpty(), !reported) << c.what;
        if (c.status == jsonfile::ReadStatus::Ok) {
            EXPECT_EQ(result.object.value("a").toInt(), 1);
        }
    }
}

TEST(JsonFile, writeReplacesTheFileWholeAndReleasesTheLock)
{
    ASSERT_TRUE(jsonfile::writeObject("s.json", QJsonObject {{"a", 1}}));
    // The different key shows that a second write does not merge: a leftover "a" would fail the
    // whole-object comparison below.
    ASSERT_TRUE(jsonfile::writeObject("s.json", QJsonObject {{"b", 2}}));
    const jsonfile::ReadResult result = jsonfile::readObject("s.json");
    ASSERT_EQ(result.status, jsonfile::ReadStatus::Ok);
    EXPECT_EQ(result.object, (QJsonObject {{"b", 2}}));
    EXPECT_EQ(jsonfile::lockFileName("s.json"), QStringLiteral("s.lock"));
    EXPECT_EQ(jsonfile::lockFileName("data/Pranix.json"), QStringLiteral("data/Pranix.lock"));
    EXPECT_FALSE(QFile::exists("s.lock"));
    EXPECT_TRUE(asideFiles("s.json").isEmpty()) << "a good file is replaced, not moved aside";
}

TEST(JsonFile, writeMovesADamagedFileAsideFirst)
{
    // Forty bytes end just before "processParameter", so the outer brace is never closed.
    const QByteArray damaged = goodMainFile.left(40);
    writeBytes("Pranix.json", damaged);
    LogCapture log;
    ASSERT_TRUE(jsonfile::writeObject("Pranix.json", QJsonObject {{"a", 1}}));
    const QStringList aside = asideFiles("Pranix.json");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(aside.first().contains(QRegularExpression(R"(^Pranix\.json\.bad-\d{8}-\d{6}$)")))
        << qPrintable(aside.first());
    EXPECT_EQ(readBytes(aside.first()), damaged);
    EXPECT_TRUE(log.contains(aside.first()));
    EXPECT_EQ(jsonfile::readObject("Pranix.json").object, (QJsonObject {{"a", 1}}));

    // A second damaged file within the same second gets a name of its own.
    writeBytes("Pranix.json", "[]");
    // "[]" is valid JSON but not an object, so it counts as damaged and is moved aside as well.
    ASSERT_TRUE(jsonfile::writeObject("Pranix.json", QJsonObject {{"a", 2}}));
    EXPECT_EQ(asideFiles("Pranix.json").size(), 2);
}

TEST_F(ParameterTest, loadParameterFileAppliesTheExObjectOnly)
{
    writeBytes("Pranix.json", goodMainFile);
    SignalLog log(layer());
    layer()->loadParameterFile();
    EXPECT_EQ(layer()->lowpassFreq(), 8);
    EXPECT_EQ(layer()->noCutter()[0], true);
    EXPECT_EQ(layer()->hasCycleN(), QStringLiteral("2/"));
    EXPECT_EQ(base()->lineSpeed()[0], 200.0) << "the base lists are the setup loader's to apply";
    EXPECT_EQ(log.total(), 2) << qPrintable(log.fired().join(' '));
}

// A damaged or odd main settings file leaves the defaults, touches neither
// the file nor the cutter, and is reported when it is damaged.
TEST_F(ParameterTest, loadParameterFileKeepsDefaultsForABadFile)
{
    struct Case
    {
        const char *what;
        QByteArray bytes; // null: no file
        bool reported;
    };
    std::vector<Case> cases {
        {"missing", QByteArray(), false},
        {"empty", QByteArray(""), true},
        {"top-level array", QByteArray(R"([{"processParameter": {"EX": {"lowpassFreq": 8}}}])"), true},
        {"no processParameter", QByteArray(R"({"userSetting": {}})"), false},
        {"processParameter not an object", QByteArray(R"({"processParameter": 5})"), false},
        {"no EX", QByteArray(R"({"processParameter": {"lineSpeed": [1]}})"), false},
        {"EX of wrong type: only the switches act", QByteArray(R"({"processParameter": {"EX": [1]}})"),
         false},
    };
    // The third cut ends right after "8,", so the new lowpassFreq is already in the text and must
    // still not be applied; the fourth drops the last two closing braces.
    for (int cut : {1, 30, goodMainFile.indexOf("lowpassFreq") + 16, goodMainFile.size() - 3})
        cases.push_back({"truncated", goodMainFile.left(cut), true});

    for (const Case &c : cases) {
        // The fixture has already run this once for the test; running it again gives each case the
        // same defaults, whatever the case before changed.
        SetUp();
        QFile::remove("Pranix.json");
        if (!c.bytes.isNull())
            writeBytes("Pranix.json", c.bytes);
        // Comes before the two setters below, as choosing the variant sets both flags and would
        // undo the false.
        KCutter::ins()->set_verType(QStringLiteral("TGQ"));
        // Both are set by the variant; only a read of the layers sets them again.
        KCutter::ins()->set_existHeightControl(false);
        layer()->set_useHeightContry(false);
        LogCapture logged;
        // Created after the setters, so that only signals from the load are counted.
        SignalLog log(layer());
        layer()->loadParameterFile();
        EXPECT_EQ(layer()->lowpassFreq(), 6) << c.what;
        EXPECT_FALSE(layer()->noCutter()[0]) << c.what;
        EXPECT_EQ(logged.contains("Pranix.json"), c.reported) << c.what << " " << c.bytes.size();
        // The expectation hangs on the text of the case, so rewording that entry needs the same
        // change here.
        const bool switchesRead = QByteArray(c.what).startsWith("EX of wrong type");
        EXPECT_EQ(KCutter::ins()->existHeightControl(), switchesRead) << c.what;
        EXPECT_EQ(log.total(), switchesRead ? 1 : 0) << c.what << qPrintable(log.fired().join(' '));
        if (!c.bytes.isNull()) {
            EXPECT_EQ(readBytes("Pranix.json"), c.bytes) << c.what << ": reading never rewrites the file";
        }
    }
}

} // namespace
} // namespace settingsfile_test
