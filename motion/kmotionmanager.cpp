#include "motion/kmotionmanager.h"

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
