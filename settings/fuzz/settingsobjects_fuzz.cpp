// Any bytes through the readers of "userSetting", "deviceConfig" and
// "recentFiles.dat": whatever the file holds, the lists keep the lengths their
// readers index by, indices and divisors stay usable, and the recent-file list
// reads back as it was written.
#include "settings/kdeviceconfig.h"
#include "fuzz/fuzzsupport.h"
#include "settings/kusersetting.h"
#include "settings/layercount.h"
#include "settings/recentfiles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    const QStringList names = RecentFiles::parse(bytes);
    for (const QString &name : names)
        fuzzCheck(RecentFiles::isStorable(name));
    fuzzCheck(RecentFiles::parse(RecentFiles::serialize(names)) == names);

    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    KUserSetting user;
    user.fromJson(object);
    fuzzCheck(user.relativeZerosX().size() == KUserSetting::pointSlots);
    fuzzCheck(user.relativeZerosY().size() == KUserSetting::pointSlots);
    fuzzCheck(user.tagPointX().size() == KUserSetting::pointSlots);
    fuzzCheck(user.tagPointY().size() == KUserSetting::pointSlots);
    fuzzCheck(user.laserOpenDelay().size() == LAYER_COUNT);
    fuzzCheck(user.tagType() >= 0 && user.tagType() < KUserSetting::pointSlots);

    KDeviceConfig device;
    device.fromJson(object);
    const QList<double> counts = device.countPerUnit();
    fuzzCheck(counts.size() == KDeviceConfig::motorEntries);
    for (double count : counts)
        fuzzCheck(count > 0);
    fuzzCheck(device.jogReverse().size() == KDeviceConfig::motorEntries);
    fuzzCheck(device.maxPower() > 0);
    return 0;
}
