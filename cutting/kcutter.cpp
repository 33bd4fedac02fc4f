#include "kcutter.h"

#include "cutting/cardlines.h"
#include "cutting/kpermissionpasswords.h"
#include "cutting/softlimitcheck.h"
#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "devices/kheightcontroller.h"
#include "devices/klaseralltyep.h"
#include "editor/kactiondispatch.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "motion/kwarning.h"
#include "motion/machinecontrols.h"
#include "motion/usectolvanemgr.h"
#include "settings/applicationthread.h"
#include "settings/facadesettings.h"
#include "settings/flowticket.h"
#include "settings/jsonfile.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "settings/pooltasks.h"
#include "vision/kvisionview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>

const char *const KCutter::fileName = "Cutter.json";

namespace {

const QString passwordKey = QStringLiteral("passward");
const QString verTypeKey = QStringLiteral("verType");
const QString customerNameKey = QStringLiteral("customerName");
constexpr int administrator = 2;
constexpr int leastCirculateNumber = 2;
constexpr int motorsPerCard = 12;
constexpr int threadEndWaitMs = 5000; // at exit, for the job to see its stop request
constexpr unsigned long threadEndPollMs = 20;

const QString idleMode = QStringLiteral("idle");

void sendToCard(const char *command)
{
    KMotionManager::ins()->getResponse(QString::fromLatin1(command));
}

QString cutterFile()
{
    return QString::fromLatin1(KCutter::fileName);
}

} // namespace

KCutter *KCutter::ins()
{
    static KCutter *instance = onApplicationThread(new KCutter);
    return instance;
}

KCutterBase &cutterSettings()
{
    return *KCutter::ins();
}

JobControl &JobControl::ins()
{
    return *KCutter::ins();
}

CustomerVariant cutterCustomer()
{
    return KCutter::ins()->customer();
}

bool cutterHeightFollow()
{
    return KCutter::ins()->heightFollowMachine();
}

void KCutter::onStopped(QObject *context, std::function<void()> work)
{
    connect(this, &KCutter::stopped, context, std::move(work), Qt::DirectConnection);
}

void KCutter::onStopTask(QObject *context, std::function<void(bool homingOnIt)> work)
{
    connect(this, &KCutter::stopTaskReachesDevices, context, std::move(work), Qt::DirectConnection);
}

// The variant comes first: the layer parameters, read next, ask for it.
KCutter::KCutter()
{
    const jsonfile::ReadResult file = jsonfile::readObject(cutterFile());
    if (file.status == jsonfile::ReadStatus::Ok)
        readVariantKeys(file.object);
    applyCustomer();
    applyVerType();
    set_functionName({QStringLiteral("切割"), QStringLiteral("裂片"), QStringLiteral("除墨")});
    connect(this, &KCutter::customerNameChanged, this, &KCutter::applyCustomer, Qt::DirectConnection);
    connect(
        this, &KCutter::verTypeChanged, this,
        [this] {
            applyVerType();
            applyVerTypeToLayers();
        },
        Qt::DirectConnection);
}

// The layers' Z flags follow the variant only when it changes: a start keeps
// the operator's saved "使用Z轴".
void KCutter::init()
{
    loadSetup();
    connectBusySources();
    refreshMachineBusy();
}

bool KCutter::deInit()
{
    const bool saved = saveSetup();
    m_process.requestStop();
    // On the GUI thread the job may wait for a moment of it: keep serving it.
    const bool guiThread = QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    QElapsedTimer waited;
    waited.start();
    bool ended = false;
    while (!(ended = m_process.wait(threadEndPollMs)) && waited.elapsed() < threadEndWaitMs) {
        if (guiThread)
            QCoreApplication::processEvents();
    }
    if (!ended)
        qWarning("切割线程 %d ms 内未结束", threadEndWaitMs);
    {
        CardStateLock lock(m_cardStateMutex);
        if (bufferIsOpen())
            karCloseBuffer();
        if (vibrationMmirrorOpen())
            karCloseGmBuffer();
    }
    sendToCard("EPWM CLOSE");
    sendToCard("EPWM2 CLOSE");
    return saved;
}

bool KCutter::startJob(const QString &mode)
{
    return startJobSince(mode, taskTicket());
}

bool KCutter::startJobSince(const QString &mode, quint64 ticket)
{
    KMotionManager *card = KMotionManager::ins();
    if (card->linkLost()) {
        qInfo("%s", qUtf8Printable(linkLostText()));
        return false;
    }
    // A stopped job may still be ending: its thread must finish first.
    if (mode == simulateMode) {
        if (isRunning() || m_process.isRunning())
            return false;
        {
            // The stop's request is the stop's until its claim ends: the
            // look and the clearing are one step against its count.
            StopCountLock lock(m_stopCountMutex);
            if (m_stopClaimed.load() || isCutStoping()) {
                qWarning("停止中，%s被拒绝", startAction(mode));
                return false;
            }
            m_process.stopRequest = false;
            ticket = m_stops.load() + 1;
        }
        acceptStart(mode, ticket);
        return true;
    }
    if (buttonTravelNow())
        return false;
    // One start at a time: a second one while the first still checks, or
    // waits for the operator's answer, would start its job behind the
    // question's back.
    if (m_startClaimed.exchange(true)) {
        qWarning("另一次开始正在等待确认，%s被拒绝", startAction(mode));
        return false;
    }
    const struct StartClaim
    {
        std::atomic<bool> &claimed;
        ~StartClaim() { claimed = false; }
    } claim {m_startClaimed};
    // A stop since the start was accepted cancels it, whatever it waits for.
    const quint64 stops = ticket - 1;
    if (!checkAllState())
        return false;
    KDualPlatform *table = KDualPlatform::ins();
    const bool operatorStart = !table->useAutomation();
    if (operatorStart) {
        // A stop before it asks: nothing is asked.
        if (startStopped(stops))
            return false;
        if (checkMotorStatusSince(ticket)) {
            startStopped(stops);
            return false;
        }
        // The homing question may have waited for the operator: what began
        // meanwhile (a jog, a hold, a move) holds the machine now.
        if (startStopped(stops) || operatorActionRefused(startAction(mode)))
            return false;
        KDualPlatFormFunction::ins()->setAutomationParam();
    }
    const QString counts = KCuttingProcess::countPerUnitProblem(table->isPlatform2());
    if (!counts.isEmpty()) {
        qInfo("%s", qUtf8Printable(counts));
        return false;
    }
    if (isRunning() || m_process.isRunning())
        return false;
    // The last look at the stops and at the interlock and the acceptance are
    // one step: a stop counted after it finds the job's request to set, and
    // the start's switch-ons, sent as the job's flow, dropped; a jog asked
    // after it finds the job accepted. Nothing is announced or switched under
    // the lock.
    {
        StopCountLock lock(m_stopCountMutex);
        if (startStopped(stops) || (operatorStart && operatorActionRefused(startAction(mode))))
            return false;
        m_process.stopRequest = false;
        m_startAccepted = true;
    }
    const struct Accepted
    {
        std::atomic<bool> &accepted;
        ~Accepted() { accepted = false; }
    } accepted {m_startAccepted};
    // A start handed from a key goes on under its own name until the job's
    // thread takes over.
    const bool handed = flowticket::carried().flow == flowticket::Flow::HandedStart;
    flowticket::Carry job(ticket, handed ? flowticket::Flow::HandedStart : flowticket::Flow::Job);
    // Before the thread starts: a job that ends at once puts them back at rest.
    card->setOutputPinState(2, false);
    card->setOutputPinState(3, false);
    card->setOutputPinState(4, true);
    MachineControls::ins().set_adsorIO(true);
    if (customer() == CustomerVariant::BexRa)
        card->setExOutputPinState(5, true);
    acceptStart(mode, ticket);
    return true;
}

bool KCutter::startStopped(quint64 stopsAtStart) const
{
    if (m_stops.load() == stopsAtStart)
        return false;
    qInfo("开始期间已停止，加工未开始");
    return true;
}

const char *KCutter::startAction(const QString &mode)
{
    static const struct
    {
        const char *mode;
        const char *action;
    } actions[] = {
        {"runTrack", "空走"},
        {"runBorder", "走边框"},
        {"cutTestModel", "切割测试图形"},
        {"checkPointtModel", "支撑点检测"},
        {"handleCalculatePixelsPerMMTT", "像素标定切割"},
        {"simulate", "模拟"},
    };
    for (const auto &a : actions)
        if (mode == QLatin1String(a.mode))
            return a.action;
    return "开始";
}

void KCutter::acceptStart(const QString &mode, quint64 ticket)
{
    set_cuttingMode(mode);
    set_isRunning(true);
    m_process.setJobMode(mode);
    // The last job's stop went when the start was accepted: a stop that comes
    // while the thread is still starting belongs to this job.
    m_process.setTicket(ticket);
    m_process.start(QThread::TimeCriticalPriority);
}

QString KCutter::linkLostText()
{
    return QStringLiteral("板卡 %1 连接不上").arg(KMotionManager::Card);
}

void KCutter::finishJob()
{
    // Outside the card-state lock: a stop meanwhile ends the move, and its card part comes first.
    if (QThread::currentThread() == &m_process)
        m_process.unloadAtJobEnd();
    awaitStopsOnTheirWay();
    {
        CardStateLock lock(m_cardStateMutex);
        // What follows only closes: it passes the send gate after a stop too.
        KCuttingProcess::StopSequenceScope closing;
        if (bufferIsOpen())
            karCloseBuffer();
        if (vibrationMmirrorOpen())
            karCloseGmBuffer();
        KMotionManager *card = KMotionManager::ins();
        if (!alarm())
            idleStatusOutputs();
        MachineControls::ins().set_adsorIO(false);
        MachineControls::ins().set_airIO(false, true, false);
        MachineControls::ins().set_airIO(false, false, false);
        sendLaserPowrCmd(0);
        if (customer() == CustomerVariant::BexRa)
            card->setExOutputPinState(5, false);
    }
    set_isCirculateCut(false);
    if (KLayerParameter::ins()->useCutFinshWarn())
        KWarning::ins()->contryBuzzerDelay();
    set_cuttingMode(idleMode);
    set_isRunning(false);
    set_isPaused(false);
    emit KActionDispatch::ins()->notifyReset();
}

void KCutter::idleStatusOutputs()
{
    // The idle lamp, after a stop or a job's end: it passes the doors.
    flowticket::Passes lamp;
    KMotionManager *card = KMotionManager::ins();
    card->setOutputPinState(2, false);
    card->setOutputPinState(3, true);
    card->setOutputPinState(4, false);
}

void KCutter::cut()
{
    if (operatorActionRefused("开始"))
        return;
    startJob(QStringLiteral("cut"));
}

void KCutter::simulate()
{
    // Nothing of the machine moves: the simulation runs on the canvas.
    startJob(simulateMode);
}

void KCutter::runTrack()
{
    if (operatorActionRefused("空走"))
        return;
    startJob(QStringLiteral("runTrack"));
}

void KCutter::errorMeasureFunction()
{
    // Refused before the question: a refused press leaves errorMeasure as it was.
    if (operatorActionRefused("误差测定"))
        return;
    set_errorMeasure(true);
    // A stop while the question is open cancels the dry run its Yes starts.
    const quint64 ticket = taskTicket();
    // On No errorMeasure stays set until the next dry run ends.
    if (KWarning::ins()->waitOperatorAnswer(KWarning::yesNoButtons,
                                            QStringLiteral("机床即将开始运动，确定之后开始进行误差测定")) ==
            KWarning::yesButton &&
        !operatorActionRefused("空走"))
        startJobSince(QStringLiteral("runTrack"), ticket);
}

void KCutter::runBorder()
{
    if (operatorActionRefused("走边框"))
        return;
    startJob(QStringLiteral("runBorder"));
}

void KCutter::cutTestModel()
{
    if (operatorActionRefused("切割测试图形"))
        return;
    startJob(QStringLiteral("cutTestModel"));
}

void KCutter::checkPoint()
{
    if (operatorActionRefused("支撑点检测"))
        return;
    startJob(QStringLiteral("checkPointtModel"));
}

void KCutter::handleCaPixeMT(quint64 ticket)
{
    if (operatorActionRefused("像素标定切割"))
        return;
    startJobSince(QStringLiteral("handleCalculatePixelsPerMMTT"), ticket ? ticket : taskTicket());
}

void KCutter::begineCut()
{
    if (!KLaserAllTyep::ins()->laserIsWarning()) {
        qInfo("激光器报警，不允许加工");
        return;
    }
    KUserSetting *user = KUserSetting::ins();
    if (user->circleFace_Enable() && !user->useMicroStep()) {
        qInfo("启用球面切割模式，必须使用上层插补，勾选全局工艺中的平滑切割");
        return;
    }
    KDualPlatform *table = KDualPlatform::ins();
    if (isRunning() || table->isRunning()) {
        qInfo("正在加工过程中，不允许再次开始");
        return;
    }
    // The automation's run is accepted with this look: a stop after it ends the run.
    const quint64 ticket = ticketWhereFree("开始");
    if (!ticket)
        return;
    if (isCirculateCut()) {
        KLayerParameter *layers = KLayerParameter::ins();
        layers->set_allCutNumb(settingsstore::filled(KEntity::LayerCount, 1));
        layers->set_uselayerHeightChange(settingsstore::filled(KEntity::LayerCount, false));
    }
    emit begineCutRequested();
    if (table->useAutomation()) {
        // The exchange table's sequence starts the cuts itself.
        table->startAutomation(ticket);
        refreshMachineBusy();
        return;
    }
    cut();
}

bool KCutter::checkAllState()
{
    QString alarmText;
    if (KDualPlatFormFunction::ins()->collectAlarmText(alarmText)) {
        KWarning::ins()->contryBuzzerDelay();
        return false;
    }
    if (!KDualPlatFormFunction::ins()->otherIoCheck())
        return false;
    if (softlimits::warnIfWorkOutside())
        return false;
    return true;
}

bool KCutter::checkMotorStatus()
{
    return checkMotorStatusSince(taskTicket());
}

bool KCutter::checkMotorStatusSince(quint64 ticket)
{
    // The question waits for the operator: it is asked only of a machine that
    // is the operator's (the login's close may come while a job runs).
    if (!machineBusy().isEmpty())
        return false;
    const QList<int> states = KMotionManager::ins()->motorState();
    QString text;
    bool missing = false;
    for (int motor = 1; motor <= limitAxsiNumb(); ++motor) {
        if (motor == 3 && heightFollowMachine())
            continue;
        if (!(motor < states.size() && (states.at(motor) & homedBit))) {
            text += QStringLiteral("%1轴").arg(motor);
            missing = true;
        }
    }
    text += QStringLiteral("未回零，是否回零");
    // The first start after the program starts always asks.
    const bool first = m_homingNeverAsked.exchange(false);
    if (!missing && !first)
        return false;
    // A stop since the ticket (while it is open too) cancels the start and the homing alike.
    const int answer = KWarning::ins()->waitOperatorAnswer(KWarning::yesNoButtons, text);
    if (answer == KWarning::notAnswered) {
        qWarning("回零提问未得到回答，回零和加工都未开始");
        return true;
    }
    if (m_stops.load() != ticket - 1) {
        qInfo("提问期间已停止，回答“%s”未执行", answer == KWarning::yesButton ? "是" : "否");
        return true;
    }
    if (answer != KWarning::yesButton)
        return false;
    // What started while the question waited keeps its flags: the homing asks
    // the interlock like any other, and is refused then.
    if (machineBusy().isEmpty() && cuttingMode() != idleMode)
        set_cuttingMode(idleMode);
    searchHome();
    return true;
}

void KCutter::pause()
{
    qInfo("暂停");
    // A stopped job that still closes has nothing left to hold; the request
    // a job left behind does not keep the focus test from holding.
    if (!isRunning() || isPaused() || (m_process.isRunning() && m_process.stopRequest))
        return;
    set_isPaused(true);
    emit pauseRequested();
    if (isFlying())
        sendToCard("RE");
}

void KCutter::resume()
{
    if (!checkAllState())
        return;
    qInfo("继续");
    if (!isPaused())
        return;
    sendToCard("R");
    set_isPaused(false);
    if (isFlying())
        sendToCard("R");
}

void KCutter::stop()
{
    StopOnItsWay onItsWay(*this);
    // What holds the machine as the stop finds it; each entry ends at its stage.
    const std::vector<const HoldEntry *> on = holdsOn();
    if (!claimStop())
        return;
    qInfo("stop停止");
    endHandLaser();
    const auto endAt = [this, &on](StopStage stage) {
        std::vector<const HoldEntry *> ending = on;
        if (stage == StopStage::AfterAxisStop) {
            // What began while the stop ran ends with it too.
            for (const HoldEntry *entry : holdsOn())
                if (std::find(ending.begin(), ending.end(), entry) == ending.end())
                    ending.push_back(entry);
        }
        for (const HoldEntry *entry : ending)
            if (entry->stage == stage && entry->end)
                entry->end(*this);
    };
    endAt(StopStage::BeforeAxisStop);
    const bool ownAxisStops =
        !on.empty() && std::all_of(on.begin(), on.end(), [](const HoldEntry *e) { return e->ownAxisStop; });
    if (ownAxisStops) {
        // The exchange table's button travel alone: its end stopped its motors.
        endAt(StopStage::AfterAxisStop);
        // Its travel was all it held; what listens for the stop's task (the
        // height controller's lift) still hears of it, from a task, and the
        // claim lasts until it has.
        settingsstore::startPooled([this] {
            stopDevicesThatWait(false);
            endStopClaim();
        });
        emit stopped();
        return;
    }
    const bool liftHead = std::none_of(on.begin(), on.end(), [](const HoldEntry *e) { return e->keepsHead; });
    // When the job itself stops (an alarm it met), these commands are the stop's own.
    KCuttingProcess::StopSequenceScope stopSequence;
    {
        // The request and the stop's card part are one step: the job's own
        // closing, which its thread starts on seeing the request, comes after
        // them, never before or between.
        CardStateLock lock(m_cardStateMutex);
        m_process.requestStop();
        set_isCirculateCut(false);
        set_isHandleMoveS(false);
        // A job's thread clears isRunning itself once its closing commands are
        // sent (finishJob): until then the machine is not the operator's.
        if (!m_process.isRunning())
            set_isRunning(false);
        set_isPaused(false);
        set_cuttingMode(idleMode);
        if (!alarm())
            idleStatusOutputs();
        sendLaserPowrCmd(0);
        if (customer() == CustomerVariant::BexRa)
            KMotionManager::ins()->setExOutputPinState(5, false);
        closeCardParameter(liftHead);
    }
    onItsWay.arrived();
    endAt(StopStage::AfterAxisStop);
    emit KActionDispatch::ins()->notifyReset();
    emit stopped();
}

bool KCutter::claimStop()
{
    // The claim is one step; isCutStoping is published after it, outside any
    // lock, so that whoever hears of it may wait for the other stops.
    bool claimed = false;
    if (isCutStoping() || !m_stopClaimed.compare_exchange_strong(claimed, true))
        return false;
    set_isCutStoping(true);
    return true;
}

void KCutter::endStopClaim()
{
    m_stopClaimed = false;
    set_isCutStoping(false);
}

void KCutter::closeCardParameter(bool liftHead)
{
    KCuttingProcess::StopSequenceScope stopSequence;
    bool card2Axes = false;
    {
        CardStateLock lock(m_cardStateMutex);
        if (!stopFlag()) {
            MachineControls::ins().stopAllAxis();
            card2Axes = boardCardNumb() == 2;
        }
        if (bufferIsOpen())
            karCloseBuffer();
        if (vibrationMmirrorOpen())
            karCloseGmBuffer();
    }
    // The stop's own sequence goes on in the task: its sends pass the doors.
    settingsstore::startPooled([this, liftHead, card2Axes] { runStopTask(liftHead, card2Axes); });
}

void KCutter::runStopTask(bool liftHead, bool card2Axes)
{
    const CustomerVariant variant = customer();
    KMotionManager *card = KMotionManager::ins();
    {
        CardStateLock lock(m_cardStateMutex);
        sendToCard("SPWM CLOSE");
        sendToCard("SPWM2 CLOSE");
        QThread::msleep(10);
        MachineControls::ins().set_airIO(false, true, false);
        MachineControls::ins().set_airIO(false, false, false);
        MachineControls::ins().set_adsorIO(false);
        if (variant == CustomerVariant::BexRa) {
            card->setOutputPinState(13, false);
        } else if (variant == CustomerVariant::BexRaGlassCutting) {
            for (int pin : {0, 1, 10, 11, 12, 13, 15})
                card->setOutputPinState(pin, false);
        }
    }
    // Card 2 and the height controller may keep this task waiting: a stopped
    // job's closing does not wait behind them. The claim lasts until they
    // have heard the stop, so no flow accepted after it reaches them first.
    stopDevicesThatWait(card2Axes);
    // After the controller's stop, never before it: the lift is the stop's
    // own. A head already at its height (Z axis or controller) is not moved.
    if (liftHead && variant != CustomerVariant::BexRaPunch)
        MachineControls::ins().liftAfterStop();
    endStopClaim();
}

void KCutter::stopDevicesThatWait(bool card2Axes)
{
    StopDevices devices;
    {
        std::lock_guard<std::mutex> lock(m_stopDevicesMutex);
        std::swap(devices, m_stopDevices);
    }
    KSecondMotionManager *second = KSecondMotionManager::ins();
    for (int axis : qAsConst(devices.homingAxes))
        second->second_getResponse(QString::asprintf("#%dJS:", axis));
    if (card2Axes)
        for (int motor = 1; motor <= KSecondMotionManager::Motors; ++motor)
            second->second_getResponse(QString::asprintf("#%dJS", motor));
    emit stopTaskReachesDevices(devices.controllerStop);
}

void KCutter::dellStop()
{
    emit dellStopRequested();
    // An alarm ends whatever holds the machine, as every stop does; with
    // nothing on it leaves the head and the outputs as they are.
    if (!isRunning() && holdsOn().empty()) {
        KDualPlatform::ins()->endAutomation();
        // What holds nothing but moves (the height controller's own move)
        // stops all the same: what was on when the alarm came, no later move.
        KHeightController::ins()->stopForAlarm();
        emit stopped();
        return;
    }
    stop();
}

void KCutter::createEntsList(int index)
{
    CTolvaneMgr *manager = UseCTolvaneMgr::ins()->manager(0);
    if (!manager)
        return;
    switch (index) {
    case 1:
        manager->pause();
        break;
    case 2:
        manager->resume();
        break;
    case 3:
        manager->stop(1);
        break;
    default:
        break;
    }
}

namespace {

template <typename T>
bool sameList(const QList<T> &a, const QList<T> &b)
{
    return a == b;
}

} // namespace

void KCutter::checkePlanEntLayerChange()
{
    KLayerParameter *l = KLayerParameter::ins();
    KAddNewFunctionBase *f = &facadeSettings();
    const bool changed = !sameList(KProcessParameter::ins()->lineSpeed(), f->lineSpeedT()) ||
        !sameList(l->mM_lineSpeed(), f->mM_lineSpeedT()) || !sameList(l->mM_allCutNumb(), f->mM_allCutNumbT()) ||
        !sameList(l->mirrorFollowTime(), f->mirrorFollowTimeT()) ||
        !sameList(l->mirrorFlightRegion(), f->mirrorFlightRegionT()) ||
        !sameList(l->mirrorEffectiveRegion(), f->mirrorEffectiveRegionT()) ||
        !sameList(l->mirrorPathType(), f->mirrorPathTypeT()) || !sameList(l->mM_laserPower(), f->mM_laserPowerT()) ||
        !sameList(l->mM_laserDuty(), f->mM_laserDutyT()) || !sameList(l->mM_laserFreq(), f->mM_laserFreqT()) ||
        !sameList(l->mM_layerLaserOpenDelay(), f->mM_layerLaserOpenDelayT()) ||
        !sameList(l->mM_laserOffDelay(), f->mM_laserOffDelayT());
    if (changed)
        set_planEntLayerChange(true);
}

void KCutter::closedLoop()
{
    if (hasClosedLoop())
        return;
    for (int motor = 1; motor <= motorsPerCard; ++motor)
        KMotionManager::ins()->getResponse(QStringLiteral("#%1J/").arg(motor));
    set_hasClosedLoop(true);
}

void KCutter::refreshLayer()
{
    emit notifyFreshLayer();
}

void KCutter::applyCustomer()
{
    const CustomerVariant variant = customerVariantOf(customerName());
    m_customer.store(variant);
    const bool twoCards = variant == CustomerVariant::Sarquelin;
    set_boardCardNumb(twoCards ? 2 : 1);
    set_otherAxsiNumb(twoCards ? 1 : 4);
}

void KCutter::applyVerType()
{
    const bool heightFollow = isHeightFollowVariant(verType());
    m_heightFollow.store(heightFollow);
    set_existHeightControl(heightFollow);
}

// The height-follow machine moves Z through its height controller, never as an axis.
void KCutter::applyVerTypeToLayers()
{
    const bool heightFollow = heightFollowMachine();
    KLayerParameter *layers = KLayerParameter::ins();
    layers->set_useHeightContry(heightFollow);
    layers->set_useAxisZ(!heightFollow);
}

void KCutter::readVariantKeys(const QJsonObject &object)
{
    const auto verTypeIt = object.constFind(verTypeKey);
    if (verTypeIt != object.constEnd())
        set_verType(settingsjson::toText(verTypeIt.value()));
    const auto customerIt = object.constFind(customerNameKey);
    if (customerIt != object.constEnd())
        set_customerName(settingsjson::toText(customerIt.value()));
}

// Absent keys are the ordinary machine; a file that had none gets none.
void KCutter::writeVariantKeys(QJsonObject &object) const
{
    const QString type = verType();
    if (!type.isEmpty())
        object.insert(verTypeKey, type);
    const QString customer = customerName();
    if (!customer.isEmpty())
        object.insert(customerNameKey, customer);
}

void KCutter::readPasswords(const QJsonObject &object)
{
    const auto it = object.constFind(passwordKey);
    if (it == object.constEnd())
        return;
    // Empty parts are kept: a level whose entry is empty admits nobody.
    const QStringList entries = settingsjson::toText(it.value()).split(QLatin1Char('|'));
    settingsstore::Lock lock(m_passwordMutex);
    m_passwords = entries;
    m_passwordsSet = true;
}

QStringList KCutter::passwordEntries() const
{
    settingsstore::Lock lock(m_passwordMutex);
    if (!m_passwordsSet) {
        m_passwords = permissionpasswords::defaultEntries();
        m_passwordsSet = true;
    }
    return m_passwords;
}

void KCutter::storePasswordEntry(int level, const QString &entry)
{
    QStringList entries = passwordEntries();
    while (entries.size() <= level)
        entries << QString();
    entries[level] = entry;
    settingsstore::Lock lock(m_passwordMutex);
    m_passwords = entries;
}

void KCutter::loadSetup()
{
    const jsonfile::ReadResult file = jsonfile::readObject(cutterFile());
    if (file.status == jsonfile::ReadStatus::Ok) {
        readVariantKeys(file.object);
        readStoredJson(file.object);
        readPasswords(file.object);
    } else if (file.status == jsonfile::ReadStatus::Damaged) {
        // Kept for whoever wants to mend it; the next save writes a whole new file.
        const QString aside = jsonfile::moveAside(cutterFile());
        if (aside.isEmpty())
            qWarning("切割设置文件 \"%s\" 已损坏且无法移开，本次使用默认设置", fileName);
        else
            qWarning("切割设置文件 \"%s\" 已损坏，已另存为 \"%s\"，本次使用默认设置", fileName,
                     qUtf8Printable(aside));
    }
    set_flyCut(false);
    if (circulateNumber() < leastCirculateNumber)
        set_circulateNumber(leastCirculateNumber);
}

bool KCutter::saveSetup()
{
    QJsonObject object;
    writeStoredJson(object);
    object.insert(passwordKey, passwordEntries().join(QLatin1Char('|')));
    writeVariantKeys(object);
    // A failure is logged there, naming the step that failed.
    return jsonfile::writeObject(cutterFile(), object);
}

bool KCutter::verifyPassword(int level, const QString &text)
{
    const QStringList entries = passwordEntries();
    if (level < 0 || level >= permissionpasswords::levelCount || level >= entries.size()) {
        qWarning("登录被拒绝：级别 %d 没有密码", level);
        return false;
    }
    const QString levelName = permissionpasswords::levelName(level);
    switch (permissionpasswords::check(entries.at(level), text)) {
    case permissionpasswords::Match::No:
        qWarning("登录被拒绝：%s 的密码不对", qUtf8Printable(levelName));
        return false;
    case permissionpasswords::Match::Legacy:
        // The scrambled entry could be read back by anyone; it goes now.
        storePasswordEntry(level, permissionpasswords::hashEntry(text));
        if (!saveSetup())
            qWarning("%s 的密码已改为散列保存，但文件未能写入", qUtf8Printable(levelName));
        break;
    case permissionpasswords::Match::Hashed:
        break;
    }
    qInfo("%s 登录", qUtf8Printable(levelName));
    set_userPermission(level);
    return true;
}

bool KCutter::changePassword(int level, const QString &oldText, const QString &newText)
{
    if (level < 0 || level >= permissionpasswords::levelCount) {
        qWarning("修改密码被拒绝：没有级别 %d", level);
        return false;
    }
    const QString levelName = permissionpasswords::levelName(level);
    if (newText.isEmpty()) {
        qWarning("修改密码被拒绝：%s 的新密码为空", qUtf8Printable(levelName));
        return false;
    }
    const QStringList entries = passwordEntries();
    const bool knowsOld = level < entries.size() &&
        permissionpasswords::check(entries.at(level), oldText) != permissionpasswords::Match::No;
    if (!knowsOld && userPermission() != administrator) {
        qWarning("修改密码被拒绝：%s 的原密码不对，且未以管理员登录", qUtf8Printable(levelName));
        return false;
    }
    storePasswordEntry(level, permissionpasswords::hashEntry(newText));
    qInfo("%s 的密码已修改", qUtf8Printable(levelName));
    return saveSetup();
}

void KCutter::karOpenBuffer()
{
    CardStateLock lock(m_cardStateMutex);
    if (m_openClaimed.exchange(true))
        return;
    set_vibrationMmirrorOpenIsBusy(true);
    const QString reply = KMotionManager::ins()->getResponse(QStringLiteral("open buffer"));
    if (reply == QLatin1String("mtbuf is open!") || reply == QLatin1String("Mtbuf is open!")) {
        qInfo("电机缓冲区打开成功");
        set_bufferIsOpen(true);
    }
    set_vibrationMmirrorOpenIsBusy(false);
    m_openClaimed = false;
}

void KCutter::karCloseBuffer()
{
    CardStateLock lock(m_cardStateMutex);
    // The test and the set are one step, so two callers never interleave.
    if (m_bufferClaimed.exchange(true))
        return;
    set_bufferIsOpenIsBusy(true);
    KMotionManager *card = KMotionManager::ins();
    // Motors 1 to 3: the replies to "I<m>21" and "I<m>22", restored after closing.
    QString kept[4][2];
    for (int motor = 1; motor <= 3; ++motor) {
        kept[motor][0] = card->getResponse(QString::asprintf("I%d21", motor));
        card->getResponse(QString::asprintf("I%d21=200", motor));
        kept[motor][1] = card->getResponse(QString::asprintf("I%d22", motor));
        card->getResponse(QString::asprintf("I%d22=0", motor));
    }
    card->getResponse(QStringLiteral("close buffer"));
    QThread::msleep(50);
    for (int motor = 1; motor <= 3; ++motor) {
        for (int k = 0; k < 2; ++k) {
            bool ok = false;
            const double value = kept[motor][k].toDouble(&ok);
            // A value the card did not give is not invented: the setting stays as it is now.
            if (ok)
                card->getResponse(QString::asprintf("I%d%d=%f", motor, 21 + k, value));
        }
    }
    set_bufferIsOpen(false);
    set_bufferIsOpenIsBusy(false);
    m_bufferClaimed = false;
}
