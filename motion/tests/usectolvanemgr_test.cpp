// The bridge to the flying-scan library: managers, worker and parameters,
// against the simulated card.
#include "cardtesting.h"
#include "flyjobtesting.h"
#include "cutting/kcutter.h"
#include "devices/klaseralltyep.h"
#include "lasertrack.h"
#include "logcapture.h"
#include "motion/kmcclibrary.h"
#include "motion/usectolvanemgr.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/koperatornotice.h"
#include "settings/kprocessparameter.h"

#include <gtest/gtest.h>

#include <QMutex>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace usectolvanemgr_test {
namespace {

using namespace NS_ORV_OTV2;
using namespace flyjobtesting;

// Boxes are answered at once and remembered.
class RecordingNotice : public KOperatorNotice
{
public:
    // A box can come from a flight's worker while the test thread reads the list, so both sides
    // lock. Title and text are joined with a bar, which lets a test search either with contains().
    void informationBox(const QString &title, const QString &text) override
    {
        QMutexLocker lock(&m_mutex);
        m_boxes << title + "|" + text;
    }
    void warning(const QString &, int) override { }
    QStringList boxes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_boxes;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_boxes;
};

// Gives a test a freshly reset simulated card 1, an open binding, and a notice and log that
// record. The bridge, KCutter and the installed notice are process-wide and outlast a test, so
// SetUp puts the flags back and TearDown frees the managers and withdraws the notice.
class Bridge : public testing::Test
{
protected:
    void SetUp() override
    {
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        mccsim_reset();
        KCutter::ins()->set_stopFlag(false);
        KCutter::ins()->set_noLinkSuccess(false);
        KCutter::ins()->set_flyAndPlanSuccess(false);
        ASSERT_TRUE(binding.open(1, QStringLiteral("192.6.6.6"), 5000));
        binding.getResponse(1, QStringLiteral("a"));
        KOperatorNotice::install(&notice);
        // Cleared last, so commandsSince(1, 0) lists what the test caused and not the traffic of
        // opening the card.
        mccsim_record_clear();
    }
    void TearDown() override
    {
        // The flights must end first: their workers may still use the card and the installed
        // notice, which the lines below take away.
        bridge->denit();
        KOperatorNotice::install(nullptr);
        mccsim_hold(1, MCCSIM_BUFFER_MOTION, 0);
        mccsim_fault_clear(1);
        KCutter::ins()->set_noLinkSuccess(false);
        binding.close(1);
    }

    UseCTolvaneMgr *bridge = UseCTolvaneMgr::ins();
    // The job's thread starts the flights: its ticket goes to their workers.
    flowticket::Carry job {KCutter::ins()->taskTicket(), flowticket::Flow::Job};
    KMccLibrary binding;
    RecordingNotice notice;
    LogCapture log;
};

TEST_F(Bridge, InitBuildsTwelveLinkedManagersAndDenitFreesThem)
{
    bridge->init();
    const QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    CTolvaneMgr *first[UseCTolvaneMgr::Managers] = {};
    for (int n = 0; n < UseCTolvaneMgr::Managers; ++n) {
        CTolvaneMgr *mgr = bridge->manager(n);
        ASSERT_NE(mgr, nullptr) << n;
        first[n] = mgr;
        EXPECT_EQ(mgr->para().pWorkThread, &mgr->worker());
        EXPECT_NE(mgr->para().pFlyStatus, nullptr);
        EXPECT_EQ(mgr->para().pMcc, &mgr->device());
        EXPECT_EQ(mgr->device().nLinked, 1);
        EXPECT_EQ(mgr->device().getScaleAxis1(), int(counts.value(1)));
        EXPECT_EQ(mgr->para().tSkarvel.nWorkMode, 3);
    }
    EXPECT_EQ(bridge->manager(-1), nullptr);
    EXPECT_EQ(bridge->manager(12), nullptr);
    EXPECT_EQ(bridge->manager(16), nullptr);
    // Every device asked for its offsets.
    EXPECT_EQ(cardtesting::countOf(cardtesting::commandsSince(1, 0), "P120"), UseCTolvaneMgr::Managers);

    bridge->init();
    for (int n = 0; n < UseCTolvaneMgr::Managers; ++n)
        EXPECT_EQ(bridge->manager(n), first[n]) << "a second init keeps the managers";

    bridge->denit();
    for (int n = 0; n < UseCTolvaneMgr::Managers; ++n)
        EXPECT_EQ(bridge->manager(n), nullptr);
    bridge->denit();
    EXPECT_EQ(bridge->lingering(), 0);
}

TEST_F(Bridge, WithoutTheCardTheManagersGetAnUnlinkedDevice)
{
    // With this flag set init must not talk to the card, yet it builds complete managers whose
    // devices answer 0 to a send. The record is checked again at the end, because the sends in the
    // loop must not reach the card either.
    KCutter::ins()->set_noLinkSuccess(true);
    bridge->init();
    EXPECT_TRUE(cardtesting::commandsSince(1, 0).isEmpty());
    for (int n = 0; n < UseCTolvaneMgr::Managers; ++n) {
        CTolvaneMgr *mgr = bridge->manager(n);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->para().pMcc, &mgr->device());
        EXPECT_EQ(mgr->para().pWorkThread, &mgr->worker());
        EXPECT_EQ(mgr->device().nLinked, 0);
        EXPECT_EQ(mgr->device().sendLine("G04X1"), 0);
        EXPECT_EQ(mgr->device().sendCommandWithReply("P110"), 0);
    }
    EXPECT_TRUE(cardtesting::commandsSince(1, 0).isEmpty());
}

// Distance of a point from the outline of an axis-aligned square.
double fromSquare(double px, double py, double x, double y, double size)
{
    // Positive only outside the square's x range: for x = 0 and size 2, px = 3 gives max(-3, 0, 1)
    // = 1 and px = 1 gives 0.
    const double dx = std::max({x - px, 0.0, px - (x + size)});
    const double dy = std::max({y - py, 0.0, py - (y + size)});
    if (dx > 0 || dy > 0)
        return std::hypot(dx, dy);
    // Inside, the nearest edge counts, so a shot into the middle is an error too: the centre of a
    // square of size 2 gives 1.
    return std::min({px - x, x + size - px, py - y, y + size - py});
}

// The largest distance of the laser-on track from the three squares moved by dx.
double worstFromSquares(double dx)
{
    // The squares start at x = 0, 10 and 20, plus dx. A point is measured against the nearest one;
    // 1e9 merely loses to the first real distance.
    return lasertrack::worstDistance([dx](double x, double y) {
        double nearest = 1e9;
        for (int k = 0; k < 3; ++k)
            nearest = std::min(nearest, fromSquare(x, y, 10.0 * k + dx, 0, 2));
        return nearest;
    });
}

// Plans and then flies the three squares on layer's own parameters, on the
// worker, as the cutting thread runs them.
void planAndFly(CTolvaneMgr *mgr, int layer, const LogCapture &log)
{
    // Both phases report through the one flyAndPlanSuccess flag, so it is checked after each of
    // them. Drills and parameters go in once, before the plan, and are not set again for the
    // flight.
    addSquares(mgr);
    TSkarvelPara s;
    s.Init();
    TLayersPara l;
    TDevicePara d;
    UseCTolvaneMgr::ins()->set2DSkarvelPara(s, l, d, layer);
    mgr->setInitPara(s, l, d);
    ASSERT_EQ(mgr->startFly(CTolvaneMgr::Plan), 1);
    ASSERT_TRUE(ends(mgr));
    ASSERT_TRUE(KCutter::ins()->flyAndPlanSuccess()) << qPrintable(log.messages().join('\n'));
    mgr->setScannerOffset1(0, 0);
    // Drops what the plan phase sent, so the track measured afterwards is the flight's alone.
    mccsim_record_clear();
    ASSERT_EQ(mgr->startFly(CTolvaneMgr::Fly), 1);
    ASSERT_TRUE(ends(mgr));
    ASSERT_TRUE(KCutter::ins()->flyAndPlanSuccess()) << qPrintable(log.messages().join('\n'));
}

TEST_F(Bridge, ALayersDrillsArePlannedThenFlownOnTheWorker)
{
    bridge->init();
    CTolvaneMgr *mgr = bridge->manager(1);
    ASSERT_NE(mgr, nullptr);
    planAndFly(mgr, 1, log);
    EXPECT_EQ(mgr->workerState(), CWorkThread::Finished);
    EXPECT_EQ(mgr->worker().exitCode(), 0);
    // Where the laser fired, it fired on a drill (the planner rounds the
    // corners, at the layer's speeds by up to a tenth of a millimetre).
    EXPECT_LT(worstFromSquares(0), 0.15);
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0);
}

TEST_F(Bridge, TheFlyingParametersSwitchTheUserTransformOn)
{
    bridge->init();
    CTolvaneMgr *mgr = bridge->manager(5);
    ASSERT_NE(mgr, nullptr);
    mgr->library().SetCsltPara(1, 0, 0, 1, 5, 0); // 5 mm to the right
    // Switched off by hand, so that only the flying parameters given in planAndFly can switch it
    // on again.
    mgr->enableUserCoordTrans(false);
    planAndFly(mgr, 5, log);
    EXPECT_LT(worstFromSquares(5), 0.15);
    // The moved squares span x = 5 to 7, 15 to 17 and 25 to 27. Their edge at x = 7 lies 3 mm from
    // the unmoved square at 10, so a track that had not moved would fail here.
    EXPECT_GT(worstFromSquares(0), 1);
}

TEST_F(Bridge, AnImmediateStopEndsARunningFlightAsFailed)
{
    bridge->init();
    CTolvaneMgr *mgr = bridge->manager(2);
    ASSERT_NE(mgr, nullptr);
    ASSERT_TRUE(holdAFlight(mgr, 2));

    // A second start is refused and the flight goes on; pause and resume do nothing.
    log.clear();
    EXPECT_EQ(mgr->startFly(CTolvaneMgr::Fly), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("启动二维飞行切割失败")));
    mgr->pause();
    mgr->resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(mgr->isRunning());

    mgr->stop(1);
    ASSERT_TRUE(ends(mgr));
    EXPECT_FALSE(KCutter::ins()->flyAndPlanSuccess());
    EXPECT_TRUE(log.contains(QStringLiteral("用户强制退出"))) << qPrintable(log.messages().join('\n'));
    EXPECT_EQ(mgr->worker().exitCode(), -1);
}

TEST_F(Bridge, AFailedPlanWithoutEntriesLogsTheFixedTextAndShowsTheLibrarysBox)
{
    bridge->init();
    CTolvaneMgr *mgr = bridge->manager(3);
    ASSERT_NE(mgr, nullptr);
    addSquares(mgr);
    TSkarvelPara s;
    s.Init();
    TLayersPara l;
    TDevicePara d;
    // Fills a valid set first; the call also writes nWorkMode, so the bad value has to come after
    // it.
    bridge->set2DSkarvelPara(s, l, d, 3);
    s.nWorkMode = 99; // the library refuses it with a box, not an entry
    mgr->setInitPara(s, l, d);
    // Set beforehand, so that false at the end proves the failed plan cleared it.
    KCutter::ins()->set_flyAndPlanSuccess(true);
    ASSERT_EQ(mgr->startFly(CTolvaneMgr::Plan), 1);
    ASSERT_TRUE(ends(mgr));
    EXPECT_FALSE(KCutter::ins()->flyAndPlanSuccess());
    EXPECT_TRUE(log.contains(UseCTolvaneMgr::planFailureText())) << qPrintable(log.messages().join('\n'));
    ASSERT_EQ(notice.boxes().size(), 1);
    EXPECT_TRUE(notice.boxes().first().contains(QStringLiteral("无效的二维飞行加工模式")));
    EXPECT_TRUE(log.contains(QStringLiteral("无效的二维飞行加工模式")));
}

TEST_F(Bridge, DenitStopsRunningFlights)
{
    bridge->init();
    CTolvaneMgr *mgr = bridge->manager(1);
    ASSERT_NE(mgr, nullptr);
    ASSERT_TRUE(holdAFlight(mgr, 1));
    // No stop() comes before this: denit itself has to end the held flight, and a flight cut short
    // that way counts as failed.
    bridge->denit();
    EXPECT_EQ(bridge->manager(1), nullptr);
    EXPECT_EQ(bridge->lingering(), 0);
    EXPECT_FALSE(KCutter::ins()->flyAndPlanSuccess());
}

TEST_F(Bridge, DrillsAndParametersWaitForTheWorker)
{
    bridge->init();
    CTolvaneMgr *mgr = bridge->manager(1);
    ASSERT_NE(mgr, nullptr);
    ASSERT_TRUE(holdAFlight(mgr, 1));
    log.clear();
    mgr->clearDrills();
    mgr->addDrill(square(0, 0, 1)); // freed, not leaked
    TSkarvelPara s;
    s.Init();
    mgr->setInitPara(s, TLayersPara(), TDevicePara());
    // One entry for each refused call: clearDrills, addDrill and setInitPara.
    EXPECT_EQ(log.count(QStringLiteral("二维飞行线程运行中")), 3);
    EXPECT_EQ(mgr->para().tSkarvel.nWorkMode, 1);
    mgr->stop(1);
    ASSERT_TRUE(ends(mgr));
}

// Restores the settings a parameter test changes.
class FlyingParameters : public Bridge
{
protected:
    void SetUp() override
    {
        Bridge::SetUp();
        // The whole lists are saved, as a test replaces a list even when it changes one entry.
        // They live in singletons, so a value left changed would reach the next test.
        galvoSpeed = layers->mM_lineSpeed();
        freq = layers->mM_laserFreq();
        jumpSpeed = process->lineSpeed();
        laserType = KLaserAllTyep::ins()->laserTypeInde();
    }
    void TearDown() override
    {
        layers->set_mM_lineSpeed(galvoSpeed);
        layers->set_mM_laserFreq(freq);
        process->set_lineSpeed(jumpSpeed);
        KLaserAllTyep::ins()->set_laserTypeInde(laserType);
        Bridge::TearDown();
    }
    // Takes the list by value, so the saved settings stay as they were. The index must already
    // exist in the list.
    template<class T> static QList<T> with(QList<T> list, int index, T value)
    {
        list[index] = value;
        return list;
    }

    KLayerParameter *layers = KLayerParameter::ins();
    KProcessParameter *process = KProcessParameter::ins();
    QList<double> galvoSpeed, freq, jumpSpeed;
    int laserType = 0;
};

TEST_F(FlyingParameters, TheLayersSettingsFillTheThreeBlocks)
{
    // Only entry 4 is changed in the lists, so 350 and 80 in the blocks show that the index picked
    // the entry.
    layers->set_mM_lineSpeed(with(galvoSpeed, 4, 350.0));
    process->set_lineSpeed(with(jumpSpeed, 4, 80.0));
    // The fraction shows that the frequency is cut and not rounded: 20000.9 becomes 20000, where
    // rounding would give 20001.
    layers->set_mM_laserFreq(with(freq, 4, 20000.9));
    struct Case
    {
        int laserType;
        int expected;
    };
    // Type 2 becomes 1 in the block; the other types tried, 0, 1, 3 and 5, become 0.
    for (const Case c : {Case {2, 1}, Case {0, 0}, Case {1, 0}, Case {3, 0}, Case {5, 0}}) {
        KLaserAllTyep::ins()->set_laserTypeInde(c.laserType);
        TSkarvelPara s;
        s.Init();
        TLayersPara l;
        TDevicePara d;
        bridge->set2DSkarvelPara(s, l, d, 4);
        EXPECT_EQ(s.nLaserType, c.expected) << c.laserType;
        EXPECT_EQ(s.fFlyProcDesVel, 350);
        EXPECT_EQ(s.fFlyJumpDesVel, 80);
        EXPECT_EQ(l.aLayer[0].fMarkSpeed, 350);
        EXPECT_EQ(l.aLayer[0].nFreq, 20000);
        EXPECT_EQ(s.nWorkMode, 3);
        EXPECT_EQ(s.fBlockSizeX, layers->mirrorEffectiveRegion().value(4));
        EXPECT_EQ(s.fScannerSizeY, layers->mirrorFlightRegion().value(4));
        EXPECT_EQ(s.nGalvoFollowTimeUs, layers->mirrorFollowTime().value(4));
        EXPECT_EQ(s.nFillOpt, layers->mirrorPathType().value(4));
        EXPECT_EQ(s.fFillPara, 1.0);
        EXPECT_EQ(l.aLayer[0].fJumpSpeed, 100.0);
        EXPECT_EQ(l.aLayer[0].nTurnCnt, 1);
        EXPECT_EQ(l.aLayer[1].fMarkSpeed, TLayersPara().aLayer[1].fMarkSpeed) << "only the first record";
        // The entries of countPerUnit are picked by number: 1 for the X scale, 3 for Z, and 9, cut
        // to an int, for nCaliFactor.
        const QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        EXPECT_EQ(d.fAxisScaleX, counts.value(1));
        EXPECT_EQ(d.fAxisScaleZ, counts.value(3));
        EXPECT_EQ(d.nCaliFactor, int(counts.value(9)));
        EXPECT_EQ(d.fMaxBlockWidth, layers->mirrorFlightRegion().value(4));
        EXPECT_EQ(d.fLinearTransM11, 1);
        EXPECT_EQ(d.f2LinearTransM22, 1);
        EXPECT_EQ(d.fLinearTransXO, 0);
    }
}

TEST_F(FlyingParameters, AnIndexWithoutManagerFillsNothing)
{
    for (int index : {12, 16, -1}) {
        TSkarvelPara s;
        s.Init();
        TLayersPara l;
        TDevicePara d;
        const TSkarvelPara s0 = s;
        bridge->set2DSkarvelPara(s, l, d, index);
        // Compares the bytes from nWorkMode to the end of the struct, so a changed field in that
        // stretch shows without being named. The members before nWorkMode are left out.
        EXPECT_EQ(std::memcmp(&s0.nWorkMode, &s.nWorkMode, sizeof(TSkarvelPara) - offsetof(TSkarvelPara, nWorkMode)),
                  0);
        EXPECT_EQ(d.fAxisScaleX, 0);
        EXPECT_EQ(l.aLayer[0].nTurnCnt, TLayersPara().aLayer[0].nTurnCnt);
        EXPECT_TRUE(log.contains(QStringLiteral("没有管理器")));
    }
}

// A callback that runs until it is released, or until asked to stop when it listens.
class Blocking : public IThreadCallback
{
public:
    explicit Blocking(bool listens)
        : m_listens(listens)
    {
    }
    int run(CWorkThread *thread) override
    {
        // A release ends the loop in either mode; a stop request ends it only when m_listens is
        // set. The sleep keeps the wait from using a whole core.
        while (!m_release.load() && !(m_listens && thread->nStopRequest.load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A released run reports success with 1, a stopped one failure with 0, which the worker
        // turns into exit codes 0 and -1.
        return m_release.load() ? 1 : 0;
    }
    std::atomic<bool> m_release {false};
    bool m_listens;
};

TEST(WorkThread, StartsOnceStopsCooperativelyAndNeverKills)
{
    CHostWorkThread none(nullptr);
    int error = 0;
    // Without a callback nothing can run: start gives 0 and startEx -2, while the running worker
    // below gives 0 and -1. Only startEx tells the two refusals apart.
    EXPECT_EQ(none.start(), 0);
    EXPECT_EQ(none.startEx(error), -2);

    Blocking listening(true);
    CHostWorkThread worker(&listening);
    ASSERT_EQ(worker.start(), 1);
    EXPECT_TRUE(worker.isRunning());
    EXPECT_NE(worker.hThread, nullptr);
    EXPECT_EQ(worker.start(), 0);
    EXPECT_EQ(worker.startEx(error), -1);
    // Suspending only switches the field.
    worker.suspend();
    EXPECT_EQ(worker.nSuspended.load(), 1);
    worker.resume();
    EXPECT_EQ(worker.nSuspended.load(), 0);
    EXPECT_TRUE(worker.stop(5000));
    EXPECT_EQ(worker.state(), CWorkThread::Terminated);
    EXPECT_EQ(worker.exitCode(), -1);
    EXPECT_EQ(worker.hThread, nullptr);

    // A new start clears the stop words; the callback's success is exit code 0.
    listening.m_release = true;
    ASSERT_EQ(worker.start(), 1);
    // The stop above raised this word; left standing, it would end a listening callback at once.
    EXPECT_EQ(worker.nStopRequest.load(), 0);
    ASSERT_TRUE(worker.waitEnded(10000));
    EXPECT_EQ(worker.state(), CWorkThread::Finished);
    EXPECT_EQ(worker.exitCode(), 0);

    // A worker that does not listen is left running, not killed.
    LogCapture log;
    Blocking deaf(false);
    CHostWorkThread stubborn(&deaf);
    ASSERT_EQ(stubborn.start(), 1);
    // The callback ignores the request, so the short wait runs out and stop gives up with false.
    EXPECT_FALSE(stubborn.stop(50));
    EXPECT_TRUE(stubborn.isRunning());
    EXPECT_TRUE(log.contains(QStringLiteral("没有结束")));
    EXPECT_EQ(stubborn.start(), 0);
    // The callback has to return before the test ends, as its thread still uses deaf, a local
    // object.
    deaf.m_release = true;
    EXPECT_TRUE(stubborn.stop(10000));
    EXPECT_FALSE(stubborn.isRunning());
}

} // namespace
} // namespace usectolvanemgr_test
