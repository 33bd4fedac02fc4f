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

void KDualPlatform::set_relZeroX1(double value)
{
    if (settingsstore::exchangeIfChanged(m_relZeroX1, value))
        emit relZeroX1Changed();
}

void KDualPlatform::set_relZeroY1(double value)
{
    if (settingsstore::exchangeIfChanged(m_relZeroY1, value))
        emit relZeroY1Changed();
}

void KDualPlatform::set_relZeroX2(double value)
{
    if (settingsstore::exchangeIfChanged(m_relZeroX2, value))
        emit relZeroX2Changed();
}

void KDualPlatform::set_relZeroY2(double value)
{
    if (settingsstore::exchangeIfChanged(m_relZeroY2, value))
        emit relZeroY2Changed();
}
