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
