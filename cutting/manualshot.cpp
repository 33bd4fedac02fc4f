// The laser dialog's timed shot through the card's PWM output. The job
// controller owns it from the first command to the last: it holds the
// machine while the shot lasts, so no job starts in between, and it sends
// the closing commands itself before it lets the machine go.
#include "cutting/kcutter.h"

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

struct Shot
{
    // One opening or closing at a time, so that a shot's commands never
    // interleave with another's.
    std::mutex mutex;
    std::condition_variable ended;
    QString output; // empty: no shot
    quint64 number = 0; // advanced by every opening and closing: a timer ends only its own shot
};

Shot &shot()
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
    KMotionManager::ins()->getResponse(output + QStringLiteral(" CLOSE"));
    cutter->sendLaserPowrCmd(0);
}

// Under the shot's mutex.
void closeShot(KCutter *cutter, Shot &s)
{
    const QString output = s.output;
    s.output.clear();
    ++s.number;
    s.ended.notify_all();
    sendClose(cutter, output);
    cutter->endHeldAction(KCutter::manualShotHold);
}

} // namespace

bool KCutter::manualShot(const QString &output)
{
    if (!pwmOutput(output))
        return false;
    Shot &s = shot();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.output.isEmpty())
        closeShot(this, s);
    if (!beginHeldAction(manualShotHold))
        return false;
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    KMotionManager *mm = KMotionManager::ins();
    sendLaserPowrCmd(laser->contryLaserPower());
    mm->getResponse(output + QStringLiteral(" MODE"));
    mm->getResponse(output + QLatin1Char(' ') + pulseValue(laser->plusFreq()) + QLatin1Char(',') +
                    pulseValue(laser->plusDuty()));
    mm->getResponse(output + QStringLiteral(" OPEN"));
    s.output = output;
    const quint64 number = ++s.number;
    // Counted from the opening command's reply: the laser is on at least this long.
    const auto until = std::chrono::steady_clock::now() + holdFor(laser->holdTime());
    QThreadPool::globalInstance()->start([this, number, until] {
        Shot &s = shot();
        std::unique_lock<std::mutex> lock(s.mutex);
        // The program's end does not wait out a long hold.
        while (s.number == number && !mainThreadStop()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until)
                break;
            s.ended.wait_until(lock, std::min(until, now + exitLookMs));
        }
        if (s.number == number)
            closeShot(this, s);
    });
    return true;
}

void KCutter::endManualShot(const QString &output)
{
    Shot &s = shot();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.output.isEmpty()) {
        closeShot(this, s);
        return;
    }
    // Whatever laser another control holds on goes off: one hold at a time.
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    const QString held = heldAction();
    if (held == KLaserAllTyep::handLaserHold && laser->endHandLaser())
        return;
    if (held == laserHold) {
        closePanelLaser();
        return;
    }
    if (held == shotHold) {
        laser->set_laserIsOpen(false); // the shot's task closes and ends its hold
        return;
    }
    if (held == HandleBoxProcessor::shotHold) {
        // The key's release ends its hold.
        KMotionManager::ins()->getResponse(QStringLiteral("SPWM CLOSE"));
        return;
    }
    // Nothing is on by hand: the stored kind's off, never into a job.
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
    Shot &s = shot();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.output.isEmpty())
        closeShot(this, s);
    KLaserAllTyep::ins()->endHandLaser();
}
