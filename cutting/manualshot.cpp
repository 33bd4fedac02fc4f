// The lasers the operator switches on by hand through the card's PWM output:
// the laser dialog's timed shot, the timed shot ("点射") and the panel's
// "激光". The job controller owns each from its first command to its last:
// it holds the machine while the laser is on, so no job starts in between,
// and it sends the closing commands itself before it lets the machine go.
// A stop, and the program's end, switch off whichever is on.
#include "cutting/kcutter.h"

#include "cutting/cardlines.h"
#include "devices/klaseralltyep.h"
#include "motion/handleboxprocessor.h"
#include "motion/kmotionmanager.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>

const QString KCutter::manualShotHold = QStringLiteral("手动出光");

namespace {

constexpr std::chrono::milliseconds exitLookMs(50);

// A shot that closes itself once its hold time has passed.
struct Shot
{
    // One opening or closing at a time, so that a shot's commands never
    // interleave with another's.
    std::mutex mutex;
    std::condition_variable ended;
    QString output; // empty: no shot
    quint64 number = 0; // advanced by every opening and closing: a timer ends only its own shot
};

// The laser dialog's shot, on the PWM output the dialog chose.
Shot &dialogShot()
{
    static Shot s;
    return s;
}

// The timed shot "点射" on the first PWM output.
Shot &timedShot()
{
    static Shot s;
    return s;
}

bool pwmOutput(const QString &output)
{
    return output == QLatin1String("SPWM") || output == QLatin1String("SPWM2");
}

// A value as the dialog has always written it into the pulse command: a
// whole number without a fraction, else its shortest form.
QString pulseValue(double v)
{
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e21)
        return QString::number(v, 'f', 0);
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

std::chrono::milliseconds holdFor(double ms)
{
    if (!std::isfinite(ms) || ms <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(std::min(ms, double(INT_MAX)))));
}

void sendClose(KCutter *cutter, const QString &output)
{
    card()->getResponse(output + QStringLiteral(" CLOSE"));
    cutter->sendLaserPowrCmd(0);
}

// Under the shot's mutex: the shot is over, and its timer ends.
QString takeShot(Shot &s)
{
    const QString output = s.output;
    s.output.clear();
    ++s.number;
    s.ended.notify_all();
    return output;
}

// Under the dialog shot's mutex.
void closeDialogShot(KCutter *cutter, Shot &s)
{
    sendClose(cutter, takeShot(s));
    cutter->endHeldAction(KCutter::manualShotHold);
}

// Under the timed shot's mutex.
void closeTimedShot(KCutter *cutter, Shot &s)
{
    takeShot(s);
    qInfo("关激光");
    card()->getResponse(QStringLiteral("SPWM CLOSE"));
    KLaserAllTyep::ins()->set_laserIsOpen(false);
    cutter->endHeldAction(KCutter::shotHold);
}

void laserModulationOn()
{
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    card()->getResponse(QStringLiteral("SPWM MODE"));
    card()->getResponse(QString::asprintf("SPWM%.2lf,%.2lf", laser->plusFreq(), laser->plusDuty()));
    card()->getResponse(QStringLiteral("SPWM OPEN"));
}

// The shot number keeps on until its hold time has passed, and closes itself
// then, on a task of the pool; the program's end does not wait out a long hold.
void closeAfterHold(KCutter *cutter, Shot &shot, quint64 number, double holdMs,
                    void (*close)(KCutter *, Shot &))
{
    // Counted from the opening command's reply: the laser is on at least this long.
    const auto until = std::chrono::steady_clock::now() + holdFor(holdMs);
    QThreadPool::globalInstance()->start([cutter, &shot, number, until, close] {
        std::unique_lock<std::mutex> lock(shot.mutex);
        while (shot.number == number && !cutter->mainThreadStop()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until)
                break;
            shot.ended.wait_until(lock, std::min(until, now + exitLookMs));
        }
        if (shot.number == number)
            close(cutter, shot);
    });
}

// Closes shot with close where one is on; true when one was.
bool closeIfOn(KCutter *cutter, Shot &shot, void (*close)(KCutter *, Shot &))
{
    std::unique_lock<std::mutex> lock(shot.mutex);
    if (shot.output.isEmpty())
        return false;
    close(cutter, shot);
    return true;
}

} // namespace

bool KCutter::manualShot(const QString &output)
{
    if (!pwmOutput(output))
        return false;
    Shot &s = dialogShot();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.output.isEmpty())
        closeDialogShot(this, s);
    if (!beginHeldAction(manualShotHold))
        return false;
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    sendLaserPowrCmd(laser->contryLaserPower());
    card()->getResponse(output + QStringLiteral(" MODE"));
    card()->getResponse(output + QLatin1Char(' ') + pulseValue(laser->plusFreq()) + QLatin1Char(',') +
                        pulseValue(laser->plusDuty()));
    card()->getResponse(output + QStringLiteral(" OPEN"));
    s.output = output;
    closeAfterHold(this, s, ++s.number, laser->holdTime(), closeDialogShot);
    return true;
}

void KCutter::laserShort()
{
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    Shot &s = timedShot();
    std::unique_lock<std::mutex> lock(s.mutex);
    // A press while the shot is on switches it off at once; switching off is
    // never refused.
    if (!s.output.isEmpty()) {
        closeTimedShot(this, s);
        return;
    }
    if (laser->laserIsOpen()) {
        // Another control holds the laser on: the press switches it off, and
        // that control's hold ends with its own release.
        QThreadPool::globalInstance()->start([laser] {
            qInfo("关激光");
            card()->getResponse(QStringLiteral("SPWM CLOSE"));
            laser->set_laserIsOpen(false);
        });
        return;
    }
    if (!beginHeldAction(shotHold))
        return;
    qInfo("开激光");
    laser->set_laserIsOpen(true);
    laserModulationOn();
    s.output = QStringLiteral("SPWM");
    closeAfterHold(this, s, ++s.number, laser->holdTime(), closeTimedShot);
}

void KCutter::buttonOpen_Closelaser(bool buttonState)
{
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    if (buttonState) {
        if (!beginHeldAction(laserHold))
            return;
        qInfo("开激光");
        laserModulationOn();
        laser->set_laserIsOpen(true);
    } else if (heldNow() == laserHold) {
        // The release closes only the laser its press opened: a refused press,
        // or a laser "关闭激光" or a stop already switched off, sends nothing.
        closePanelLaser();
    }
}

void KCutter::closePanelLaser()
{
    qInfo("关激光");
    card()->getResponse(QStringLiteral("SPWM CLOSE"));
    KLaserAllTyep::ins()->set_laserIsOpen(false);
    endHeldAction(laserHold);
}

bool KCutter::switchOffHandLaser(bool pendantShotHold, bool waitForOff)
{
    if (closeIfOn(this, dialogShot(), closeDialogShot) || closeIfOn(this, timedShot(), closeTimedShot))
        return true;
    // One hold at a time: whichever laser holds the machine goes off.
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    const QString held = heldNow();
    if (held == KLaserAllTyep::handLaserHold)
        return laser->endHandLaser(waitForOff);
    if (held == laserHold) {
        closePanelLaser();
        return true;
    }
    if (held == HandleBoxProcessor::shotHold) {
        card()->getResponse(QStringLiteral("SPWM CLOSE"));
        if (pendantShotHold)
            endHeldAction(held);
        return true;
    }
    return false;
}

void KCutter::endManualShot(const QString &output)
{
    // The pendant's shot keeps its hold until the key's release.
    if (switchOffHandLaser(false))
        return;
    // Nothing is on by hand: the stored kind's off, never into a job.
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    const KLaserAllTyep::HandSwitch kind = laser->handSwitch();
    if (kind == KLaserAllTyep::HandSwitch::Mopa || kind == KLaserAllTyep::HandSwitch::Internal) {
        laser->handLaserOff();
        return;
    }
    if (!pwmOutput(output) || operatorActionRefused("关闭激光"))
        return;
    sendClose(this, output);
}

void KCutter::endDialogLaser()
{
    closeIfOn(this, dialogShot(), closeDialogShot);
    KLaserAllTyep::ins()->endHandLaser();
}

void KCutter::endHandLaser(bool waitForOff)
{
    // The pendant's key ends nothing more on its release: the stop ended its hold.
    switchOffHandLaser(true, waitForOff);
}
