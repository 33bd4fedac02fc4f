/*
 * Queues laser requests as pool tasks that run one at a time on the current driver, which a
 * registry factory builds from the model name. Opening swaps the driver in before it queues the
 * connection. The setters read their properties when the task runs, not when the slot is called.
 * Switching the laser on and off bypasses both driver and tasks and sends commands to the motion
 * card from the calling thread.
 */
#include "klaserdevice.h"

#include "devices/laser_qcw150.h"
#include "motion/kmotionmanager.h"
#include "settings/applicationthread.h"
#include "settings/jobcontrol.h"
#include "settings/kusersetting.h"
#include "settings/pooltasks.h"

#include <QDebug>
#include <QThread>

#include <utility>

namespace {

const QString qcw150 = QStringLiteral("QCW150");

} // namespace

KLaserDevice::KLaserDevice(QObject *parent)
    : KLaserDeviceBase(parent)
{
    m_registry.insert(qcw150, [] { return Driver(std::make_shared<Laser_QCW150>()); });
    m_models.append(qcw150);
}

KLaserDevice::~KLaserDevice()
{
    // Tasks capture this, so the members must outlive the last one.
    waitForTasks();
}

KLaserDevice *KLaserDevice::ins()
{
    static KLaserDevice *instance = onApplicationThread(new KLaserDevice);
    return instance;
}

void KLaserDevice::loadSetup(const QJsonObject &object)
{
    readStoredJson(object);
}

void KLaserDevice::saveSetup(QJsonObject &object) const
{
    writeStoredJson(object);
}

KLaserDevice::Driver KLaserDevice::createDriver(const QString &model)
{
    const auto it = m_registry.constFind(model);
    if (it == m_registry.constEnd())
        return Driver();
    // The factory runs before the lock is taken, so a slow driver constructor does not hold up
    // callers of driver().
    Driver made = it.value()();
    Driver old;
    {
        settingsstore::Lock lock(m_driverMutex);
        old = std::exchange(m_driver, made);
    }
    // The old driver closes here, or when the last task holding it ends.
    old.reset();
    return made;
}

KLaserDevice::Driver KLaserDevice::driver() const
{
    settingsstore::Lock lock(m_driverMutex);
    return m_driver;
}

void KLaserDevice::runTask(std::function<void(LaserInterFace *)> work, bool withoutDriver)
{
    // Counted before the task is queued, so a waitForTasks() right after this call also waits for
    // a task no pool thread has picked up yet.
    ++m_tasks;
    // The press's ticket: a stop before the task's frame goes keeps an opening back.
    flowticket::Carry laser(JobControl::ins().flowTicket(), flowticket::Flow::LaserOn);
    settingsstore::startPooled([this, work, withoutDriver] {
        {
            // Taken before the driver is fetched: a task that had to queue here uses the driver
            // current at its turn, not the one at the time of the request.
            settingsstore::Lock lock(m_taskMutex);
            set_isProcessing(true);
            // The task's own hold: a driver replaced meanwhile lives until it ends.
            const Driver held = driver();
            // A null pointer reaches work only with withoutDriver, which connect() alone passes;
            // the other lambdas use d unchecked.
            if (held || withoutDriver)
                work(held.get());
            set_isProcessing(false);
        }
        // Decremented after the lock scope has closed, so at a count of 0 no task still holds
        // m_taskMutex.
        --m_tasks;
    });
}

void KLaserDevice::waitForTasks()
{
    while (m_tasks > 0)
        QThread::msleep(5);
}

void KLaserDevice::connect(const QString &connectInfo)
{
    // Runs without a driver too, so that isConnect then becomes false instead of keeping its
    // former value.
    runTask([this, connectInfo](LaserInterFace *d) { set_isConnect(d && d->connect(connectInfo)); }, true);
}

void KLaserDevice::setFreq()
{
    runTask([this](LaserInterFace *d) { d->setFreq(freq()); });
}

void KLaserDevice::setPower()
{
    runTask([this](LaserInterFace *d) { d->setPower(power()); });
}

void KLaserDevice::setDuty()
{
    runTask([this](LaserInterFace *d) { d->setDuty(duty()); });
}

void KLaserDevice::setFpd()
{
    runTask([this](LaserInterFace *d) { d->setFpd(freq(), power(), duty()); });
}

void KLaserDevice::setGate()
{
    runTask([this](LaserInterFace *d) {
        // The outcome is the gate's state: an opening the laser refused leaves
        // it closed, a closing it refused leaves it open.
        const bool open = laserGate();
        const bool took = d->setGate(open);
        if (!open && !took)
            qWarning().noquote() << QStringLiteral("关闭光闸失败");
        // Opening accepted is true == true, open; opening refused is true == false, closed;
        // closing accepted is false == true, closed; closing refused is false == false, open.
        set_laserGate(open == took);
    });
}

void KLaserDevice::openDevice()
{
    set_isProcessing(false);
    KUserSetting *user = KUserSetting::ins();
    const int index = user->laserDeviceType();
    if (index < 0 || index >= m_models.size()) {
        qWarning().noquote() << QStringLiteral("激光器型号序号 %1 不在型号表内（共 %2 种），未创建驱动")
                                    .arg(index)
                                    .arg(m_models.size());
        return;
    }
    createDriver(m_models.at(index));
    const QString port = QString::asprintf("COM%d", user->connectType());
    // The setting is written only when it differs, for example when connectType 3 gives "COM3" and
    // another port is stored.
    if (port != user->laserDeviceConnectInfo())
        user->set_laserDeviceConnectInfo(port);
    connect(user->laserDeviceConnectInfo());
}

void KLaserDevice::closeGate()
{
    // Must come before setGate(), whose task reads laserGate to choose between opening and
    // closing.
    set_laserGate(false);
    setGate();
}

void KLaserDevice::laserOn()
{
    KMotionManager *motion = KMotionManager::ins();
    motion->getResponse(QString::asprintf("#3d%lf", power()));
    motion->getResponse(QStringLiteral("SPWM MODE"));
    motion->getResponse(QString::asprintf("SPWM%.2lf,%.2lf", freq(), duty()));
    // Sent last, after power, frequency and duty have gone to the card.
    motion->getResponse(QStringLiteral("SPWM OPEN"));
    set_isLaserOn(true);
}

void KLaserDevice::laserOff()
{
    KMotionManager *motion = KMotionManager::ins();
    motion->getResponse(QStringLiteral("#3d0"));
    motion->getResponse(QStringLiteral("SPWM CLOSE"));
    set_isLaserOn(false);
}
