#pragma once

// What the serial port and touch panel tests share: a port and a panel joined
// as the program joins them, on a pseudo-terminal peer that the port scan
// lists, with the machine declaring its touch panel.
#include "devices/kserialport.h"
#include "devices/ktouchscreenprocess.h"
#include "lasertestsupport.h"
#include "settings/kmachinesetting.h"

#include <QFile>
#include <QObject>
#include <QVariant>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

// Every emission of a signal of one QString argument, or only their count.
struct TextSpy
{
    template<typename Sender, typename Signal> TextSpy(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, sender, [this](auto... args) {
            texts.append(QStringList{QVariant(args).toString()...}.value(0));
        });
    }
    int count() const { return texts.size(); }
    QStringList texts;
};

class PanelOnPty : public testing::Test
{
protected:
    void SetUp() override
    {
        resetSharedState();
        declarePanel(true);
        peer = std::make_unique<PtyPeer>();
        ASSERT_TRUE(peer->isOpen());
        ports = QStringList{peer->slavePath()};
        serialports::setEnumerator([this] { return ports; });
    }
    void TearDown() override
    {
        serial.reset();
        panel.reset();
        peer.reset();
        serialports::setEnumerator({});
        declarePanel(false);
        resetSharedState();
    }

    // The machine declares its panel (or none) in its file, read as the
    // machine settings are made; the program's own ones may be made already.
    static void declarePanel(bool panel)
    {
        QFile file(QString::fromLatin1(KMachineSetting::fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(panel ? R"({"existTouchScreen": true})" : R"({"existTouchScreen": false})");
        file.close();
        KMachineSetting::ins();
        KMachineSetting declared;
        ASSERT_EQ(KCutter::ins()->existTouchScreen(), panel);
    }

    // A port and panel joined; the port initialised, neither open.
    void build()
    {
        panel = std::make_unique<KTouchScreenProcess>();
        serial = std::make_unique<KSerialPort>();
        KTouchScreenProcess::link(serial.get(), panel.get());
        serial->init();
    }
    // Opens the port on the peer through the scan, in the hexadecimal modes
    // the panel speaks unless told otherwise.
    bool open(bool hex = true)
    {
        serial->set_sendUseASCII(!hex);
        serial->set_sendUseHex(hex);
        serial->set_reciveUseASCII(!hex);
        serial->set_reciveUseHex(hex);
        serial->set_autoReConnect(true);
        serial->scanPorts();
        return waitFor([this] { return serial->connectSucc(); });
    }

    // Stops the panel's send loop and waits until its last frame has reached
    // the peer, so that the peer then holds only what the test sends: the
    // loop may emit once more after it is told to stop.
    void silencePanel()
    {
        panel->set_connectSuc(false);
        waitFor([this] { return !panel->loopRunning(); });
        int before = -1;
        waitFor([&] {
            QThread::msleep(50);
            QCoreApplication::processEvents();
            const int now = peer->received().size();
            const bool quiet = now == before;
            before = now;
            return quiet;
        });
        peer->clear();
    }

    // The line settings of the peer's port as the kernel holds them.
    termios lineSettings() const
    {
        termios t {};
        const int fd = ::open(qPrintable(peer->slavePath()), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            tcgetattr(fd, &t);
            ::close(fd);
        }
        return t;
    }

    QStringList ports;
    std::unique_ptr<PtyPeer> peer;
    std::unique_ptr<KTouchScreenProcess> panel;
    std::unique_ptr<KSerialPort> serial;
};
