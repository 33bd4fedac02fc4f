#pragma once

// The serial ports the program finds: the tests' pseudo-terminals only.
#include "cutting/kcutter.h"
#include "devices/klaseralltyep.h"
#include "devices/kserialport.h"
#include "devices/kserialports.h"
#include "testsupport/waitfor.h"

#include <QStringList>

namespace started {

// Offers ports to the program; true once the laser's list shows the first.
inline bool offerPorts(const QStringList &ports)
{
    serialports::setEnumerator([ports] { return ports; });
    KLaserAllTyep::ins()->updateAvailablePorts();
    return waitFor([&ports] { return KLaserAllTyep::ins()->comList().contains(ports.value(0)); });
}

// A touch panel on the general serial port at port, in the panel's
// hexadecimal modes; true once the port is open.
inline bool connectTouchPanel(const QString &port)
{
    KCutter::ins()->set_existTouchScreen(true);
    KSerialPort *serial = KSerialPort::ins();
    serial->init();
    serial->set_currentPortName(port);
    serial->set_sendUseASCII(false);
    serial->set_sendUseHex(true);
    serial->set_reciveUseASCII(false);
    serial->set_reciveUseHex(true);
    serial->set_autoReConnect(true);
    serial->scanPorts();
    return waitFor([serial] { return serial->connectSucc(); });
}

// The touch panel gone: its port closed and no longer opened.
inline void disconnectTouchPanel()
{
    KSerialPort *serial = KSerialPort::ins();
    serial->set_autoReConnect(false);
    serial->portDisconnect();
    KCutter::ins()->set_existTouchScreen(false);
}

} // namespace started
