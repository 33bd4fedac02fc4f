#pragma once

#include "kdeviceconfigbase.h"

#include <QJsonObject>

// The machine's device configuration: axis scales and jog directions per motor,
// the cutting range of both platforms, fitted equipment and the laser's full
// power. Stored as "deviceConfig" in the main settings file, whose loader and
// writer hand the object over. Published to QML as "deviceConfig".
class KDeviceConfig : public KDeviceConfigBase
{
    Q_OBJECT

public:
    // Entries of countPerUnit and jogReverse: motors 1 .. 12 and the unused 0.
    static constexpr int motorEntries = 13;

    explicit KDeviceConfig(QObject *parent = nullptr);

    static KDeviceConfig *ins();

    // Applies the keys present; each list element is stored with its own change
    // signal. A countPerUnit entry or maxPower that is not positive is refused
    // with a warning naming the key.
    void fromJson(const QJsonObject &object);
    // The fifteen stored keys; isAirOn is run-time state and not written.
    QJsonObject toJson() const;
};
