// A stop at the card's doors: every flow of the program's list, stopped
// between its last look and its send, sends nothing after the stop that
// moves an axis, fires a laser or switches an output on.
#include "motorjob.h"

#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "devices/kfocushightdebugpro.h"
#include "devices/klaseralltyep.h"
#include "devices/ktcpclient.h"
#include "devices/ktouchscreenprocess.h"
#include "facade/kaddnewfunction.h"
#include "motion/handleboxprocessor.h"
#include "motion/kiochangedell.h"
#include "motion/phb02adaptor.h"
#include "platform/phbx/phbxsim.h"
#include "settings/cuttersettings.h"
#include "settings/flowticket.h"
#include "settings/pooltasks.h"
#include "testsupport/logcapture.h"
#include "testsupport/untaggedsends.h"
#include "testsupport/waitfor.h"
#include "vision/kvisionview.h"

#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {

using flowticket::Flow;

// Gives one stop at the first door where the ticket of a thread carrying
// flow is about to be checked, from a thread of its own, and lists what
// moved, fired or switched on afterwards outside the stop's own sequence.
class StopAtTheDoor
{
public:
    explicit StopAtTheDoor(Flow flow)
    {
        KCutter::DoorWatch watch;
        watch.before = [this, flow](const QString &) {
            if (flowticket::carried().flow != flow || m_given.exchange(true))
                return;
            const quint64 stops = KCutter::ins()->stopCount();
            m_ticketsBefore = stops + 1;
            m_stopper = std::thread([] { KCutter::ins()->stop(); });
            // The count is the stop's first step: from then on it is the latest stop.
            while (KCutter::ins()->stopCount() == stops)
                std::this_thread::yield();
            m_counted = true;
        };
        watch.sent = [this](const QString &command, const flowticket::Carried &carried) {
            // A command whose ticket was taken before the stop went out only
            // where its door found no stop counted yet (the check and the
            // count are one step), though it may be seen here just after.
            if (!m_counted || carried.passes || (carried.ticket != 0 && carried.ticket <= m_ticketsBefore))
                return;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_after << command + QStringLiteral(" (") + QString::fromUtf8(flowticket::flowName(carried.flow)) +
                    QLatin1Char(')');
        };
        KCutter::setDoorWatch(watch);
    }
    ~StopAtTheDoor()
    {
        KCutter::setDoorWatch({});
        if (m_stopper.joinable())
            m_stopper.join();
    }
    bool given() const { return m_counted; }
    QStringList after()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_after;
    }
    void joinStop()
    {
        if (m_stopper.joinable())
            m_stopper.join();
    }

private:
    std::atomic<bool> m_given {false};
    std::atomic<bool> m_counted {false};
    std::atomic<quint64> m_ticketsBefore {0}; // the last ticket taken before the stop
    std::thread m_stopper;
    std::mutex m_mutex;
    QStringList m_after;
};

// The pendant as the program reads it: the driver's keys polled on the
// adaptor's thread and handed to the keys there, each key carrying the ticket
// of its read.
class PendantOnItsThread
{
public:
    void press(signed char code)
    {
        // Whatever read the pendant before ends first: the row's own keys read it.
        PHB02Adaptor::ins()->stop();
        phbxsim_reset();
        phbxsim_set_keys(code, 0);
        PHB02Adaptor::ins()->setHandler(&m_keys);
        EXPECT_TRUE(PHB02Adaptor::ins()->open());
    }
    // Lets the key go and ends the adaptor's thread.
    static void close()
    {
        phbxsim_set_keys(0, 0);
        PHB02Adaptor::ins()->stop();
    }

private:
    HandleBoxProcessor m_keys {[](const QString &) {}, [](int code) { return PHB02Adaptor::ins()->isKeyDown(code); }};
};

// The marking controller's end of the link, on loopback.
class MarkingControllerLink
{
public:
    void connect()
    {
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        KTcpClient *link = KTcpClient::ins();
        link->set_tcp_destIp(QStringLiteral("127.0.0.1"));
        link->set_tcp_destPort(QString::number(m_server.serverPort()));
        link->connectSeverce();
        ASSERT_TRUE(waitFor([link] { return link->severConnSecusse(); }));
    }
    void close()
    {
        KTcpClient::ins()->disConnectSeverce();
        m_server.close();
    }

private:
    QTcpServer m_server;
};

class FlowDoors : public motorjob::MotorCutting
{
protected:
    void SetUp() override
    {
        MotorCutting::SetUp();
        // Made on this thread, as the program makes it: the stop walks it from another.
        KDualPlatform::ins();
        // The inputs' and lamps' tick runs as in the program: it too reacts to
        // what a stop leaves.
        m_wasTicking = KIoChangeDell::ins()->ticking();
        KIoChangeDell::ins()->startTick();
    }
    void TearDown() override
    {
        if (!m_wasTicking)
            KIoChangeDell::ins()->stopTick();
        MotorCutting::TearDown();
    }

    struct Row
    {
        const char *what;
        std::function<void()> start;
        // The flow is over (holds nothing, sends nothing more).
        std::function<bool()> ended;
        // What the row set that the next row must not find.
        std::function<void()> cleanup = [] {};
    };

    // Nothing holds the machine, and no thread or pool task of a flow runs
    // on: a task the stop ended may still be logging its drop.
    static bool machineAtRest()
    {
        KCutter *c = KCutter::ins();
        return !c->isRunning() && !c->cuttingProcess().isRunning() && !c->isCutStoping() &&
            c->machineBusy().isEmpty() && !KVisionView::ins()->isAutoMarkLoc() &&
            !KDualPlatform::ins()->QThread::isRunning() && QThreadPool::globalInstance()->activeThreadCount() == 0;
    }

    // "开始" with the exchange table's automation on, the table choice set.
    static void startAutomation(int plat)
    {
        KDualPlatform::ins()->set_useAutomation(true);
        KDualPlatform::ins()->set_currentPlat(plat);
        KCutter::ins()->begineCut();
    }
    static void automationOff()
    {
        KDualPlatform::ins()->set_useAutomation(false);
        KDualPlatform::ins()->set_currentPlat(0);
    }

    std::map<Flow, Row> rows()
    {
        std::map<Flow, Row> r;
        r.emplace(Flow::Job, Row {"cut",
                                  [this] {
                                      KDocument::ins()->addEntity(rectangle(0, 0, 10, 10));
                                      cutter()->cut();
                                  },
                                  machineAtRest});
        // A job of a drawing with a marked group: its positioning task sends
        // the camera to the mark before the group is cut.
        r.emplace(Flow::JobPositioning, Row {"加工定位",
                                             [this] {
                                                 KUserSetting::ins()->set_autoLocate(true);
                                                 KEntityPtr mark = rectangle(20, 20, 2, 2);
                                                 mark->setFlag(KEntity::Marked, true);
                                                 KEntityPtr piece = rectangle(0, 0, 10, 10);
                                                 for (const KEntityPtr &e : {mark, piece}) {
                                                     e->setGroupId(1);
                                                     KDocument::ins()->addEntity(e);
                                                 }
                                                 KAddNewFunction::ins()->resetMarkDisplay();
                                                 cutter()->cut();
                                             },
                                             machineAtRest,
                                             [] {
                                                 KUserSetting::ins()->set_autoLocate(false);
                                                 KDocument::ins()->clear();
                                                 KAddNewFunction::ins()->resetMarkDisplay();
                                             }});
        r.emplace(Flow::Homing, Row {"回零", [] { KCutter::ins()->searchHome(); }, machineAtRest});
        r.emplace(Flow::AuxiliaryHoming, Row {"辅助轴回零", [] { KCutter::ins()->otherAxsiSearchHome(); },
                                              [] { return !KCutter::ins()->axisTaskRunning() && machineAtRest(); }});
        r.emplace(Flow::OperatorMove, Row {"移动", [] { KMotionManager::ins()->operatorMoveTo(1, 5.0); },
                                           machineAtRest});
        r.emplace(Flow::LoadTravel,
                  Row {"移到上料", [] { KAddNewFunction::ins()->buttonMoveToload(); }, machineAtRest});
        // Both tables: the run switches each table's output on before its flow starts.
        r.emplace(Flow::ExchangeRun, Row {"自动化，双平台", [] { startAutomation(2); }, machineAtRest, automationOff});
        r.emplace(Flow::ExchangeFlow, Row {"自动化，平台1", [] { startAutomation(0); }, machineAtRest, automationOff});
        r.emplace(Flow::RollPull, Row {"拉料",
                                       [] {
                                           cutterSettings().set_handleStepEneble(false);
                                           KDualPlatFormFunction::ins()->rollJog();
                                       },
                                       [] {
                                           KDualPlatFormFunction::ins()->rollJogStop();
                                           return machineAtRest();
                                       }});
        r.emplace(Flow::RollFeed, Row {"拉料 step",
                                       [] {
                                           cutterSettings().set_handleStepEneble(true);
                                           KDualPlatFormFunction::ins()->rollJog();
                                       },
                                       machineAtRest});
        r.emplace(Flow::CameraHeight, Row {"相机高度",
                                           [] {
                                               KLayerParameter::ins()->set_useAxisZ(true);
                                               KVisionView::ins()->set_cameraHeight(
                                                   KMotionManager::ins()->currentZ() + 7);
                                               KAddNewFunction::ins()->autoIdentifyAtCameraHeight();
                                           },
                                           machineAtRest});
        r.emplace(Flow::Identification, Row {"自动识别",
                                             [this] {
                                                 KEntityPtr mark = rectangle(20, 20, 2, 2);
                                                 mark->setFlag(KEntity::Marked, true);
                                                 KDocument::ins()->addEntity(mark);
                                                 KVisionView::ins()->execAutoMarkLoc();
                                             },
                                             machineAtRest});
        // The pendant's shot, pressed on the pendant's thread and let go.
        auto pendant = std::make_shared<HandleBoxProcessor>([](const QString &) {});
        auto pressed = std::make_shared<std::atomic<bool>>(false);
        r.emplace(Flow::LaserOn, Row {"手持盒点射",
                                      [pendant, pressed] {
                                          std::thread([pendant, pressed] {
                                              pendant->key4Pressed();
                                              *pressed = true;
                                          }).detach();
                                      },
                                      [pendant, pressed] {
                                          if (!pressed->load())
                                              return false;
                                          pendant->key4Released();
                                          return machineAtRest();
                                      }});
        r.emplace(Flow::FocusTest, Row {"焦点测试", [] { KFocusHightDebugPro::ins()->start(); },
                                        [] { return !KFocusHightDebugPro::ins()->testRunning() && machineAtRest(); }});
        // The marking edition with both tables: each table's load, located
        // and marked by the controller.
        auto controller = std::make_shared<MarkingControllerLink>();
        r.emplace(Flow::MarkingOutputs, Row {"打标版自动化",
                                             [controller] {
                                                 controller->connect();
                                                 KCutter::ins()->set_customerName(QStringLiteral("bex_ra_punch"));
                                                 KAddNewFunction *marks = KAddNewFunction::ins();
                                                 marks->set_groupN({0});
                                                 marks->set_markGroupN({2});
                                                 marks->set_theoryNew({{0, 0}, {10, 0}});
                                                 marks->set_actualNew({{0, 0}, {10, 0}});
                                                 startAutomation(2);
                                             },
                                             machineAtRest,
                                             [controller] {
                                                 automationOff();
                                                 KCutter::ins()->set_customerName(QString());
                                                 KAddNewFunction::ins()->resetMarkDisplay();
                                                 controller->close();
                                             }});
        auto keys = std::make_shared<PendantOnItsThread>();
        // "开始" of the pendant: read on its thread, started on the window's.
        r.emplace(Flow::HandedStart, Row {"手持盒开始",
                                          [this, keys] {
                                              KDocument::ins()->addEntity(rectangle(0, 0, 10, 10));
                                              keys->press(11);
                                          },
                                          [] {
                                              PendantOnItsThread::close();
                                              return machineAtRest();
                                          }});
        // The output key.
        r.emplace(Flow::PendantKey, Row {"手持盒输出", [keys] { keys->press(7); },
                                         [] {
                                             PendantOnItsThread::close();
                                             return machineAtRest();
                                         }});
        // The panel's laser key, read where the panel lives.
        auto panel = std::make_shared<KTouchScreenProcess>();
        r.emplace(Flow::TouchPanelKey, Row {"触摸屏激光",
                                            [panel] {
                                                KCutter::ins()->set_existTouchScreen(true);
                                                KCutter::ins()->set_userPermission(1);
                                                panel->functions(QByteArrayLiteral("5aa506830000010000"));
                                            },
                                            [] { return !KLaserAllTyep::ins()->laserIsOpen() && machineAtRest(); },
                                            [] {
                                                KCutter::ins()->set_existTouchScreen(false);
                                                KCutter::ins()->set_userPermission(0);
                                            }});
        return r;
    }

private:
    bool m_wasTicking = false;
};

} // namespace

// Faults: senders nobody listed (the exchange table's flows, the roll's feed,
// the camera's raise, an identification's moves from a pool task) sent after
// a stop that came between their last look and their send; the lamps' tick
// switched the running lamp on again while the stopped job still closed.
TEST_F(FlowDoors, AStopAtTheDoorKeepsBackEveryFlowOfTheList)
{
    std::map<Flow, Row> table = rows();
    for (const flowticket::FlowEntry &entry : flowticket::flows()) {
        SCOPED_TRACE(entry.name);
        const auto row = table.find(entry.flow);
        ASSERT_NE(row, table.end()) << "a flow of the list without a row: " << entry.name;
        ASSERT_TRUE(waitFor(machineAtRest));
        KDocument::ins()->clear();
        LogCapture log;
        {
            StopAtTheDoor door(entry.flow);
            row->second.start();
            const bool given = waitFor([&door] { return door.given(); });
            EXPECT_TRUE(given) << row->second.what << " reached no door as its flow";
            if (!given)
                KCutter::ins()->stop(); // the next row starts from rest all the same
            door.joinStop();
            EXPECT_TRUE(waitFor(row->second.ended));
            EXPECT_TRUE(waitFor(machineAtRest));
            // What the flow's tasks handed to this thread as they ended runs here.
            QCoreApplication::processEvents();
            const QStringList after = door.after();
            EXPECT_TRUE(after.isEmpty()) << row->second.what << " sent after the stop: " << qPrintable(after.join("; "));
        }
        EXPECT_LE(log.count(QStringLiteral("已停止，停止前的命令未发送")), 1) << "logged once";
        row->second.cleanup();
        KLayerParameter::ins()->set_useAxisZ(false);
    }
}

// The untagged-send check names a move sent from a pool task that carries no ticket.
TEST_F(FlowDoors, AMoveFromAPoolTaskWithoutATicketIsNamed)
{
    std::atomic<bool> done {false};
    settingsstore::startPooled([&done] {
        KMotionManager::ins()->moveTo(1, 2.0);
        done = true;
    });
    ASSERT_TRUE(waitFor([&done] { return done.load(); }));
    const std::vector<std::string> sends = takeUntaggedSends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_NE(sends.front().find("#1j=2000"), std::string::npos) << sends.front();
    EXPECT_NE(sends.front().find("线程"), std::string::npos) << sends.front();

    // The same move carrying a flow's ticket is the flow's own.
    done = false;
    {
        flowticket::Carry carry(cutter()->taskTicket(), Flow::OperatorMove);
        settingsstore::startPooled([&done] {
            KMotionManager::ins()->moveTo(1, 4.0);
            done = true;
        });
    }
    ASSERT_TRUE(waitFor([&done] { return done.load(); }));
    EXPECT_TRUE(takeUntaggedSends().empty());
}
