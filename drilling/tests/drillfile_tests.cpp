#include "drillfile.h"
#include "otvtesthelpers.h"

#include <gtest/gtest.h>

using namespace NS_ORV_OTV2;

namespace {

// Follows vEntries, the order of adding, and takes no notice of vOrder.
std::vector<std::vector<Pt>> pathsOf(const CDrillList &list)
{
    std::vector<std::vector<Pt>> out;
    for (const TDrillEntry &entry : list.vEntries)
        out.push_back(pathOf(*entry.spDrill.get()));
    return out;
}

// Sizes are asserted before any indexing, since a failed ASSERT leaves this function at once.
// Coordinates are compared exactly, so expected values must be what the parser yields to the last
// bit.
void expectPaths(const CDrillList &list, const std::vector<std::vector<Pt>> &expected,
                 const std::string &what)
{
    const auto paths = pathsOf(list);
    ASSERT_EQ(paths.size(), expected.size()) << what;
    for (size_t d = 0; d < paths.size(); ++d) {
        ASSERT_EQ(paths[d].size(), expected[d].size()) << what << " drill " << d;
        for (size_t i = 0; i < paths[d].size(); ++i) {
            const Pt &a = paths[d][i];
            const Pt &b = expected[d][i];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.type == b.type && a.cx == b.cx && a.cy == b.cy)
                << what << " drill " << d << " point " << i << ": (" << a.x << ", " << a.y << ", " << a.type
                << ", " << a.cx << ", " << a.cy << ")";
        }
    }
}

} // namespace

TEST(DrillFile, ReadsTheLineForms)
{
    struct Case
    {
        const char *name;
        // A std::string and not a plain literal pointer, because one case carries a zero byte and
        // needs its explicit length of 21.
        std::string text;
        std::vector<std::vector<Pt>> drills;
    };
    const std::vector<Case> cases = {
        {"modal words", "G00X1Y2\nG01X3\n", {{{1, 2, 0, 0, 0}, {3, 2, 0, 0, 0}}}},
        {"lower-case command ignored, lower-case words read",
         "g00x1y2\r\nG00x1y2\r\nG01x4\r\n",
         {{{1, 2, 0, 0, 0}, {4, 2, 0, 0, 0}}}},
        {"clockwise arc", "G00X0Y0\nG02X10Y0I5J0\n", {{{0, 0, 0, 0, 0}, {10, 0, 1, 5, 0}}}},
        {"counter-clockwise arc, modal centre",
         "G00X0Y0\nG03X0Y10I0J5\nG03Y0\n",
         {{{0, 0, 0, 0, 0}, {0, 10, 2, 0, 5}, {0, 0, 2, 0, 15}}}},
        {"last line without line end", "G00X1Y1\nG01X2Y2", {{{1, 1, 0, 0, 0}, {2, 2, 0, 0, 0}}}},
        {"a zero byte ends the text",
         std::string("G00X1Y1\nG01X2\0\nG01X3\n", 21),
         {{{1, 1, 0, 0, 0}, {2, 1, 0, 0, 0}}}},
        {"a 0xFF byte does not", "G00X1Y1\n\xff\nG01X3\n", {{{1, 1, 0, 0, 0}, {3, 1, 0, 0, 0}}}},
        {"two drills, a single-point one, other lines ignored",
         "; header\nG00X0Y0\nG012X9\nG04X5\nG00X5Y5\n",
         {{{0, 0, 0, 0, 0}}, {{5, 5, 0, 0, 0}}}},
        {"signs, fractions, exponents", "G00X-1.5Y+2.5e1\n", {{{-1.5, 25, 0, 0, 0}}}},
        {"empty", "", {}},
    };
    for (const Case &c : cases) {
        CDrillList list;
        CErrInfoStack errors;
        std::vector<shared_ptr<CDrill>> drills;
        ASSERT_EQ(ParseDrillText(c.text.data(), c.text.size(), drills, errors), 1) << c.name;
        // The parser only fills a vector; the drills go into a list here so that expectPaths can
        // compare them.
        for (const auto &d : drills)
            list.AddDrill(d, errors);
        expectPaths(list, c.drills, c.name);
        // Lines that are ignored must not leave an error behind.
        EXPECT_EQ(errors.Count(), 0) << c.name;
    }
}

// A segment before the first G00 once dereferenced a drill that did not exist.
TEST(DrillFile, SegmentBeforeAnyStartRefusesTheFile)
{
    // Two texts begin with a segment and one with a proper start. The first has a valid G00 on its
    // second line, yet the whole file is refused and the list stays empty.
    for (const char *text : {"G01X1Y1\nG00X0Y0\n", "G00X0Y0\n", "G03X1Y1I1J0\n"}) {
        writeFile("bad.stc", text);
        CDrillList list;
        CErrInfoStack errors;
        const bool good = std::string(text) == "G00X0Y0\n";
        EXPECT_EQ(ReadDrillFile("bad.stc", list, errors), good ? 1 : 0) << text;
        EXPECT_EQ(list.Count(), good ? 1 : 0) << text;
        std::string message;
        errors.GetErrString(message);
        if (!good) {
            // The message names the function and the offending line, here the first.
            EXPECT_NE(message.find("[Tolvane::AddDrillsFromFile]-[钻孔文件第1行"), std::string::npos)
                << message;
        }
    }
    writeFile("two.stc", "G00X0Y0\nG01X1Y1\n\n\nG00X5Y5\n");
    CDrillList list;
    CErrInfoStack errors;
    ASSERT_EQ(ReadDrillFile("two.stc", list, errors), 1);
    EXPECT_EQ(list.Count(), 2);
    // A file that cannot be read returns 0 and leaves the two drills already in the list.
    EXPECT_EQ(ReadDrillFile("missing.stc", list, errors), 0);
    EXPECT_EQ(list.Count(), 2);
}

TEST(DrillFile, WritesTheDrillsInAddOrder)
{
    CDrillList list;
    CErrInfoStack errors;
    shared_ptr<CDrill> a(new CDrill), single(new CDrill), b(new CDrill);
    a->AddElem(0, 0, 0, 0, 0);
    a->AddElem(10, 0, 1, 5, 0);
    a->AddElem(10, -2.5, 0, 0, 0);
    single->AddElem(7, 7, 0, 0, 0);
    b->AddElem(1.0004, 2, 0, 0, 0);
    b->AddElem(1.0004, 4, 7, 1.0004, 3); // any other arc type is written as G03
    list.AddDrill(a, errors);
    list.AddDrill(single, errors);
    list.AddDrill(b, errors);
    list.vOrder = {2, 1, 0}; // the drilling order does not matter
    ASSERT_EQ(WriteDrillFile("out.stc", list, errors), 1);
    // Coordinates are rounded to three decimals, 1.0004 to 1.000, and arc centres become offsets
    // again: centre (1.0004, 3) from (1.0004, 2) gives I0 J1. The single-point drill at (7,7) has
    // no segment and is left out.
    EXPECT_EQ(readFile("out.stc"),
              "G00X0.000Y0.000\nG02X10.000Y0.000I5.000J0.000\nG01X10.000Y-2.500\n"
              "G00X1.000Y2.000\nG03X1.000Y4.000I0.000J1.000\n");

    CDrillList reread;
    ASSERT_EQ(ReadDrillFile("out.stc", reread, errors), 1);
    // Reading appends to the list and goes on numbering: two drills twice make four, the last with
    // index 3.
    ASSERT_EQ(ReadDrillFile("out.stc", reread, errors), 1); // twice: appended twice
    EXPECT_EQ(reread.Count(), 4);
    EXPECT_EQ(reread.vEntries[3].nIndex, 3);
    EXPECT_EQ(errors.Count(), 0);
}

// An empty drill in the list once crashed the writer; now the file stays as it was.
TEST(DrillFile, EmptyDrillIsReportedAndNothingIsWritten)
{
    writeFile("keep.stc", "G00X1Y1\nG01X2Y2\n");
    CDrillList list;
    CErrInfoStack errors;
    shared_ptr<CDrill> good(new CDrill);
    good->AddElem(0, 0, 0, 0, 0);
    good->AddElem(1, 0, 0, 0, 0);
    list.AddDrill(good, errors);
    // AddDrill refuses an empty pointer, so the entry is pushed into the list directly.
    list.vEntries.push_back({0, 0, 1, shared_ptr<CDrill>()});
    EXPECT_EQ(WriteDrillFile("keep.stc", list, errors), 0);
    // The valid drill comes first, so the old content survives only if the whole list is checked
    // before the file is opened for writing.
    EXPECT_EQ(readFile("keep.stc"), "G00X1Y1\nG01X2Y2\n");
    std::string message;
    errors.GetErrString(message);
    EXPECT_NE(message.find("[Tolvane::SaveDrillsToFile]"), std::string::npos);
    // Even with no drills to write, a folder that does not exist is reported as a failure.
    EXPECT_EQ(WriteDrillFile("no/such/folder/x.stc", CDrillList(), errors), 0);
}
