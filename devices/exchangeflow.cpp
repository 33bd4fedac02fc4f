#include "devices/exchangeflow.h"

#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/cuttersettings.h"

#include <QPointF>

#include <cmath>

bool ExchangeFlow::running()
{
    return KDualPlatform::ins()->isRunning();
}

bool ExchangeFlow::fullyAutomatic()
{
    return KDualPlatform::ins()->currentFlowPattern() == 1;
}

void ExchangeFlow::log(const QString &text)
{
    qInfo("%s", qUtf8Printable(text));
}

void ExchangeFlow::output(int pin, bool on)
{
    KMotionManager::ins()->setOutputPinState(pin, on);
}

bool ExchangeFlow::input(int pin)
{
    return KMotionManager::ins()->getInputPinState(pin);
}

void ExchangeFlow::request(const QString &text, int output)
{
    log(text);
    if (fullyAutomatic())
        ExchangeFlow::output(output, true);
}

bool ExchangeFlow::answered(int doneInput, const QString &text, int output)
{
    if (!input(doneInput))
        return false;
    log(text);
    if (fullyAutomatic())
        ExchangeFlow::output(output, false);
    return true;
}

bool ExchangeFlow::alarmCheck()
{
    m_alarmText.clear();
    if (m_curtainTable) {
        if (!KDualPlatFormFunction::ins()->isGratingPause(m_curtainTable))
            return false;
        m_alarmText = QStringLiteral("光栅检测报警");
        return true;
    }
    return KDualPlatFormFunction::ins()->collectAlarmText(m_alarmText);
}

void ExchangeFlow::pause()
{
    KWarning::ins()->tmp_showAndBuzzer(m_alarmText, true);
}

bool ExchangeFlow::pausePass()
{
    if (alarmCheck()) {
        // A warning the operator closed comes back while the alarm lasts.
        KWarning::ins()->tmp_showAndBuzzer(m_alarmText, false);
        return false;
    }
    KWarning::ins()->set_isShowWarning(false);
    return true;
}

void ExchangeFlow::moveTo(int motor, double position)
{
    m_moves[motor] = Move {position, KMotionManager::ins()->motorPolls(), false};
    KMotionManager::ins()->moveTo(motor, position);
}

void ExchangeFlow::moveToXY(double x, double y, int axisY)
{
    const unsigned long long polls = KMotionManager::ins()->motorPolls();
    m_moves[1] = Move {x, polls, false};
    m_moves[axisY] = Move {y, polls, false};
    KMotionManager::ins()->moveToXY(QPointF(x, y));
}

bool ExchangeFlow::arrived(int motor)
{
    KMotionManager *card = KMotionManager::ins();
    auto it = m_moves.find(motor);
    // A cycle that was under way when the move went out may carry old words.
    if (it != m_moves.end() && card->motorPolls() < it->second.polls + 2)
        return false;
    const QList<int> states = card->motorState();
    if (motor < 0 || motor >= states.size())
        return false;
    const bool bit = states.at(motor) & arrivedBit;
    if (it == m_moves.end())
        return bit;
    if (!bit) {
        it->second.dropped = true;
        return false;
    }
    if (it->second.dropped)
        return true;
    const QList<double> positions = card->axisPos();
    return motor < positions.size() && std::fabs(positions.at(motor) - it->second.target) <= atPointBand;
}

void ExchangeFlow::stopMotor(int motor)
{
    KMotionManager::ins()->getResponse(QStringLiteral("#%1J/").arg(motor));
}

bool ExchangeFlow::atPoint(double x, double y)
{
    KMotionManager *card = KMotionManager::ins();
    return std::fabs(card->currentX() - x) <= atPointBand && std::fabs(card->currentY() - y) <= atPointBand;
}

bool ExchangeFlow::cut()
{
    if (KDualPlatform::ins()->startCut())
        return true;
    // A stop has ended the run (during a table change too): nothing to warn of.
    if (!running())
        return false;
    // Waiting for a cut that never started would hold the table for ever.
    const QString text = QStringLiteral("切割未能开始，自动化已结束");
    qWarning("%s", qUtf8Printable(text));
    KWarning::ins()->showWarningDelay(text, true);
    KDualPlatform::ins()->set_isRunning(false);
    return false;
}

bool ExchangeFlow::cutDone()
{
    // A stopped or failed job ends the run before the controller goes idle:
    // no roll feed and no unload follow it.
    return cutterSettings().cuttingMode() == QLatin1String("idle") && running();
}
