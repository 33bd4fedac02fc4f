/*
 * Lists serial port names, records which service holds which port, and turns stored table rows
 * into QSerialPort settings. The lister and the register of holds are shared statics reached under
 * one mutex, so that claim checks and records in a single step. firstFree only looks, so the
 * result of claim decides who gets a port. The register is bookkeeping: nothing here opens or
 * closes a port. choices and applyRows use neither the register nor the lock.
 */
#include "kserialports.h"

#include "settings/propertystore.h"

#include <QDebug>
#include <QHash>
#include <QMetaEnum>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <iterator>

namespace serialports {

namespace {

// Built on first use, like the two statics below, so that code running during static
// initialisation finds them ready. Callers of enumerator() and holds() must hold this mutex.
settingsstore::Mutex &mutex()
{
    static settingsstore::Mutex m;
    return m;
}

Enumerator &enumerator()
{
    static Enumerator e;
    return e;
}

QHash<QString, QString> &holds()
{
    static QHash<QString, QString> h;
    return h;
}

QStringList systemPorts()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    return names;
}

} // namespace

QStringList available()
{
    Enumerator e;
    {
        settingsstore::Lock lock(mutex());
        // Copied under the lock and called after it is dropped, so that a slow listing keeps
        // nobody waiting and an enumerator may itself call claim or holder.
        e = enumerator();
    }
    return e ? e() : systemPorts();
}

void setEnumerator(Enumerator e)
{
    settingsstore::Lock lock(mutex());
    enumerator() = std::move(e);
}

bool claim(const QString &port, const QString &owner)
{
    QString other;
    {
        settingsstore::Lock lock(mutex());
        other = holds().value(port);
        // A port without an entry reads as an empty string, so a hold recorded for an empty owner
        // counts as free too.
        if (other.isEmpty() || other == owner) {
            holds().insert(port, owner);
            return true;
        }
    }
    qWarning().noquote() << QStringLiteral("串口 %1 已被 %2 占用，%3 不能打开").arg(port, other, owner);
    return false;
}

void release(const QString &port, const QString &owner)
{
    settingsstore::Lock lock(mutex());
    auto it = holds().find(port);
    if (it != holds().end() && it.value() == owner)
        holds().erase(it);
}

QString holder(const QString &port)
{
    settingsstore::Lock lock(mutex());
    return holds().value(port);
}

QString firstFree(const QStringList &names, const QString &owner)
{
    // The answer can be out of date once the lock is dropped: another thread may take the name
    // first, so the caller must still claim it.
    settingsstore::Lock lock(mutex());
    for (const QString &name : names) {
        const QString other = holds().value(name);
        if (other.isEmpty() || other == owner)
            return name;
    }
    return QString();
}

QStringList choices(const char *enumerator, bool byName)
{
    const QMetaObject &meta = QSerialPort::staticMetaObject;
    // An unknown name gives index -1 and an invalid enum without keys, hence an empty list.
    const QMetaEnum e = meta.enumerator(meta.indexOfEnumerator(enumerator));
    QStringList list;
    for (int i = 0; i < e.keyCount(); ++i)
        list.append(byName ? QString::fromLatin1(e.key(i)) : QString::number(e.value(i)));
    return list;
}

void applyRows(QSerialPort &port, const Rows &rows)
{
    static const QSerialPort::BaudRate bauds[] = {QSerialPort::Baud1200,  QSerialPort::Baud2400,
                                                  QSerialPort::Baud4800,  QSerialPort::Baud9600,
                                                  QSerialPort::Baud19200, QSerialPort::Baud38400,
                                                  QSerialPort::Baud57600, QSerialPort::Baud115200};
    static const QSerialPort::DataBits dataBits[] = {QSerialPort::Data5, QSerialPort::Data6, QSerialPort::Data7,
                                                     QSerialPort::Data8};
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                                   QSerialPort::OddParity, QSerialPort::SpaceParity,
                                                   QSerialPort::MarkParity};
    static const QSerialPort::StopBits stopBits[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                     QSerialPort::TwoStop};
    static const QSerialPort::FlowControl flows[] = {QSerialPort::NoFlowControl, QSerialPort::HardwareControl,
                                                     QSerialPort::SoftwareControl};
    // Rows are positions, not enum values: parity row 1 is EvenParity, whose value is 2. Baud row
    // 7 sets 115200; -1 or 8 calls no setter.
    auto pick = [](const auto &table, int index, auto apply) {
        if (index >= 0 && index < int(std::size(table)))
            apply(table[index]);
    };
    pick(bauds, rows.baudRate, [&port](auto v) { port.setBaudRate(v); });
    pick(dataBits, rows.dataBits, [&port](auto v) { port.setDataBits(v); });
    pick(parities, rows.parity, [&port](auto v) { port.setParity(v); });
    pick(stopBits, rows.stopBits, [&port](auto v) { port.setStopBits(v); });
    pick(flows, rows.flowControl, [&port](auto v) { port.setFlowControl(v); });
}

} // namespace serialports
