/*
 * Repeats a card's poll cycle until a stop is requested, and lets a closing thread wait a limited
 * time for the loop to leave.
 */
#include "motion/kpollloop.h"

#include <QDebug>
#include <QElapsedTimer>

void KPollLoop::run(int periodMs, const std::function<void()> &cycle)
{
    while (!m_stopRequest) {
        QThread::msleep(periodMs);
        // Checked again because the request may arrive during the sleep; no further cycle should
        // start then.
        if (m_stopRequest)
            break;
        cycle();
    }
    m_running = false;
}

bool KPollLoop::waitLeft(const QThread *thread, int card, int timeoutMs)
{
    // The loop's own thread (a crash inside it) cannot wait for itself.
    if (QThread::currentThread() == thread)
        return !m_running;
    QElapsedTimer waited;
    waited.start();
    while (m_running && waited.elapsed() < timeoutMs)
        QThread::msleep(1);
    if (!m_running)
        return true;
    qWarning().noquote() << QStringLiteral("板卡 %1 的轮询 %2 ms 内未结束").arg(card).arg(timeoutMs);
    return false;
}
