// The range finder, scanner and MES dialogs loaded offscreen with real services.
#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "devices/klaseralltyep.h"
#include "devices/kmes.h"
#include "devices/kmodbusserialport.h"
#include "devices/kscancodegun.h"
#include "devices/ktcpclient.h"
#include "controllerpeer.h"
#include "httppeer.h"
#include "logcapture.h"
#include "ptypeer.h"
#include "qmlwindow.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <vector>

namespace {

// Repeater rows are children of their item, not of the window's object tree.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // The search is depth first and starts with the item itself, so the first match wins and
    // nullptr means the name is nowhere below. The item passed in must not be null.
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The services are real objects held by the fixture and handed to QML by name, so a test can
// change a service and read the dialog, or work the dialog and read the service. The cutter is a
// shared instance that outlives each test, so its state has to be set and put back by hand.
class PeripheralDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        shell::initResources();
        KCutter::ins()->set_isRunning(false);
        KCutter::ins()->set_userPermission(1);
        engine = std::make_unique<QQmlEngine>();
        QQmlContext *root = engine->rootContext();
        // The context keeps plain pointers and takes no ownership, so the services must outlive
        // the engine. The names are what the QML looks up, and they have to be set before a dialog
        // is loaded.
        root->setContextProperty("modBusSerialPort", &modbus);
        root->setContextProperty("scanCodeGun", &gun);
        root->setContextProperty("mes", &mes);
        root->setContextProperty("tcpClient", &tcp);
        root->setContextProperty("laserAllTyep", &laser);
        root->setContextProperty("cutter", KCutter::ins());
    }
    void TearDown() override
    {
        // Windows go before the engine that runs their bindings, and both go while the services
        // still exist. With no binding left, the permission can then drop without any dialog
        // reacting.
        windows.clear();
        engine.reset();
        KCutter::ins()->set_userPermission(0);
    }

    // The fixture keeps ownership. The returned pointer stays valid until TearDown, even when a
    // later call makes the vector grow, because only the owning pointers move. Callers check it
    // for null.
    QQuickWindow *open(const char *file)
    {
        windows.push_back(openResourceWindow(*engine, file));
        // The condition is never true, so this waits out the whole 100 ms.
        waitFor([] { return false; }, 100);
        return windows.back().get();
    }
    // The button of the window with this caption, clicked.
    void click(QQuickWindow *w, const QString &caption)
    {
        // A label may carry the same caption as a button, so the clicked() signal is required as
        // well. The first match in the object tree is taken.
        for (QObject *o : w->findChildren<QObject *>()) {
            if (o->property("text").toString() == caption && o->metaObject()->indexOfSignal("clicked()") >= 0) {
                // Emitting the signal by name would run the handler even on a disabled button, so
                // the enabled state is checked first. A failure here leaves only this helper, and
                // the calling test goes on.
                ASSERT_TRUE(o->property("enabled").toBool()) << qPrintable(caption);
                QMetaObject::invokeMethod(o, "clicked");
                return;
            }
        }
        ADD_FAILURE() << "no button " << qPrintable(caption);
    }
    QStringList problems() const { return log.messages(QtWarningMsg) + log.messages(QtCriticalMsg); }

    // Declared first, so it is built before the services and destroyed after them.
    LogCapture log;
    KModBusSerialPort modbus;
    KScanCodeGun gun;
    KMes mes;
    KTcpClient tcp;
    KLaserAllTyep laser;
    std::unique_ptr<QQmlEngine> engine;
    std::vector<std::unique_ptr<QQuickWindow>> windows;
};

TEST_F(PeripheralDialog, EachLoadsCleanlyWithItsTitle)
{
    const std::pair<const char *, const char *> dialogs[] = {{"ModBusSerialPortDialog.qml", "modBus TCP通信"},
                                                             {"LaserRangingDialog.qml", "激光测距参数"},
                                                             {"ScanCodeGun.qml", "扫码枪通讯"},
                                                             {"Mes.qml", "MES客户端"},
                                                             {"TcpIpCheckDialog.qml", "TCP客户端"}};
    // Earlier windows stay open while the next one loads, so the single check of the log after the
    // loop covers all of them together.
    for (const auto &d : dialogs) {
        QQuickWindow *w = open(d.first);
        ASSERT_NE(w, nullptr) << d.first;
        EXPECT_TRUE(w->isVisible()) << d.first;
        EXPECT_EQ(w->property("titleText").toString(), QString::fromUtf8(d.second));
    }
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join('\n'));
}

TEST_F(PeripheralDialog, RangingResetAndFocusTake)
{
    modbus.set_movePointList_x({1, 2, 3, 4, 5});
    modbus.set_movePointList_y({6, 7, 8, 9, 10});
    laser.set_focusPosZ(12.25);
    QQuickWindow *w = open("LaserRangingDialog.qml");
    ASSERT_NE(w, nullptr);
    // The names count from 1: pointX3 shows the third entry of the list, 3, with three decimals.
    QObject *x3 = findItem(w->contentItem(), QStringLiteral("pointX3"));
    ASSERT_NE(x3, nullptr);
    EXPECT_EQ(x3->property("text").toString(), QStringLiteral("3.000"));
    // Setting the text does not finish an edit, so the signal is sent by hand. The value lies
    // below the lower limit: -950000 is stored as -900000, and the other four entries stay as they
    // were.
    x3->setProperty("text", QStringLiteral("-950000"));
    QMetaObject::invokeMethod(x3, "editingFinished");
    EXPECT_EQ(modbus.movePointList_x(), (QList<double>{1, 2, -900000, 4, 5}));

    // The button copies the laser's focus position, 12.25 as set above, into the zero position.
    click(w, QStringLiteral("获取"));
    EXPECT_DOUBLE_EQ(modbus.setZeroPosintion(), 12.25);
    // The reset stays usable while a job runs; the rest does not.
    KCutter::ins()->set_isRunning(true);
    // The helper asserts that the button is enabled, so this click is itself the check that reset
    // works during a job.
    click(w, QStringLiteral("重置"));
    KCutter::ins()->set_isRunning(false);
    EXPECT_EQ(modbus.movePointList_x(), (QList<double>{0, 0, 0, 0, 0}));
    EXPECT_EQ(modbus.movePointList_y(), (QList<double>{0, 0, 0, 0, 0}));
    click(w, QStringLiteral("保存"));
    EXPECT_TRUE(QFile::exists(QStringLiteral("ModBusTcp.json")));
}

TEST_F(PeripheralDialog, MesTestButtonPostsTheLinkPair)
{
    HttpPeer peer;
    // The peer's port is known only at run time, so the address is put into the service before the
    // dialog opens.
    mes.set_mes_destIp(QStringLiteral("127.0.0.1"));
    mes.set_mes_destPort(QString::number(peer.port()));
    QQuickWindow *w = open("Mes.qml");
    ASSERT_NE(w, nullptr);
    click(w, QStringLiteral("测试接口:"));
    // Nothing waits after the click, so the request must have reached the peer by the time the
    // click returns. The assertion also guards the index below.
    ASSERT_EQ(peer.requests().size(), 1);
    // The body is compared as text, so the indented layout that toJson() gives by default matters
    // too. The colons are part of both the key and the value.
    EXPECT_EQ(peer.requests()[0].body, QJsonDocument(QJsonObject{{"link:", "1:"}}).toJson());
    // Closing keeps the settings.
    w->close();
    waitFor([] { return false; }, 50);
    QFile file(QStringLiteral("Kmes.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // toString() gives an empty string for a JSON number, so this also holds the port to being
    // saved as a string.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("mes_destPort").toString(),
              QString::number(peer.port()));
}

TEST_F(PeripheralDialog, ScannerFieldsNeedPermission)
{
    QQuickWindow *w = open("ScanCodeGun.qml");
    ASSERT_NE(w, nullptr);
    QObject *ip = w->findChild<QObject *>(QStringLiteral("gunIp"));
    ASSERT_NE(ip, nullptr);
    EXPECT_TRUE(ip->property("enabled").toBool());
    // The dialog is already open, so the field has to follow the permission through its binding,
    // without a reload.
    KCutter::ins()->set_userPermission(0);
    EXPECT_FALSE(ip->property("enabled").toBool());
    QObject *state = w->findChild<QObject *>(QStringLiteral("linkState"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->property("text").toString(), QStringLiteral("链接状态: 扫码枪等待连接"));
}

// The operator's round trip with the marking controller; closing keeps the address.
TEST_F(PeripheralDialog, TcpDialogConnectsSendsAndShowsTheReply)
{
    ControllerPeer peer;
    QQuickWindow *w = open("TcpIpCheckDialog.qml");
    ASSERT_NE(w, nullptr);
    QObject *port = w->findChild<QObject *>(QStringLiteral("tcpPort"));
    QObject *command = w->findChild<QObject *>(QStringLiteral("tcpCommand"));
    ASSERT_NE(port, nullptr);
    ASSERT_NE(command, nullptr);
    tcp.set_tcp_destIp(QStringLiteral("127.0.0.1"));
    port->setProperty("text", QString::number(peer.port()));
    // A change made from code does not count as typing, so textEdited is sent by hand to pass the
    // port on to the service.
    QMetaObject::invokeMethod(port, "textEdited");
    EXPECT_EQ(tcp.tcp_destPort(), QString::number(peer.port()));
    click(w, QStringLiteral("链接"));
    // Connecting takes time, so the label is read only once the service reports the link.
    ASSERT_TRUE(waitFor([&] { return tcp.severConnSecusse(); }));
    QObject *state = w->findChild<QObject *>(QStringLiteral("linkState"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->property("text").toString(), QStringLiteral("链接状态: 连接成功"));
    command->setProperty("text", QStringLiteral("G_ANGLE[1.0000]"));
    QMetaObject::invokeMethod(command, "textEdited");
    click(w, QStringLiteral("发送"));
    QObject *reply = w->findChild<QObject *>(QStringLiteral("tcpReply"));
    ASSERT_NE(reply, nullptr);
    ASSERT_TRUE(waitFor([&] { return reply->property("text").toString() == QStringLiteral("G_ANGLE[1.0000]"); }));
    // Exactly one message arrived, with nothing added to or cut from the typed command.
    EXPECT_EQ(peer.received(), QStringList {QStringLiteral("G_ANGLE[1.0000]")});
    click(w, QStringLiteral("断开链接"));
    // There is no wait here: the flag must have fallen by the time the click returns.
    EXPECT_FALSE(tcp.severConnSecusse());
    KCutter::ins()->set_userPermission(0);
    EXPECT_FALSE(command->property("enabled").toBool());
    w->close();
    waitFor([] { return false; }, 50);
    QFile file(QString::fromLatin1(KTcpClient::fileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The port was entered only through the field, so finding it in the file shows that the edit
    // was kept.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("tcp_destPort").toString(),
              QString::number(peer.port()));
}

} // namespace
