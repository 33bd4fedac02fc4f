// The serial port dialog loaded offscreen with a real port service.
#include "app/kapplicationshell.h"
#include "logcapture.h"
#include "paneltestsupport.h"
#include "qmlwindow.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The port is joined to its panel and initialised but never opened on the peer, so the test sets
// the connected state itself.
class SerialPortDialog : public PanelOnPty
{
protected:
    void SetUp() override
    {
        // The base set-up resets the shared state and creates the peer, so it comes first. The
        // port must then be built before its pointer is given to the engine.
        PanelOnPty::SetUp();
        shell::initResources();
        build();
        KCutter::ins()->set_userPermission(1);
        engine = std::make_unique<QQmlEngine>();
        engine->rootContext()->setContextProperty("serialPort", serial.get());
        engine->rootContext()->setContextProperty("cutter", KCutter::ins());
        window = openResourceWindow(*engine, "SearialPortDialog.qml");
        ASSERT_NE(window, nullptr);
        waitFor([] { return false; }, 100);
    }
    void TearDown() override
    {
        // The base tear-down destroys the port, so the window and engine that refer to it have to
        // be gone by then.
        window.reset();
        engine.reset();
        KCutter::ins()->set_userPermission(0);
        PanelOnPty::TearDown();
    }
    QObject *child(const char *name) const { return window->findChild<QObject *>(QString::fromLatin1(name)); }
    // The check box of a mode pair: 0 ASCII, 1 Hex.
    QQuickItem *mode(const char *pair, int which) const
    {
        // The pair must exist in the window, since its item is used unchecked. Requiring a checked
        // property passes over plain labels with the same caption, and value(0) gives null when no
        // box matches.
        auto *box = qobject_cast<QQuickItem *>(child(pair));
        QList<QQuickItem *> boxes;
        for (QQuickItem *item : box->findChildren<QQuickItem *>())
            if (item->property("text").toString() == (which ? "Hex" : "ASCII") && item->property("checked").isValid())
                boxes << item;
        return boxes.value(0);
    }

    LogCapture log;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(SerialPortDialog, ShowsThePortAndEditsIt)
{
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->property("titleText").toString(), QStringLiteral("串口通信设置"));
    QObject *baud = child("choice:currentBaudRa");
    ASSERT_NE(baud, nullptr);
    EXPECT_EQ(baud->property("count").toInt(), 8);
    // This stands for picking the fourth entry. The service keeps the index, 3, and not the rate
    // itself.
    ASSERT_TRUE(QMetaObject::invokeMethod(baud, "activated", Q_ARG(int, 3)));
    EXPECT_EQ(serial->currentBaudRa(), 3);

    // Ticking Hex for receiving clears ASCII, and the other way round.
    QQuickItem *hex = mode("receiveModes", 1);
    ASSERT_NE(hex, nullptr);
    // The state is set before the signal, so that the handler finds the box already ticked.
    hex->setProperty("checked", true);
    QMetaObject::invokeMethod(hex, "toggled");
    EXPECT_TRUE(serial->reciveUseHex());
    EXPECT_FALSE(serial->reciveUseASCII());
    EXPECT_FALSE(mode("receiveModes", 0)->property("checked").toBool());
    EXPECT_TRUE(serial->sendUseASCII()) << "the send pair is its own";

    QObject *lamp = child("connectionLamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->property("color").value<QColor>(), QColor("#c8c8c8"));
    // The flag is set directly, with no device opened, and the lamp must turn from grey to green
    // through its binding at once.
    serial->set_connectSucc(true);
    EXPECT_EQ(lamp->property("color").value<QColor>(), QColor("#2fb344"));

    // The log puts the newest message on top: ab and then cd leave cd on the first line. Only the
    // line ends are compared, as other text stands before the arrows.
    emit serial->notifyPortMessageChange(QStringLiteral("接收:ab"));
    emit serial->notifyPortMessageChange(QStringLiteral("接收:cd"));
    const QStringList lines = child("messageLog")->property("text").toString().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(">>接收:cd"))) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(">>接收:ab")));

    // While a job runs nothing can be changed.
    KCutter::ins()->set_isRunning(true);
    EXPECT_FALSE(baud->property("enabled").toBool());
    EXPECT_FALSE(child("disconnectButton")->property("enabled").toBool());
    KCutter::ins()->set_isRunning(false);
    EXPECT_TRUE(child("disconnectButton")->property("enabled").toBool());
    // Read last, so that warnings from loading and from every step above count.
    const QStringList problems = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join('\n'));
}

} // namespace
