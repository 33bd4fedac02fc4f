// Any bytes as a process store file (".zpp") imported into layer 7: a file
// that is not a JSON object changes nothing, and any other leaves every other
// layer's entries as they were, the divisors positive, the codes usable and
// the height controller following the machine variant.
#include "cutting/kcutter.h"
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

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{ }

void check(bool condition)
{
    if (!condition)
        std::abort();
}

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
            check(list.size() == LAYER_COUNT);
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
    static const auto previous = qInstallMessageHandler(quiet);
    (void)previous;
    static QTemporaryDir folder;
    static const bool entered = QDir::setCurrent(folder.path());
    check(entered);

    KProcessParameter *base = KProcessParameter::ins();
    KLayerParameter *layer = KLayerParameter::ins();
    const KMachineSetting *machine = KMachineSetting::ins();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    KCutter::ins()->set_verType(bytes.size() % 2 ? QStringLiteral("TGQ") : QString());

    QFile file(QStringLiteral("input.zpp"));
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    const QByteArray baseBefore = othersOf(base);
    const QByteArray layerBefore = othersOf(layer);
    const QJsonObject layerWhole = base->layerToJson(target);
    const bool imported = processstore::importLayer(QStringLiteral("input.zpp"), target);
    check(imported == QJsonDocument::fromJson(bytes).isObject());
    if (!imported) {
        check(base->layerToJson(target) == layerWhole);
        return 0;
    }
    // Single values of the extended set are machine-wide and may change; lists may not.
    check(othersOf(base) == baseBefore);
    const QJsonObject layerNow = QJsonDocument::fromJson(othersOf(layer)).object();
    const QJsonObject layerWas = QJsonDocument::fromJson(layerBefore).object();
    for (auto it = layerWas.constBegin(); it != layerWas.constEnd(); ++it) {
        if (it.value().isArray())
            check(layerNow.value(it.key()) == it.value());
    }

    check(base->lineSpeed().at(target) > 0);
    check(base->laserFreq().at(target) > 0);
    check(base->dotPitch().at(target) > 0);
    check(layer->mM_laserFreq().at(target) > 0);
    check(layer->lowpassFreq() > 0);
    check(machine->allowsWorkType(layer->cutTypeIndex().at(target)));
    check(machine->allowsSplitType(layer->ceasmaTypeIndex().at(target)));
    const int pso = layer->modleCutPSO().at(target);
    check(pso >= 0 && pso <= 2);
    const int path = layer->mirrorPathType().at(target);
    check(path >= 0 && path <= 3);
    const int mode = layer->l_workModleIndex().at(target);
    check(mode >= 0 && mode < qMax(1, layer->l_workModle().at(target).size()));
    check(layer->useHeightContry() == (KCutter::ins()->verType() == QLatin1String("TGQ")));
    return 0;
}
