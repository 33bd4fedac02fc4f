// The test shapes and the support-point check on the simulated card.
#include "motorjob.h"

#include "document/kpointentity.h"
#include "testsupport/logcapture.h"

#include <cmath>

namespace testshapes_test {

using namespace motorjob;

namespace {

// Program lines card 1 ran, in order.
QStringList cardLines()
{
    return jobtranscript::recordTexts(1, MCCSIM_REC_LINE);
}

// Gives card and configuration an X scale that the card cannot take whole, and puts the relative
// zero at (100, 50). A coordinate that went through the correction then differs from one that did
// not: 95 would become 95.0475.
class SetupJobs : public MotorCutting
{
protected:
    void SetUp() override
    {
        MotorCutting::SetUp();
        // X counts 1000.5 per mm: the card takes 1000, every X is stretched.
        QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        counts[1] = 1000.5;
        KDeviceConfig::ins()->set_countPerUnit(counts);
        mccsim_motor_cfg xMotor {};
        // The simulated motor needs the true scale of the configuration, or the burnt track would
        // be worked out with another one.
        xMotor.true_scale = 1000.5;
        mccsim_set_motor(1, 1, &xMotor);
        KUserSetting::ins()->set_currentRelativeZero(QPointF(100, 50));
        KLayerParameter::ins()->set_useAxisZ(false);
        // Drops what the setup itself sent, so the tests look only at their own lines.
        mccsim_record_clear();
    }
    void TearDown() override
    {
        MotorCutting::TearDown();
        cutter()->set_nextPoit(false);
        cutter()->set_previousPoint(false);
    }
};

} // namespace

// Fault: the shapes went through the X axis' scale correction, where they are
// sent as they are.
TEST_F(SetupJobs, TestShapesAreSentAroundTheRelativeZeroUnscaled)
{
    cutter()->set_testModelParam(5);
    // With the zero at (100, 50) and a parameter of 5, X stays within 95 to 105 and Y within 45 to
    // 55: a cross, a circle, a square begun in the middle of its right side, and for 3 nothing.
    const struct
    {
        int shape;
        QStringList lines;
    } cases[] = {
        {0,
         {"G01X95.000000Y50.000000", "M1S1", "G01X105.000000Y50.000000", "M2S1", "G01X100.000000Y55.000000", "M1S1",
          "G01X100.000000Y45.000000", "M2S1"}},
        {1, {"G01X105.000000Y50.000000", "M1S1", "G02X105.000000Y50.000000I-5.000000J0", "M2S1"}},
        {2,
         {"G01X105.000000Y50.000000", "M1S1", "G01X105.000000Y45.000000", "G01X95.000000Y45.000000",
          "G01X95.000000Y55.000000", "G01X105.000000Y55.000000", "G01X105.000000Y50.000000", "M2S1"}},
        {3, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        cutter()->set_selectModel(c.shape);
        ASSERT_TRUE(runJob([] { KCutter::ins()->cutTestModel(); }));
        const QStringList lines = cardLines();
        // To the relative zero first, then the shape at the jump speed.
        const int zero = lines.indexOf(QStringLiteral("G01X100.000000Y50.000000"));
        ASSERT_GE(zero, 1) << qPrintable(lines.join(' '));
        EXPECT_EQ(lines.at(zero - 1).toStdString(), "G06D1000.000000");
        // The jump speed is sent twice, before the move to the zero and again before the shape;
        // the last one marks where the shape starts.
        const int speed = lines.lastIndexOf(QStringLiteral("G06D1000.000000"));
        ASSERT_GT(speed, zero);
        // The shape, then only the end's wait.
        EXPECT_EQ(lines.mid(speed + 1).join(' ').toStdString(), (c.lines + QStringList {"G04D0"}).join(' ').toStdString());
        // The end steps run whatever was cut: the laser power is 0 again.
        const QStringList heard = jobtranscript::texts(jobtranscript::entries());
        // The power command is not among the program lines compared above, so its place is looked
        // up in the whole transcript.
        EXPECT_GT(heard.lastIndexOf(QStringLiteral("#4D0.000000")), heard.lastIndexOf(QStringLiteral("G04D0")));
    }
}

TEST_F(SetupJobs, TheTestCircleBurnsARoundCircleAboutTheRelativeZero)
{
    cutter()->set_testModelParam(5);
    cutter()->set_selectModel(1);
    ASSERT_TRUE(runJob([] { KCutter::ins()->cutTestModel(); }));
    const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces();
    ASSERT_EQ(pieces.size(), 1u);
    const cuttrack::Run &circle = pieces.front().points;
    ASSERT_GT(circle.size(), 20u);
    // Where the card's whole 1000 counts per mm put the relative zero's X.
    const QPointF centre(100 * 1000 / 1000.5, 50);
    double turned = 0;
    for (size_t i = 0; i < circle.size(); ++i) {
        // 100 mm go out as 100000 counts, which at 1000.5 counts per mm puts the centre at X
        // 99.95.
        const QPointF d = circle[i] - centre;
        EXPECT_NEAR(std::hypot(d.x(), d.y()), 5.0, 0.01) << "point " << i;
        if (i > 0) {
            const QPointF e = circle[i - 1] - centre;
            // Signed angles between neighbouring points are summed, so one clockwise turn gives -2
            // pi and a stretch run back would cancel out.
            turned += std::atan2(e.x() * d.y() - e.y() * d.x(), e.x() * d.x() + e.y() * d.y());
        }
    }
    EXPECT_NEAR(turned, -2 * M_PI, 0.05) << "one full clockwise turn";
}

TEST_F(SetupJobs, SupportPointsAreVisitedOnRequestWithTheLaserOff)
{
    for (const QPointF &p : {QPointF(10, 10), QPointF(20, 20), QPointF(30, 30)})
        KDocument::ins()->addEntity(onLayer(new KEntityPoint(p.x(), p.y())));
    // The offsets are taken off the point: point 1 at (10, 10) is visited at X (10 - 1) * 1.0005 =
    // 9.0045 and Y 8.
    cutter()->set_supportOffsetX(1);
    cutter()->set_supportOffsetY(2);
    // Where the head is sent for support point n (1 to 3).
    auto at = [](int n) { return QString::asprintf("G01X%fY%f", (n * 10 - 1) * 1.0005, n * 10.0 - 2); };
    auto moves = [] { return cardLines().filter(QStringLiteral("G01X")); };

    // The check runs on beside the test and goes to the first point without being asked.
    cutter()->checkPoint();
    ASSERT_TRUE(waitFor([&] { return moves().size() == 1; }));
    // Pausing first and waiting 150 ms keeps the check from reading one flag before the other is
    // set. The answer comes once a new move is out and the next flag is cleared; a previous flag
    // may still be pending.
    auto request = [&](bool next, bool previous) {
        const int before = moves().size();
        cutter()->set_isPaused(true); // both requests land in one cycle
        runEventsFor(150);
        cutter()->set_nextPoit(next);
        cutter()->set_previousPoint(previous);
        cutter()->set_isPaused(false);
        return waitFor([&] { return moves().size() > before && !cutter()->nextPoit(); });
    };
    // From point 1, four steps forward visit 2, 3, 1 and 2: past the last comes the first.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(request(true, false));
    ASSERT_TRUE(waitFor([&] { return moves().size() == 5; }));
    EXPECT_EQ(moves().join(' ').toStdString(), (QStringList {at(1), at(2), at(3), at(1), at(2)}).join(' ').toStdString());

    ASSERT_TRUE(request(false, true));
    // request() waits only for the next flag, so the previous one has to be seen cleared before it
    // is set again.
    ASSERT_TRUE(waitFor([&] { return !cutter()->previousPoint(); }));
    ASSERT_TRUE(request(false, true));
    ASSERT_TRUE(waitFor([&] { return moves().size() == 7; }));
    EXPECT_EQ(moves().mid(5).join(' ').toStdString(), (at(1) + ' ' + at(3)).toStdString())
        << "back past the first to the last";

    // Both at once: the next point now, the previous one in the next cycle.
    ASSERT_TRUE(request(true, true));
    ASSERT_TRUE(waitFor([&] { return moves().size() == 9; }));
    EXPECT_EQ(moves().mid(7).join(' ').toStdString(), (at(1) + ' ' + at(3)).toStdString());
    EXPECT_FALSE(cutter()->previousPoint());

    runEventsFor(300);
    EXPECT_EQ(moves().size(), 9) << "no request, no move";
    // The check goes on waiting for requests until it is stopped; the laser records are read once
    // it has ended.
    cutter()->stop();
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->cuttingProcess().isRunning(); }));
    for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_LASER); ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_LASER, i, &r);
        EXPECT_EQ(r.result, 0) << "laser on at " << r.v[0] << ", " << r.v[1];
    }
    EXPECT_TRUE(cardLines().filter(QRegularExpression(QStringLiteral("M[13]"))).isEmpty());
}

TEST_F(SetupJobs, SupportPointsWithoutPointsEndTheCheck)
{
    LogCapture log;
    ASSERT_TRUE(runJob([] { KCutter::ins()->checkPoint(); }));
    EXPECT_TRUE(cardLines().filter(QStringLiteral("G01X")).isEmpty());

    KDocument::ins()->addEntity(onLayer(new KEntityPoint(10, 10)));
    // The point at 10 is inside the range set below; the rectangle reaches past 22, and that alone
    // keeps the check from moving.
    KDocument::ins()->addEntity(rectangle(20, 20, 5, 5));
    KDeviceConfig::ins()->set_cutRangeRight(22);
    ASSERT_TRUE(runJob([] { KCutter::ins()->checkPoint(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("超出切割范围"))) << qPrintable(log.messages().join('\n'));
    EXPECT_TRUE(cardLines().filter(QStringLiteral("G01X")).isEmpty());
    // The narrowed range would otherwise stay for later tests.
    KDeviceConfig::ins()->restoreDefaults();
}

} // namespace testshapes_test
