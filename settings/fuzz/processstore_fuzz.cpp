// Any bytes as a process store file (".zpp") imported into layer 7: a file
// that is not a JSON object changes nothing, and any other leaves every other
// layer's entries as they were, the divisors positive, the codes usable and
// the height controller following the machine variant.
#include "cutting/kcutter.h"
#include "fuzz/fuzzsupport.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kprocessparameter.h"
#include "settings/processstore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int target = 7;

// Every property of both objects, with entry `target` of each list left out.
QByteArray othersOf(const QObject *object)
{
    QJsonObject out;
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QVariant value = property.read(object);
        if (value.canConvert<QVariantList>() && value.userType() != QMetaType::QString) {
            QVariantList list = value.value<QVariantList>();
            fuzzCheck(list.size() == LAYER_COUNT);
            list.removeAt(target);
            value = list;
        }
        out.insert(QString::fromLatin1(property.name()), QJsonValue::fromVariant(value));
    }
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    fuzzEnterTemporaryFolder();

    KProcessParameter *base = KProcessParameter::ins();
    KLayerParameter *layer = KLayerParameter::ins();
    const KMachineSetting *machine = KMachineSetting::ins();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    KCutter::ins()->set_verType(bytes.size() % 2 ? QStringLiteral("TGQ") : QString());

    QFile file(QStringLiteral("input.zpp"));
    fuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    const QByteArray baseBefore = othersOf(base);
    const QByteArray layerBefore = othersOf(layer);
    const QJsonObject layerWhole = base->layerToJson(target);
    const bool imported = processstore::importLayer(QStringLiteral("input.zpp"), target);
    fuzzCheck(imported == QJsonDocument::fromJson(bytes).isObject());
    if (!imported) {
        fuzzCheck(base->layerToJson(target) == layerWhole);
        return 0;
    }
    // Single values of the extended set are machine-wide and may change; lists may not.
    fuzzCheck(othersOf(base) == baseBefore);
    const QJsonObject layerNow = QJsonDocument::fromJson(othersOf(layer)).object();
    const QJsonObject layerWas = QJsonDocument::fromJson(layerBefore).object();
    for (auto it = layerWas.constBegin(); it != layerWas.constEnd(); ++it) {
        if (it.value().isArray())
            fuzzCheck(layerNow.value(it.key()) == it.value());
    }

    fuzzCheck(base->lineSpeed().at(target) > 0);
    fuzzCheck(base->laserFreq().at(target) > 0);
    fuzzCheck(base->dotPitch().at(target) > 0);
    fuzzCheck(layer->mM_laserFreq().at(target) > 0);
    fuzzCheck(layer->lowpassFreq() > 0);
    fuzzCheck(machine->allowsWorkType(layer->cutTypeIndex().at(target)));
    fuzzCheck(machine->allowsSplitType(layer->ceasmaTypeIndex().at(target)));
    const int pso = layer->modleCutPSO().at(target);
    fuzzCheck(pso >= 0 && pso <= 2);
    const int path = layer->mirrorPathType().at(target);
    fuzzCheck(path >= 0 && path <= 3);
    const int mode = layer->l_workModleIndex().at(target);
    fuzzCheck(mode >= 0 && mode < qMax(1, layer->l_workModle().at(target).size()));
    fuzzCheck(layer->useHeightContry() == (KCutter::ins()->verType() == QLatin1String("TGQ")));
    return 0;
}
