// The marking controller's link against a controller peer on loopback.
#include "controllerpeer.h"
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/ktcpclient.h"
#include "logcapture.h"
#include "motion/tests/cardtesting.h"
#include "settings/flowticket.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>
#include <memory>
#include <thread>

using cardtesting::waitFor;

namespace {

void writeClientFile(const QByteArray &bytes)
{
    QFile file(QString::fromLatin1(KTcpClient::fileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class TcpClient : public testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog's test line is an operator's with the right to send.
        KCutter::ins()->set_userPermission(1);
        client = std::make_unique<KTcpClient>();
        client->set_tcp_destIp(QStringLiteral("127.0.0.1"));
        client->set_tcp_destPort(QString::number(peer.port()));
    }
    void TearDown() override { KCutter::ins()->set_userPermission(0); }

    void connectClient()
    {
        client->connectSeverce();
        EXPECT_EQ(client->tcp_connectState(), QStringLiteral("正在链接"));
        ASSERT_TRUE(waitFor([this] { return client->severConnSecusse() && peer.connected(); }));
        EXPECT_EQ(client->tcp_connectState(), QStringLiteral("连接成功"));
    }
    void settle(int ms) { waitFor([] { return false; }, ms); }

    LogCapture log;
    ControllerPeer peer;
    std::unique_ptr<KTcpClient> client;
};

TEST_F(TcpClient, SettingsFileAndItsDefaults)
{
    struct Case
    {
        const char *file; // nullptr: no file
        const char *ip, *port;
    };
    const Case cases[] = {
        {nullptr, "", ""}, // the defaults only with a file
        {R"({"tcp_destIp": "", "tcp_destPort": ""})", "192.168.0.1", "1234"},
        {R"({"tcp_destPort": "9100"})", "192.168.0.1", "9100"},
        {R"({"tcp_destIp": "10.1.2.3", "tcp_destPort": "502"})", "10.1.2.3", "502"},
        {"{ broken", "192.168.0.1", "1234"},
    };
    for (const Case &c : cases) {
        QFile::remove(QString::fromLatin1(KTcpClient::fileName));
        if (c.file)
            writeClientFile(c.file);
        KTcpClient fresh;
        EXPECT_EQ(fresh.tcp_destIp(), QString::fromLatin1(c.ip)) << (c.file ? c.file : "no file");
        EXPECT_EQ(fresh.tcp_destPort(), QString::fromLatin1(c.port)) << (c.file ? c.file : "no file");
        EXPECT_EQ(fresh.tcp_connectState(), QStringLiteral("等待连接"));
        EXPECT_EQ(fresh.tcp_sendCmd(), QStringLiteral("S1"));
    }
    // Saved: the two keys as strings, nothing else.
    client->set_tcp_destPort(QStringLiteral("4711"));
    ASSERT_TRUE(client->saveSetup());
    QFile file(QString::fromLatin1(KTcpClient::fileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object(),
              (QJsonObject {{"tcp_destIp", "127.0.0.1"}, {"tcp_destPort", "4711"}}));
}

TEST_F(TcpClient, BadAddressOrPortFailsWithoutConnecting)
{
    const char *cases[][2] = {{"127.0.0.1", "abc"}, {"127.0.0.1", ""}, {"127.0.0.1", "70000"}, {"localhost", "1234"}};
    for (const auto &c : cases) {
        client->set_tcp_destIp(QString::fromLatin1(c[0]));
        client->set_tcp_destPort(QString::fromLatin1(c[1]));
        client->connectSeverce();
        EXPECT_EQ(client->tcp_connectState(), QStringLiteral("未连接成功")) << c[0] << ":" << c[1];
        EXPECT_FALSE(client->severConnSecusse());
    }
    settle(50);
    EXPECT_FALSE(peer.connected());
}

TEST_F(TcpClient, RefusedConnectionReportsTheFailure)
{
    peer.stopListening();
    client->connectSeverce();
    ASSERT_TRUE(waitFor([this] { return client->tcp_connectState() == QStringLiteral("未连接成功"); }));
    EXPECT_FALSE(client->severConnSecusse());
}

TEST_F(TcpClient, SameTextTwiceIsWrittenTwice)
{
    connectClient();
    ASSERT_TRUE(client->sendData());
    ASSERT_TRUE(waitFor([this] { return peer.events().size() == 2; }));
    ASSERT_TRUE(client->sendData());
    ASSERT_TRUE(waitFor([this] { return peer.received().join(QString()) == QStringLiteral("S1S1"); }));
    EXPECT_EQ(log.count(QStringLiteral("发送数据==S1")), 2);
    EXPECT_EQ(client->tcp_sendCmd(), QStringLiteral("S1"));
}

// Whatever arrives after a send is one reply: a split echo reads whole, and
// what came before the send is no part of it.
TEST_F(TcpClient, ReplyCollectsSegmentsSinceTheLastSend)
{
    connectClient();
    peer.script(QStringLiteral("G_ANGLE"), {ControllerPeer::Answer::Split, {}, 0});
    peer.script(QStringLiteral("E[]"), {ControllerPeer::Answer::Text, "NG[001]", 0});
    ASSERT_TRUE(client->sendData(QStringLiteral("E[]")));
    ASSERT_TRUE(waitFor([this] { return client->tcp_receveBuf() == QStringLiteral("NG[001]"); }));
    ASSERT_TRUE(client->sendData(QStringLiteral("G_ANGLE[12.5000]")));
    EXPECT_TRUE(client->tcp_receveBuf().isEmpty()) << "the send empties the buffer";
    ASSERT_TRUE(waitFor([this] { return peer.events().size() == 5; }));
    ASSERT_TRUE(waitFor([this] { return client->tcp_receveBuf() == QStringLiteral("G_ANGLE[12.5000]"); }));
    client->readData();
    EXPECT_TRUE(log.contains(QStringLiteral("接收:G_ANGLE[12.5000]")));
}

TEST_F(TcpClient, PeerClosingEndsTheLinkAndLaterSendsFail)
{
    connectClient();
    peer.closeLink();
    ASSERT_TRUE(waitFor([this] { return !client->severConnSecusse(); }));
    EXPECT_EQ(log.count(QStringLiteral("tcp_severce断开链接")), 1);
    EXPECT_FALSE(client->sendData(QStringLiteral("E[]")));
    EXPECT_FALSE(log.contains(QStringLiteral("发送数据==E[]")));
    // The operator's own disconnect is logged even on a link already down.
    client->disConnectSeverce();
    EXPECT_EQ(log.count(QStringLiteral("tcp_severce断开链接")), 2);
}

// The automation's thread sends through the GUI thread and gives up when
// told to while the GUI thread does not come round to it.
TEST_F(TcpClient, SendFromAnotherThread)
{
    connectClient();
    std::atomic<int> result {-1};
    std::thread worker([&] { result = client->sendFromThread(QStringLiteral("G_OFFSET_X[1.0000]"), [] { return true; }); });
    ASSERT_TRUE(waitFor([&] { return result >= 0; }));
    worker.join();
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(waitFor([this] { return client->tcp_receveBuf() == QStringLiteral("G_OFFSET_X[1.0000]"); }));

    std::atomic<bool> keep {true};
    result = -1;
    std::thread abandoned([&] { result = client->sendFromThread(QStringLiteral("E[]"), [&] { return keep.load(); }); });
    QThread::msleep(200); // no events: the GUI thread does not run the send
    EXPECT_EQ(result, -1);
    keep = false;
    abandoned.join();
    EXPECT_EQ(result, 0);
    settle(50); // the queued send still runs, harmlessly
}

// Fault: the marks' "E[]" passed its door holding the stop-count lock while
// it waited for the window's thread to write it; a stop given on the window's
// thread meanwhile waited for that lock for good. Now "E[]" is judged where
// it is written, with its flow's ticket: the stop returns and the mark is
// dropped; with no stop it goes out.
TEST_F(TcpClient, TheMarksAreJudgedWhereTheyAreWrittenAndKeepNoStopWaiting)
{
    connectClient();
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "a stop while it waits" : "no stop");
        const int before = peer.received().count(QStringLiteral("E[]"));
        const quint64 ticket = JobControl::ins().taskTicket();
        std::atomic<bool> waiting {false};
        std::atomic<int> result {-1};
        std::thread flow([&] {
            flowticket::Carry carry(ticket, flowticket::Flow::MarkingOutputs);
            result = client->sendFromThread(QStringLiteral("E[]"), [&] { return waiting = true; }, true);
        });
        // This thread is the window's: it serves no event until the flow waits for it.
        ASSERT_TRUE(waitWithoutEvents([&] { return waiting.load(); }));
        if (stopped)
            KCutter::ins()->stop();
        ASSERT_TRUE(waitFor([&] { return result >= 0; }));
        flow.join();
        EXPECT_EQ(result, stopped ? 0 : 1);
        if (!stopped) {
            EXPECT_TRUE(waitFor([&] { return peer.received().count(QStringLiteral("E[]")) > before; }));
        }
        ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
        runEventsFor(50);
        EXPECT_EQ(peer.received().count(QStringLiteral("E[]")), before + (stopped ? 0 : 1));
    }
}

// The dialog's test line can start an engraving or take the echo a flow
// waits for: it sends nothing at level 0, while a job or the automation
// runs, or while a flow holds the link.
TEST_F(TcpClient, TheTestLineWaitsForTheMachineAndTheLink)
{
    connectClient();
    client->set_tcp_sendCmd(QStringLiteral("E[]"));
    struct Row
    {
        const char *what;
        std::function<void()> set, undo;
        const char *refusal;
    };
    KDualPlatform *table = KDualPlatform::ins();
    std::unique_lock<settingsstore::Mutex> held(client->linkMutex(), std::defer_lock);
    const std::vector<Row> rows = {
        {"level 0", [] { KCutter::ins()->set_userPermission(0); }, [] { KCutter::ins()->set_userPermission(1); },
         "TCP发送被拒绝（需要权限）"},
        {"a job", [] { KCutter::ins()->set_isRunning(true); }, [] { KCutter::ins()->set_isRunning(false); },
         "加工中，TCP发送被拒绝"},
        {"the automation", [table] { table->set_isRunning(true); }, [table] { table->set_isRunning(false); },
         "交换台运行中，TCP发送被拒绝"},
        {"a flow on the link", [&held] { held.lock(); }, [&held] { held.unlock(); }, "标刻控制器通信中，TCP发送被拒绝"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        row.set();
        EXPECT_FALSE(client->sendData());
        EXPECT_TRUE(log.contains(QString::fromUtf8(row.refusal)));
        row.undo();
    }
    runEventsFor(50);
    EXPECT_TRUE(peer.received().isEmpty());
    ASSERT_TRUE(client->sendData());
    EXPECT_TRUE(waitFor([this] { return peer.received() == QStringList {"E[]"}; }));
}

// The automation asks for a connection from its thread; one that stands is kept.
TEST_F(TcpClient, ReconnectRequestConnectsOnlyWhenDown)
{
    std::thread([this] { emit client->notifyReConnectSev(); }).join();
    ASSERT_TRUE(waitFor([this] { return client->severConnSecusse() && peer.connected(); }));
    const int attempts = log.count(QStringLiteral("正在链接"));
    emit client->notifyReConnectSev();
    settle(100);
    EXPECT_EQ(log.count(QStringLiteral("正在链接")), attempts);
    EXPECT_TRUE(client->severConnSecusse());
}

} // namespace
