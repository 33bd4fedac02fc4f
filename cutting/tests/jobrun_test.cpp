// Whole jobs on the simulated card: the run frame, the per-layer dispatch,
// the group loop, the end of a job, stops and a lost card.
#include "cuttertesting.h"
#include "jobtranscript.h"

#include "devices/kdualplatform.h"
#include "devices/klaseralltyep.h"
#include "devices/kserialports.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "editor/kactiondispatch.h"
#include "facade/kaddnewfunction.h"
#include "motion/handleboxprocessor.h"
#include "motion/kmotiondialogs.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "motion/usectolvanemgr.h"
#include "ptypeer.h"
#include "settings/kdeviceconfig.h"
#include "testsupport/waitfor.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "testsupport/logcapture.h"
#include "vision/kmodifyfunction.h"
#include "vision/koutcprojection.h"
#include "vision/kvisionview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineF>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using jobtranscript::Entry;

class JobRun : public CutterTest
{
protected:
    void SetUp() override
    {
        CutterTest::SetUp();
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        mccsim_reset();
        cutter()->set_noLinkSuccess(false);
        KMotionManager::ins()->setLinkLost(false);
        ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
        QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        counts[1] = 1000.5;
        counts[2] = counts[3] = counts[4] = 1000;
        KDeviceConfig::ins()->set_countPerUnit(counts);
        KDocument::ins()->clear();
        KAddNewFunction::ins()->set_groupN({});
        KAddNewFunction::ins()->set_markGroupN({});
        KLayerParameter::ins()->set_backToUnLoad(true);
        KLayerParameter::ins()->set_useAxisZ(false);
        cutter()->askHomingAgain();
        KLayerParameter::ins()->set_useOrientationGroup(false);
        KLayerParameter::ins()->set_globalPositioning(false);
        KVisionView::ins()->set_useAutoResult(false);
        KDualPlatform::ins()->setUnloadPosition(1, QPointF(100, 50));
        KOutCProjection::ins()->clearJection();
        // The motors answer only once their loops are closed.
        cutter()->set_hasClosedLoop(false);
        cutter()->closedLoop();
        mccsim_motor_cfg xMotor {};
        xMotor.true_scale = 1000.5;
        mccsim_set_motor(1, 1, &xMotor);
        // Every question of the job is answered No (start without homing).
        m_answer = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNo, [this](const QString &text) {
            questions << text;
            KWarning::ins()->set_btRet(answer);
            KWarning::ins()->set_btIsEnter(true);
        });
        mccsim_record_clear();
    }
    void TearDown() override
    {
        QObject::disconnect(m_answer);
        EXPECT_TRUE(jobEnded());
        waitFor([] { return !KCutter::ins()->isCutStoping(); });
        KMotionManager::ins()->setLinkLost(false);
        cutter()->set_noLinkSuccess(false);
        KMotionManager::ins()->closeCard();
        KDocument::ins()->clear();
        noMarkGroups();
    }

    template<typename Condition> static bool waitFor(Condition condition)
    {
        return ::waitFor(condition);
    }

    // The GUI thread keeps serving the job while it waits for its end.
    static bool jobEnded()
    {
        return waitFor([] { return KCutter::ins()->cuttingProcess().isFinished() && !KCutter::ins()->isRunning(); });
    }

    static void addLine(double x1, double y1, double x2, double y2, int layer, int group = 0)
    {
        auto line = KEntityPtr(new KEntityLine(x1, y1, x2, y2));
        line->setMaskedFlags(KEntity::LayerMask, quint32(layer));
        if (group != 0) {
            QJsonObject record;
            line->toJson(record);
            record.insert(QStringLiteral("g"), group);
            line->fromJson(record);
        }
        KDocument::ins()->addEntity(line);
    }

    static void setCutTypes(const QList<int> &typeOfLayer)
    {
        QList<int> types = KLayerParameter::ins()->cutTypeIndex();
        for (int i = 0; i < typeOfLayer.size() && i + 1 < types.size(); ++i)
            types[i + 1] = typeOfLayer.at(i);
        KLayerParameter::ins()->set_cutTypeIndex(types);
    }

    QStringList questions;
    int answer = KWarning::noButton;
    QMetaObject::Connection m_answer;
};

} // namespace

TEST_F(JobRun, ACutJobFollowsItsGoldenTranscriptAndEndsAtTheUnloadPosition)
{
    addLine(10, 10, 60, 10, 1);
    addLine(10, 20, 60, 20, 2);
    addLine(10, 30, 60, 30, 3);
    addLine(10, 40, 60, 40, 4);
    addLine(10, 50, 60, 50, 5);
    setCutTypes({0, 2, 3, 4, 1});
    UseCTolvaneMgr::ins()->init(); // layer 4 flies on the flying-scan bridge, as in the program
    mccsim_record_clear(); // the bridge's link queries are not the job's
    LogCapture log;
    ASSERT_TRUE(cutter()->startJob(QStringLiteral("cut")));
    ASSERT_TRUE(jobEnded());
    UseCTolvaneMgr::ins()->denit();
    ASSERT_EQ(questions.size(), 1) << "the first start asks";
    EXPECT_TRUE(questions.first().endsWith("未回零，是否回零"));
    EXPECT_EQ(cutter()->cuttingMode(), "idle");
    EXPECT_TRUE(log.contains("完成"));

    // The programs in their fixed order; galvo drilling and motor cutting show in the transcript.
    const QStringList order {"结束二维飞行", "振镜切割超振镜范围图形"};
    int at = -1;
    const QStringList messages = log.messages();
    for (const QString &program : order) {
        int found = -1;
        for (int i = at + 1; i < messages.size() && found < 0; ++i)
            if (messages.at(i).startsWith(program))
                found = i;
        EXPECT_GT(found, at) << program.toStdString();
        at = qMax(at, found);
    }

    const QList<Entry> transcript = jobtranscript::entries();
    const QStringList got = jobtranscript::texts(transcript);
    jobtranscript::expectGolden(got, QStringLiteral("cut-job.txt"));

    // What the golden file pins, said plainly.
    EXPECT_GE(jobtranscript::find(transcript, QStringLiteral("#1->1000X")), 0);
    EXPECT_LT(jobtranscript::find(transcript, QStringLiteral("&1")),
              jobtranscript::find(transcript, QStringLiteral("open buffer")));
    const int r = jobtranscript::find(transcript, QStringLiteral("R"));
    EXPECT_GT(r, jobtranscript::find(transcript, QStringLiteral("open buffer")));
    EXPECT_GT(jobtranscript::find(transcript, QStringLiteral("G08X0Y0"), r), jobtranscript::find(transcript, QStringLiteral("G07X"), r));
    mccsim_motor_state x {}, y {};
    mccsim_get_motor(1, 1, &x);
    mccsim_get_motor(1, 2, &y);
    // X counts 1000.5 per mm, of which the card was given 1000.
    EXPECT_NEAR(x.act_counts / 1000.5, 100.0, 1e-3) << "the unload track ends at the unload position";
    EXPECT_NEAR(y.act_counts / 1000.0, 50.0, 1e-3);
    const int unload = jobtranscript::find(transcript, QStringLiteral("G01X100.05"));
    EXPECT_GT(jobtranscript::find(transcript, QStringLiteral("close buffer"), unload), unload);
}

// The group loop: which groups are worked, in which order, and what is skipped.
TEST_F(JobRun, TheGroupLoopWorksTheGroupsItShould)
{
    struct Case
    {
        const char *what;
        QList<int> entityGroups; // one motor line per entry
        QList<int> markGroups; // groupN; empty: no mark groups
        bool orientation, global, autoResult, autoLocate;
        QList<int> registered; // fitted registrations
        QList<int> oneMark; // one-mark records
        QStringList worked; // "currentCutGP==" of each worked group, in order
        QStringList logged;
    };
    const std::vector<Case> cases {
        {"no groups", {0, 0}, {}, false, false, false, false, {}, {}, {"0"}, {}},
        {"two ids, first seen first", {2, 1, 2}, {}, false, false, false, false, {}, {}, {"2", "1"}, {}},
        {"mark groups, orientation off", {1, 2}, {1, 2}, false, false, true, false, {1, 2}, {}, {"1"}, {}},
        {"mark groups, orientation on", {1, 2}, {1, 2}, true, false, true, false, {1, 2}, {}, {"1", "2"}, {}},
        {"global positioning", {1, 2}, {1, 2}, true, true, false, true, {}, {1, 2}, {"1", "2"}, {"全部定位完成"}},
        {"one mark", {1}, {1}, true, false, true, false, {}, {1}, {"1"}, {}},
        {"unregistered", {1, 2}, {1, 2}, true, false, true, false, {2}, {}, {"2"}, {"1组没有定位结果"}},
        {"empty group", {2}, {1, 2}, true, false, true, false, {1, 2}, {}, {"2"}, {"1组没有加工数据"}},
        {"marks, neither locate nor result", {1}, {1}, true, false, false, false, {1}, {}, {},
         {"该组存在mark点，但是没勾选加工前自动定位，也没勾选应用自动结果"}},
    };
    setCutTypes({0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KDocument::ins()->clear();
        double y = 10;
        for (int group : c.entityGroups) {
            addLine(10, y, 60, y, 1, group);
            y += 10;
        }
        QList<int> counts;
        for (int i = 0; i < c.markGroups.size(); ++i)
            counts << 2;
        KAddNewFunction::ins()->set_groupN(c.markGroups);
        KAddNewFunction::ins()->set_markGroupN(counts);
        // The marks measured where the drawing has them: a group's fit is the identity.
        QList<QPointF> marks;
        for (int i = 0; i < c.markGroups.size(); ++i)
            marks << QPointF(0, 0) << QPointF(100, 0);
        KAddNewFunction::ins()->set_theoryNew(marks);
        KAddNewFunction::ins()->set_actualNew(marks);
        KLayerParameter::ins()->set_useOrientationGroup(c.orientation);
        KLayerParameter::ins()->set_globalPositioning(c.global);
        KVisionView::ins()->set_useAutoResult(c.autoResult);
        KUserSetting::ins()->set_autoLocate(c.autoLocate);
        // The location waits for the head by the polled position; no poll
        // runs here, so it is set where the fresh card stands.
        KMotionManager::ins()->set_currentX(0);
        KMotionManager::ins()->set_currentY(0);
        KOutCProjection::ins()->clearJection();
        for (int group : c.registered) {
            // Two marks measured where the drawing has them: the identity.
            const QPointF marks[2] = {QPointF(0, 0), QPointF(100, 0)};
            auto identity = QSharedPointer<CProjection>::create();
            identity->calculate(2, marks, marks, 0.1, 64);
            KOutCProjection::ins()->setJection(group, identity);
        }
        QList<bool> oneMark = KAddNewFunction::ins()->specialIdentify();
        for (int i = 0; i < oneMark.size(); ++i)
            oneMark[i] = c.oneMark.contains(i);
        KAddNewFunction::ins()->set_specialIdentify(oneMark);

        LogCapture log;
        ASSERT_TRUE(cutter()->startJob(QStringLiteral("cut")));
        ASSERT_TRUE(jobEnded());
        QStringList worked;
        for (const QString &m : log.messages())
            if (m.startsWith(QLatin1String("currentCutGP==")))
                worked << m.mid(14);
        EXPECT_EQ(worked, c.worked);
        for (const QString &text : c.logged)
            EXPECT_TRUE(log.contains(text)) << text.toStdString();
    }
    KUserSetting::ins()->set_autoLocate(false);
    KAddNewFunction::ins()->set_theoryNew({});
    KAddNewFunction::ins()->set_actualNew({});
    QList<bool> none = KAddNewFunction::ins()->specialIdentify();
    for (bool &entry : none)
        entry = false;
    KAddNewFunction::ins()->set_specialIdentify(none);
}

// An empty job and a job outside the range end at once, without the unload
// move and without "完成".
TEST_F(JobRun, AJobThatCannotRunEndsWithoutMoving)
{
    LogCapture log;
    ASSERT_TRUE(cutter()->startJob(QStringLiteral("cut")));
    ASSERT_TRUE(jobEnded());
    EXPECT_FALSE(log.contains("完成"));
    EXPECT_EQ(jobtranscript::find(jobtranscript::entries(), QStringLiteral("G01")), -1);

    addLine(-10, 10, 60, 10, 1);
    mccsim_record_clear();
    ASSERT_TRUE(cutter()->startJob(QStringLiteral("cut")));
    ASSERT_TRUE(jobEnded());
    EXPECT_TRUE(log.contains("超出切割范围"));
    EXPECT_FALSE(log.contains("完成"));
    EXPECT_EQ(jobtranscript::find(jobtranscript::entries(), QStringLiteral("G01")), -1);
}

// The measurement's start asks first; every job start takes the last
// measurement's results and its traces away, as one undo step.
TEST_F(JobRun, TheMeasurementStartAsksAndEveryStartClearsTheLastMeasurement)
{
    QObject::disconnect(m_answer);
    const QString measureQuestion = QStringLiteral("机床即将开始运动，确定之后开始进行误差测定");
    bool measure = false;
    m_answer = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNo, [&](const QString &text) {
        questions << text;
        KWarning::ins()->set_btRet(text == measureQuestion && measure ? KWarning::yesButton : KWarning::noButton);
        KWarning::ins()->set_btIsEnter(true);
    });
    addLine(10, 10, 60, 10, 1);
    auto trace = KEntityPtr(new KEntityLine(0, 0, 5, 0));
    trace->setLayer(0);
    trace->setFlag(KEntity::Auxiliary, true);
    KDocument::ins()->addEntity(trace);
    KAddNewFunction::ins()->addErrorMeasurPa({}, {{5, 0}, {0, 5}}, {0, 0}, 2, 5);
    KActionDispatch::ins()->clear();

    cutter()->set_errorMeasure(false);
    cutter()->errorMeasureFunction();
    EXPECT_EQ(questions, QStringList {measureQuestion});
    EXPECT_TRUE(cutter()->errorMeasure()) << "No leaves the request";
    EXPECT_FALSE(cutter()->isRunning());
    EXPECT_EQ(cutter()->e_m_circleNumb(), 1);

    measure = true;
    cutter()->errorMeasureFunction();
    ASSERT_TRUE(jobEnded());
    EXPECT_FALSE(cutter()->errorMeasure()) << "the dry run's end clears the request";
    EXPECT_EQ(cutter()->e_m_circleNumb(), 0);
    EXPECT_TRUE(cutter()->e_m_averageRadius().isEmpty());
    int drawn = 0; // the dry run adds its own trace
    for (const KEntityPtr &e : KDocument::ins()->entities())
        drawn += e->testFlag(KEntity::Auxiliary) ? 0 : 1;
    EXPECT_EQ(drawn, 1);
    EXPECT_FALSE(KDocument::ins()->entities().contains(trace));
    EXPECT_EQ(KActionDispatch::ins()->count(), 1);
    KActionDispatch::ins()->QUndoStack::undo(); // the stack's own step back, at any level
    EXPECT_TRUE(KDocument::ins()->entities().contains(trace));
    KActionDispatch::ins()->clear();
}

namespace {

// A job held in a wait of its own with lines still in the card's buffer: the
// Z move to the focus of a galvo drilling layer, on a card whose clock
// stands still, with the laser modulation on as a job would have it.
class HeldJob : public JobRun
{
protected:
    void SetUp() override
    {
        JobRun::SetUp();
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        KLayerParameter::ins()->set_useAxisZ(true);
        QList<double> focus = KProcessParameter::ins()->focusHeight();
        focus[1] = -5;
        KProcessParameter::ins()->set_focusHeight(focus);
        addLine(10, 10, 60, 10, 1);
        setCutTypes({3});
        KMotionManager::ins()->getResponse(QStringLiteral("SPWM OPEN"));
        mccsim_hold(1, motionBuffer, 1);
        mccsim_record_clear();
        ASSERT_TRUE(cutter()->startJob(QStringLiteral("cut")));
        ASSERT_TRUE(waitFor([] { return mccsim_pending(1, motionBuffer) > 0; })) << "the focus move waits in the buffer";
        QThread::msleep(50);
        m_heldAt = int(jobtranscript::entries().size());
    }
    void TearDown() override
    {
        KLayerParameter::ins()->set_useAxisZ(false);
        mccsim_hold(1, motionBuffer, 0);
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        JobRun::TearDown();
    }

    static constexpr int motionBuffer = 1;
    int m_heldAt = 0;
};

} // namespace

TEST_F(HeldJob, AStopSendsTheStopSequenceAndNothingOfTheJobAfterIt)
{
    LogCapture log;
    cutter()->stop();
    // Held on the card, the job ends only through the stop.
    EXPECT_TRUE(jobEnded());
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    const QList<Entry> transcript = jobtranscript::entries();
    jobtranscript::expectStopSequence(transcript, m_heldAt, true);
    EXPECT_EQ(mccsim_laser_on(1, 1), 0) << "the laser is off";
    EXPECT_EQ(mccsim_pending(1, motionBuffer), 0) << "the buffer close dropped the job's lines";
    EXPECT_EQ(jobtranscript::find(transcript, QStringLiteral("G01X"), m_heldAt), -1) << "no unload move after a stop";
    EXPECT_EQ(cutter()->cuttingMode(), "idle");
    // A stop while idle, and a second stop, each run the sequence once more.
    mccsim_record_clear();
    cutter()->stop();
    cutter()->stop();
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    EXPECT_EQ(jobtranscript::texts(jobtranscript::entries()).count(QStringLiteral("SPWM CLOSE")), 1);
}

// While a job runs, every operator action that would move an axis or fire
// the laser is refused with a log line and reaches nothing; pause is not.
TEST_F(HeldJob, TheOperatorsMachineActionsAreRefusedWhileTheJobRuns)
{
    struct Case
    {
        const char *what;
        std::function<void()> press;
    };
    const std::vector<Case> cases {
        {"开始", [] { KCutter::ins()->cut(); }},
        {"空走", [] { KCutter::ins()->runTrack(); }},
        {"走边框", [] { KCutter::ins()->runBorder(); }},
        {"切割测试图形", [] { KCutter::ins()->cutTestModel(); }},
        {"回到零点", [] { KCutter::ins()->moveToZero(); }},
        {"手动移动", [] { KCutter::ins()->jogHandleStep(5, 1, 1); }},
        {"回零", [] { KCutter::ins()->searchHome(); }},
        {"辅助轴回零", [] { KCutter::ins()->otherAxsiSearchHome(); }},
        {"点射", [] { KCutter::ins()->laserShort(); }},
        {"激光", [] { KCutter::ins()->buttonOpen_Closelaser(true); }},
        {"手动出光", [] { KCutter::ins()->beginHeldAction(QStringLiteral("手动出光")); }},
    };
    const int machine = MCCSIM_REC_MOTOR | MCCSIM_REC_LASER | MCCSIM_REC_LINE;
    EXPECT_EQ(cutter()->machineBusy(), QStringLiteral("加工中"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const int before = mccsim_record_count(1, machine);
        c.press();
        QThreadPool::globalInstance()->waitForDone(5000);
        EXPECT_TRUE(log.contains(QStringLiteral("加工中，%1被拒绝").arg(QString::fromUtf8(c.what))));
        EXPECT_EQ(mccsim_record_count(1, machine), before);
        EXPECT_FALSE(cutter()->cuttingProcess().stopRequest);
        EXPECT_EQ(cutter()->heldAction(), QString());
    }
    EXPECT_FALSE(KMotionDialogs::ins()->consoleAllowed());
    cutter()->pause();
    EXPECT_TRUE(cutter()->isPaused()) << "pause is never refused";
    cutter()->resume();

    // The stop holds the machine until the job's thread has sent its last
    // line. Each output and stop command takes a while on the card, so the
    // thread's own closing, which follows the stop's, still runs when the
    // stop returns.
    bool threadRan = false, runningAtStop = false;
    QObject context;
    cutter()->onStopped(&context, [&] {
        threadRan = cutter()->cuttingProcess().isRunning();
        runningAtStop = cutter()->isRunning();
    });
    mccsim_fault_latency(1, MCCSIM_CLASS_O | MCCSIM_CLASS_S, 50'000, 0, 1);
    cutter()->stop();
    ASSERT_TRUE(threadRan) << "the job's thread ended before the stop";
    EXPECT_TRUE(runningAtStop) << "isRunning fell while the job's thread still closed";
    EXPECT_TRUE(jobEnded());
    mccsim_fault_latency(1, 0, 0, 0, 0);
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    EXPECT_EQ(cutter()->machineBusy(), QString());
}

namespace {

// The idle machine on a fast simulated card.
class HeldAction : public CutterTest
{
protected:
    void SetUp() override
    {
        CutterTest::SetUp();
        ASSERT_TRUE(openFastSimulatedCard());
    }
    void TearDown() override { KMotionManager::ins()->closeCard(); }
};

} // namespace

// A held manual action keeps every other operator action out, its own
// control's presses in, and ends only by its own end.
TEST_F(HeldAction, HoldsTheMachineUntilItsOwnEnd)
{
    const QString shot = QStringLiteral("手动出光");
    ASSERT_TRUE(cutter()->beginHeldAction(shot));
    EXPECT_EQ(cutter()->heldAction(), shot);
    EXPECT_EQ(cutter()->machineBusy(), QStringLiteral("手动出光中"));
    {
        LogCapture log;
        cutter()->cut();
        EXPECT_TRUE(log.contains(QStringLiteral("手动出光中，开始被拒绝")));
        EXPECT_FALSE(cutter()->cuttingProcess().isRunning());
        EXPECT_FALSE(cutter()->beginHeldAction(KCutter::jogHold));
        EXPECT_TRUE(log.contains(QStringLiteral("手动出光中，点动被拒绝")));
        const int before = mccsim_record_count(1, MCCSIM_REC_MOTOR);
        cutter()->jogHandleStep(5, 1, 1);
        EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_MOTOR), before);
    }
    EXPECT_TRUE(cutter()->beginHeldAction(shot)) << "a second press of its own control";
    cutter()->endHeldAction(KCutter::jogHold);
    EXPECT_EQ(cutter()->heldAction(), shot) << "another action's end ends nothing";
    cutter()->endHeldAction(shot);
    EXPECT_EQ(cutter()->machineBusy(), QString());

    // The jog pad's own steps pass its hold.
    ASSERT_TRUE(cutter()->beginHeldAction(KCutter::jogHold));
    mccsim_record_clear();
    cutter()->jogHandleStep(5, 1, 1);
    EXPECT_GT(mccsim_record_count(1, MCCSIM_REC_MOTOR | MCCSIM_REC_CMD), 0);
    {
        LogCapture log;
        cutter()->moveToZero();
        EXPECT_TRUE(log.contains(QStringLiteral("点动中，回到零点被拒绝")));
    }
    cutter()->endHeldAction(KCutter::jogHold);
    KMotionManager::ins()->stopMoving(1);
    EXPECT_EQ(cutter()->machineBusy(), QString());
}

TEST_F(HeldJob, ALostCardEndsTheJobWithoutFinishing)
{
    LogCapture log;
    mccsim_fault_link_drop(1, 0, MCCSIM_LINK_DROP_FOREVER);
    EXPECT_TRUE(jobEnded());
    EXPECT_TRUE(log.contains("板卡 1 连接不上"));
    EXPECT_FALSE(log.contains("完成"));
    EXPECT_FALSE(cutter()->isRunning());
    // Starts are refused while the card is lost.
    EXPECT_FALSE(cutter()->startJob(QStringLiteral("cut")));
    EXPECT_FALSE(cutter()->cuttingProcess().isRunning());
}

TEST_F(HeldJob, ACardThatStillListensHasItsLaserSwitchedOff)
{
    LogCapture log;
    ASSERT_EQ(mccsim_laser_on(1, 1), 1);
    // The card stops answering its buffer polls but still hears commands.
    mccsim_fault_reply_fail(1, "PR", -1);
    EXPECT_TRUE(jobEnded());
    EXPECT_TRUE(log.contains("板卡 1 连接不上"));
    EXPECT_FALSE(log.contains("完成"));
    EXPECT_EQ(mccsim_laser_on(1, 1), 0) << "the laser went off through the door the latch leaves open";
    mccsim_fault_reply_fail(1, "PR", 0);
}

namespace {

// Ways out of a job started by "开始": the operator's stop mid-path and the
// job's own failures. Every one leaves the machine as the operator's stop
// does. Air and vacuum are in use, so that their outputs are switched.
class WayOut : public JobRun
{
protected:
    void SetUp() override
    {
        JobRun::SetUp();
        KLayerParameter::ins()->set_useAir(true);
        KLayerParameter::ins()->set_useAdsorb(true);
        addLine(10, 10, 60, 10, 1);
        addLine(10, 20, 60, 20, 2);
        setCutTypes({0, 0});
        // The first start asks for homing: answered No, the job starts.
        answer = KWarning::noButton;
    }
    void TearDown() override
    {
        KLayerParameter::ins()->set_useAir(false);
        KLayerParameter::ins()->set_useAdsorb(false);
        cutter()->set_customerName(QString());
        KLaserAllTyep::ins()->portDisconnect();
        KLaserAllTyep::ins()->set_laserTypeInde(KLaserAllTyep::General);
        serialports::setEnumerator({});
        mccsim_hold(1, motionBuffer, 0);
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        SET_LAYER_ENTRY(KProcessParameter::ins(), laserOffDelay, 2, 0.0);
        JobRun::TearDown();
    }

    static bool output(int word, int pin)
    {
        unsigned int bits = 0;
        mccsim_get_output(1, word, &bits);
        return (bits >> pin) & 1u;
    }

    // The machine as the stop leaves it: after the last program line the card
    // ran, the stop sequence with the buffer open; laser off, outputs 2/3/4
    // off/on/off, air and vacuum off, extended output 5 off; for a failure
    // its reason shown, and no "完成".
    void expectLeftSafe(const LogCapture &log, const QString &reason)
    {
        ASSERT_TRUE(jobEnded());
        ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
        const QList<Entry> transcript = jobtranscript::entries();
        int lastLine = -1;
        for (int i = 0; i < transcript.size(); ++i)
            if (transcript.at(i).kind == MCCSIM_REC_LINE)
                lastLine = i;
        ASSERT_GE(lastLine, 0) << "the job had begun to cut";
        jobtranscript::expectStopSequence(transcript, lastLine + 1, true);
        EXPECT_EQ(mccsim_laser_on(1, 1), 0) << "laser off";
        EXPECT_FALSE(output(MCCSIM_WORD_GP, 2));
        EXPECT_TRUE(output(MCCSIM_WORD_GP, 3)) << "the idle lamp";
        EXPECT_FALSE(output(MCCSIM_WORD_GP, 4));
        EXPECT_FALSE(output(MCCSIM_WORD_GP, KDualPlatform::ins()->airNoticeIo())) << "air off";
        EXPECT_FALSE(output(MCCSIM_WORD_GP, KDualPlatform::ins()->adsorNoticeIo())) << "vacuum off";
        EXPECT_FALSE(output(MCCSIM_WORD_L32, 5)) << "extended output 5 off";
        if (!reason.isEmpty()) {
            EXPECT_FALSE(log.contains("完成"));
            EXPECT_TRUE(log.contains(reason)) << reason.toStdString();
            EXPECT_TRUE(KCutter::ins()->alarmInformation().contains(reason)) << "shown";
        }
        EXPECT_EQ(cutter()->cuttingMode(), "idle");
    }

    static constexpr int motionBuffer = 1;
};

} // namespace

TEST_F(WayOut, AStopMidPath)
{
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    LogCapture log;
    cutter()->begineCut();
    ASSERT_TRUE(cutter()->isRunning());
    // The card's time moves until the laser burns along the first line.
    for (int i = 0; i < 20000 && mccsim_laser_on(1, 1) == 0; ++i) {
        mccsim_advance_us(1000);
        QThread::usleep(200);
    }
    ASSERT_EQ(mccsim_laser_on(1, 1), 1) << "mid-path";
    cutter()->stop();
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    expectLeftSafe(log, QString());
}

// Fault: a value that fails in the job ended it as a finished one, the
// closing commands dropped by the stop's gate, "完成" logged.
TEST_F(WayOut, AnErrorInTheSecondLayer)
{
    cutter()->set_customerName(QStringLiteral("bex_ra"));
    // A hand-edited value the start check does not look at.
    SET_LAYER_ENTRY(KProcessParameter::ins(), laserOffDelay, 2, std::numeric_limits<double>::infinity());
    LogCapture log;
    cutter()->begineCut();
    expectLeftSafe(log, QStringLiteral("laserOffDelay"));
}

// Fault: the set-up's refusal was ignored and the layer cut with the previous
// layer's pulse line and power.
TEST_F(WayOut, TheLaserPortClosedAfterTheFirstLayer)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.isOpen());
    const QString path = peer.slavePath();
    serialports::setEnumerator([path] { return QStringList {path}; });
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    laser->set_laserTypeInde(KLaserAllTyep::Blazer);
    laser->set_currentPortName(path);
    laser->updateAvailablePorts(); // the port timer's work
    ASSERT_TRUE(laser->isConnectSuc());
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    mccsim_hold(1, motionBuffer, 1);
    LogCapture log;
    cutter()->begineCut();
    // Held at the first layer's jump, its laser set up.
    ASSERT_TRUE(waitFor([] { return mccsim_pending(1, motionBuffer) > 0; }));
    laser->portDisconnect();
    mccsim_hold(1, motionBuffer, 0);
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    expectLeftSafe(log, QStringLiteral("图层 2的激光设置未送达激光器：激光器串口 %1 未连接").arg(path));
    EXPECT_GE(jobtranscript::find(jobtranscript::entries(), QStringLiteral("G12X")), 0)
        << "the card line still went out";
}

// Every start passes the job's start check before anything moves: refused
// with the layer and setting named, no program line sent, the outputs back
// at rest, no "完成".
TEST_F(WayOut, TheStartCheckRefusesWhatCannotCut)
{
    KUserSetting *user = KUserSetting::ins();
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    struct Case
    {
        const char *what;
        std::function<void()> set;
        const char *named;
    };
    const std::vector<Case> cases {
        {"ink removal on bex_ra with its defaults",
         [this] {
             cutter()->set_customerName(QStringLiteral("bex_ra"));
             KMachineSetting::ins()->set_existInkRemoval(true);
         },
         "图层 1 的 inkRemovalFreq 必须大于 0"},
        {"sphere with material height 0",
         [user] {
             user->set_useMicroStep(true);
             user->set_circleFace_Enable(true);
             user->set_circleRectWidth(100);
             user->set_circleRectHeight(100);
             user->set_circleFace_ChordHeight(0);
         },
         "circleFace_ChordHeight"},
        {"a BLAZER laser whose port is closed",
         [laser] {
             laser->set_laserTypeInde(KLaserAllTyep::Blazer);
             laser->set_currentPortName(QStringLiteral("COM3"));
         },
         "激光器串口 COM3 未连接"},
        {"a layer without a finite pulse line",
         [] { SET_LAYER_ENTRY(KProcessParameter::ins(), laserFreq, 2, 0.0); },
         "图层 2 的激光参数不能使用：frequency = 0"},
    };
    HandleBoxProcessor pendant([](const QString &) {});
    const std::vector<std::pair<const char *, std::function<void()>>> starts {
        {"开始", [] { KCutter::ins()->begineCut(); }},
        {"the pendant's key 11", [&pendant] { pendant.key11Pressed(); }},
    };
    for (const Case &c : cases) {
        for (const auto &start : starts) {
            SCOPED_TRACE(std::string(c.what) + ", " + start.first);
            c.set();
            mccsim_record_clear();
            // The last refusal's warning is over: under an alarm the lamps stay as they are.
            KWarning::ins()->set_isShowWarning(false);
            cutter()->set_alarm(false);
            LogCapture log;
            start.second();
            // The pendant's start runs on the window's thread: its refusal comes there.
            EXPECT_TRUE(waitFor([&] { return log.contains(QString::fromUtf8(c.named)); }));
            ASSERT_TRUE(jobEnded());
            EXPECT_TRUE(cutter()->alarmInformation().contains(QString::fromUtf8(c.named))) << "shown";
            EXPECT_FALSE(log.contains("完成"));
            EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_LINE), 0) << "nothing moved";
            EXPECT_TRUE(output(MCCSIM_WORD_GP, 3)) << "the idle lamp";
            EXPECT_FALSE(output(MCCSIM_WORD_GP, 4));
            EXPECT_FALSE(output(MCCSIM_WORD_GP, KDualPlatform::ins()->adsorNoticeIo())) << "vacuum off";
            EXPECT_FALSE(output(MCCSIM_WORD_L32, 5));
        }
        // Back to a machine that cuts.
        cutter()->set_customerName(QString());
        KMachineSetting::ins()->set_existInkRemoval(false);
        user->restoreDefaults();
        laser->set_laserTypeInde(KLaserAllTyep::General);
        SET_LAYER_ENTRY(KProcessParameter::ins(), laserFreq, 2, 30000.0);
    }
    KWarning::ins()->set_isShowWarning(false);
}

// Fault: the vision page's location, started while a stopped job's thread
// still ran, withdrew that job's stop request; the job then went on to its
// unload move.
TEST_F(JobRun, TheMarkLocationWaitsForAStoppedJobToEnd)
{
    // The test figure's job asks for a size and waits for the answer.
    std::atomic<bool> asked {false};
    const auto question =
        QObject::connect(KWarning::ins(), &KWarning::notifyBoxYes, [&asked] { asked = true; });
    cutter()->set_testModelParam(0);
    ASSERT_TRUE(cutter()->startJob(QStringLiteral("cutTestModel")));
    ASSERT_TRUE(waitFor([&asked] { return asked.load(); }));
    cutter()->stop();
    ASSERT_TRUE(cutter()->cuttingProcess().isRunning()) << "its thread still waits";
    const int stoppedAt = int(jobtranscript::entries().size());
    LogCapture log;
    KModifyFunction::ins()->execAutoMarkLoc();
    EXPECT_TRUE(log.contains(QStringLiteral("加工中，不允许自动识别")));
    EXPECT_TRUE(cutter()->cuttingProcess().stopRequest) << "the stop request kept";
    KWarning::ins()->set_btIsEnter(true);
    ASSERT_TRUE(jobEnded());
    QObject::disconnect(question);
    const QList<Entry> transcript = jobtranscript::entries();
    for (int i = stoppedAt; i < transcript.size(); ++i)
        EXPECT_NE(transcript.at(i).kind, MCCSIM_REC_LINE) << transcript.at(i).text.toStdString();
    waitFor([] { return !KCutter::ins()->isCutStoping(); });
    QThreadPool::globalInstance()->waitForDone();
}

namespace {

// Convex cap height (mm) over a chord of 2a at distance d from the cap's
// centre, for material height h: zero off the cap.
double capRise(double d, double a, double h)
{
    const double r = (h * h + a * a) / (2 * h); // sphere radius
    return d < a ? std::sqrt(r * r - d * d) - (r - h) : 0.0;
}

} // namespace

// Fault: table 2 cut on table 1's sphere (start point and area), though the
// circle-face page edits a set per table.
TEST_F(JobRun, SphereCuttingFollowsTheSetOfTheTableChosen)
{
    QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    counts[1] = 1000; // the card's X is the drawing's X
    KDeviceConfig::ins()->set_countPerUnit(counts);
    KLayerParameter::ins()->set_useAxisZ(true);
    KUserSetting *user = KUserSetting::ins();
    user->set_useMicroStep(true);
    user->set_circleFace_Enable(true);
    user->set_circleFace_ChordHeight(2);
    // Table 1: a cap of half chord 50 about (50, 50); table 2: of 25 about (125, 25).
    user->set_circleFace_StartX(0);
    user->set_circleFace_StartY(0);
    user->set_circleRectWidth(60);
    user->set_circleRectHeight(80);
    user->set_circleFace_StartX2(100);
    user->set_circleFace_StartY2(0);
    user->set_circleRectWidth2(30);
    user->set_circleRectHeight2(40);
    struct Cap
    {
        QPointF centre;
        double a;
    };
    const Cap caps[] = {{{50, 50}, 50}, {{125, 25}, 25}};
    // Each line runs through one cap's centre and across the other cap, and
    // ends off both.
    addLine(0, 50, 200, 50, 1);
    addLine(0, 25, 200, 25, 1);
    static const QRegularExpression point(QStringLiteral("G30X(-?[\\d.]+)Y(-?[\\d.]+)Z(-?[\\d.]+)"));
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "table 2" : "table 1");
        KDualPlatform::ins()->platFormChange(second); // the "平台2" switch
        mccsim_record_clear();
        LogCapture log;
        cutter()->begineCut();
        ASSERT_TRUE(jobEnded());
        ASSERT_TRUE(log.contains("完成")) << qPrintable(log.messages().join('\n'));
        const Cap &cap = caps[second];
        const Cap &other = caps[!second];
        struct Point
        {
            QPointF at;
            double z;
        };
        QList<Point> points;
        double focus = qQNaN(); // Z off the cap
        for (const QString &text : jobtranscript::texts(jobtranscript::entries())) {
            auto it = point.globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                const Point p {{m.captured(1).toDouble(), m.captured(2).toDouble()}, m.captured(3).toDouble()};
                points.append(p);
                if (QLineF(p.at, cap.centre).length() > cap.a + 1)
                    focus = p.z;
            }
        }
        ASSERT_GT(points.size(), 20);
        ASSERT_TRUE(std::isfinite(focus)) << "the lines run off the cap";
        int onOtherCapOnly = 0, wrong = 0;
        QString firstWrong;
        for (const Point &p : points) {
            const double d = QLineF(p.at, cap.centre).length();
            const double expected = focus - capRise(d, cap.a, 2);
            if (std::abs(p.z - expected) > 1e-4 && wrong++ == 0)
                firstWrong = QStringLiteral("(%1, %2): Z %3, expected %4").arg(p.at.x()).arg(p.at.y()).arg(p.z).arg(expected);
            onOtherCapOnly += d > cap.a && capRise(QLineF(p.at, other.centre).length(), other.a, 2) > 0.1;
        }
        EXPECT_EQ(wrong, 0) << "of " << points.size() << " points; the first " << qPrintable(firstWrong);
        EXPECT_GT(onOtherCapOnly, 0) << "the path crosses the other table's cap, where Z stays level";
    }
    KDualPlatform::ins()->platFormChange(false);
    user->restoreDefaults();
    KLayerParameter::ins()->set_useAxisZ(false);
}
