// A stop at the card's doors: every flow of the program's list, stopped
// between its last look and its send, from the window's thread and from a
// thread of its own, sends nothing after the stop that moves an axis, fires a
// laser or switches an output on, as the devices' own records tell.
#include "motorjob.h"
#include "secondcard.h"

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

#include <QRegularExpression>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using flowticket::Flow;

// Where a row's stop is given from.
enum class StopFrom { OwnThread, WindowThread };

const char *stopFromName(StopFrom from)
{
    return from == StopFrom::OwnThread ? "a thread of its own" : "the window's thread";
}

// The marking controller's end of the link, on loopback: what it received,
// read on a thread of its own, so that the window's thread may be busy, and
// echoed as the controller takes a command.
class MarkingControllerLink
{
public:
    void connect()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(m_listener, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length), 0);
        ASSERT_EQ(::listen(m_listener, 1), 0);
        ASSERT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        m_reader = std::thread([this] {
            const int peer = ::accept(m_listener, nullptr, nullptr);
            if (peer < 0)
                return;
            m_peer = peer;
            char chunk[256];
            for (;;) {
                const ssize_t n = ::read(peer, chunk, sizeof chunk);
                if (n <= 0)
                    return;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received.append(chunk, int(n));
                }
                if (::write(peer, chunk, size_t(n)) != n)
                    return;
            }
        });
        KTcpClient *link = KTcpClient::ins();
        link->set_tcp_destIp(QStringLiteral("127.0.0.1"));
        link->set_tcp_destPort(QString::number(ntohs(address.sin_port)));
        link->connectSeverce();
        ASSERT_TRUE(waitFor([link] { return link->severConnSecusse(); }));
    }
    void close()
    {
        KTcpClient::ins()->disConnectSeverce();
        if (m_peer >= 0)
            ::shutdown(m_peer, SHUT_RDWR);
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_reader.joinable())
            m_reader.join();
        if (m_peer >= 0)
            ::close(m_peer.exchange(-1));
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.clear();
    }
    QByteArray received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    int m_listener = -1;
    std::atomic<int> m_peer {-1};
    std::thread m_reader;
    std::mutex m_mutex;
    QByteArray m_received;
};

// Gives one stop at the first door where the ticket of a thread carrying
// flow is about to be checked, or the first such door of a command that
// starts with stopAt, from the window's thread or from a thread of its own,
// and marks the devices' records at the stop's count.
class StopAtTheDoor
{
public:
    // windowStopsAfter: the flow holds a lock of its own at its door on the
    // window's thread, so that the window's stop can only come as its next event.
    StopAtTheDoor(Flow flow, StopFrom from, bool windowStopsAfter, MarkingControllerLink *controller,
                  const QString &stopAt)
        : m_controller(controller)
    {
        KCutter::DoorWatch watch;
        watch.before = [this, flow, from, windowStopsAfter, stopAt](const QString &command) {
            if (flowticket::carried().flow != flow || !command.startsWith(stopAt) || m_given.exchange(true))
                return;
            const quint64 stops = KCutter::ins()->stopCount();
            QCoreApplication *app = QCoreApplication::instance();
            const bool onWindow = QThread::currentThread() == app->thread();
            if (from == StopFrom::OwnThread) {
                m_stopper = std::thread([this] { stopHere(); });
            } else if (onWindow && !windowStopsAfter) {
                stopHere(); // the flow runs on the window's thread: the stop runs right here
            } else {
                QMetaObject::invokeMethod(app, [this] { stopHere(); }, Qt::QueuedConnection);
                if (onWindow)
                    return;
            }
            // The count is the stop's first step: from then on it is the latest stop.
            while (KCutter::ins()->stopCount() == stops)
                std::this_thread::yield();
        };
        // The controller's commands a flow sent through its door, each by the
        // flow its thread carried: card 2's last record of that text from
        // this thread, written just before.
        watch.sent = [this](const QString &command, const flowticket::Carried &carried) {
            if (carried.passes || !command.startsWith(QLatin1String("^PRT_")))
                return;
            const unsigned long long self = static_cast<unsigned long long>(pthread_self());
            const QByteArray text = command.toLatin1();
            for (int i = mccsim_record_count(2, MCCSIM_REC_HC) - 1; i >= 0; --i) {
                mccsim_record r {};
                if (mccsim_record_get(2, MCCSIM_REC_HC, i, &r) == 0 && r.thread == self && text == r.text) {
                    std::lock_guard<std::mutex> lock(m_flowsMutex);
                    m_flowOf[r.seq] = carried.flow;
                    return;
                }
            }
        };
        watch.stopCounted = [this] {
            if (!m_given || m_marked)
                return;
            m_stopThread = static_cast<unsigned long long>(pthread_self());
            m_atCount[0] = mccsim_record_count(1, kinds);
            m_atCount[1] = mccsim_record_count(2, kinds);
            m_peerAtCount = m_controller ? m_controller->received().size() : 0;
            m_marked = true;
        };
        KCutter::setDoorWatch(watch);
    }
    ~StopAtTheDoor()
    {
        KCutter::setDoorWatch({});
        joinStop();
    }
    bool given() const { return m_marked; }
    bool stopReturned() const { return m_returned; }
    void joinStop()
    {
        if (m_stopper.joinable())
            m_stopper.join();
    }

    // What the devices recorded after the count, judged by their own
    // records: an acting command on card 1 after the stop's axis stop, or an
    // acting command on card 2 or the height controller that no stop of that
    // device follows, or "E[]" reaching the marking controller. The stop's own
    // sequence (its thread until it returned, then its task) is no flow's.
    QStringList actedAfter()
    {
        QStringList acted;
        const std::vector<mccsim_record> one = recordsSinceCount(1);
        // The stop's axis stop: the last motor stop it sent itself.
        int axisStop = -1;
        unsigned long long stopTask = 0;
        for (int i = 0; i < int(one.size()); ++i) {
            const mccsim_record &r = one[i];
            if (r.kind == MCCSIM_REC_CMD && ownStep(r) && motorStop().match(QString::fromUtf8(r.text)).hasMatch())
                axisStop = i;
            // The stop's task opens with the switch-offs of the laser's PWM.
            if (axisStop >= 0 && !stopTask && r.kind == MCCSIM_REC_CMD && !ownStep(r) &&
                QLatin1String(r.text) == QLatin1String("SPWM CLOSE"))
                stopTask = r.thread;
        }
        for (int i = axisStop + 1; i < int(one.size()); ++i) {
            const mccsim_record &r = one[i];
            if (ownStep(r) || (stopTask && r.thread == stopTask))
                continue;
            if (acts(r))
                acted << QStringLiteral("card 1: ") + describe(r);
        }
        // Card 2 and its height controller: each acting command of a flow is
        // followed by a stop of its own axis, or by the controller's stop. The
        // stop's task sends those stops and lifts the head after them: its
        // commands are no flow's.
        const std::vector<mccsim_record> two = recordsSinceCount(2);
        for (int i = 0; i < int(two.size()); ++i) {
            const mccsim_record &r = two[i];
            if (ownStep(r) || (stopTask && r.thread == stopTask) || !acts(r))
                continue;
            const bool controller = r.kind == MCCSIM_REC_HC;
            const QString axis = axisOf(QString::fromUtf8(r.text));
            bool stopped = false;
            for (int j = i + 1; j < int(two.size()) && !stopped; ++j) {
                const QString text = QString::fromUtf8(two[j].text);
                stopped = controller
                    ? two[j].kind == MCCSIM_REC_HC && text.startsWith(QLatin1String("^PRT_4;"))
                    : two[j].kind == MCCSIM_REC_CMD && motorStop().match(text).hasMatch() &&
                        (axis.isEmpty() || axisOf(text) == axis);
            }
            if (!stopped)
                acted << QStringLiteral("card 2, no stop behind: ") + describe(r);
        }
        if (m_controller && m_controller->received().mid(m_peerAtCount).contains("E[]"))
            acted << QStringLiteral("the marking controller: E[]");
        return acted;
    }

private:
    static const QRegularExpression &motorStop()
    {
        static const QRegularExpression stop(QStringLiteral("^#\\d+JS:?$"));
        return stop;
    }
    // The axis a card's command names ("#3hm": 3), or none.
    static QString axisOf(const QString &command)
    {
        static const QRegularExpression axis(QStringLiteral("^#(\\d+)"));
        return axis.match(command).captured(1);
    }
    // Moves, fires, enables or switches an output on.
    bool acts(const mccsim_record &r) const
    {
        if (r.kind == MCCSIM_REC_CMD)
            return r.code == MCCSIM_CLASS_M || r.code == MCCSIM_CLASS_L || r.code == MCCSIM_CLASS_E;
        if (r.kind == MCCSIM_REC_IO)
            return (quint32(r.v[1]) & ~quint32(r.v[0])) != 0;
        if (r.kind == MCCSIM_REC_LINE)
            return r.result == 1;
        if (r.kind == MCCSIM_REC_HC) {
            const QString text = QString::fromUtf8(r.text);
            // "3;" lifts the head out of following, no action, but for
            // homing's raise: it moves the head as a step of its flow.
            if (text.startsWith(QLatin1String("^PRT_3;")))
                return flowOf(r) == Flow::Homing;
            // The stop and the status poll are no action.
            return !text.startsWith(QLatin1String("^PRT_4;")) && !text.startsWith(QLatin1String("^PRT_5;"));
        }
        return false;
    }
    // The flow that sent the controller's record r through its door; None
    // for what passed the doors.
    Flow flowOf(const mccsim_record &r) const
    {
        std::lock_guard<std::mutex> lock(m_flowsMutex);
        const auto found = m_flowOf.find(r.seq);
        return found == m_flowOf.end() ? Flow::None : found->second;
    }
    static QString describe(const mccsim_record &r)
    {
        return QStringLiteral("%1 (%2 %3)").arg(QString::fromUtf8(r.text)).arg(r.v[0]).arg(r.v[1]);
    }
    std::vector<mccsim_record> recordsSinceCount(int card) const
    {
        std::vector<mccsim_record> out;
        const int total = mccsim_record_count(card, kinds);
        for (int i = m_atCount[card - 1]; i < total; ++i) {
            mccsim_record r {};
            if (mccsim_record_get(card, kinds, i, &r) == 0)
                out.push_back(r);
        }
        return out;
    }
    // A step of the stop itself, on its thread before it returned.
    bool ownStep(const mccsim_record &r) const { return r.thread == m_stopThread && r.seq <= m_stopEndSeq; }

    static constexpr int kinds = MCCSIM_REC_CMD | MCCSIM_REC_LINE | MCCSIM_REC_IO | MCCSIM_REC_HC;

    void stopHere()
    {
        KCutter::ins()->stop();
        const int total = mccsim_record_count(1, MCCSIM_REC_ALL);
        mccsim_record last {};
        if (total > 0 && mccsim_record_get(1, MCCSIM_REC_ALL, total - 1, &last) == 0)
            m_stopEndSeq = last.seq;
        m_returned = true;
    }

    MarkingControllerLink *m_controller;
    std::atomic<bool> m_given {false};
    std::atomic<bool> m_marked {false};
    std::atomic<bool> m_returned {false};
    std::atomic<unsigned long long> m_stopThread {0};
    std::atomic<int> m_atCount[2] {{0}, {0}};
    std::atomic<int> m_peerAtCount {0};
    std::atomic<long long> m_stopEndSeq {0};
    std::thread m_stopper;
    mutable std::mutex m_flowsMutex;
    std::map<long long, Flow> m_flowOf;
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
        // Its door on the window's thread is inside a lock of its own: the
        // window's stop comes as the thread's next event.
        bool windowStopsAfter = false;
        // The stop comes at the flow's first door of a command that starts
        // with this, not at its first door.
        const char *stopAt = "";
        // The flow talks to card 2 or the height controller: the row runs on
        // the two-card machine with the controller.
        bool onCard2 = false;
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
        // The two-card machine homes with its height controller, whose head
        // stands for Z: the controller raises it first, and the stop comes
        // at that raise.
        r.emplace(Flow::Homing, Row {"回零",
                                     [] {
                                         KCutter::ins()->set_customerName(QStringLiteral("sarquelin"));
                                         KLayerParameter::ins()->set_useAxisZ(false);
                                         KLayerParameter::ins()->set_useHeightContry(true);
                                         KCutter::ins()->initAxis();
                                         KCutter::ins()->searchHome();
                                     },
                                     machineAtRest,
                                     [] {
                                         KCutter::ins()->set_customerName(QString());
                                         KLayerParameter::ins()->set_useHeightContry(false);
                                         KCutter::ins()->initAxis();
                                     },
                                     false, "^PRT_3;", true});
        // The auxiliary axis of the two-card variant: axis 1 of card 2.
        r.emplace(Flow::AuxiliaryHoming,
                  Row {"辅助轴回零",
                       [] {
                           KCutter::ins()->set_customerName(QStringLiteral("sarquelin"));
                           KCutter::ins()->otherAxsiSearchHome();
                       },
                       [] { return !KCutter::ins()->axisTaskRunning() && machineAtRest(); },
                       [] { KCutter::ins()->set_customerName(QString()); }, false, "", true});
        r.emplace(Flow::OperatorMove, Row {"移动", [] { KMotionManager::ins()->operatorMoveTo(1, 5.0); },
                                           machineAtRest});
        // The head rides the height controller: the travel lifts it to its
        // dock height first, and the stop comes at that lift.
        r.emplace(Flow::LoadTravel,
                  Row {"移到上料",
                       [] {
                           KLayerParameter::ins()->set_useHeightContry(true);
                           KAddNewFunction::ins()->buttonMoveToload();
                       },
                       machineAtRest, [] { KLayerParameter::ins()->set_useHeightContry(false); }, false,
                       "^PRT_11;", true});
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
        // The marking edition with both tables: table 1 loaded, started and
        // holding its workpiece, located at the image centre and marked by the
        // controller; the stop comes at the marks' "E[]".
        MarkingControllerLink *controller = &m_controller;
        r.emplace(Flow::MarkingOutputs,
                  Row {"打标版自动化",
                       [controller] {
                           controller->connect();
                           KCutter::ins()->set_customerName(QStringLiteral("bex_ra_punch"));
                           // Two marks of group 0 in the drawing, at (0, 0) and (10, 0), and the
                           // lists built from it: the main window, where this program started
                           // it, builds them anew from the drawing as the table changes.
                           for (const QPointF centre : {QPointF(0, 0), QPointF(10, 0)}) {
                               KEntityPtr mark = rectangle(centre.x() - 1, centre.y() - 1, 2, 2);
                               mark->setFlag(KEntity::Marked, true);
                               mark->setGroupId(0);
                               KDocument::ins()->addEntity(mark);
                           }
                           KAddNewFunction::ins()->resetMarkDisplay();
                           KVisionView::ins()->set_typeIndex(3);
                           for (int input : {3, 8})
                               mccsim_set_input_bit(1, MCCSIM_WORD_GP, input, 1);
                           // The tables' legs go on by the card's polls.
                           KMotionManager::ins()->startThread();
                           waitFor([] { return KMotionManager::ins()->motorPolls() >= 2; });
                           LogCapture started;
                           startAutomation(2);
                           // The operator lets the start input go once the table took it: held, it
                           // would ask for the table's load again.
                           waitFor(
                               [&started] { return started.contains(QStringLiteral("Y1接收到开始信号")); });
                           mccsim_set_input_bit(1, MCCSIM_WORD_GP, 3, 0);
                       },
                       machineAtRest,
                       [controller] {
                           automationOff();
                           KMotionManager *card = KMotionManager::ins();
                           for (int input : {3, 8})
                               mccsim_set_input_bit(1, MCCSIM_WORD_GP, input, 0);
                           // The next rows read the inputs the last poll left.
                           const quint64 polls = card->motorPolls();
                           waitFor([card, polls] { return card->motorPolls() >= polls + 2; });
                           card->closeDevice();
                           card->wait(5000);
                           card->closeCard();
                           EXPECT_TRUE(openFastSimulatedCard());
                           KVisionView::ins()->set_typeIndex(0);
                           KCutter::ins()->set_customerName(QString());
                           KDocument::ins()->clear();
                           KAddNewFunction::ins()->resetMarkDisplay();
                           controller->close();
                       },
                       false, "E[]"});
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
                                            },
                                            true});
        return r;
    }

    MarkingControllerLink m_controller;

private:
    bool m_wasTicking = false;
};

} // namespace

// Faults: senders nobody listed (the exchange table's flows, the roll's feed,
// the camera's raise, an identification's moves from a pool task) sent after
// a stop that came between their last look and their send; the lamps' tick
// switched the running lamp on again while the stopped job still closed; a
// door that let a stopped flow's command through, which only the card saw.
TEST_F(FlowDoors, AStopAtTheDoorKeepsBackEveryFlowOfTheList)
{
    for (StopFrom from : {StopFrom::OwnThread, StopFrom::WindowThread}) {
        SCOPED_TRACE(stopFromName(from));
        std::map<Flow, Row> table = rows();
        for (const flowticket::FlowEntry &entry : flowticket::flows()) {
            SCOPED_TRACE(entry.name);
            const auto row = table.find(entry.flow);
            ASSERT_NE(row, table.end()) << "a flow of the list without a row: " << entry.name;
            ASSERT_TRUE(waitFor(machineAtRest));
            KDocument::ins()->clear();
            if (row->second.onCard2) {
                ASSERT_TRUE(secondcard::bringUp());
            }
            LogCapture log;
            {
                const QString stopAt = QString::fromUtf8(row->second.stopAt);
                StopAtTheDoor door(entry.flow, from, row->second.windowStopsAfter, &m_controller, stopAt);
                row->second.start();
                const bool given = waitFor([&door] { return door.given() && door.stopReturned(); });
                EXPECT_TRUE(given) << row->second.what << " reached no door as its flow"
                                   << (stopAt.isEmpty() ? "" : " for " + stopAt.toStdString());
                if (!given)
                    KCutter::ins()->stop(); // the next row starts from rest all the same
                door.joinStop();
                EXPECT_TRUE(waitFor(row->second.ended));
                EXPECT_TRUE(waitFor(machineAtRest));
                // What the flow's tasks handed to this thread as they ended runs here.
                QCoreApplication::processEvents();
                const QStringList acted = door.actedAfter();
                EXPECT_TRUE(acted.isEmpty()) << row->second.what << " acted after the stop: " << qPrintable(acted.join("; "));
            }
            EXPECT_LE(log.count(QStringLiteral("已停止，停止前的命令未发送")), 1) << "logged once";
            row->second.cleanup();
            if (row->second.onCard2)
                secondcard::letGo();
            KLayerParameter::ins()->set_useAxisZ(false);
        }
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
