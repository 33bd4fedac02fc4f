/*
 * Keeps the operator's settings in JSON and the recent-file list through RecentFiles; the list is
 * loaded after the JSON values, so a successful load has the last word.
 */
#include "kusersetting.h"

#include "settings/applicationthread.h"
#include "settings/recentfiles.h"

KUserSetting::KUserSetting(QObject *parent)
    : KUserSettingBase(parent)
{
    loadRecentFiles();
}

KUserSetting *KUserSetting::ins()
{
    static KUserSetting instance;
    static KUserSetting *const homed = onApplicationThread(&instance);
    return homed;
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
    // A failed save leaves the returned object unaffected.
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
