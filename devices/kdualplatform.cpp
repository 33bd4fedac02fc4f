/*
 * Runs the exchange automation on its own thread and keeps the state that belongs to whichever
 * table is current. startAutomation notes the run's ticket and the count of ends; run makes its
 * checks, begins only if that count is unchanged, and picks the cycle by currentPlat. A table
 * change goes through platFormChange, which carries range, zero, Y position and outputs over
 * together. Head, camera and marker are shared by both tables through atomic owners that a flow
 * claims and releases. Work on the window goes through onGuiThread, which blocks a worker until
 * the call was served or the program ends.
 */
#include "devices/kdualplatform.h"

#include "devices/kdualplatformfunction.h"
#include "devices/ktcpclient.h"
#include "motion/kmotionmanager.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"
#include "settings/jsonfile.h"
#include "settings/kdeviceconfig.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"
#include "settings/machinewaits.h"
#include "settings/threadcall.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <utility>

const char *const KDualPlatform::fileName = "DualPlatform.json";

namespace {

QString platformFile()
{
    return QString::fromLatin1(KDualPlatform::fileName);
}

void setTableOutputs(KDualPlatform *table, bool platform2)
{
    table->set_adsorNoticeIo(platform2 ? 13 : 6);
    table->set_airNoticeIo(platform2 ? 12 : 5);
}

} // namespace

KDualPlatform *KDualPlatform::ins()
{
    static KDualPlatform *instance = onApplicationThread(new KDualPlatform);
    return instance;
}

KDualPlatform::KDualPlatform()
{
    loadSetup();
    setTableOutputs(this, isPlatform2());
    // These hold without the user interface: the outputs and flags go to rest
    // when an automation ends, and the relative zero belongs to the current table.
    connect(
        this, &KDualPlatform::isRunningChanged, this,
        [this] {
            // The direct connection runs this in the thread that clears isRunning, at the emit
            // itself, so the outputs do not wait for an event loop to come round.
            if (isRunning())
                return;
            KDualPlatFormFunction::ins()->autmationInitIo();
            KDualPlatFormFunction::ins()->initState();
        },
        Qt::DirectConnection);
    connect(
        KUserSetting::ins(), &KUserSetting::currentRelativeZeroChanged, this,
        [this] {
            const QPointF zero = KUserSetting::ins()->currentRelativeZero();
            if (isPlatform2()) {
                set_relZeroX2(zero.x());
                set_relZeroY2(zero.y());
            } else {
                set_relZeroX1(zero.x());
                set_relZeroY1(zero.y());
            }
        },
        Qt::DirectConnection);
}

void KDualPlatform::setViewHooks(const ViewHooks &hooks)
{
    settingsstore::Lock lock(m_hooksMutex);
    m_hooks = hooks;
}

KDualPlatform::ViewHooks KDualPlatform::viewHooks() const
{
    settingsstore::Lock lock(m_hooksMutex);
    return m_hooks;
}

void KDualPlatform::setCutStarter(std::function<bool()> starter)
{
    settingsstore::Lock lock(m_hooksMutex);
    m_cutStarter = std::move(starter);
}

bool KDualPlatform::startCut()
{
    std::function<bool()> starter;
    {
        settingsstore::Lock lock(m_hooksMutex);
        // Copied out so that the call below runs without the lock; a starter may take its time or
        // install another one.
        starter = m_cutStarter;
    }
    if (starter)
        return starter();
    // A stop since the run started (during a table change too) cancels the cut.
    return JobControl::ins().startJobSince(QStringLiteral("cut"), runTicket());
}

QRectF KDualPlatform::selectedBox()
{
    const ViewHooks hooks = viewHooks();
    // Shared, because the queued call can still run after onGuiThread gave up and this function
    // returned; a reference to a local would then dangle.
    auto box = std::make_shared<QRectF>();
    if (hooks.selectedBox && !onGuiThread([hooks, box] { *box = hooks.selectedBox(); }))
        return QRectF();
    return *box;
}

void KDualPlatform::rotateSelection(double degrees)
{
    const ViewHooks hooks = viewHooks();
    if (!hooks.selectedBox || !hooks.rotateSelected)
        return;
    // Centre and rotation are taken in one call on the window's thread, so the selection cannot
    // change between them.
    onGuiThread([hooks, degrees] { hooks.rotateSelected(hooks.selectedBox().center(), degrees); });
}

void KDualPlatform::loadSetup()
{
    const jsonfile::ReadResult file = jsonfile::readObject(platformFile());
    if (file.status == jsonfile::ReadStatus::Ok) {
        readStoredJson(file.object);
    } else if (file.status == jsonfile::ReadStatus::Damaged) {
        // Kept for whoever wants to mend it; the next save writes a whole new file.
        const QString aside = jsonfile::moveAside(platformFile());
        if (aside.isEmpty())
            qWarning("交换台设置文件 \"%s\" 已损坏且无法移开，本次使用默认设置", fileName);
        else
            qWarning("交换台设置文件 \"%s\" 已损坏，已另存为 \"%s\"，本次使用默认设置", fileName,
                     qUtf8Printable(aside));
    }
}

bool KDualPlatform::saveSetup()
{
    QJsonObject object;
    writeStoredJson(object);
    return jsonfile::writeObject(platformFile(), object);
}

QPointF KDualPlatform::unloadPosition(int table) const
{
    return table == 2 ? QPointF(double_unloadPosX2(), double_unloadPosY2())
                      : QPointF(double_unloadPosX1(), double_unloadPosY1());
}

void KDualPlatform::setUnloadPosition(int table, const QPointF &position)
{
    if (table == 2) {
        set_double_unloadPosX2(position.x());
        set_double_unloadPosY2(position.y());
    } else {
        set_double_unloadPosX1(position.x());
        set_double_unloadPosY1(position.y());
    }
}

namespace {

// Takes owner for table unless the other table holds it; the test and the
// claim are one step.
bool claim(std::atomic<int> &owner, int table)
{
    int free = 0;
    // A failed exchange writes the present owner into free, so a table that already holds the
    // resource succeeds again: owner 1 asked by table 1 gives true, owner 2 asked by table 1 gives
    // false. Claims are not counted, and one release frees them.
    return owner.compare_exchange_strong(free, table) || free == table;
}

void release(std::atomic<int> &owner, int table)
{
    // Does nothing unless table is the owner, so a stray release cannot free what the other table
    // holds.
    owner.compare_exchange_strong(table, 0);
}

} // namespace

bool KDualPlatform::claimHead(int table)
{
    if (!claim(m_headOwner, table))
        return false;
    if (table == 1)
        set_plat1_isCutting(true);
    else
        set_plat2_isCutting(true);
    return true;
}

void KDualPlatform::releaseHead(int table)
{
    // The flag falls before the ownership does; the other way round the other table could claim
    // and raise its flag while this one still showed.
    if (table == 1)
        set_plat1_isCutting(false);
    else
        set_plat2_isCutting(false);
    release(m_headOwner, table);
}

bool KDualPlatform::claimCamera(int table)
{
    if (!claim(m_cameraOwner, table))
        return false;
    if (table == 1)
        set_plat1_cameraWork(true);
    else
        set_plat2_cameraWork(true);
    return true;
}

void KDualPlatform::releaseCamera(int table)
{
    if (table == 1)
        set_plat1_cameraWork(false);
    else
        set_plat2_cameraWork(false);
    release(m_cameraOwner, table);
}

bool KDualPlatform::claimMarker(int table)
{
    if (!claim(m_markerOwner, table))
        return false;
    if (table == 1)
        set_plat1_punchWork(1);
    else
        set_plat2_punchWork(1);
    return true;
}

void KDualPlatform::releaseMarker(int table)
{
    if (table == 1)
        set_plat1_punchWork(0);
    else
        set_plat2_punchWork(0);
    release(m_markerOwner, table);
}

bool KDualPlatform::onGuiThread(std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    // On the window's own thread a queued call would wait for itself, so f runs directly.
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return true;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    settingsstore::postToThreadOf(app, [f = std::move(f), done] {
        f();
        *done = true;
    });
    // done is set after f, so seeing it true also makes what f wrote visible here. After the
    // program's end nothing would serve the queue, hence the second way out.
    while (!*done) {
        if (m_programEnds.load())
            return false;
        QThread::msleep(guiWaitStepMs);
    }
    return true;
}

void KDualPlatform::endForExit()
{
    // Set first, so a flow held in onGuiThread gets out of its wait and can notice isRunning
    // cleared.
    m_programEnds = true;
    set_isRunning(false);
}

void KDualPlatform::applyCutRange(bool second)
{
    const double left = second ? cutRangeLeft2() : cutRangeLeft1();
    const double top = second ? cutRangeTop2() : cutRangeTop1();
    const double right = second ? cutRangeRight2() : cutRangeRight1();
    const double bottom = second ? cutRangeBottom2() : cutRangeBottom1();
    // One equal pair is enough: left 0, right 1200, top 0 and bottom 0 leave the device's range as
    // it was.
    if (left == right || top == bottom) {
        qInfo("工作台%d的加工范围没有设置，保留设备的加工范围", second ? 2 : 1);
        return;
    }
    KDeviceConfig *device = KDeviceConfig::ins();
    device->set_cutRangeLeft(left);
    device->set_cutRangeTop(top);
    device->set_cutRangeRight(right);
    device->set_cutRangeBottom(bottom);
}

void KDualPlatform::platFormChange(bool state)
{
    // Comes first: if the hook below changes the current zero, the handler set up in the
    // constructor files it under the table isPlatform2 names, which must be the new one.
    set_isPlatform2(state);
    applyCutRange(state);
    const ViewHooks hooks = viewHooks();
    const QPointF zero = state ? QPointF(relZeroX2(), relZeroY2()) : QPointF(relZeroX1(), relZeroY1());
    if (hooks.setRelativeZero)
        onGuiThread([hooks, zero] { hooks.setRelativeZero(zero); });
    KMotionManager *card = KMotionManager::ins();
    const QList<double> positions = card->axisPos();
    const int motor = state ? 4 : 2;
    if (motor < positions.size())
        card->set_currentY(positions.at(motor));
    setTableOutputs(this, state);
    onGuiThread([hooks] {
        if (hooks.fitCutRange)
            hooks.fitCutRange();
        if (hooks.resetMarkDisplay)
            hooks.resetMarkDisplay();
    });
    machinewaits::sleepMs(changeSettleMs);
}

quint64 KDualPlatform::runTicket()
{
    settingsstore::Lock lock(m_endsMutex);
    return m_runTicket;
}

bool KDualPlatform::choosePlatform2(bool state)
{
    // A job, an identification and a travel read the table for their Y
    // motor and zero: the operator's switch waits for them.
    JobControl &jobs = JobControl::ins();
    QString busy = jobs.tableSwitchWaitsFor();
    if (busy.isEmpty() && cutterSettings().isRunning())
        busy = QStringLiteral("加工中");
    if (!busy.isEmpty()) {
        qWarning("%s，选中平台2被拒绝", qUtf8Printable(busy));
        return false;
    }
    platFormChange(state);
    return true;
}

void KDualPlatform::checkMaterialArea()
{
    if (KMachineSetting::ins()->currentMachineType() != FilmCuttingMachine || !useAutomation() ||
        !usePullingMaterial())
        return;
    // A selection 500 mm wide with materialWidth 1200 and processNumber 3 gives 1.8; without a
    // selection box the width is 0 and so is the area.
    const double area = selectedBox().width() * materialWidth() * processNumber() / 1000000.0; // m²
    // Printed and read back, as the roll dialog shows it.
    set_materialArea(QString::number(area, 'f', 4).toDouble());
}

void KDualPlatform::startAutomation(quint64 ticket)
{
    {
        // Recorded before the thread starts, so an endAutomation that comes before run gets going
        // still counts as one since the start.
        settingsstore::Lock lock(m_endsMutex);
        m_endsAtStart = m_ends;
        m_runTicket = ticket ? ticket : JobControl::ins().taskTicket();
        m_startRecorded = true;
    }
    start(QThread::InheritPriority);
}

void KDualPlatform::endAutomation()
{
    {
        // Counted before isRunning is cleared. run tests the count and sets isRunning under this
        // lock, so either it sees the new count and gives up (recorded at 3, now 4), or it was
        // already running and the clear below ends it.
        settingsstore::Lock lock(m_endsMutex);
        ++m_ends;
    }
    set_isRunning(false);
}

void KDualPlatform::run()
{
    {
        settingsstore::Lock lock(m_endsMutex);
        // exchange uses the record up, so a later plain start() takes fresh values instead of an
        // old ticket.
        if (!std::exchange(m_startRecorded, false)) {
            m_endsAtStart = m_ends;
            m_runTicket = JobControl::ins().taskTicket();
        }
    }
    // The run, on this thread and the tasks it starts, carries its ticket;
    // each of its flows goes on under the same ticket in its own name.
    flowticket::Carry automation(runTicket(), flowticket::Flow::ExchangeRun);
    qInfo("自动化开始");
    KCutterBase *cutter = &cutterSettings();
    KMotionManager *card = KMotionManager::ins();
    if (!cutter->stopFlag())
        card->getResponse(QStringLiteral("a"));
    // An early return here comes before isRunning is set, so neither the reset on its clearing nor
    // the job controller's stop takes place.
    if (!JobControl::ins().checkAllState() || JobControl::ins().checkMotorStatus())
        return;
    const bool marking = cutterCustomer() == CustomerVariant::BexRaPunch;
    if (marking)
        emit KTcpClient::ins()->notifyReConnectSev();
    {
        // A stop while the checks asked the operator ends the start here.
        settingsstore::Lock lock(m_endsMutex);
        if (m_ends != m_endsAtStart) {
            qInfo("自动化未开始：已停止");
            return;
        }
        set_isRunning(true);
    }
    card->getState_axisPos();
    KDualPlatFormFunction::ins()->autmationInitIo();
    KDualPlatFormFunction::ins()->initState();
    // 0 and 1 share the single-table cycle; a value outside 0 to 2 runs no cycle and goes straight
    // on to the stop.
    switch (currentPlat()) {
    case 0:
    case 1:
        singlePlatformCycle();
        break;
    case 2:
        if (marking)
            punchPlatform2Cycle();
        else
            platform2Cycle();
        break;
    default:
        break;
    }
    JobControl::ins().stop();
    // The job controller's stop ends a job; the automation ends here as well.
    set_isRunning(false);
}
