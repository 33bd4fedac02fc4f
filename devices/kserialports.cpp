#include "kserialports.h"

#include "settings/propertystore.h"

#include <QDebug>
#include <QHash>
#include <QSerialPortInfo>

namespace serialports {

namespace {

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
    settingsstore::Lock lock(mutex());
    for (const QString &name : names) {
        const QString other = holds().value(name);
        if (other.isEmpty() || other == owner)
            return name;
    }
    return QString();
}

} // namespace serialports
