#include "kusersetting.h"

#include "settings/recentfiles.h"

KUserSetting::KUserSetting(QObject *parent)
    : KUserSettingBase(parent)
{
    loadRecentFiles();
}

KUserSetting *KUserSetting::ins()
{
    static KUserSetting instance;
    return &instance;
}

void KUserSetting::fromJson(const QJsonObject &object)
{
    readStoredJson(object);
    loadRecentFiles();
}

QJsonObject KUserSetting::toJson() const
{
    QJsonObject object;
    writeStoredJson(object);
    saveRecentFiles();
    return object;
}

void KUserSetting::loadRecentFiles()
{
    QStringList names;
    if (RecentFiles::load(&names))
        set_recentFile(names);
}

bool KUserSetting::saveRecentFiles() const
{
    return RecentFiles::save(recentFile());
}
