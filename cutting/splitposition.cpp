/*
 * Drives two cylinders and the platform through numbered steps, one switch case per call of
 * tick(). Steps 0, 2, 4 and 6 send a command, and the odd step after each waits for its feedback;
 * step 7 also holds and then sends the lift, which step 8 waits for. The timed waits share
 * m_waitTicks, so steps 4, 6 and 7 zero it for the next wait. Done and Failed are final, so one
 * object serves one position.
 */
#include "splitposition.h"

#include <QThread>

namespace {

enum Pin {
    cylinder1Out = 12,
    cylinder2Out = 13,
    cylinder1Home = 12,
    cylinder1Moved = 13,
    cylinder2Home = 14,
    cylinder2Moved = 15,
};

} // namespace

// io is kept by reference, so the caller's object must outlive the sequence.
SplitPositionSequence::SplitPositionSequence(const SplitStationIo &io, double x, double y, int overtimeMs,
                                             int holdMs)
    : m_io(io)
    , m_x(x)
    , m_y(y)
    , m_overtimeMs(overtimeMs)
    , m_holdMs(holdMs)
{ }

bool SplitPositionSequence::waitTimedOut()
{
    // The limit must be exceeded, not just met: with an overtime of 1000 ms the 20th call (1000)
    // still waits and the 21st (1050) times out.
    ++m_waitTicks;
    return m_waitTicks * tickMs > m_overtimeMs;
}

SplitPositionSequence::State SplitPositionSequence::fail(const char *text)
{
    const QString message = QString::fromUtf8(text);
    qInfo("%s", qUtf8Printable(message));
    m_io.notice(message);
    return m_state = State::Failed;
}

SplitPositionSequence::State SplitPositionSequence::tick()
{
    if (m_state != State::Running)
        return m_state;
    // Tested before the pause, so that a stop also ends a paused sequence; unlike a time-out it
    // gives no notice.
    if (m_io.stopRequested())
        return m_state = State::Failed;
    if (m_io.paused())
        return m_state;

    const auto bothHome = [this] { return m_io.input(cylinder1Home) && m_io.input(cylinder2Home); };
    switch (m_step) {
    case 0:
        qInfo("气缸1、2移到原点");
        m_io.setOutput(cylinder1Out, false);
        m_io.setOutput(cylinder2Out, false);
        m_step = 1;
        break;
    case 1:
        if (bothHome())
            m_step = 2;
        else if (waitTimedOut())
            return fail("等待超时，气缸1、2都未在原点位，不允许移到裂片位");
        break;
    case 2:
        qInfo("平台移到裂片位");
        m_io.moveTo(m_x, m_y);
        m_step = 3;
        break;
    case 3:
        // Cylinder 1 gets its command only after the queued move has ended, so it is not sent down
        // onto a moving platform.
        if (m_io.bufferEmpty())
            m_step = 4;
        break;
    case 4:
        m_waitTicks = 0;
        qInfo("气缸1移到动点");
        m_io.setOutput(cylinder1Out, true);
        m_step = 5;
        break;
    case 5:
        if (m_io.input(cylinder1Moved))
            m_step = 6;
        else if (waitTimedOut())
            return fail("等待超时，气缸1未在动点位");
        break;
    case 6:
        m_waitTicks = 0;
        qInfo("气缸2移到动点");
        m_io.setOutput(cylinder2Out, true);
        m_step = 7;
        break;
    case 7:
        // The hold counts from the command, so a hold shorter than the travel
        // lifts both as soon as cylinder 2 arrives.
        ++m_waitTicks;
        if (!m_io.input(cylinder2Moved)) {
            if (m_waitTicks * tickMs > m_overtimeMs)
                return fail("等待超时，气缸2未在动点位");
        } else if (m_waitTicks * tickMs > m_holdMs) {
            qInfo("气缸1、2移到原点");
            m_io.setOutput(cylinder1Out, false);
            m_io.setOutput(cylinder2Out, false);
            m_waitTicks = 0;
            m_step = 8;
        }
        break;
    case 8:
        if (bothHome())
            return m_state = State::Done;
        if (waitTimedOut())
            return fail("等待超时，气缸1、2都未在原点位,不允许移到下料位");
        break;
    }
    return m_state;
}

bool SplitPositionSequence::run()
{
    while (tick() == State::Running)
        QThread::msleep(tickMs);
    return m_state == State::Done;
}
