// Height-follow cutting on the simulated card 1 and its height controller on
// card 2: the lines of each entity, the leapfrogs, the fixed height, a lost
// controller and a stop in every wait.
#include "motorjob.h"

#include "devices/kheightcontroller.h"
#include "testsupport/logcapture.h"

#include <QJsonObject>

#include <functional>

namespace heightfollow_test {

using namespace motorjob;

namespace {

constexpr double surfaceMm = 20; // the sheet below the head's zero

// The controller commands card 2 heard, in order.
QStringList controllerTexts()
{
    return jobtranscript::recordTexts(2, MCCSIM_REC_HC);
}

// The card's replies to the commands that begin with prefix, in order.
QStringList repliesTo(const QString &prefix)
{
    QStringList out;
    for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_CMD); ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
        if (QString::fromUtf8(r.text).startsWith(prefix))
            out << QString::fromUtf8(r.detail);
    }
    return out;
}

class HeightFollow : public MotorCutting
{
protected:
    void SetUp() override
    {
        MotorCutting::SetUp();
        // The controller's head moves in card time, which the fast clock does not run on its own.
        mccsim_clock_mode(MCCSIM_CLOCK_REAL, 20);
        cutter()->set_verType(QStringLiteral("TGQ"));
        ASSERT_TRUE(cutter()->heightFollowMachine());
        KDeviceConfig::ins()->set_enableHeightController(true);
        KHeightController *hc = KHeightController::ins();
        hc->init();
        hc->reconnect();
        ASSERT_TRUE(waitFor([hc] { return hc->statusKnown(); }));
        mccsim_hc_set_surface(surfaceMm, 0, 0);

        KLayerParameter *layers = KLayerParameter::ins();
        layers->set_useHeightContry(true);
        layers->set_fixedHigh(false);
        layers->set_fromJumpLimitValue(1);
        KProcessParameter *p = KProcessParameter::ins();
        SET_LAYER_ENTRY(p, stopTime, cutLayer, 0.5);
        SET_LAYER_ENTRY(p, liftHeight, cutLayer, 3.0);
        SET_LAYER_ENTRY(p, nozzleHeight, cutLayer, 2.0);
        first = rectangle(10, 10, 10, 10);
        second = rectangle(60, 10, 10, 10);
        mccsim_record_clear();
    }
    void TearDown() override
    {
        MotorCutting::TearDown();
        KHeightController::ins()->deInit();
        KDeviceConfig::ins()->restoreDefaults();
        cutter()->set_verType(QString());
    }

    // Starts the job on both rectangles; true once it runs.
    bool start()
    {
        KDocument::ins()->addEntity(first);
        KDocument::ins()->addEntity(second);
        mccsim_record_clear();
        cutter()->cut();
        return waitFor([] { return KCutter::ins()->isRunning(); });
    }
    static bool ended()
    {
        return waitFor([] {
            return !KCutter::ins()->isRunning() && !KCutter::ins()->cuttingProcess().isRunning() &&
                !KCutter::ins()->isCutStoping();
        });
    }

    KEntityPtr first, second;
};

} // namespace

TEST_F(HeightFollow, EachEntityIsJumpedToLeapfroggedFollowedPiercedAndCutEveryPass)
{
    KLayerParameter::ins()->set_cutNumb(2);
    ASSERT_TRUE(start());
    ASSERT_TRUE(ended());
    EXPECT_TRUE(first->testFlag(KEntity::AlreadyCut));
    EXPECT_TRUE(second->testFlag(KEntity::AlreadyCut));
    EXPECT_EQ(cutter()->cuttingProcess().heightFollowPieces, 4) << "both passes are counted";

    const QList<jobtranscript::Entry> heard = jobtranscript::entries();
    const QStringList controller = controllerTexts();
    const QStringList travel = repliesTo(QStringLiteral("SCPT"));

    // The path texts the builder makes of each entity (its own lines ride along).
    QString firstPath = QStringLiteral("$"), secondPath = QStringLiteral("$");
    ASSERT_TRUE(cutter()->cuttingProcess().sendPathLines(first, firstPath));
    ASSERT_TRUE(cutter()->cuttingProcess().sendPathLines(second, secondPath));

    const struct
    {
        KEntityPtr entity;
        QString jump;
        QString path;
    } cuts[] = {{first, "G01X10.000000Y10.000000", firstPath},
                {second, "G01X60.000000Y10.000000", secondPath},
                {first, "G01X10.000000Y10.000000", firstPath},
                {second, "G01X60.000000Y10.000000", secondPath}};
    int at = 0;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const int speed = jobtranscript::find(heard, QStringLiteral("G06D1000.000000"), at);
        const int jump = jobtranscript::find(heard, cuts[k].jump, speed);
        ASSERT_GT(speed, -1);
        ASSERT_GT(jump, speed);
        ASSERT_LT(jump + 1, heard.size());
        EXPECT_EQ(heard.at(jump + 1).text.toStdString(), "G04D0");
        const int pierce = jobtranscript::find(heard, QStringLiteral("$M1|G04D0.500000|M2|"), jump);
        ASSERT_GT(pierce, jump);
        const int leap = jobtranscript::find(heard, QStringLiteral("SCPT"), jump);
        if (k == 0) {
            EXPECT_TRUE(leap == -1 || leap > pierce) << "the job's first entity is never leapfrogged";
        } else {
            ASSERT_GT(leap, jump);
            EXPECT_LT(leap, pierce);
            // 50 mm from the end of the last rectangle to the start of the next.
            EXPECT_EQ(heard.at(leap).text.toStdString(), "SCPT 50.000000,1000.000000,3000.000000,0,0");
        }
        // The path at the layer's speed, as one line.
        ASSERT_LT(pierce + 2, heard.size());
        EXPECT_EQ(heard.at(pierce + 1).text.toStdString(), "G06D500.000000");
        EXPECT_EQ(heard.at(pierce + 2).text.toStdString(), cuts[k].path.toStdString());
        at = pierce + 3;
    }

    // The controller: settings and following for every entity, a leapfrog
    // timed by the card's travel time for every later one.
    EXPECT_EQ(controller.filter(QRegularExpression(QStringLiteral("^\\^PRT_2;$"))).size(), 4);
    const QStringList leaps = controller.filter(QStringLiteral("^PRT_13;"));
    ASSERT_EQ(travel.size(), 3);
    ASSERT_EQ(leaps.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const int ms = int(travel.at(i).left(travel.at(i).indexOf(QLatin1String("ms"))).toDouble());
        EXPECT_GT(ms, 0);
        EXPECT_EQ(leaps.at(i).toStdString(), QStringLiteral("^PRT_13;%1;3000;").arg(ms).toStdString());
    }
    const QStringList settings = controller.filter(QStringLiteral("^PRT_7;"));
    ASSERT_EQ(settings.size(), 4);
    // Following at the layer's nozzle height, plain (no pierce stages).
    const QStringList fields = settings.first().split(QLatin1Char(';'));
    EXPECT_EQ(fields.value(24).toStdString(), "2000") << qPrintable(settings.first());
}

TEST_F(HeightFollow, AFixedHeightMovesTheControllerInsteadOfFollowing)
{
    KLayerParameter::ins()->set_fixedHigh(true);
    KProcessParameter *p = KProcessParameter::ins();
    SET_LAYER_ENTRY(p, nozzleHeight, cutLayer, 4.0);
    ASSERT_TRUE(start());
    ASSERT_TRUE(ended());
    EXPECT_TRUE(first->testFlag(KEntity::AlreadyCut));
    EXPECT_TRUE(second->testFlag(KEntity::AlreadyCut));
    const QStringList controller = controllerTexts();
    // Down to 4 mm for the first entity; the second finds the head there already.
    EXPECT_EQ(controller.filter(QStringLiteral("^PRT_11;")).mid(0, 2).join(' ').toStdString(),
              "^PRT_11;4000; ^PRT_11;0;")
        << qPrintable(controller.join(' '));
    EXPECT_TRUE(controller.filter(QStringLiteral("^PRT_13;")).isEmpty());
    EXPECT_TRUE(controller.filter(QRegularExpression(QStringLiteral("^\\^PRT_2;$"))).isEmpty());
    EXPECT_EQ(jobtranscript::find(jobtranscript::entries(), QStringLiteral("SCPT")), -1);
    EXPECT_GT(jobtranscript::find(jobtranscript::entries(), QStringLiteral("$M1|G04D0.500000|M2|")), -1);
}

TEST_F(HeightFollow, ASilentControllerStopsTheJob)
{
    LogCapture log;
    mccsim_hc_fault(MCCSIM_HC_SILENT, -1);
    ASSERT_TRUE(start());
    ASSERT_TRUE(ended());
    EXPECT_TRUE(log.contains(QStringLiteral("调高器未连接"))) << qPrintable(log.messages().join('\n'));
    EXPECT_FALSE(first->testFlag(KEntity::AlreadyCut));
    EXPECT_FALSE(second->testFlag(KEntity::AlreadyCut));
    const QList<jobtranscript::Entry> heard = jobtranscript::entries();
    EXPECT_EQ(jobtranscript::find(heard, QStringLiteral("$M1")), -1) << "nothing pierced";
    int lastLine = -1;
    for (int i = 0; i < heard.size(); ++i)
        if (heard.at(i).kind == MCCSIM_REC_LINE)
            lastLine = i;
    jobtranscript::expectStopSequence(heard, lastLine + 1, true);
}

TEST_F(HeightFollow, AStopInEveryWaitEndsTheJobWithNoFurtherLine)
{
    const struct
    {
        const char *wait;
        std::function<void()> arrange;
        std::function<bool()> reached;
    } cases[] = {
        {"the card's buffer before following", [] { mccsim_hold(1, MCCSIM_BUFFER_MOTION, 1); },
         [] { return jobtranscript::find(jobtranscript::entries(), QStringLiteral("G01X10")) > -1; }},
        {"following that never reaches the surface", [] { mccsim_hc_force_field(12, 0, -1); },
         [] { return controllerTexts().contains(QStringLiteral("^PRT_2;")); }},
        {"a fixed height never reached",
         [] {
             KLayerParameter::ins()->set_fixedHigh(true);
             mccsim_hc_force_field(1, 40000, -1);
         },
         [] { return !controllerTexts().filter(QStringLiteral("^PRT_11;")).isEmpty(); }},
        {"a pause after the first entity", [] { KCutter::ins()->set_isPaused(true); },
         [this] { return first->testFlag(KEntity::AlreadyCut); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wait);
        c.arrange();
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitFor(c.reached));
        runEventsFor(300); // the job sits in the wait
        const int atStop = jobtranscript::entries().size();
        cutter()->stop();
        ASSERT_TRUE(ended());
        mccsim_hold(1, MCCSIM_BUFFER_MOTION, 0);
        const QList<jobtranscript::Entry> heard = jobtranscript::entries();
        for (int i = atStop; i < heard.size(); ++i)
            EXPECT_NE(heard.at(i).kind, MCCSIM_REC_LINE) << "line after the stop: " << qPrintable(heard.at(i).text);
        EXPECT_FALSE(second->testFlag(KEntity::AlreadyCut));

        // The next case starts afresh.
        KDocument::ins()->clear();
        first->setCutDone(false);
        KLayerParameter::ins()->set_fixedHigh(false);
        mccsim_hc_force_field(12, 0, 0);
        mccsim_hc_force_field(1, 0, 0);
    }
}

TEST_F(HeightFollow, ALaterGroupLeapfrogsFromWhereTheHeadStands)
{
    // The second rectangle in a group of its own: the group loop cuts it in
    // a second call, whose first leapfrog starts at the head's position.
    QJsonObject record;
    second->toJson(record);
    record.insert(QStringLiteral("g"), 2);
    second->fromJson(record);
    ASSERT_EQ(second->groupId(), 2);
    ASSERT_TRUE(start());
    ASSERT_TRUE(ended());
    EXPECT_TRUE(second->testFlag(KEntity::AlreadyCut));
    const QStringList leaps = jobtranscript::texts(jobtranscript::entries()).filter(QStringLiteral("SCPT"));
    EXPECT_EQ(leaps.join(' ').toStdString(), "SCPT 50.000000,1000.000000,3000.000000,0,0");
}

} // namespace heightfollow_test
