/*
 * Checks how the cutter's permission levels are logged in to and how their passwords are changed,
 * stored and renewed. The entries travel as one string joined with '|' in the settings file, and
 * an entry's position is its level. Tests write such a file, load it with loadSetup, call
 * verifyPassword or changePassword, and read the file back to see what was saved. Restoring the
 * defaults and loading again stands for a restart. The permission level is state shared by these
 * calls: a login sets it, and level 2 may change other levels without their old password.
 */
#include "cuttertesting.h"

#include "cutting/kpermissionpasswords.h"
#include "testsupport/logcapture.h"

#include <QMetaMethod>

namespace {

using permissionpasswords::encData;
using permissionpasswords::hashEntry;
using permissionpasswords::isHashed;

// Empty parts are kept, so an index stays equal to its level even behind a gap. A missing key
// gives one empty entry, not an empty list.
QStringList filePasswords(const QJsonObject &object)
{
    return object.value("passward").toString().split('|');
}

} // namespace

// Each level loaded from a file whose entries are known.
class PasswordTest : public CutterTest
{
protected:
    void SetUp() override
    {
        CutterTest::SetUp();
        // A level left from an earlier login would let changePassword pass without the old
        // password.
        cutter()->set_userPermission(0);
    }

    // The entries go through the file, so loading them is exercised too. Their order in joined
    // decides their levels.
    void loadPasswords(const QString &joined)
    {
        writeCutterFile(QJsonDocument(QJsonObject {{"passward", joined}}).toJson());
        cutter()->loadSetup();
    }
};

TEST_F(PasswordTest, TheDefaultsAreThreeDifferentDigitsStoredHashed)
{
    const QStringList entries = permissionpasswords::defaultEntries();
    ASSERT_EQ(entries.size(), 3);
    const QString digits[3] = {"1", "2", "3"};
    for (int level = 0; level < 3; ++level) {
        EXPECT_TRUE(isHashed(entries.at(level)));
        EXPECT_EQ(permissionpasswords::check(entries.at(level), digits[level]),
                  permissionpasswords::Match::Hashed);
        // The next level's digit has to fail: level 0 is tried with "2", level 1 with "3" and
        // level 2 with "1".
        EXPECT_EQ(permissionpasswords::check(entries.at(level), digits[(level + 1) % 3]),
                  permissionpasswords::Match::No);
    }
    EXPECT_NE(hashEntry("5"), hashEntry("5")) << "every entry has its own salt";
}

TEST_F(PasswordTest, ChangeThenVerify)
{
    loadPasswords(QStringList {hashEntry("10"), hashEntry("11"), hashEntry("12")}.join('|'));
    EXPECT_TRUE(cutter()->verifyPassword(1, "11"));
    EXPECT_EQ(cutter()->userPermission(), 1);

    EXPECT_TRUE(cutter()->changePassword(1, "11", "4711"));
    EXPECT_FALSE(cutter()->verifyPassword(1, "11"));
    EXPECT_TRUE(cutter()->verifyPassword(1, "4711"));

    // The saved file admits it after a reload, and holds it neither clear nor scrambled.
    const QByteArray saved = cutterFileBytes();
    EXPECT_FALSE(saved.contains("4711"));
    for (const QString &entry : filePasswords(cutterFileObject()))
        EXPECT_NE(entry, encData("4711"));
    // The entries in memory are replaced first, so "4711" can be admitted only by what the file
    // holds.
    cutter()->restoreDefaults();
    cutter()->loadSetup();
    EXPECT_TRUE(cutter()->verifyPassword(1, "4711"));
    // Changing level 1 must leave its neighbour's entry as it was.
    EXPECT_TRUE(cutter()->verifyPassword(2, "12"));
}

TEST_F(PasswordTest, WrongPasswordsAndMissingLevelsAreRefusedAndLogged)
{
    struct Case
    {
        const char *what;
        QStringList entries;
        int level;
        const char *password;
    };
    // "pc" in the first row is a valid password, but of level 2, so it must not open level 1. In
    // the "no such level" row the fourth entry exists and matches; it is refused because levels
    // end at 2.
    const std::vector<Case> cases {
        {"wrong", {hashEntry("pa"), hashEntry("pb"), hashEntry("pc")}, 1, "pc"},
        {"empty typed", {hashEntry("pa"), hashEntry("pb"), hashEntry("pc")}, 0, ""},
        {"level past the list", {hashEntry("pa")}, 1, "pa"},
        {"level 2 of two parts", {hashEntry("pa"), hashEntry("pb")}, 2, "pb"},
        {"empty entry", {hashEntry("pa"), QString(), hashEntry("pc")}, 1, ""},
        {"negative level", {hashEntry("pa"), hashEntry("pb"), hashEntry("pc")}, -1, "pa"},
        {"no such level", {hashEntry("pa"), hashEntry("pb"), hashEntry("pc"), hashEntry("pd")}, 3, "pd"},
        {"damaged hash", {"pbkdf2-sha256$1$AAAA$AAAA", hashEntry("pb"), hashEntry("pc")}, 0, "pa"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one test body, for which the framework runs SetUp only once; calling it
        // here gives each row permission 0 again.
        SetUp();
        loadPasswords(c.entries.join('|'));
        // Capturing starts after the load, so only the warning of the refused login is counted.
        LogCapture log;
        EXPECT_FALSE(cutter()->verifyPassword(c.level, QString::fromLatin1(c.password)));
        EXPECT_EQ(cutter()->userPermission(), 0);
        EXPECT_EQ(log.messages(QtWarningMsg).size(), 1);
        // The typed password must not reach the log. The empty one is left out, since every text
        // contains it.
        for (const QString &message : log.messages())
            EXPECT_FALSE(!QByteArray(c.password).isEmpty() && message.contains(c.password))
                << qPrintable(message);
    }
}

TEST_F(PasswordTest, AChangeNeedsTheOldPasswordOrAnAdministrator)
{
    loadPasswords(QStringList {hashEntry("1"), hashEntry("2"), hashEntry("3")}.join('|'));
    const QByteArray before = cutterFileBytes();
    {
        LogCapture log;
        // Nobody is logged in, so the old password counts: "1" belongs to level 0, not 2. The
        // second call has the right old password but an empty new one, and the third names a level
        // that doesn't exist.
        EXPECT_FALSE(cutter()->changePassword(2, "1", "99"));
        EXPECT_FALSE(cutter()->changePassword(0, "1", ""));
        EXPECT_FALSE(cutter()->changePassword(3, "1", "99"));
        EXPECT_EQ(log.messages(QtWarningMsg).size(), 3);
        EXPECT_EQ(cutterFileBytes(), before);
    }
    EXPECT_TRUE(cutter()->verifyPassword(2, "3"));

    // A logged-in administrator sets another level's password without knowing it.
    ASSERT_TRUE(cutter()->verifyPassword(2, "3"));
    EXPECT_TRUE(cutter()->changePassword(0, "", "77"));
    EXPECT_TRUE(cutter()->verifyPassword(0, "77"));
    // Also a level that had no entry.
    loadPasswords(hashEntry("1"));
    // Set directly, because with a single entry there is no level 2 password to log in with.
    cutter()->set_userPermission(2);
    EXPECT_TRUE(cutter()->changePassword(2, "", "88"));
    // Setting level 2 in a list of one pads it to three, with level 1 left empty between them.
    EXPECT_EQ(filePasswords(cutterFileObject()).size(), 3);
    EXPECT_TRUE(cutter()->verifyPassword(2, "88"));
    EXPECT_FALSE(cutter()->verifyPassword(1, "")) << "the gap stays empty and admits nobody";
}

// Regression: the passwords were kept scrambled with a key every installation shares.
TEST_F(PasswordTest, ALegacyEntryLogsInOnceAndIsHashedAfterwards)
{
    // Scrambling twice gives back the text, so the same function also reads a legacy entry.
    EXPECT_EQ(encData(encData("5")), "5");
    // A '|' in scrambled text would split the entry and shift the levels behind it. Eight equal
    // characters try each printable character at positions 0 to 7.
    for (char c = ' '; c <= '~'; ++c)
        EXPECT_FALSE(encData(QString(8, QLatin1Char(c))).contains('|')) << c;
    EXPECT_EQ(encData(QString()), QString());
    loadPasswords(QStringList {encData("5"), encData("6"), encData("7")}.join('|'));

    EXPECT_FALSE(cutter()->verifyPassword(2, "6"));
    // The stored text itself must not work as a password, or reading the file would be enough to
    // log in.
    EXPECT_FALSE(cutter()->verifyPassword(2, encData("7")));
    EXPECT_TRUE(cutter()->verifyPassword(2, "7"));
    // Read straight after the login, with no changePassword between: the login itself saves the
    // renewed entry.
    const QStringList stored = filePasswords(cutterFileObject());
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(0), encData("5")) << "only the entry that was used is renewed";
    EXPECT_TRUE(isHashed(stored.at(2)));
    EXPECT_NE(stored.at(2), encData("7"));

    cutter()->restoreDefaults();
    cutter()->loadSetup();
    // Level 2 now logs in through its hash, while level 0 still does through its legacy entry.
    EXPECT_TRUE(cutter()->verifyPassword(2, "7"));
    EXPECT_TRUE(cutter()->verifyPassword(0, "5"));
}

TEST_F(PasswordTest, NeitherTheListNorTheScramblerIsPublished)
{
    const QMetaObject *meta = cutter()->metaObject();
    EXPECT_LT(meta->indexOfProperty("passward"), 0);
    // Counting from 0 takes in the inherited methods as well.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QByteArray name = meta->method(i).name();
        EXPECT_NE(name, "encData");
        EXPECT_NE(name, "passward");
    }
    // The lookup needs Qt's normalized signature, in which a const reference parameter is written
    // as plain QString.
    EXPECT_GE(meta->indexOfMethod("verifyPassword(int,QString)"), 0);
    EXPECT_GE(meta->indexOfMethod("changePassword(int,QString,QString)"), 0);
}
