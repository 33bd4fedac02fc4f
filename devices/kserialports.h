#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QSerialPort;

// What every serial service of the program shares: the list of port names
// present, which tests replace (the system's list never shows a
// pseudo-terminal), and the process-wide register of held ports, so that two
// services never take one port.
namespace serialports {

using Enumerator = std::function<QStringList()>;

// The names of the serial ports present, in the enumerator's order.
QStringList available();
// Replaces the enumerator; an empty one restores the system's list.
void setEnumerator(Enumerator enumerator);

// Records owner as the holder of port; false, with a logged clash, when
// another owner holds it. Taking a port one already holds succeeds.
bool claim(const QString &port, const QString &owner);
// Forgets owner's hold of port; a hold of another owner stays.
void release(const QString &port, const QString &owner);
// The owner holding port, or "" when it is free.
QString holder(const QString &port);
// The first of names that no other owner than owner holds, or "" when none.
QString firstFree(const QStringList &names, const QString &owner);

// The choices of one QSerialPort enumerator ("BaudRate", "DataBits",
// "Parity", "StopBits", "FlowControl") in declaration order: their numeric
// values, or their names when byName.
QStringList choices(const char *enumerator, bool byName);

// The rows of the parameter tables that the port settings index: baud rate
// 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200; data bits 5 to 8;
// parity none, even, odd, space, mark; stop bits one, one and a half, two;
// flow control none, hardware, software.
struct Rows
{
    int baudRate = 0;
    int dataBits = 0;
    int parity = 0;
    int stopBits = 0;
    int flowControl = 0;
};
// Applies each row to port, in the order above; an index without a row
// leaves that parameter as it is.
void applyRows(QSerialPort &port, const Rows &rows);

} // namespace serialports
