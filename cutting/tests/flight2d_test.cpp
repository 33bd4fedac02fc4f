// The 2D flight on the cutting thread: the plan kept or made again, layers
// flown in order, failures and stops, against a stand-in of each layer's
// manager whose worker takes a set time and ends as told.
#include "motorjob.h"

#include "cutting/flight2d.h"
#include "motion/usectolvanemgr.h"
#include "platform/mccdll/mccsim.h"
#include "document/kcircleentity.h"
#include "settings/kmachinesetting.h"
#include "testsupport/lasertrack.h"
#include "testsupport/logcapture.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

namespace flight2d_test {

using namespace motorjob;
using namespace flight2d;

namespace {

struct Start
{
    int layer;
    int mode; // 0 plan, 1 fly
    bool operator==(const Start &o) const { return layer == o.layer && mode == o.mode; }
};

// One layer's manager: its worker runs workMs (or until told to stop), then
// writes the outcome to the job controller as the bridge's worker does.
class FakeManager : public FlightManager
{
public:
    FakeManager(int layer, QList<Start> &starts)
        : m_layer(layer)
        , m_starts(starts)
    {
    }
    ~FakeManager() override { join(); }

    void clearDrills() override
    {
        drills.clear();
        ++clears;
    }
    void addDrill(const DrillPolygon &polygon) override { drills.push_back(polygon); }
    QByteArray fillParameters(int layer) override
    {
        EXPECT_EQ(layer, m_layer);
        return parameters;
    }
    void setInitPara() override { ++initParas; }
    bool startFly(int mode) override
    {
        m_starts.append({m_layer, mode});
        lastStart = mode;
        if (startFails)
            return false;
        join();
        m_stop = false;
        endedByStop = false;
        m_running = true;
        m_worker = std::thread([this] {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < workMs && !(m_stop && honoursStop))
                QThread::msleep(2);
            endedByStop = m_stop && honoursStop;
            KCutter::ins()->set_flyAndPlanSuccess(succeeds && !m_stop);
            m_running = false;
        });
        return true;
    }
    bool running() const override { return m_running; }
    void stop(int way) override
    {
        EXPECT_EQ(way, 1);
        ++stops;
        m_stop = true;
    }
    void setScannerOffset1(double x, double y) override { offset = QPointF(x, y); }

    std::vector<DrillPolygon> drills;
    int clears = 0;
    int initParas = 0;
    int stops = 0;
    QPointF offset {-1, -1};
    QByteArray parameters = "blocks";
    int workMs = 20;
    bool succeeds = true;
    bool startFails = false;
    bool honoursStop = true;
    std::atomic<int> lastStart {-1}; // read by the stopping thread
    std::atomic<bool> endedByStop {false}; // the last worker ended on a stop, not on its time

private:
    void join()
    {
        if (m_worker.joinable())
            m_worker.join();
    }
    int m_layer;
    QList<Start> &m_starts;
    std::thread m_worker;
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_stop {false};
};

KEntityPtr hole(double x, double y, int layer, double r = 0.5)
{
    KEntityPtr e(new KEntityCircle(x, y, r, 0, false));
    e->setLayer(unsigned(layer));
    return e;
}

class Flight2D : public MotorCutting
{
protected:
    void SetUp() override
    {
        MotorCutting::SetUp();
        for (int layer : {1, 2, 3})
            managers[layer] = std::make_unique<FakeManager>(layer, starts);
        process().flightPlanCache.clear();
        process().setFlightManagers([this](int layer) -> FlightManager * {
            auto it = managers.find(layer);
            return it == managers.end() ? nullptr : it->second.get();
        });
        cutter()->set_planEntLayerChange(false);
    }
    void TearDown() override
    {
        process().stopRequest = false;
        process().setFlightManagers({});
        managers.clear();
        MotorCutting::TearDown();
    }

public: // the cases' set-ups reach these
    static KCuttingProcess &process() { return cutter()->cuttingProcess(); }
    FakeManager &manager(int layer) { return *managers.at(layer); }
    QList<Start> plans() const
    {
        QList<Start> out;
        for (const Start &s : starts)
            if (s.mode == 0)
                out << s;
        return out;
    }

    // Sets the stop request once manager layer's worker has started.
    std::thread stopWhenStarted(int layer, int mode)
    {
        FakeManager *m = &manager(layer);
        m->lastStart = -1;
        return std::thread([m, mode] {
            QElapsedTimer t;
            t.start();
            while (m->lastStart != mode && t.elapsed() < hangGuardMs)
                QThread::msleep(1);
            QThread::msleep(30);
            KCutter::ins()->cuttingProcess().requestStop();
        });
    }

    QList<Start> starts;
    std::map<int, std::unique_ptr<FakeManager>> managers;
};

} // namespace

TEST_F(Flight2D, ARepeatedJobKeepsItsPlanAndAnyChangeMakesANewOne)
{
    const QList<KEntityList> job {{hole(10, 10, 1), hole(30, 10, 1)}, {hole(50, 50, 2)}};
    ASSERT_TRUE(process().plan2DFlight(job));
    EXPECT_EQ(plans(), (QList<Start> {{1, 0}, {2, 0}}));
    EXPECT_EQ(manager(1).drills.size(), 2u);
    EXPECT_EQ(manager(1).drills.at(0), hole(10, 10, 1)->toPoints(DrillTolerance)) << "each primitive's polygon";

    struct Case
    {
        const char *what;
        std::function<QList<KEntityList>()> change; // the job after the change
        bool replans;
    };
    const Case cases[] = {
        {"the same job", [&] { return job; }, false},
        // Same count, same box centre: a key of count and centre flew the old plan.
        {"two holes moved symmetrically",
         [&] { return QList<KEntityList> {{hole(12, 10, 1), hole(28, 10, 1)}, {hole(50, 50, 2)}}; }, true},
        {"a parameter block changed",
         [&] {
             manager(2).parameters = "other blocks";
             return job;
         },
         true},
        {"a layer parameter flagged", [&] {
             cutter()->set_planEntLayerChange(true);
             return job;
         },
         true},
        {"the drill count", [&] {
             SET_LAYER_ENTRY(KLayerParameter::ins(), mM_allCutNumb, 1, 2);
             return job;
         },
         true},
        {"one layer fewer", [&] { return QList<KEntityList> {job.first()}; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // From the plan of the original job.
        ASSERT_TRUE(process().plan2DFlight(job));
        starts.clear();
        const int clears = manager(1).clears;
        const QList<KEntityList> changed = c.change();
        ASSERT_TRUE(process().plan2DFlight(changed));
        EXPECT_EQ(!plans().isEmpty(), c.replans);
        EXPECT_EQ(manager(1).clears > clears, c.replans) << "drills handed over again";
        EXPECT_FALSE(cutter()->planEntLayerChange());
        manager(2).parameters = "blocks";
        SET_LAYER_ENTRY(KLayerParameter::ins(), mM_allCutNumb, 1, 1);
    }
}

TEST_F(Flight2D, EveryPrimitiveIsHandedOverAsOftenAsTheLayerDrills)
{
    SET_LAYER_ENTRY(KLayerParameter::ins(), mM_allCutNumb, 1, 3);
    ASSERT_TRUE(process().plan2DFlight({{hole(10, 10, 1), hole(20, 10, 1, 2)}}));
    ASSERT_EQ(manager(1).drills.size(), 6u);
    EXPECT_EQ(manager(1).drills.at(2), hole(10, 10, 1)->toPoints(DrillTolerance));
    EXPECT_EQ(manager(1).drills.at(3), hole(20, 10, 1, 2)->toPoints(DrillTolerance));
    EXPECT_EQ(manager(1).initParas, 1);
    // An empty job plans nothing and keeps an empty plan.
    starts.clear();
    EXPECT_TRUE(process().plan2DFlight({}));
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_TRUE(process().flightPlanCache.isEmpty());
}

TEST_F(Flight2D, LayersFlyInAscendingOrderEachByItsManager)
{
    LogCapture log;
    ASSERT_TRUE(process().run2DFlight({hole(10, 10, 3), hole(20, 10, 1), hole(30, 10, 3), hole(40, 10, 2)}));
    EXPECT_EQ(starts, (QList<Start> {{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(manager(3).drills.size(), 2u);
    EXPECT_EQ(manager(2).offset, QPointF(0, 0));
    EXPECT_FALSE(cutter()->isFlying());
    EXPECT_TRUE(log.contains("开始二维飞行"));
    EXPECT_TRUE(log.contains("图层 3 飞行时间"));
    EXPECT_TRUE(log.contains("结束二维飞行"));
    const QStringList commands = jobtranscript::recordTexts(1, MCCSIM_REC_CMD);
    EXPECT_TRUE(commands.contains(QStringLiteral("R"))) << "the card resumed after the flight";

    // Repeated: flown at once, without planning.
    starts.clear();
    ASSERT_TRUE(process().run2DFlight({hole(10, 10, 3), hole(20, 10, 1), hole(30, 10, 3), hole(40, 10, 2)}));
    EXPECT_EQ(starts, (QList<Start> {{1, 1}, {2, 1}, {3, 1}}));
}

TEST_F(Flight2D, AFailedLayerEndsThePlanningAndTheFlight)
{
    struct Case
    {
        const char *what;
        std::function<void(Flight2D &)> arrange;
        QList<Start> starts;
        const char *logged;
    };
    const Case cases[] = {
        {"planning of layer 2 fails", [](Flight2D &t) { t.manager(2).succeeds = false; }, {{1, 0}, {2, 0}},
         "图层 2 规划失败"},
        {"the worker of layer 2 does not start", [](Flight2D &t) { t.manager(2).startFails = true; },
         {{1, 0}, {2, 0}}, "图层 2 规划失败"},
        {"the flight of layer 1 fails",
         [](Flight2D &t) {
             // Plans succeed; the first flight does not.
             t.manager(1).succeeds = true;
             ASSERT_TRUE(t.process().plan2DFlight({{hole(10, 10, 1)}, {hole(40, 10, 2)}, {hole(50, 10, 3)}}));
             t.starts.clear();
             t.manager(1).succeeds = false;
         },
         {{1, 1}}, "图层 1 二维飞行失败"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (auto &m : managers) {
            m.second->succeeds = true;
            m.second->startFails = false;
        }
        process().flightPlanCache.clear();
        c.arrange(*this);
        starts.clear();
        LogCapture log;
        EXPECT_FALSE(process().run2DFlight({hole(10, 10, 1), hole(40, 10, 2), hole(50, 10, 3)}));
        EXPECT_EQ(starts, c.starts);
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        EXPECT_FALSE(cutter()->isFlying());
        if (c.starts.first().mode == 0) {
            EXPECT_TRUE(process().flightPlanCache.isEmpty()) << "the next job plans afresh";
        }
    }
}

TEST_F(Flight2D, AStopEndsTheWorkerAndStartsNoFurtherLayer)
{
    struct Case
    {
        const char *what;
        int mode; // the stop comes while this worker of layer 1 runs
        const char *logged;
        QList<Start> starts;
    };
    const Case cases[] = {
        {"during planning", 0, "规划过程中点停止，等待规划线程结束", {{1, 0}}},
        {"during the flight", 1, "飞行过程中点停止，等待飞行线程结束", {{1, 1}}},
    };
    const QList<KEntityList> groups {{hole(10, 10, 1)}, {hole(40, 10, 2)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        process().stopRequest = false;
        process().flightPlanCache.clear();
        manager(1).workMs = 20;
        if (c.mode == 1) {
            ASSERT_TRUE(process().plan2DFlight(groups)) << "planned quickly, kept for the flight";
        }
        starts.clear();
        // The worker works until it is stopped; its time only guards against a hang.
        manager(1).workMs = hangGuardMs;
        std::thread stopper = stopWhenStarted(1, c.mode);
        LogCapture log;
        const bool result = process().run2DFlight({hole(10, 10, 1), hole(40, 10, 2)});
        stopper.join();
        EXPECT_FALSE(result);
        EXPECT_TRUE(manager(1).endedByStop) << "the worker was stopped, not waited out";
        EXPECT_EQ(manager(1).stops, 1);
        manager(1).stops = 0;
        EXPECT_EQ(log.messages().filter(QString::fromUtf8(c.logged)).size(), 1);
        EXPECT_EQ(starts, c.starts) << "no layer after the stop";
        EXPECT_FALSE(cutter()->isFlying());
        if (c.mode == 0) {
            EXPECT_TRUE(process().flightPlanCache.isEmpty()) << "a plan cut short is no plan";
        } else {
            EXPECT_TRUE(log.contains("结束二维飞行")) << "the buffer is restored after a stopped flight";
        }
    }
}

TEST_F(Flight2D, AJobWithFlightOnALayerWithoutManagerIsRefusedBeforeAnyLine)
{
    SET_LAYER_ENTRY(KLayerParameter::ins(), cutTypeIndex, 12, 4);
    SET_LAYER_ENTRY(KLayerParameter::ins(), cutTypeIndex, 13, 4);
    LogCapture log;
    ASSERT_TRUE(cutDocument({hole(20, 20, 1), hole(30, 30, 12), hole(40, 40, 13), rectangle(50, 50, 5, 5)}));
    EXPECT_TRUE(log.contains("图层 12、13 不能二维飞行"));
    EXPECT_TRUE(jobtranscript::programLines().isEmpty());
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_FALSE(log.contains("完成"));
}

namespace {

// Sets the job's stop request the moment text is logged, on the logging thread.
class StopWhenLogged
{
public:
    explicit StopWhenLogged(const QString &text)
    {
        s_text = text;
        s_previous = qInstallMessageHandler(handle);
    }
    ~StopWhenLogged() { qInstallMessageHandler(s_previous); }
    StopWhenLogged(const StopWhenLogged &) = delete;
    StopWhenLogged &operator=(const StopWhenLogged &) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_previous(type, context, message);
        if (message.contains(s_text))
            KCutter::ins()->cuttingProcess().requestStop();
    }
    static inline QString s_text;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// Fault: a group that ended early left its outputs on: the smooth cutting's
// i10 check returned after the group's start outputs, and a stop just before
// its read was logged as a wrong i10; a failed flight went on to the crack air
// and the splitting pass over what it had not cut.
TEST_F(Flight2D, AGroupThatEndsEarlySwitchesItsOutputsOffAndSplitsNothing)
{
    const QString wrongI10 = QStringLiteral("检查发现i10不符合要求");
    struct Case
    {
        const char *what;
        bool flight; // else a smooth motor cut, which checks i10 first
        const char *i10; // the card's i10, as it answers
        bool stopAtRead;
        bool wrongLogged;
    };
    const Case cases[] = {
        {"a wrong i10", false, "999", false, true},
        // The vacuum's warning, among the group's start outputs, comes just before the read.
        {"a stop at the i10 read", false, "1000", true, false},
        {"a failed flight", true, "1000", false, false},
    };
    cutter()->set_customerName(QStringLiteral("bex_ra"));
    KMachineSetting::ins()->set_existCracks(true);
    KUserSetting::ins()->set_crackWithAir(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KUserSetting::ins()->set_useMicroStep(!c.flight);
        SET_LAYER_ENTRY(KLayerParameter::ins(), cutTypeIndex, cutLayer, c.flight ? 4 : 0);
        manager(cutLayer).succeeds = !c.flight;
        process().flightPlanCache.clear();
        process().stopRequest = false;
        KDocument::ins()->clear();
        mccsim_fault_reply_text(1, "i10", c.i10, -1);
        LogCapture log;
        {
            std::unique_ptr<StopWhenLogged> stop;
            if (c.stopAtRead)
                stop = std::make_unique<StopWhenLogged>(QStringLiteral("真空异常，请检查"));
            ASSERT_TRUE(cutDocument({c.flight ? hole(20, 20, cutLayer) : rectangle(10, 10, 20, 20)}));
        }
        mccsim_fault_reply_text(1, "i10", "", 0);
        ASSERT_TRUE(log.contains(QStringLiteral("真空异常，请检查"))) << "the group's start outputs went out";
        unsigned outputs = 0;
        mccsim_get_output(1, MCCSIM_WORD_GP, &outputs);
        for (int pin : {1, 7, 13, 15})
            EXPECT_EQ((outputs >> pin) & 1, 0u) << "output " << pin << " as after a finished group";
        EXPECT_EQ(log.contains(wrongI10), c.wrongLogged);
        EXPECT_FALSE(log.contains(QStringLiteral("电机裂片"))) << "no splitting of what was not cut";
    }
    KMachineSetting::ins()->set_existCracks(false);
    cutter()->set_customerName(QString());
}

namespace {

// The largest distance of the card's laser-on track from the circles' outlines.
double worstFromCircles(const KEntityList &circles)
{
    return lasertrack::worstDistance([&circles](double x, double y) {
        double nearest = 1e9;
        for (const KEntityPtr &e : circles) {
            const auto *c = static_cast<const KEntityCircle *>(e.data());
            nearest = std::min(nearest, std::abs(std::hypot(x - c->centre().x(), y - c->centre().y()) - c->radius()));
        }
        return nearest;
    });
}

} // namespace

// Without a lookup of its own the job flies on the flying-scan bridge's
// managers: the layer is planned and flown through the library on the card.
TEST_F(MotorCutting, TwoDimensionalFlightRunsOnTheLibraryBridge)
{
    SET_LAYER_ENTRY(KLayerParameter::ins(), cutTypeIndex, 1, 4);
    cutter()->cuttingProcess().flightPlanCache.clear();
    UseCTolvaneMgr::ins()->init();
    const KEntityList circles {hole(20, 20, 1), hole(25, 20, 1), hole(30, 22, 1)};
    LogCapture log;
    const bool cut = cutDocument(circles);
    UseCTolvaneMgr::ins()->denit();
    ASSERT_TRUE(cut) << qPrintable(log.messages().join('\n'));
    EXPECT_TRUE(log.contains("开始二维飞行"));
    EXPECT_TRUE(log.contains("图层 1 飞行时间")) << qPrintable(log.messages().join('\n'));
    EXPECT_TRUE(log.contains("结束二维飞行"));
    EXPECT_LT(worstFromCircles(circles), 0.15);

    // With the bridge down there is no manager: the plan fails and nothing flies.
    log.clear();
    cutter()->cuttingProcess().flightPlanCache.clear();
    cutDocument(circles);
    EXPECT_TRUE(log.contains("图层 1 没有二维飞行管理器，规划失败"));
    EXPECT_FALSE(log.contains("开始二维飞行"));
}

} // namespace flight2d_test
