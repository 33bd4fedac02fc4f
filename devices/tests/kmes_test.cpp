// The MES link against an HTTP server on loopback.
#include "devices/kmes.h"
#include "httppeer.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <memory>

namespace {

// Checks how KMes turns key and value lists into HTTP requests and what it hands back. KMes takes
// its server from Kmes.json, so the fixture writes that file with the loopback peer's port before
// it creates the object. A case then calls postCmd or getCmd, which block until there is an
// outcome, and looks at the returned text, the requests the peer has seen and the log. An empty
// return stands for failure, and the log tells which one. The file in the current directory is the
// state the cases share.
void writeMesFile(const QJsonObject &object)
{
    QFile file(QStringLiteral("Kmes.json"));
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

class Mes : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.isListening());
        writeMesFile({{"mes_destIp", "127.0.0.1"}, {"mes_destPort", QString::number(peer.port())}});
        mes = std::make_unique<KMes>();
    }

    // Members are destroyed in reverse order, so KMes goes first, while its server and the log
    // capture still exist.
    LogCapture log;
    HttpPeer peer;
    std::unique_ptr<KMes> mes;
};

// Keys and values are split at commas and paired by position. The object sorts its keys, so "b,a"
// with "2,1" gives the same body as "a,b" with "1,2". A trailing comma produces a pair of empty
// strings, and a colon is ordinary text.
TEST_F(Mes, BodyHoldsTheSortedPairs)
{
    struct Case
    {
        const char *keys;
        const char *values;
        QJsonObject expected;
    };
    const Case cases[] = {
        {"a,b", "1,2", {{"a", "1"}, {"b", "2"}}},
        {"b,a", "2,1", {{"a", "1"}, {"b", "2"}}},
        {"a,", "1,", {{"a", "1"}, {"", ""}}},
        {"a,a", "1,2", {{"a", "2"}}}, // a key given twice keeps its last value
        {"link:", "1:", {{"link:", "1:"}}},
    };
    for (const Case &c : cases) {
        // Compared with the count after the call, this shows that a row causes exactly one
        // request.
        const int before = peer.requests().size();
        mes->postCmd(QString::fromUtf8(c.keys), QString::fromUtf8(c.values));
        ASSERT_EQ(peer.requests().size(), before + 1) << c.keys;
        const QByteArray body = peer.requests().last().body;
        EXPECT_EQ(body, QJsonDocument(c.expected).toJson(QJsonDocument::Indented)) << c.keys;
    }
    // The same pairs in another order send the same bytes.
    EXPECT_EQ(peer.requests()[0].body, peer.requests()[1].body);
    // The file written by the fixture names no interface, so the path ends in the default,
    // "heart".
    const HttpPeer::Request first = peer.requests().first();
    EXPECT_EQ(first.method, QByteArray("POST"));
    EXPECT_EQ(first.path, QByteArray("/api/eap/plating/GetParaInfo/heart"));
    EXPECT_EQ(first.headers.value("content-type"), QByteArray("application/json"));
}

// An empty argument counts as a mismatch as well, even against a single key.
TEST_F(Mes, MismatchedListsSendNothing)
{
    for (auto pair : {std::make_pair("a,b", "1"), std::make_pair("a", ""), std::make_pair("", "1")})
        EXPECT_TRUE(mes->postCmd(QString::fromUtf8(pair.first), QString::fromUtf8(pair.second)).isEmpty());
    EXPECT_TRUE(peer.requests().isEmpty());
    // Three calls are refused, but this text appears once.
    EXPECT_EQ(log.count(QStringLiteral("请求命令参数格式错误,请求失败")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("jsonKey=a,b")));
}

// A valid reply is parsed and written out without whitespace, keeping 2.5 and non-ASCII text
// intact. The other two replies return an empty string for different reasons, which only the log
// separates.
TEST_F(Mes, ReplyComesBackCompact)
{
    peer.setReply(200, "{\n    \"code\": 0,\n    \"data\": [1, 2.5],\n    \"msg\": \"好\"\n}\n");
    EXPECT_EQ(mes->postCmd(QStringLiteral("a"), QStringLiteral("1")),
              QStringLiteral("{\"code\":0,\"data\":[1,2.5],\"msg\":\"好\"}"));
    EXPECT_TRUE(log.contains(QStringLiteral("Response from MES server:")));

    // The body cannot be returned as JSON, so its raw text goes to the log, where the cause can be
    // seen.
    peer.setReply(200, "not json at all");
    EXPECT_TRUE(mes->postCmd(QStringLiteral("a"), QStringLiteral("1")).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("not json at all")));

    // The body is valid JSON here; the status alone makes the call fail.
    peer.setReply(500, "{}");
    EXPECT_TRUE(mes->postCmd(QStringLiteral("a"), QStringLiteral("1")).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Error:")));
}

TEST_F(Mes, SilentServerTimesOut)
{
    peer.setSilent(true);
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(mes->postCmd(QStringLiteral("a"), QStringLiteral("1")).isEmpty());
    // Leaves a tenth for timer tolerance, as Qt's coarse timers may fire some percent early.
    EXPECT_GE(waited.elapsed(), KMes::replyTimeoutMs * 9 / 10);
    EXPECT_TRUE(log.contains(QStringLiteral("Request timed out.")));
    // The request did reach the server, and the timeout did not trigger a second one.
    EXPECT_EQ(peer.requests().size(), 1);
}

// The three settings are parts of the URL, so a stray character could change its structure: a
// slash in the address starts a path, "@" ends the user part, and dots in the name, plain or
// percent-encoded, climb out of the interface path. Ports must lie within 1 to 65535, and " 80" is
// refused, not trimmed.
TEST_F(Mes, BadSettingsAreRefusedBeforeARequest)
{
    struct Case
    {
        const char *ip;
        const char *port;
        const char *name;
        const char *message;
    };
    const Case cases[] = {
        {"127.0.0.1", "80", "a b", "MES接口名称无效: "},
        {"127.0.0.1", "80", "../x", "MES接口名称无效: "},
        {"127.0.0.1", "80", "%2e%2e", "MES接口名称无效: "},
        {"127.0.0.1", "80", "", "MES接口名称无效: "},
        {"127.0.0.1", "0", "heart", "MES服务器端口无效: "},
        {"127.0.0.1", "65536", "heart", "MES服务器端口无效: "},
        {"127.0.0.1", " 80", "heart", "MES服务器端口无效: "},
        {"127.0.0.1/x", "80", "heart", "MES服务器地址无效: "},
        {"", "80", "heart", "MES服务器地址无效: "},
        {"a@b", "80", "heart", "MES服务器地址无效: "},
    };
    for (const Case &c : cases) {
        // Several rows expect the same message, so the previous row's must be gone.
        log.clear();
        mes->set_mes_destIp(QString::fromUtf8(c.ip));
        mes->set_mes_destPort(QString::fromUtf8(c.port));
        mes->set_testInterfaceName(QString::fromUtf8(c.name));
        EXPECT_TRUE(mes->postCmd(QStringLiteral("a"), QStringLiteral("1")).isEmpty()) << c.name;
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.message))) << c.ip << " " << c.port << " " << c.name;
    }
    EXPECT_TRUE(peer.requests().isEmpty());
    // The same object works again once its settings are valid. The name shows that letters,
    // digits, underscore and hyphen are accepted.
    mes->set_mes_destIp(QStringLiteral("127.0.0.1"));
    mes->set_mes_destPort(QString::number(peer.port()));
    mes->set_testInterfaceName(QStringLiteral("Line_2-a"));
    mes->postCmd(QStringLiteral("a"), QStringLiteral("1"));
    ASSERT_EQ(peer.requests().size(), 1);
    EXPECT_EQ(peer.requests()[0].path, QByteArray("/api/eap/plating/GetParaInfo/Line_2-a"));
}

// A second request from the thread that waits in the first one's event loop
// is refused at once; the first one completes.
TEST_F(Mes, RequestFromTheWaitingThreadIsRefused)
{
    // The 300 ms delay keeps the first request open while the nested one is tried.
    peer.setReply(200, "{\"ok\":1}", 300);
    // A marker that differs from the empty string of a refusal, so the test can tell "refused"
    // from "never called".
    QString nested = QStringLiteral("not run");
    // The peer lives on this thread, so the handler runs inside the event loop in which the first
    // postCmd is waiting.
    QObject::connect(&peer, &HttpPeer::requestArrived, mes.get(),
                     [&] {
                         if (nested == QLatin1String("not run"))
                             nested = mes->postCmd(QStringLiteral("b"), QStringLiteral("2"));
                     });
    EXPECT_EQ(mes->postCmd(QStringLiteral("a"), QStringLiteral("1")), QStringLiteral("{\"ok\":1}"));
    EXPECT_TRUE(nested.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("MES请求正在进行，本次请求被拒绝")));
    EXPECT_EQ(peer.requests().size(), 1);
}

TEST_F(Mes, GetTestUsesItsOwnAddress)
{
    // Makes the POST settings useless: getCmd succeeds only if it goes by the test address.
    mes->set_mes_destPort(QStringLiteral("1"));
    EXPECT_EQ(mes->testAddress().host(), QStringLiteral("127.0.0.1"));
    mes->setTestAddress(QUrl(QStringLiteral("http://127.0.0.1:%1/probe").arg(peer.port())));
    peer.setReply(200, "[1, 2]");
    EXPECT_EQ(mes->getCmd(), QStringLiteral("[1,2]"));
    ASSERT_EQ(peer.requests().size(), 1);
    EXPECT_EQ(peer.requests()[0].method, QByteArray("GET"));
    EXPECT_EQ(peer.requests()[0].path, QByteArray("/probe"));
    EXPECT_EQ(peer.requests()[0].headers.value("content-type"), QByteArray("application/json"));
}

// Needs a directory without Kmes.json at the start. The blocks build on each other: the first
// saves empty fields, and the second reads them back and gets the defaults in their place.
TEST(MesSettings, DefaultsOnlyAfterAFileWasRead)
{
    {
        // Without a file, address and port stay empty, while interface name and POST mode already
        // have their values.
        KMes mes; // no file
        EXPECT_TRUE(mes.mes_destIp().isEmpty());
        EXPECT_TRUE(mes.mes_destPort().isEmpty());
        EXPECT_EQ(mes.testInterfaceName(), QStringLiteral("heart"));
        EXPECT_TRUE(mes.usePostModel());
        ASSERT_TRUE(mes.saveSetup()); // empty address and port, as at a first exit
    }
    {
        KMes mes;
        EXPECT_EQ(mes.mes_destIp(), QStringLiteral("192.168.0.5"));
        EXPECT_EQ(mes.mes_destPort(), QStringLiteral("6523"));
    }
    // Stored values that are not empty win over the defaults.
    writeMesFile({{"mes_destIp", "10.1.2.3"}, {"mes_destPort", "8080"}, {"testInterfaceName", "beat"},
                  {"usePostModel", false}});
    KMes mes;
    EXPECT_EQ(mes.mes_destIp(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(mes.mes_destPort(), QStringLiteral("8080"));
    EXPECT_EQ(mes.testInterfaceName(), QStringLiteral("beat"));
    EXPECT_FALSE(mes.usePostModel());
}

} // namespace
