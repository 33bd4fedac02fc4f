#include "motion/kmotionmanager.h"

#include "motion/kmccentrypoints.h"

KMotionManager *KMotionManager::ins()
{
    static KMotionManager *manager = new KMotionManager;
    return manager;
}

bool KMotionManager::openCard(const QString &ip, int timeoutMs)
{
    return m_card.open(Card, ip, timeoutMs);
}

void KMotionManager::closeCard()
{
    m_card.close(Card);
}

QString KMotionManager::getResponse(const QString &command)
{
    return m_card.getResponse(Card, command);
}

void KMotionManager::sendLine(const QString &line)
{
    m_card.sendLine(Card, line);
}

int KMotionManager::getBufferCount()
{
    int count = -1;
    if (mccCall(&KMccEntryPoints::mcc_buffer_getcmdcnt, Card, 1, &count) != 0)
        return -1;
    return count;
}

void KMotionManager::set_currentPosition(double x, double y)
{
    m_currentX = x;
    m_currentY = y;
}
