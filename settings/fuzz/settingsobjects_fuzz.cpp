// Any bytes through the readers of "userSetting", "deviceConfig" and
// "recentFiles.dat": whatever the file holds, the lists keep the lengths their
// readers index by, indices and divisors stay usable, and the recent-file list
// reads back as it was written.
#include "settings/kdeviceconfig.h"
#include "settings/kusersetting.h"
#include "settings/layercount.h"
#include "settings/recentfiles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{ }

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const auto previous = qInstallMessageHandler(quiet);
    (void)previous;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    const QStringList names = RecentFiles::parse(bytes);
    for (const QString &name : names)
        check(RecentFiles::isStorable(name));
    check(RecentFiles::parse(RecentFiles::serialize(names)) == names);

    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    KUserSetting user;
    user.fromJson(object);
    check(user.relativeZerosX().size() == KUserSetting::pointSlots);
    check(user.relativeZerosY().size() == KUserSetting::pointSlots);
    check(user.tagPointX().size() == KUserSetting::pointSlots);
    check(user.tagPointY().size() == KUserSetting::pointSlots);
    check(user.laserOpenDelay().size() == LAYER_COUNT);
    check(user.tagType() >= 0 && user.tagType() < KUserSetting::pointSlots);

    KDeviceConfig device;
    device.fromJson(object);
    const QList<double> counts = device.countPerUnit();
    check(counts.size() == KDeviceConfig::motorEntries);
    for (double count : counts)
        check(count > 0);
    check(device.jogReverse().size() == KDeviceConfig::motorEntries);
    check(device.maxPower() > 0);
    return 0;
}
