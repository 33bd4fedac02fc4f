#include "cutting/operatortravel.h"

namespace {

// A cycle that was under way when the command went out may report the old words.
constexpr quint64 freshPolls = 2;

} // namespace

void OperatorTravel::begin(const QString &hold, unsigned motors, const Card &card)
{
    if (!card.polling)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hold != hold) {
        m_hold = hold;
        m_motors = 0;
        m_unsent = 0;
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
    if (m_hold.isEmpty() || m_unsent > 0 || !atRest(card))
        return m_hold;
    m_hold.clear();
    m_motors = 0;
    m_ended = true;
    return QString();
}

bool OperatorTravel::takeEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool ended = m_ended;
    m_ended = false;
    return ended;
}

bool OperatorTravel::atRest(const Card &card) const
{
    if (!card.polling || card.linkLost)
        return true;
    if (card.polls < m_sentAt + freshPolls)
        return false;
    for (int motor = 1; motor < 32; ++motor) {
        if (!(m_motors & JobControl::motorBit(motor)) || motor >= card.states.size())
            continue;
        const int state = card.states.at(motor);
        if (!(state & inPositionBit) && (state & enabledBit) && !(state & alarmBit))
            return false;
    }
    return true;
}
