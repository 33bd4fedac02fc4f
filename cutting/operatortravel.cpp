/*
 * Remembers a motor travel under a hold text until the card's polled states show its motors at
 * rest. begin counts commands out, sent counts them off, and underway returns the text while any
 * is unsent or a motor still moves. The mutex guards the shared state; atRest and moving take no
 * lock and rely on underway holding it.
 */
#include "cutting/operatortravel.h"

#include <QStringList>

namespace {

// A cycle that was under way when the command went out may report the old words.
constexpr quint64 freshPolls = 2;

} // namespace

void OperatorTravel::begin(const QString &hold, unsigned motors, const Card &card)
{
    if (!card.polling)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The same text adds motors to the running travel; another text, or any after a stop, starts
    // afresh.
    if (m_hold != hold || m_stopped) {
        m_hold = hold;
        m_motors = 0;
        m_unsent = 0;
        m_stopped = false;
    }
    m_motors |= motors;
    ++m_unsent;
    m_sentAt = card.polls;
}

void OperatorTravel::sent(quint64 polls)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hold.isEmpty() || m_unsent == 0)
        return;
    --m_unsent;
    m_sentAt = polls;
}

QString OperatorTravel::underway(const Card &card)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hold.isEmpty())
        return m_hold;
    if (m_unsent > 0 || !atRest(card)) {
        // Only a stopped travel has a deadline; otherwise the hold lasts until rest.
        if (!m_stopped || Clock::now() < m_giveUpAt)
            return m_hold;
        // Named for the service engineer: a drive that hunts, or a card whose
        // replies come back short.
        QStringList motors;
        if (card.polling && card.polls >= m_sentAt + freshPolls)
            for (int motor : moving(card))
                motors << QString::number(motor);
        if (motors.isEmpty())
            qWarning("停止后未收到新的电机状态，%s不再等待", qUtf8Printable(m_hold));
        else
            qWarning("停止后电机 %s 未报告停稳，%s不再等待", qUtf8Printable(motors.join(QLatin1Char(','))),
                     qUtf8Printable(m_hold));
    }
    m_hold.clear();
    m_stopped = false;
    m_motors = 0;
    m_ended = true;
    return QString();
}

bool OperatorTravel::takeEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool ended = m_ended;
    // Reading clears the flag, so one caller sees each end.
    m_ended = false;
    return ended;
}

void OperatorTravel::stop(quint64 polls, std::chrono::milliseconds restWaitMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hold.isEmpty())
        return;
    // Commands still unsent no longer hold the travel up.
    m_unsent = 0;
    m_sentAt = polls;
    m_stopped = true;
    m_giveUpAt = Clock::now() + restWaitMs;
}

bool OperatorTravel::atRest(const Card &card) const
{
    if (!card.polling || card.linkLost)
        return true;
    // Sent at poll 10, states count from poll 12.
    if (card.polls < m_sentAt + freshPolls)
        return false;
    return moving(card).isEmpty();
}

QList<int> OperatorTravel::moving(const Card &card) const
{
    QList<int> motors;
    for (int motor = 1; motor < 32; ++motor) {
        if (!(m_motors & JobControl::motorBit(motor)) || motor >= card.states.size())
            continue;
        const int state = card.states.at(motor);
        // A disabled or alarmed drive counts as resting, as it may never report in position.
        if (!(state & inPositionBit) && (state & enabledBit) && !(state & alarmBit))
            motors << motor;
    }
    return motors;
}
