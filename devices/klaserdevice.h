#pragma once

#include "klaserdevicebase.h"
#include "laserinterface.h"
#include "settings/propertystore.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// A laser behind a pluggable driver: a registry maps a model name to the
// factory of its driver, and the device requests (connection, frequency,
// duty, power, gate) run as tasks of the thread pool, one at a time, on the
// current driver. The laser itself is switched through card 1 with PWM
// commands. freq, duty and power live in the object "laserDevice" of the main
// settings file. Not published to the user interface.
class KLaserDevice : public KLaserDeviceBase
{
    Q_OBJECT

public:
    using Driver = std::shared_ptr<LaserInterFace>;
    using Factory = std::function<Driver()>;

    // Public for tests, which build a fresh service per case; the program uses ins().
    explicit KLaserDevice(QObject *parent = nullptr);
    ~KLaserDevice() override;

    static KLaserDevice *ins();

    // The models the registry knows, in the order the user setting
    // laserDeviceType indexes.
    QStringList modelList() const { return m_models; }

    // Sets each of "freq", "duty", "power" that object holds (0 for one that
    // is not a number); absent keys keep their values.
    void loadSetup(const QJsonObject &object);
    void saveSetup(QJsonObject &object) const;

    // A new driver of model, replacing the current one (a task that still
    // runs keeps the old one until it ends); empty, keeping the current one,
    // when the registry does not know model.
    Driver createDriver(const QString &model);
    Driver driver() const;

    // The driver of the user setting laserDeviceType, connected to the port
    // "COM<connectType>" on a task. An index outside the model list creates
    // no driver.
    void openDevice();
    // Clears laserGate and has the driver close the gate.
    void closeGate();

    // Waits until the tasks started so far have ended; for shutdown and tests.
    void waitForTasks();

public slots:
    void connect(const QString &connectInfo);
    void setFreq();
    void setPower();
    void setDuty();
    void setFpd();
    void setGate();
    void laserOn();
    void laserOff();

private:
    // Runs work on a pool task under the service mutex with the driver of the
    // moment, which the task holds until it ends.
    void runTask(std::function<void(LaserInterFace *)> work, bool withoutDriver = false);

    QMap<QString, Factory> m_registry;
    QStringList m_models;
    mutable settingsstore::Mutex m_driverMutex; // m_driver
    Driver m_driver;
    settingsstore::Mutex m_taskMutex; // one device task at a time
    std::atomic<int> m_tasks {0}; // started and not yet ended
};
