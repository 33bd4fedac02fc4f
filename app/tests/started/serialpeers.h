#pragma once

// The serial ports the program finds: the tests' pseudo-terminals only.
#include "devices/klaseralltyep.h"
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

} // namespace started
