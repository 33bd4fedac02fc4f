#include "motion/usectolvanemgr.h"

#include <QtGlobal>

void CTolvaneMgr::pause()
{
    qInfo("飞行扫描暂停");
}

void CTolvaneMgr::resume()
{
    qInfo("飞行扫描继续");
}

void CTolvaneMgr::stop(int way)
{
    qInfo("飞行扫描停止（方式 %d）", way);
}

UseCTolvaneMgr *UseCTolvaneMgr::ins()
{
    static UseCTolvaneMgr *instance = new UseCTolvaneMgr;
    return instance;
}

CTolvaneMgr &UseCTolvaneMgr::manager(int layer)
{
    return m_managers[layer >= 0 && layer < Managers ? layer : 0];
}
