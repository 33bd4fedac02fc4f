/*
 * Checks the reading and writing of INI text by CIniFile and the line and commit behaviour of
 * CStdFile beneath plain text files. Parsing is tested from memory with a table of short texts,
 * while the save tests write files into the working directory and read them back. The order of
 * calls matters in the save tests: a CIniFile needs a name from SaveAs before it can save by
 * itself, and a CStdFile opened for writing replaces its target only when committed.
 */
#include "inifile.h"
#include "otvtesthelpers.h"
#include "stdfile.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace NS_ORV_OTV2;

namespace {

struct IniValue
{
    // An empty section name stands for keys that come before any header or follow an empty one.
    const char *section;
    const char *key;
    const char *value;
};

// One text with the values to be found in it. sectionCount catches sections that were split or
// invented, which lookups by name alone would miss.
struct IniCase
{
    const char *name;
    std::string text;
    std::vector<IniValue> expected;
    size_t sectionCount;
};

} // namespace

TEST(IniFile, ParsesTheTextRules)
{
    // In the first text both spellings name one key, so the later value wins. In the one with the
    // unclosed header, "[t" does not open a section and k still lands in s.
    const std::vector<IniCase> cases = {
        {"blanks in brackets, key case merge",
         "[  Sec  ]\n Key = v\nkey=w",
         {{"Sec", "Key", "w"}, {"sec", "KEY", "w"}},
         1},
        {"key on the header line", "[a] b=c\n", {{"a", "b", "c"}}, 1},
        {"last line without line feed", "x=1", {{"", "x", "1"}}, 1},
        {"carriage return before line feed dropped", "[s]\r\nk=v\r\n", {{"s", "k", "v"}}, 1},
        {"value keeps inner and leading blanks", "[s]\nk= a b \n", {{"s", "k", " a b "}}, 1},
        {"no comments", "[s]\n;x=1\n", {{"s", ";x", "1"}}, 1},
        {"empty key", "[s]\n=v\n", {{"s", "", "v"}}, 1},
        {"empty section name", "[]\nk=v\n", {{"", "k", "v"}}, 1},
        {"header without bracket ignored", "[s]\n[t\nk=v\n", {{"s", "k", "v"}}, 1},
        {"line without equals ignored", "[s]\njunk\nk=v\n", {{"s", "k", "v"}}, 1},
        {"text ends at a zero byte", std::string("[s]\nk=v\n\0k=w\n", 13), {{"s", "k", "v"}}, 1},
        {"value may hold 0xFF", "[s]\nk=\xff\n", {{"s", "k", "\xff"}}, 1},
    };
    for (const IniCase &c : cases) {
        CIniFile ini;
        // The length is passed along with the pointer, so the text with a zero byte arrives in
        // full and it is the parser that stops there.
        ini.LoadText(c.text.data(), c.text.size());
        EXPECT_EQ(ini.GetSections().size(), c.sectionCount) << c.name;
        for (const IniValue &v : c.expected)
            EXPECT_EQ(ini.GetString(v.section, v.key, "<missing>"), v.value) << c.name;
    }
}

// The first spelling of a section or key is the one written out; a later set in another case
// replaces the value only.
TEST(IniFile, KeySetInAnotherCaseKeepsTheStoredText)
{
    CIniFile ini;
    ini.SetString("Sec", "Key", "1");
    ini.SetString("SEC", "KEY", "2");
    EXPECT_EQ(ini.ToText(), "[Sec]\r\nKey=2\r\n\r\n");
}

TEST(IniFile, WritesSectionsAndKeysSortedWithoutCase)
{
    CIniFile ini;
    // Set in an order that differs from the expected one for both sections and keys, so the output
    // cannot merely follow insertion.
    ini.SetString("b", "z", "1");
    ini.SetString("b", "Y", "2");
    ini.SetString("A", "k", "3");
    EXPECT_EQ(ini.ToText(), "[A]\r\nk=3\r\n\r\n[b]\r\nY=2\r\nz=1\r\n\r\n");
}

TEST(IniFile, GettersFallBackToTheDefault)
{
    // The value of big does not fit a 32-bit int, and it yields the default just as text that is
    // no number does.
    const std::string text = "[s]\ni=42\nf= 2.5\ne=\nbad=abc\nbig=99999999999\n";
    CIniFile ini;
    ini.LoadText(text.data(), text.size());
    EXPECT_EQ(ini.GetInt("s", "i", -1), 42);
    EXPECT_EQ(ini.GetInt("S", "I", -1), 42);
    EXPECT_EQ(ini.GetInt("s", "missing", -1), -1);
    EXPECT_EQ(ini.GetInt("s", "e", -1), -1);
    EXPECT_EQ(ini.GetInt("s", "bad", -1), -1);
    EXPECT_EQ(ini.GetInt("s", "big", -1), -1);
    EXPECT_FLOAT_EQ(ini.GetFloat("s", "f", 0), 2.5f);
    EXPECT_FLOAT_EQ(ini.GetFloat("nosection", "f", 7), 7);
    // A key with an empty value counts as missing, for strings as well as for numbers.
    EXPECT_EQ(ini.GetString("s", "e", "def"), "def");
}

TEST(IniFile, FloatsAreWrittenWithSixSignificantDigits)
{
    CIniFile ini;
    ini.SetFloat("s", "a", 2000);
    ini.SetFloat("s", "b", 0.95f);
    ini.SetFloat("s", "c", 1234.5678f);
    // Six digits leave 1234.57 of 1234.5678, so a value written and read again may differ from the
    // one set. From 1e6 on the exponent form appears.
    ini.SetFloat("s", "d", 1e6f);
    EXPECT_EQ(ini.GetString("s", "a", ""), "2000");
    EXPECT_EQ(ini.GetString("s", "b", ""), "0.95");
    EXPECT_EQ(ini.GetString("s", "c", ""), "1234.57");
    EXPECT_EQ(ini.GetString("s", "d", ""), "1e+06");
}

TEST(IniFile, SaveLoadAndDirtyState)
{
    CIniFile ini;
    EXPECT_FALSE(ini.Save()); // no name yet
    ini.SetInt("s", "k", 5);
    EXPECT_TRUE(ini.IsDirty());
    ASSERT_TRUE(ini.SaveAs("a.ini"));
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(ini.GetFileName(), "a.ini");

    // A failing SaveAs keeps the previous name and the pending change.
    ini.SetInt("s", "k", 6);
    EXPECT_FALSE(ini.SaveAs("no/such/folder/b.ini"));
    EXPECT_EQ(ini.GetFileName(), "a.ini");
    EXPECT_TRUE(ini.IsDirty());

    CIniFile other;
    EXPECT_FALSE(other.Load("missing.ini"));
    ASSERT_TRUE(other.Load("a.ini"));
    // The value 6 is still pending in ini, which lives until the end of the test, so the file
    // holds the 5 from the successful SaveAs.
    EXPECT_EQ(other.GetInt("s", "k", 0), 5);
}

TEST(IniFile, PendingChangesAreSavedOnDestruction)
{
    {
        // The inner scope ends the object's life before the file is read again. Its destructor can
        // write the 2 only because SaveAs has given it a name.
        CIniFile ini;
        ini.SetInt("s", "k", 1);
        ASSERT_TRUE(ini.SaveAs("d.ini"));
        ini.SetInt("s", "k", 2);
    }
    CIniFile reread;
    ASSERT_TRUE(reread.Load("d.ini"));
    EXPECT_EQ(reread.GetInt("s", "k", 0), 2);
}

TEST(StdFile, ReadsLinesToTheRealEndAndStopsAtAZeroByte)
{
    // A 0xFF byte is text, not the end of the file.
    writeFile("lines.txt",
              std::string("\r\n\na\xff"
                          "b\r\n\r\nc\nd\0e\nf",
                          15));
    CStdFile file("lines.txt", CStdFile::ModeRead);
    ASSERT_EQ(file.Open(), 1);
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadLine(line)) {
        lines.push_back(line);
        // Every read starts with an empty string, so the result does not depend on whether
        // ReadLine appends or replaces.
        line.clear();
    }
    // Blank lines are skipped, whichever line ending they have, and nothing behind the zero byte
    // is returned.
    EXPECT_EQ(lines,
              (std::vector<std::string> {"a\xff"
                                         "b",
                                         "c", "d"}));
}

TEST(StdFile, WrittenFileAppearsWholeOrNotAtAll)
{
    writeFile("keep.txt", "good");
    {
        CStdFile file("keep.txt", CStdFile::ModeWrite);
        ASSERT_EQ(file.Open(), 1);
        EXPECT_EQ(file.WriteText("half"), 1);
        EXPECT_EQ(readFile("keep.txt"), "good"); // not replaced before the commit
        file.Discard();
    }
    // Read after the object is gone, so this covers its destructor as well as Discard.
    EXPECT_EQ(readFile("keep.txt"), "good");
    {
        CStdFile file("keep.txt", CStdFile::ModeWrite);
        ASSERT_EQ(file.Open(), 1);
        EXPECT_EQ(file.WriteText("new"), 1);
        // Empty text reports 0, yet this does not spoil the file: the commit that follows still
        // succeeds.
        EXPECT_EQ(file.WriteText(""), 0);
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(readFile("keep.txt"), "new");
    CStdFile nowhere("no/such/folder/x.txt", CStdFile::ModeWrite);
    EXPECT_EQ(nowhere.Open(), 0);
}
