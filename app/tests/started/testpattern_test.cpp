// The test pattern that calibrates the camera against the cut, opened from
// the ribbon of the started program and cut on the simulated card.
#include "startedwindow.h"

#include "cutting/tests/cuttrack.h"
#include "settings/kusersetting.h"

#include <vector>

namespace testpattern_test {

using namespace started;

namespace {

// The laser-on pieces card 1 ran on a channel, each from its first point to
// its last (machine mm).
std::vector<QLineF> litPieces(int channel)
{
    std::vector<QLineF> pieces;
    for (const cuttrack::Piece &piece : cuttrack::trackPieces(channel))
        pieces.emplace_back(piece.points.front(), piece.points.back());
    return pieces;
}

std::string text(const std::vector<QLineF> &pieces)
{
    QStringList parts;
    for (const QLineF &l : pieces)
        parts << QStringLiteral("(%1, %2)-(%3, %4)").arg(l.x1()).arg(l.y1()).arg(l.x2()).arg(l.y2());
    return parts.join(' ').toStdString();
}

bool near(const QLineF &a, const QLineF &b)
{
    const double tolerance = 0.01; // mm
    return QLineF(a.p1(), b.p1()).length() < tolerance && QLineF(a.p2(), b.p2()).length() < tolerance;
}

class TestPattern : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        m_shellNotice = KOperatorNotice::current();
        KOperatorNotice::install(&m_notice);
        m_zero = KUserSetting::ins()->currentRelativeZero();
        KUserSetting::ins()->set_currentRelativeZero(QPointF(50, 40));
    }
    void TearDown() override
    {
        KUserSetting::ins()->set_currentRelativeZero(m_zero);
        KOperatorNotice::install(m_shellNotice);
        StartedWindow::TearDown();
    }
    AnsweringNotice m_notice;
    KOperatorNotice *m_shellNotice = nullptr;
    QPointF m_zero;
};

} // namespace

// The run cuts what is stored: a size typed and not saved is not used.
TEST_F(TestPattern, TheRibbonOpensItAndTheRunCutsTheStoredCross)
{
    QQuickWindow *dialog = openFromRibbon("校准图形", "TestPatternDialog.qml");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("titleText").toString(), QStringLiteral("切割相机校准图形参数设置"));
    control(dialog, "selectModel")->setProperty("currentIndex", 0);
    type(control(dialog, "testModelParam"), QStringLiteral("2"));
    click(control(dialog, "save"));
    ASSERT_EQ(KCutter::ins()->selectModel(), 0);
    ASSERT_EQ(KCutter::ins()->testModelParam(), 2.0);

    type(control(dialog, "testModelParam"), QStringLiteral("7"));
    QObject *start = control(dialog, "start");
    // A held manual action holds the machine: the run waits for its end.
    ASSERT_TRUE(KCutter::ins()->beginHeldAction(QStringLiteral("点动")));
    EXPECT_FALSE(enabled(start));
    KCutter::ins()->endHeldAction(QStringLiteral("点动"));

    mccsim_record_clear();
    click(start);
    ASSERT_TRUE(waitFor(
        [] {
            return KCutter::ins()->cuttingMode() == QStringLiteral("idle") && !KCutter::ins()->isRunning();
        },
        30000));
    EXPECT_TRUE(m_log.contains(QStringLiteral("切割测试图形")));
    const std::vector<QLineF> lit = litPieces(1);
    ASSERT_EQ(lit.size(), 2u) << text(lit);
    EXPECT_TRUE(near(lit[0], QLineF(48, 40, 52, 40))) << text(lit);
    EXPECT_TRUE(near(lit[1], QLineF(50, 42, 50, 38))) << text(lit);
    EXPECT_TRUE(litPieces(2).empty()) << text(litPieces(2));
    EXPECT_FALSE(mccsim_laser_on(1, 1) || mccsim_laser_on(1, 2)) << "the laser is off after the run";
    EXPECT_EQ(KCutter::ins()->testModelParam(), 2.0);
    EXPECT_EQ(control(dialog, "testModelParam")->property("text").toString(), QStringLiteral("7"));
}

// Fault: the run stayed enabled after a logout with the dialog open.
TEST_F(TestPattern, ALogoutWithTheDialogOpenGreysItsRunAndSave)
{
    QQuickWindow *dialog = openFromRibbon("校准图形", "TestPatternDialog.qml");
    ASSERT_NE(dialog, nullptr);
    QObject *start = control(dialog, "start"), *save = control(dialog, "save");
    EXPECT_TRUE(enabled(start));
    EXPECT_TRUE(enabled(save));
    ASSERT_TRUE(logIn(0, "1"));
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_FALSE(enabled(start));
    EXPECT_FALSE(enabled(save));
    ASSERT_TRUE(logIn(1, "2"));
    EXPECT_TRUE(enabled(start));
    EXPECT_TRUE(enabled(save));
}

} // namespace testpattern_test
