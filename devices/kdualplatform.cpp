#include "devices/kdualplatform.h"

#include "settings/propertystore.h"

KDualPlatform *KDualPlatform::ins()
{
    static KDualPlatform *instance = new KDualPlatform;
    return instance;
}

void KDualPlatform::set_isPlatform2(bool value)
{
    if (settingsstore::exchangeIfChanged(m_isPlatform2, value))
        emit isPlatform2Changed();
}

void KDualPlatform::set_isRunning(bool value)
{
    if (settingsstore::exchangeIfChanged(m_isRunning, value))
        emit isRunningChanged();
}

void KDualPlatform::set_useAutomation(bool value)
{
    if (settingsstore::exchangeIfChanged(m_useAutomation, value))
        emit useAutomationChanged();
}

void KDualPlatform::set_airNoticeIo(int value)
{
    if (settingsstore::exchangeIfChanged(m_airNoticeIo, value))
        emit airNoticeIoChanged();
}

void KDualPlatform::set_adsorNoticeIo(int value)
{
    if (settingsstore::exchangeIfChanged(m_adsorNoticeIo, value))
        emit adsorNoticeIoChanged();
}

QPointF KDualPlatform::unloadPosition(int table) const
{
    QMutexLocker lock(&m_unloadMutex);
    return m_unload[table == 2 ? 1 : 0];
}

void KDualPlatform::setUnloadPosition(int table, const QPointF &position)
{
    QMutexLocker lock(&m_unloadMutex);
    m_unload[table == 2 ? 1 : 0] = position;
}
