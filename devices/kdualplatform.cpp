#include "kdualplatform.h"

#include "settings/propertystore.h"

KDualPlatform *KDualPlatform::ins()
{
    static KDualPlatform *instance = new KDualPlatform;
    return instance;
}

void KDualPlatform::set_isRunning(bool value)
{
    if (settingsstore::exchangeIfChanged(m_isRunning, value))
        emit isRunningChanged();
}
