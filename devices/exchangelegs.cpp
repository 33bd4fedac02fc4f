/*
 * Moves a table through one leg as a state machine that the caller polls: pass handles the current
 * step and returns true once, when the leg is over. m_step is the only state that changes between
 * calls, so the same leg must be passed in until then.
 */
#include "devices/exchangelegs.h"

#include <utility>

LegSteps::LegSteps(ExchangeFlow &flow, QString name, std::vector<int> motors)
    : m_flow(flow)
    , m_name(std::move(name))
    , m_motors(std::move(motors))
{
}

bool LegSteps::pass(const Leg &leg, const std::function<void()> &move)
{
    const QString place = QString::fromUtf8(leg.place);
    switch (m_step) {
    case Step::Start:
        if (m_flow.alarmCheck()) {
            pause(QStringLiteral("开始移到%1时暂停").arg(place));
            break;
        }
        if (leg.logStart)
            ExchangeFlow::log(m_name + QStringLiteral("开始移到") + place);
        move();
        m_step = Step::Moving;
        break;
    case Step::Moving:
        if (m_flow.alarmCheck()) {
            for (int motor : m_motors)
                ExchangeFlow::stopMotor(motor);
            pause(QStringLiteral("移到%1过程中暂停").arg(place));
            break;
        }
        if (!arrived())
            break;
        // Without a request there is no work to await, so arrival itself ends the leg and done and
        // doneText stay unread.
        if (leg.request < 0) {
            ExchangeFlow::log(m_name + QStringLiteral("到达") + place);
            m_step = Step::Start;
            return true;
        }
        ExchangeFlow::request(m_name + QStringLiteral("到达") + place, leg.request);
        m_step = Step::Working;
        break;
    case Step::Working:
        if (ExchangeFlow::answered(leg.done, m_name + QString::fromUtf8(leg.doneText), leg.request)) {
            m_step = Step::Start;
            return true;
        }
        break;
    case Step::Paused:
        // Resuming goes back to Start even after a pause in mid-travel, so move can be called
        // several times for one leg and has to bear repeating.
        if (m_flow.pausePass())
            m_step = Step::Start;
        break;
    }
    return false;
}

bool LegSteps::arrived()
{
    for (int motor : m_motors) {
        if (!m_flow.arrived(motor))
            return false;
    }
    return true;
}

void LegSteps::pause(const QString &text)
{
    ExchangeFlow::log(m_name + text);
    m_flow.pause();
    m_step = Step::Paused;
}
