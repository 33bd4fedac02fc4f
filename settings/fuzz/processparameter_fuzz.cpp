// Any bytes as the main settings file, through the reader of "processParameter"
// and its "EX" object: every list keeps its seventeen entries, divisors and
// scales stay positive, and what is written reads back to the same object.
#include "fuzz/fuzzsupport.h"
#include "settings/jsonfile.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QSequentialIterable>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Starts past QObject's own properties, so objectName is not looked at. Entries are counted
// through the iterable, which serves lists of any element type alike.
void checkLists(const QObject *object)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QVariant value = meta->property(i).read(object);
        if (value.userType() == QMetaType::QString || !value.canConvert<QVariantList>())
            continue;
        int entries = 0;
        const QSequentialIterable iterable = value.value<QSequentialIterable>();
        for (auto it = iterable.begin(); it != iterable.end(); ++it)
            ++entries;
        fuzzCheck(entries == LAYER_COUNT);
    }
}

// A NaN entry fails too, since it compares false with 0. An empty list would pass here, which is
// why checkLists has to settle the lengths first.
void checkPositive(const QList<double> &list)
{
    for (double entry : list)
        fuzzCheck(entry > 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    fuzzEnterTemporaryFolder();

    // The name is relative, so the temporary folder must be entered before this. Truncating drops
    // the rest of a longer earlier input, and closing flushes the bytes before they are read.
    QFile file(QStringLiteral("Pranix.json"));
    fuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    KLayerParameter *layer = KLayerParameter::ins();
    KProcessParameter *base = KProcessParameter::ins();
    layer->loadParameterFile();
    const jsonfile::ReadResult read = jsonfile::readObject(QStringLiteral("Pranix.json"));
    // A read that failed must hand back an empty object, so that fromJson below sees no half-read
    // content. It then gets an empty object, as it does when the key is missing or holds something
    // else.
    fuzzCheck(read.status == jsonfile::ReadStatus::Ok || read.object.isEmpty());
    base->fromJson(read.object.value(QStringLiteral("processParameter")).toObject());

    checkLists(base);
    checkLists(layer);
    checkPositive(base->lineSpeed());
    checkPositive(base->laserFreq());
    checkPositive(base->dotPitch());
    checkPositive(layer->speedCoefficient());
    checkPositive(layer->mM_laserFreq());
    fuzzCheck(layer->lowpassFreq() > 0);
    fuzzCheck(layer->layerJumpSpeed() > 0);

    // Compared with the first writing, not with the input, because reading may correct what the
    // input held; a corrected value has to survive a second round unchanged.
    const QJsonObject written = base->toJson();
    base->fromJson(written);
    fuzzCheck(base->toJson() == written);
    return 0;
}
