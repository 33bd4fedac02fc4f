/*
 * Carries the settings of four singletons to and from one JSON object on disk. Loading first sorts
 * out the state of the file and hands members to their owners only after a read that ended in Ok;
 * each other outcome returns before an owner is touched. Saving asks the same four owners for
 * their current values and builds a new root from them. Both directions call
 * KLayerParameter::ins() before KProcessParameter is used, since its extended parameters must be
 * registered by then.
 */
#include "kmainsettingsfile.h"

#include "devices/klaserdevice.h"
#include "settings/jsonfile.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

#include <QFileInfo>

const char *const KMainSettingsFile::userSettingKey = "userSetting";
const char *const KMainSettingsFile::deviceConfigKey = "deviceConfig";
const char *const KMainSettingsFile::processParameterKey = "processParameter";
const char *const KMainSettingsFile::laserDeviceKey = "laserDevice";

QString KMainSettingsFile::fileName()
{
    return jsonfile::mainSettingsFileName();
}

bool KMainSettingsFile::loadSetup()
{
    const QString name = fileName();
    const QFileInfo info(name);
    // An empty file holds nothing, which is not damage: it loads as empty.
    if (info.exists() && info.size() == 0)
        return true;

    const jsonfile::ReadResult read = jsonfile::readObject(name);
    switch (read.status) {
    case jsonfile::ReadStatus::Missing:
    case jsonfile::ReadStatus::Unreadable:
        return false;
    case jsonfile::ReadStatus::Damaged: {
        const QString aside = jsonfile::moveAside(name);
        // An empty name means that the move failed, so this warning has no second name to give.
        if (aside.isEmpty())
            qWarning("主设置文件 \"%s\" 已损坏且无法移开，本次使用默认设置", qUtf8Printable(name));
        else
            qWarning("主设置文件 \"%s\" 已损坏，已另存为 \"%s\"，本次使用默认设置", qUtf8Printable(name),
                     qUtf8Printable(aside));
        return true;
    }
    case jsonfile::ReadStatus::Ok:
        break;
    }

    const QJsonObject &root = read.object;
    const QString userKey = QString::fromLatin1(userSettingKey);
    const QString deviceKey = QString::fromLatin1(deviceConfigKey);
    const QString processKey = QString::fromLatin1(processParameterKey);
    const QString laserKey = QString::fromLatin1(laserDeviceKey);
    // Without this test a missing member would reach its owner as an empty object, because
    // toObject() turns an undefined value into one. A member of another type, such as
    // "userSetting": 5, still arrives that way.
    if (root.contains(userKey))
        KUserSetting::ins()->fromJson(root.value(userKey).toObject());
    if (root.contains(deviceKey))
        KDeviceConfig::ins()->fromJson(root.value(deviceKey).toObject());
    if (root.contains(processKey)) {
        KLayerParameter::ins(); // registers the extended parameters read from "EX"
        KProcessParameter::ins()->fromJson(root.value(processKey).toObject());
    }
    if (root.contains(laserKey))
        KLaserDevice::ins()->loadSetup(root.value(laserKey).toObject());
    return true;
}

bool KMainSettingsFile::saveSetup()
{
    KLayerParameter::ins(); // so that "EX" is written
    QJsonObject root;
    root.insert(QString::fromLatin1(userSettingKey), KUserSetting::ins()->toJson());
    root.insert(QString::fromLatin1(deviceConfigKey), KDeviceConfig::ins()->toJson());
    root.insert(QString::fromLatin1(processParameterKey), KProcessParameter::ins()->toJson());
    // The device fills the object passed to it, so this call comes before the insert, which stores
    // a copy.
    QJsonObject laserDevice;
    KLaserDevice::ins()->saveSetup(laserDevice);
    root.insert(QString::fromLatin1(laserDeviceKey), laserDevice);
    const QString name = fileName();
    // An empty file has nothing to keep aside.
    const QFileInfo info(name);
    if (info.exists() && info.size() == 0)
        QFile::remove(name);
    return jsonfile::writeObject(name, root);
}

