// The focus-height test on card 1's recorder, and its settings file.
#include "devices/kfocushightdebugpro.h"
#include "lasertestsupport.h"
#include "logcapture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace {

// Runs the focus-height test on simulated card 1 and judges it by what the card recorded: the
// track's laser-on pieces, the program lines and the direct commands. The fixture prepares card
// and position, clears the record and only then builds the object, so a case sees little but its
// own traffic. Cases set their values first, then either run to the end or, on a stepped clock,
// break in part-way. The last case needs no card: it writes, damages and rereads the settings
// file.
struct Piece
{
    double x0, y0, x1, y1;
};

// The laser-on pieces of card 1's track.
std::vector<Piece> laserPieces()
{
    std::vector<mccsim_track_point> pts(4096);
    int n = 0;
    mccsim_track(1, 1, 0.001, pts.data(), int(pts.size()), &n);
    std::vector<Piece> pieces;
    for (int i = 0; i < n; ++i) {
        // A break point opens a piece of no length, and the points after it only move its end. A
        // piece so keeps its first and last point, and any bend between them is lost. Points
        // before the first break have no piece to extend and are dropped.
        if (pts[size_t(i)].piece_break)
            pieces.push_back(
                {pts[size_t(i)].x_mm, pts[size_t(i)].y_mm, pts[size_t(i)].x_mm, pts[size_t(i)].y_mm});
        else if (!pieces.empty()) {
            pieces.back().x1 = pts[size_t(i)].x_mm;
            pieces.back().y1 = pts[size_t(i)].y_mm;
        }
    }
    return pieces;
}

// Only the start of the text is compared, so "G01Z" finds the height lines whatever their value.
QStringList linesStartingWith(const QString &prefix)
{
    QStringList out;
    for (const QString &l : cardTexts(MCCSIM_REC_LINE))
        if (l.startsWith(prefix))
            out.append(l);
    return out;
}

class FocusTest : public testing::Test
{
protected:
    void SetUp() override
    {
        resetSharedState();
        openSimulatedCard();
        KMotionManager::ins()->getResponse(QStringLiteral("a"));
        KMotionManager::ins()->set_currentX(0);
        KMotionManager::ins()->set_currentY(0);
        // Cleared after the set-up exchange, which would otherwise stand among the commands the
        // cases search.
        mccsim_record_clear();
        focus = std::make_unique<KFocusHightDebugPro>();
    }
    void TearDown() override
    {
        // The object goes before the shared state it works with is reset.
        focus.reset();
        resetSharedState();
    }
    // A failed ASSERT leaves only this function, so the calling case goes on to its own checks.
    void run()
    {
        focus->start();
        ASSERT_TRUE(waitFor([&] { return !focus->testRunning(); }));
    }

    std::unique_ptr<KFocusHightDebugPro> focus;
};

TEST_F(FocusTest, DefaultsCutThreeLinesStepByStep)
{
    run();
    const std::vector<Piece> pieces = laserPieces();
    ASSERT_EQ(pieces.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(pieces[i].x0, 0, 1e-6);
        EXPECT_NEAR(pieces[i].x1, 10, 1e-6);
        // The lines lie 30 mm apart: 0, 30 and 60 for i = 0, 1, 2.
        EXPECT_NEAR(pieces[i].y0, 30.0 * i, 1e-6);
        EXPECT_NEAR(pieces[i].y1, 30.0 * i, 1e-6);
    }
    EXPECT_EQ(linesStartingWith("G01Z"), (QStringList {"G01Z10.000000", "G01Z11.000000", "G01Z12.000000"}));
    // The second recorded line; value() gives an empty string when there are fewer, so the check
    // fails instead of reading past the end.
    EXPECT_EQ(cardTexts(MCCSIM_REC_LINE).value(1), QStringLiteral("G07X500.000000"));
    EXPECT_FALSE(KCutter::ins()->isRunning());
    EXPECT_TRUE(cardTexts(MCCSIM_REC_CMD).contains(QStringLiteral("SPWM CLOSE")));
    const QStringList commands = cardTexts(MCCSIM_REC_CMD);
    // lastIndexOf gives -1 for a missing text, so this also fails if the buffer was never closed.
    EXPECT_GT(commands.lastIndexOf(QStringLiteral("close buffer")),
              commands.lastIndexOf(QStringLiteral("open buffer")));
    EXPECT_FALSE(KCutter::ins()->bufferIsOpen());
}

TEST_F(FocusTest, AlongYAndDownwardSteps)
{
    // Line type 1 swaps the axes: each line runs from 0 to 10 in Y, and the 30 mm spacing is in X.
    focus->set_lineType(1);
    // The level is added per line and may be negative: 10, then 10 - 0.5 = 9.5, then 9.
    focus->set_hightLevel(-0.5);
    run();
    const std::vector<Piece> pieces = laserPieces();
    ASSERT_EQ(pieces.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(pieces[i].x0, 30.0 * i, 1e-6);
        EXPECT_NEAR(pieces[i].x1, 30.0 * i, 1e-6);
        EXPECT_NEAR(pieces[i].y0, 0, 1e-6);
        EXPECT_NEAR(pieces[i].y1, 10, 1e-6);
    }
    EXPECT_EQ(linesStartingWith("G01Z"), (QStringList {"G01Z10.000000", "G01Z9.500000", "G01Z9.000000"}));
}

TEST_F(FocusTest, StopEndsTheTestBeforeItsNextLine)
{
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    focus->start();
    // The first line runs on the stepped clock; the test then waits for it in the buffer.
    ASSERT_TRUE(waitFor([] {
        // Card time moves on in 50 ms steps only until the first M1 is recorded; more could carry
        // the test into its second line.
        if (linesStartingWith("M1").isEmpty())
            mccsim_advance_us(50000);
        return linesStartingWith("M1").size() == 1;
    }));
    ASSERT_TRUE(waitFor([] { return KCutter::ins()->isRunning(); }));
    // While it runs it holds the machine: another control's move waits.
    EXPECT_EQ(KCutter::ins()->heldAction(), KFocusHightDebugPro::hold);
    // Marks where the record stands before the jog, so that mid(before) looks only at later
    // commands.
    const int before = mccsim_record_count(1, MCCSIM_REC_CMD);
    KCutter::ins()->jogHandleStep(5, 1, 1);
    // The test's own buffer polls go on meanwhile; no jog joins them.
    EXPECT_TRUE(cardTexts(MCCSIM_REC_CMD).mid(before).filter(QStringLiteral("#1j")).isEmpty());
    focus->stop();
    ASSERT_TRUE(waitFor([&] { return !focus->testRunning(); }));
    EXPECT_TRUE(waitFor([] { return KCutter::ins()->heldAction().isEmpty(); }));
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    // One M1 and one height line show that the second line, at height 11, was never sent.
    EXPECT_EQ(linesStartingWith("M1").size(), 1);
    EXPECT_EQ(linesStartingWith("G01Z").size(), 1);
    EXPECT_FALSE(KCutter::ins()->isRunning());
    const QStringList commands = cardTexts(MCCSIM_REC_CMD);
    EXPECT_GT(commands.lastIndexOf(QStringLiteral("close buffer")),
              commands.lastIndexOf(QStringLiteral("open buffer")));
    EXPECT_FALSE(KCutter::ins()->bufferIsOpen());
    EXPECT_TRUE(commands.contains(QStringLiteral("SPWM CLOSE")));
}

TEST_F(FocusTest, JobStopAndEmergencyStopEndItToo)
{
    for (int way = 0; way < 2; ++way) {
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        // Each round expects exactly one height line, so the first round's must not be counted in
        // the second.
        mccsim_record_clear();
        focus->start();
        // The clock is not advanced here, so the stop comes after the first height line and before
        // any M1.
        ASSERT_TRUE(waitFor([] { return linesStartingWith("G01Z").size() == 1; })) << way;
        if (way == 0)
            KCutter::ins()->stop();
        else
            KCutter::ins()->set_stopFlag(true);
        ASSERT_TRUE(waitFor([&] { return !focus->testRunning(); })) << way;
        EXPECT_TRUE(linesStartingWith("M1").isEmpty()) << way;
        EXPECT_FALSE(KCutter::ins()->isRunning()) << way;
        // The flag stays set after the emergency round and would reach into whatever follows.
        KCutter::ins()->set_stopFlag(false);
        // The next start waits for the stop to have run its course.
        ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); })) << way;
    }
}

// A job's laser and buffer are not the focus test's: during a job neither its
// start nor its stop touches the card, and both say why.
TEST_F(FocusTest, DuringAJobItsStartAndStopAreRefused)
{
    // Only the running flag is set; no job is really cutting, so any line on the card would be the
    // focus test's.
    KCutter::ins()->set_isRunning(true);
    LogCapture log;
    focus->stop();
    focus->start();
    EXPECT_FALSE(focus->testRunning());
    const QStringList commands = cardTexts(MCCSIM_REC_CMD);
    EXPECT_FALSE(commands.contains(QStringLiteral("SPWM CLOSE")));
    EXPECT_FALSE(commands.contains(QStringLiteral("close buffer")));
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_LINE), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("加工中，焦点测试停止被拒绝")));
    EXPECT_TRUE(log.contains(QStringLiteral("加工中，焦点测试被拒绝")));
    EXPECT_TRUE(KCutter::ins()->heldAction().isEmpty());
}

TEST_F(FocusTest, RefusedLaserSetUpSendsNoLine)
{
    // The zero frequency makes the set-up fail; the test must still end by itself, or run() would
    // time out.
    focus->set_frequency(0);
    LogCapture log;
    run();
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_LINE), 0);
    EXPECT_FALSE(KCutter::ins()->isRunning());
    EXPECT_TRUE(log.contains(QStringLiteral("frequency")));
}

TEST(FocusFile, RoundTripAndDamage)
{
    {
        KFocusHightDebugPro focus;
        EXPECT_EQ(focus.f_workModle(), (QStringList {"连续模式", "脉冲模式"}));
        focus.set_lineCount(5);
        ASSERT_TRUE(focus.saveSetup());
    }
    QFile f(QStringLiteral("FocusHightDebugPro.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    // The list is stored as one text, its items joined by "|".
    EXPECT_EQ(o.value("f_workModle").toString(), QStringLiteral("连续模式|脉冲模式"));
    // The count is exact: a setting added to or taken from the file changes it.
    EXPECT_EQ(o.size(), 19);
    {
        KFocusHightDebugPro focus;
        EXPECT_EQ(focus.lineCount(), 5);
        EXPECT_EQ(focus.f_workModle(), (QStringList {"连续模式", "脉冲模式"}));
    }
    o.insert("f_workModle", "");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(o).toJson());
    f.close();
    {
        KFocusHightDebugPro focus;
        EXPECT_EQ(focus.f_workModle(), QStringList {QString()}) << "an empty text is one empty item";
    }
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ broken");
    f.close();
    LogCapture log;
    KFocusHightDebugPro focus;
    // An unreadable file gives the default of 3, not the 5 saved above.
    EXPECT_EQ(focus.lineCount(), 3);
    // Exactly one renamed copy is expected, so one left in this directory by an earlier run would
    // fail the check.
    EXPECT_EQ(QDir().entryList({QStringLiteral("FocusHightDebugPro.json.bad-*")}).size(), 1);
}

} // namespace
