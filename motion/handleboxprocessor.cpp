#include "handleboxprocessor.h"

#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "devices/klaseralltyep.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/cuttersettings.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"
#include "settings/kusersetting.h"
#include "settings/threadcall.h"


namespace {

constexpr int panelOutputPin = 15; // key 7's general output
constexpr int airOutputBit = 5;

// A start may ask the operator: it runs on the window's thread, as the
// panel's does, and the pendant goes on reading its keys (key 13 among them).
// It is judged by the stops as the key was read: a stop given since then, or
// while the window's thread was busy, cancels it. It goes there as the
// handed start, with the key's ticket, until its job takes over.
void startOnWindowThread(const char *action, const QString &mode)
{
    const quint64 ticket = JobControl::ins().flowTicket();
    flowticket::Carry handed(ticket, flowticket::Flow::HandedStart);
    settingsstore::postToThreadOf(&cutterSettings(), [action, mode, ticket] {
        JobControl &jobs = JobControl::ins();
        if (!jobs.operatorActionRefused(action))
            jobs.startJobSince(mode, ticket);
    });
}

} // namespace

const QString HandleBoxProcessor::shotHold = QStringLiteral("手持盒点射");
const QString HandleBoxProcessor::jogHold = QStringLiteral("手持盒点动");

HandleBoxProcessor::HandleBoxProcessor(MessageSink message, KeyProbe keyDown)
    : m_message(std::move(message))
    , m_keyDown(std::move(keyDown))
{ }

bool HandleBoxProcessor::homing() const
{
    return KMotionManager::ins()->homing();
}

bool HandleBoxProcessor::jobRunning() const
{
    return cutterSettings().isRunning();
}

void HandleBoxProcessor::show(const QString &text) const
{
    if (m_message)
        m_message(text);
}

void HandleBoxProcessor::key3Pressed()
{
    if (homing() || jobRunning())
        return;
    startOnWindowThread("空走", QStringLiteral("runTrack"));
    show(QStringLiteral("手持盒命令：空走 "));
}

void HandleBoxProcessor::forgetWhatAStopEnded()
{
    const quint64 stops = JobControl::ins().stopCount();
    if (m_stopsSeen.exchange(stops) == stops)
        return;
    m_shotFlag = false;
    m_upJogFlag = false;
    m_downJogFlag = false;
    m_leftJogFlag = false;
    m_rightJogFlag = false;
}

void HandleBoxProcessor::key4Pressed()
{
    forgetWhatAStopEnded();
    // Held until the release: meanwhile no job or other machine action starts,
    // so the release's "SPWM CLOSE" never reaches a job. Under the emergency
    // stop the card gate refuses "SPWM OPEN".
    const quint64 ticket = m_shotFlag.load() ? 0 : JobControl::ins().beginHeldTask(shotHold);
    if (!ticket)
        return;
    flowticket::Carry shot(ticket, flowticket::Flow::LaserOn);
    m_shotFlag.store(true);
    show(QStringLiteral("手持盒命令：激光点射 - 开始 "));
    KMotionManager *motion = KMotionManager::ins();
    motion->getResponse(QStringLiteral("SPWM MODE"));
    motion->getResponse(QString::asprintf("SPWM%.2lf,%.2lf", KLaserAllTyep::ins()->plusFreq(),
                                          KLaserAllTyep::ins()->plusDuty()));
    motion->getResponse(QStringLiteral("SPWM OPEN"));
}

void HandleBoxProcessor::key4Released()
{
    // Only the shot this key opened, and a stop has not ended: a refused
    // press must not close the modulation of a running job. The end itself
    // is never refused.
    forgetWhatAStopEnded();
    if (!m_shotFlag.exchange(false))
        return;
    KMotionManager::ins()->getResponse(QStringLiteral("SPWM CLOSE"));
    JobControl::ins().endHeldAction(shotHold);
    show(QStringLiteral("手持盒命令：激光点射 - 结束"));
}

void HandleBoxProcessor::key7Pressed()
{
    const bool on = (KMotionManager::ins()->outputState() >> panelOutputPin) & 1;
    KMotionManager::ins()->setOutputPinState(panelOutputPin, !on);
}

void HandleBoxProcessor::key9Pressed()
{
    // The controller's operator entries ask the interlock; a refused toggle
    // keeps the pendant's idea of the follow state.
    KHeightController *hc = KHeightController::ins();
    const bool off = m_followFlag.load();
    if (!(off ? hc->operatorFollowOff() : hc->operatorFollowOn()))
        return;
    show(off ? QStringLiteral("手持盒命令：关闭跟随 ") : QStringLiteral("手持盒命令：开启跟随 "));
    m_followFlag.store(!off);
}

void HandleBoxProcessor::key10Pressed()
{
    MachineControls &facade = MachineControls::ins();
    if ((KMotionManager::ins()->outputState() >> airOutputBit) & 1)
        facade.set_airIO(false, true, true);
    else
        facade.openAir();
}

void HandleBoxProcessor::key11Pressed()
{
    KCutterBase *cutter = &cutterSettings();
    if (homing() || (cutter->isRunning() && !cutter->isPaused()))
        return;
    if (cutter->isPaused()) {
        JobControl::ins().resume();
        show(QStringLiteral("手持盒命令：继续 "));
    } else {
        // The job controller's own start checks apply.
        startOnWindowThread("开始", QStringLiteral("cut"));
        show(QStringLiteral("手持盒命令：开始 "));
    }
}

void HandleBoxProcessor::key12Pressed()
{
    KCutterBase *cutter = &cutterSettings();
    if (homing() || !cutter->isRunning() || cutter->isPaused())
        return;
    JobControl::ins().pause();
    show(QStringLiteral("手持盒命令：暂停 "));
}

void HandleBoxProcessor::key13Pressed()
{
    if (homing())
        return;
    JobControl::ins().stop();
    show(QStringLiteral("手持盒命令：停止 "));
}

int HandleBoxProcessor::jogAxis(Jog jog)
{
    if (jog == Jog::Left || jog == Jog::Right)
        return 1;
    return KDualPlatform::ins()->isPlatform2() ? 4 : 2;
}

void HandleBoxProcessor::jogPressed(Jog jog, std::atomic<bool> &flag, const char *arrow)
{
    forgetWhatAStopEnded();
    if (homing())
        return;
    KCutterBase *cutter = &cutterSettings();
    const int axis = jogAxis(jog);
    bool reverse = cutter->xJogReverse();
    if (axis == 2)
        reverse = cutter->yJogReverse();
    else if (axis == 4)
        reverse = cutter->wJogReverse();
    const bool positive = (jog == Jog::Up || jog == Jog::Right) != reverse;
    const double sign = positive ? 1.0 : -1.0;

    const bool stepMode = (m_keyDown && m_keyDown(StepModifierKey)) || cutter->handleStepEneble();
    const QString arrowText = QString::fromUtf8(arrow);
    JobControl &jobs = JobControl::ins();
    if (stepMode) {
        const double step = cutter->handleStepValue();
        if (!jobs.jogHandleStep(sign * step, 1, axis, jogHold))
            return;
        const double shown = jog == Jog::Down ? -step : step;
        show(QStringLiteral("手持盒命令：步进 + %1   步进长度:%2 ").arg(arrowText, QString::asprintf("%.2lf", shown)));
        return;
    }
    // Held until the release, so that its stop never reaches a job started
    // meanwhile; only an accepted press leaves a flag for the release.
    if (!jobs.beginHeldJog(jogHold))
        return;
    if (!jobs.jogHandleStep(sign * ContinuousJogLength, 1, axis, jogHold)) {
        endJogHoldUnlessJogging();
        return;
    }
    if (jog == Jog::Up)
        m_upJogAxis.store(axis);
    else if (jog == Jog::Down)
        m_downJogAxis.store(axis);
    flag.store(true);
    show(QStringLiteral("手持盒命令：%1 ").arg(arrowText));
}

void HandleBoxProcessor::jogReleased(std::atomic<bool> &flag, std::atomic<int> &axis)
{
    forgetWhatAStopEnded();
    if (homing() || !flag.exchange(false))
        return;
    KMotionManager::ins()->stopMoving(axis.load());
    endJogHoldUnlessJogging();
}

void HandleBoxProcessor::endJogHoldUnlessJogging()
{
    // Two keys may jog at once: the hold lasts until the last one's release.
    if (!m_upJogFlag.load() && !m_downJogFlag.load() && !m_leftJogFlag.load() && !m_rightJogFlag.load())
        JobControl::ins().endHeldAction(jogHold);
}

void HandleBoxProcessor::zStep(bool up)
{
    if (homing())
        return;
    KCutterBase *cutter = &cutterSettings();
    const double step = cutter->handleStepValue();
    const double signedStep = up ? -step : step;
    if (KUserSetting::ins()->useHeightController()) {
        // The controller's operator entry asks the interlock.
        if (!KHeightController::ins()->moveStep(signedStep, KHeightController::ins()->jumpSpeed()))
            return;
    } else if (!JobControl::ins().jogHandleStep(signedStep, cutter->zJogReverse() ? -1 : 1, 3, jogHold)) {
        return;
    }
    show(QStringLiteral("手持盒命令：步进 + %1   步进长度:%2")
             .arg(up ? QStringLiteral("Z↑") : QStringLiteral("Z↓"), QString::asprintf("%.2lf", step)));
}

void HandleBoxProcessor::key15Pressed()
{
    jogPressed(Jog::Up, m_upJogFlag, "↑");
}

void HandleBoxProcessor::key15Released()
{
    jogReleased(m_upJogFlag, m_upJogAxis);
}

void HandleBoxProcessor::key16Pressed()
{
    zStep(true);
}

void HandleBoxProcessor::key17Pressed()
{
    jogPressed(Jog::Left, m_leftJogFlag, "←");
}

void HandleBoxProcessor::key17Released()
{
    jogReleased(m_leftJogFlag, m_xJogAxis);
}

void HandleBoxProcessor::key18Pressed()
{
    if (jobRunning())
        return;
    if (homing()) {
        show(QStringLiteral("手持盒命令：停止回零 "));
        JobControl::ins().stopSearchHome();
    } else {
        show(QStringLiteral("手持盒命令：初始回零 "));
        JobControl::ins().searchHome();
    }
}

void HandleBoxProcessor::key19Pressed()
{
    jogPressed(Jog::Right, m_rightJogFlag, "→");
}

void HandleBoxProcessor::key19Released()
{
    jogReleased(m_rightJogFlag, m_xJogAxis);
}

void HandleBoxProcessor::key21Pressed()
{
    jogPressed(Jog::Down, m_downJogFlag, "↓");
}

void HandleBoxProcessor::key21Released()
{
    jogReleased(m_downJogFlag, m_downJogAxis);
}

void HandleBoxProcessor::key22Pressed()
{
    zStep(false);
}

void HandleBoxProcessor::key24Pressed()
{
    if (homing() || jobRunning())
        return;
    startOnWindowThread("走边框", QStringLiteral("runBorder"));
}
