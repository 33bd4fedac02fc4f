/*
 * Polls card 1's inputs on a timer, filters out short changes and turns settled ones into job
 * starts, stops, pauses, warnings and lamp changes. dellIoFunction reads the input word once per
 * tick and gives the bits to the pin handlers. A handler compares its bit with the level stored at
 * the previous tick through settle, reacts mostly in the one tick in which the level settles, then
 * stores the level. The handlers share one warning display and the job control, and the lamps are
 * worked out after them.
 */
#include "motion/kiochangedell.h"

#include "devices/kdualplatformfunction.h"
#include "motion/consolerule.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"

#include <QCoreApplication>

namespace {

CustomerVariant customer()
{
    return cutterCustomer();
}

bool customerIs(std::initializer_list<CustomerVariant> variants)
{
    const CustomerVariant variant = customer();
    for (CustomerVariant v : variants) {
        if (variant == v)
            return true;
    }
    return false;
}

bool filmMachine()
{
    return KMachineSetting::ins()->currentMachineType() == 1;
}

// Switches a general output of card 1 only when the card shows it at the other level.
void switchOutput(int pin, bool on, int word)
{
    if (bool((quint32(word) >> pin) & 1u) != on)
        KMotionManager::ins()->setOutputPinState(pin, on);
}

} // namespace

KIoChangeDell::KIoChangeDell()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
    // A QObject takes only its children along when it changes thread, so the timer member is moved
    // by itself.
    m_tick.moveToThread(thread());
    m_tick.setInterval(tickMs);
    connect(&m_tick, &QTimer::timeout, this, &KIoChangeDell::dellIoFunction);
}

KIoChangeDell *KIoChangeDell::ins()
{
    // The static's initialisation runs once, even when several threads make the first call
    // together.
    static KIoChangeDell *instance = onApplicationThread(new KIoChangeDell);
    return instance;
}

// Call this and stopTick on the timer's own thread: a QTimer cannot be started or stopped from
// another one.
void KIoChangeDell::startTick()
{
    m_tick.start();
}

void KIoChangeDell::stopTick()
{
    m_tick.stop();
}

// keepCount is the number of polls in a row that matched the one before. If threshold were 3, a
// change would give 0 and the next three equal polls 1, 2 and 3, the last returning true; a bounce
// in between starts again from 0. The cap keeps a level held for hours from overflowing the count.
bool KIoChangeDell::ioFiltering(bool curState, bool lastState, int &keepCount)
{
    if (curState == lastState) {
        keepCount = qMin(keepCount + 1, counterLimit);
        return keepCount >= threshold;
    }
    keepCount = 0;
    return false;
}

// held stays true for as long as the level lasts, once only in the poll where the count reaches
// threshold. This needs counterLimit above threshold: a count capped at threshold would make once
// true at every poll. Call it once per handler and poll, with last being the previous poll's
// level, or the count no longer measures time.
KIoChangeDell::Settled KIoChangeDell::settle(Handler handler, bool level, bool last)
{
    int &count = m_counters[handler];
    Settled step;
    step.held = ioFiltering(level, last, count);
    step.once = step.held && count == threshold;
    return step;
}

void KIoChangeDell::dellIoFunction()
{
    // A silent card shows nothing new: every reaction and latch stays.
    if (KMotionManager::ins()->linkLost())
        return;
    // One read serves the handlers called with bit(n), so they judge the same moment.
    const quint32 word = quint32(KMotionManager::ins()->inputState());
    auto bit = [word](int n) { return bool((word >> n) & 1u); };
    pin_1_IoFunction(bit(1));
    pin_2_IoFunction(bit(2));
    pin_6_IoFunction(bit(6));
    pin_7_IoFunction(bit(7));
    pin_8_IoFunction(bit(8));
    pin_9_IoFunction(bit(9));
    pin_10_IoFunction(bit(10));
    pin_11_IoFunction(bit(11));
    pin_12_IoFunction(bit(12));
    pin_13_IoFunction(bit(13));
    pin_14_IoFunction(bit(14));
    pin_15_IoFunction(bit(15));
    pin_0_6_IoFunction(false);
    pin3_EnterLong();
    pin4_EnterLong();
    // Runs last, so that the lamps are chosen after this tick's stops, pauses and alarms.
    lampChange();
}

// A job already paused is left alone, so a second alarm does not pause again.
void KIoChangeDell::pauseJob()
{
    KCutterBase *cutter = &cutterSettings();
    if (cutter->isRunning() && !cutter->isPaused())
        JobControl::ins().pause();
}

// The warning display is shared: this takes down whichever warning is showing, not just the
// calling input's.
void KIoChangeDell::clearWarning()
{
    KWarning *warning = KWarning::ins();
    if (warning->isShowWarning())
        warning->set_isShowWarning(false);
}

// The flag follows the settled level both ways, but the job is only ever paused here: when the
// input falls, the flag and the warning go and the job stays paused until it is resumed elsewhere.
void KIoChangeDell::alarmInput(const Settled &step, bool level, void (KIoChangeDellBase::*flag)(bool),
                               const char *text)
{
    if (!step.once)
        return;
    (this->*flag)(level);
    if (level)
        pauseJob();
    beepingWarning(step, level, text);
}

void KIoChangeDell::beepingWarning(const Settled &step, bool level, const char *text)
{
    // Tested here as well as in alarmInput, because pin_13 and pin_14 call this method directly.
    if (!step.once)
        return;
    if (level)
        KWarning::ins()->tmp_showAndBuzzer(QString::fromUtf8(text), true);
    else
        clearWarning();
}

void KIoChangeDell::pin_0_IoFunction(bool)
{ }

void KIoChangeDell::pin_3_IoFunction(bool)
{ }

void KIoChangeDell::pin_1_IoFunction(bool pinState)
{
    if (customerIs({CustomerVariant::BexRa, CustomerVariant::BexRaPunch}))
        return;
    // A release settles too and also gives once; the pinState test keeps it from starting a job.
    if (settle(H1, pinState, io1Old()).once && pinState)
        JobControl::ins().begineCut();
    set_io1Old(pinState);
}

void KIoChangeDell::pin_2_IoFunction(bool pinState)
{
    if (settle(H2, pinState, io2Old()).once && pinState)
        JobControl::ins().stop();
    set_io2Old(pinState);
}

void KIoChangeDell::pin_6_IoFunction(bool pinState)
{
    if (customerIs({CustomerVariant::BexRa, CustomerVariant::BexRaPunch, CustomerVariant::Velmarosk,
                    CustomerVariant::Dolvemar}))
        return;
    const Settled step = settle(H6, pinState, io6Old());
    const bool alarm = pinState && KLayerParameter::ins()->saftyGate();
    // once is spent when the input settles. If saftyGate is switched on later, with the input
    // still high, this line alone raises the flag, without a pause or a warning.
    if (alarm && step.held)
        set_safetyDoorIsPause(true);
    alarmInput(step, alarm, &KIoChangeDellBase::set_safetyDoorIsPause, "安全门报警");
    set_io6Old(pinState);
}

void KIoChangeDell::plcAlarmOutputs()
{
    // Lives until the method returns, so it covers all three sends. pin_12 calls this method
    // without a pass of its own.
    flowticket::Passes reaction;
    KMotionManager *card = KMotionManager::ins();
    card->getResponse(QStringLiteral("M34=1C"));
    card->setOutputPinState(12, true);
    card->getResponse(QStringLiteral("M34=0D2000"));
}

void KIoChangeDell::pin_7_IoFunction(bool pinState)
{
    const Settled step = settle(H7, pinState, io7Old());
    // The emergency stop's own outputs pass the doors.
    flowticket::Passes reaction;
    KMotionManager *card = KMotionManager::ins();
    // The kills go out before the job stop and the warning, which take their turn in
    // reactToEmergencyStop.
    if (step.once && pinState)
        card->emergencyKills();
    // Once a press, whether this tick or the card's poll saw it settle first:
    // a press the tick never saw (the window's thread busy meanwhile) gets its
    // reaction now, and its release too when the input is low again.
    const bool reacted = card->emergencyPresses() != m_estopPressesSeen;
    if (reacted) {
        // Noted before the reaction, so that a press counted while the reaction runs still differs
        // at the next tick and gets its own.
        m_estopPressesSeen = card->emergencyPresses();
        reactToEmergencyStop(card);
    }
    // Two ways to a release: the low level settles in this tick, or a press is only now noticed
    // while the input has long been low. In the second case the low level's once is already spent,
    // so without this test the warning and stopFlag would stay. stopFlag falls last: until then
    // estopAllows goes on refusing motion and laser commands.
    if (!pinState && (step.once || (reacted && step.held))) {
        clearWarning();
        KDualPlatFormFunction::ins()->stopDellIo();
        card->emergencyReleased();
        cutterSettings().set_stopFlag(false);
    }
    set_io7Old(pinState);
}

// Runs under pin_7's pass, so the output switched here goes through the doors as well. The job is
// stopped before the customer's outputs and the warning.
void KIoChangeDell::reactToEmergencyStop(KMotionManager *card)
{
    JobControl::ins().stop();
    if (customerIs({CustomerVariant::BexRaPunch}))
        switchOutput(14, true, card->getOutputState());
    if (customerIs({CustomerVariant::BexRaGlassCutting}))
        plcAlarmOutputs();
    KWarning::ins()->tmp_showAndBuzzer(QStringLiteral("急停报警"), true);
}

void KIoChangeDell::pin_8_IoFunction(bool pinState)
{
    if (customerIs({CustomerVariant::BexRa, CustomerVariant::BexRaPunch}))
        return;
    alarmInput(settle(H8, pinState, io8Old()), pinState, &KIoChangeDellBase::set_vacuumIsPause, "真空报警");
    set_io8Old(pinState);
}

void KIoChangeDell::pin_9_IoFunction(bool pinState)
{
    if (customerIs({CustomerVariant::BexRaPunch}))
        return;
    // rasterCheck counts only in the poll where the input settles; a later change of the setting
    // acts at the input's next change.
    const bool alarm = pinState && KLayerParameter::ins()->rasterCheck();
    alarmInput(settle(H9, pinState, io9Old()), alarm, &KIoChangeDellBase::set_gratingIsPause, "光栅检测报警");
    set_io9Old(pinState);
}

void KIoChangeDell::pin_10_IoFunction(bool pinState)
{
    // For film machines and customers with a label column of their own, the label table gives bits
    // 10 and 11 another meaning or none.
    if (filmMachine() || customer() != CustomerVariant::Ordinary)
        return;
    alarmInput(settle(H10, pinState, io10Old()), pinState, &KIoChangeDellBase::set_coldWMIsPause,
               "冷水机检测报警");
    set_io10Old(pinState);
}

void KIoChangeDell::pin_11_IoFunction(bool pinState)
{
    if (filmMachine() || customer() != CustomerVariant::Ordinary)
        return;
    alarmInput(settle(H11, pinState, io11Old()), pinState, &KIoChangeDellBase::set_laserCheckIsPause,
               "激光器检测报警");
    set_io11Old(pinState);
}

// Measures how long the input has been low while the machine runs. With a limit of 1000, the
// settling poll sets 0, the twentieth poll after it reaches 1000, which is not yet over, and the
// twenty-first reaches 1050 and raises the alarm.
void KIoChangeDell::vacuumTimeCheck(const Settled &step, bool level)
{
    KLayerParameter *layer = KLayerParameter::ins();
    if (!step.held)
        return;
    const int limit = layer->vacuumCheckTime();
    if (level) {
        // A time within the limit raised no alarm here, so a warning then showing belongs to
        // another input and is left up.
        if (vacuumTime() > limit)
            clearWarning();
        set_vacuumTime(0);
    } else if (machineRuns()) {
        if (step.once) {
            set_vacuumTime(0);
            return;
        }
        // 50 per 20 ms poll: the alarm comes early, on the safe side.
        set_vacuumTime(vacuumTime() + 50);
        // While a warning is showing, whatever its source, no second one is raised and no stop is
        // sent, but the time goes on counting.
        if (vacuumTime() > limit && !KWarning::ins()->isShowWarning()) {
            KWarning::ins()->tmp_showAndBuzzer(QStringLiteral("真空检测"), true);
            JobControl::ins().dellStop();
        }
    } else if (vacuumTime() > limit) {
        // With the machine no longer running, the count goes on only to time the warning's end:
        // with a limit of 1000 and a count of 1050, the thirtieth poll reaches 2550, above 2500,
        // and clears it.
        set_vacuumTime(vacuumTime() + 50);
        if (vacuumTime() > limit + 1500) {
            clearWarning();
            set_vacuumTime(0);
        }
    }
}

void KIoChangeDell::pin_12_IoFunction(bool pinState)
{
    if (filmMachine())
        return;
    const CustomerVariant variant = customer();
    const bool homing = KMotionManager::ins()->homing();
    // False for Dolvemar and BexRaPunch, whose input 12 is an alarm. For BexRaGlassCutting it is
    // true only while the input is high during homing, which keeps homing from raising the PLC
    // alarm; other variants give true.
    const bool vacuumCheck = !(variant == CustomerVariant::BexRaGlassCutting && !(pinState && homing)) &&
        variant != CustomerVariant::Dolvemar && variant != CustomerVariant::BexRaPunch;
    // Leaves before the level is stored. An input that rose during homing therefore still counts
    // as a change afterwards and settles then.
    if (vacuumCheck &&
        !(KLayerParameter::ins()->useVacuumCheckWarn() && KMachineSetting::ins()->currentMachineType() == 0))
        return; // the vacuum-time check is off: the input is ignored
    const Settled step = settle(H12, pinState, io12Old());
    if (vacuumCheck) {
        vacuumTimeCheck(step, pinState);
    } else if (step.once) {
        KWarning *warning = KWarning::ins();
        if (!pinState) {
            clearWarning();
        } else if (variant == CustomerVariant::BexRaGlassCutting) {
            if (machineRuns()) {
                warning->showWarning(QStringLiteral("PLC报警"), true);
                plcAlarmOutputs();
                JobControl::ins().stop();
            }
        } else if (variant == CustomerVariant::Dolvemar) {
            if (cutterSettings().isRunning()) {
                warning->showWarning(QStringLiteral("激光器报警"), true);
                warning->contryBuzzerDelay();
                JobControl::ins().stop();
            }
        } else {
            // Only BexRaPunch gets here: the other two variants without the vacuum check were
            // handled above.
            warning->tmp_showAndBuzzer(QStringLiteral("打标卡异常报警"), true);
        }
    }
    set_io12Old(pinState);
}

void KIoChangeDell::pin_13_IoFunction(bool pinState)
{
    if (filmMachine())
        return;
    const Settled step = settle(H13, pinState, io13Old());
    if (customerIs({CustomerVariant::BexRaPunch}))
        beepingWarning(step, pinState, "激光器漏水检测开关报警");
    set_io13Old(pinState);
}

void KIoChangeDell::pin_14_IoFunction(bool pinState)
{
    if (filmMachine())
        return;
    // Settled and stored for other customers too, though only BexRaPunch reacts.
    const Settled step = settle(H14, pinState, io14Old());
    if (customerIs({CustomerVariant::BexRaPunch}))
        beepingWarning(step, pinState, "冷水机报警");
    set_io14Old(pinState);
}

void KIoChangeDell::pin_15_IoFunction(bool pinState)
{
    if (filmMachine())
        return;
    const Settled step = settle(H15, pinState, io15Old());
    if (step.once && customerIs({CustomerVariant::Dolvemar, CustomerVariant::BexRaPunch})) {
        KWarning *warning = KWarning::ins();
        if (!pinState) {
            clearWarning();
        } else if (customerIs({CustomerVariant::BexRaPunch})) {
            // Warns without touching the job, unlike the Dolvemar branch below, which acts only
            // during a job and stops it.
            warning->tmp_showAndBuzzer(QStringLiteral("抽尘机启动检测报警"), true);
        } else if (cutterSettings().isRunning()) {
            warning->showWarning(QStringLiteral("漏水报警2"), true);
            warning->contryBuzzerDelay();
            JobControl::ins().stop();
        }
    }
    set_io15Old(pinState);
}

void KIoChangeDell::pin_0_6_IoFunction(bool pinState)
{
    const Settled step = settle(H0_6, pinState, io0_6Old());
    // pin_6 leaves Dolvemar out, so for this customer the two handlers never both write
    // safetyDoorIsPause.
    if (step.once && customerIs({CustomerVariant::Dolvemar})) {
        if (pinState && KLayerParameter::ins()->saftyGate()) {
            set_safetyDoorIsPause(true);
            pauseJob();
            KWarning::ins()->showWarning(QStringLiteral("安全门报警"), true);
            KWarning::ins()->contryBuzzerDelay();
        } else {
            set_safetyDoorIsPause(false);
            clearWarning();
        }
    }
    set_io0_6Old(pinState);
}

// The flag rises at poll longPressPolls + 1 of an unbroken press and falls at the first low
// reading, with no filtering. counterLimit must be above longPressPolls, or the flag would never
// rise.
void KIoChangeDell::longPress(int pin, int &counter, void (KIoChangeDellBase::*flag)(bool))
{
    if (KMotionManager::ins()->getInputPinState(pin)) {
        counter = qMin(counter + 1, counterLimit);
        if (counter > longPressPolls)
            (this->*flag)(true);
    } else {
        counter = 0;
        (this->*flag)(false);
    }
}

void KIoChangeDell::pin3_EnterLong()
{
    longPress(3, m_pin3Count, &KIoChangeDellBase::set_pin3_longEnter);
}

void KIoChangeDell::pin4_EnterLong()
{
    longPress(4, m_pin4Count, &KIoChangeDellBase::set_pin4_longEnter);
}

// Exactly one lamp is wanted at a time: alarm goes before running, and idle is what remains. The
// output word is read anew for each lamp, so each comparison uses the current state.
void KIoChangeDell::lampChange()
{
    KMotionManager *card = KMotionManager::ins();
    JobControl &jobs = JobControl::ins();
    // Taken before the look: a stop counted after it keeps the running lamp
    // back at the doors, whatever the look still saw.
    const quint64 ticket = jobs.taskTicket();
    const bool alarm = cutterSettings().alarm();
    // From a stop on, through the stopped job's closing, the machine runs no
    // more: the stop put the lamps to idle.
    const bool stopping = cutterSettings().isCutStoping() || (jobs.jobThreadRunning() && jobs.stopRequested());
    const bool running = !alarm && machineRuns() && !stopping;
    // Alarm lamp 2, idle lamp 3, running lamp 4; each switched only when it differs.
    {
        // The alarm and idle lamps show what is: they pass the doors, as the
        // stop's own idle lamp does.
        const flowticket::Passes shown;
        switchOutput(2, alarm, card->getOutputState());
        switchOutput(3, !alarm && !running, card->getOutputState());
    }
    const flowticket::Carry look(ticket, flowticket::Flow::None);
    // Outside the block above on purpose: the pass has ended, so the running lamp is judged at the
    // doors by the ticket taken at the start.
    switchOutput(4, running, card->getOutputState());
}
