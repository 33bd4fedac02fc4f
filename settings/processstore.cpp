/*
 * Moves one layer's parameters between the running settings and an indented JSON file. Both slots
 * go through runStoreCommand, which checks permission and layer, asks for a file name and calls
 * exportLayer or importLayer; these return false with a text that reaches the operator as one
 * warning. A file is parsed completely before the first value is written, so one that cannot be
 * read or parsed leaves the layer as it was. Once the values are in, layerFromJson checks the
 * imported codes against this machine.
 */
#include "processstore.h"

#include "settings/atomicfile.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/koperatornotice.h"
#include "settings/kprocessparameter.h"
#include "settings/settingsguard.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <functional>

namespace {

const QString exKey = QStringLiteral("EX");

void setError(QString *error, const QString &text)
{
    // A caller that needs only the result may pass null.
    if (error)
        *error = text;
}

// An imported code outside what its readers can index or the machine can run
// becomes 0, as the machine settings do with the layers' work types.
void resetCode(const QString &key, int layer, QList<int> list, const std::function<bool(int)> &allowed,
               const std::function<void(const QList<int> &)> &store)
{
    // The list arrived by value, so its owner sees no change until store is called; an allowed
    // code returns before that.
    const int code = list.at(layer);
    if (allowed(code))
        return;
    qWarning("导入的参数 %s 第 %d 层的值 %d 不可用，改为 0", qUtf8Printable(key), layer, code);
    list[layer] = 0;
    store(list);
}

// Checks the layer's current lists, not the file, so it must run after the import has stored its
// values. Codes that the file did not carry are checked too.
void resetUnusableCodes(KLayerParameter *layers, int layer)
{
    const KMachineSetting *machine = KMachineSetting::ins();
    // within(2) accepts 0, 1 and 2; a 3 or a -1 is logged and becomes 0.
    const auto within = [](int high) { return [high](int code) { return code >= 0 && code <= high; }; };
    resetCode(
        QStringLiteral("cutTypeIndex"), layer, layers->cutTypeIndex(),
        [machine](int code) { return machine->allowsWorkType(code); },
        [layers](const QList<int> &list) { layers->set_cutTypeIndex(list); });
    resetCode(
        QStringLiteral("ceasmaTypeIndex"), layer, layers->ceasmaTypeIndex(),
        [machine](int code) { return machine->allowsSplitType(code); },
        [layers](const QList<int> &list) { layers->set_ceasmaTypeIndex(list); });
    resetCode(QStringLiteral("modleCutPSO"), layer, layers->modleCutPSO(), within(2), // PWM, TPWM, PSO
              [layers](const QList<int> &list) { layers->set_modleCutPSO(list); });
    resetCode(QStringLiteral("modleSeasmaPSO"), layer, layers->modleSeasmaPSO(), within(1), // PWM, TPWM
              [layers](const QList<int> &list) { layers->set_modleSeasmaPSO(list); });
    resetCode(QStringLiteral("mirrorPathType"), layer, layers->mirrorPathType(), within(3),
              [layers](const QList<int> &list) { layers->set_mirrorPathType(list); });
    // The highest index follows from the layer's own list of work modes: four modes allow 0 .. 3.
    // For an empty list qMax(-1, 0) gives 0, so index 0 stays allowed and is not reported.
    const int workModes = layers->l_workModle().at(layer).size();
    resetCode(QStringLiteral("l_workModleIndex"), layer, layers->l_workModleIndex(),
              within(qMax(workModes - 1, 0)),
              [layers](const QList<int> &list) { layers->set_l_workModleIndex(list); });
}

// The slots' common course: guard, ask for the file, run, report a failure.
void runStoreCommand(int layer, const QString &action, bool import)
{
    // Checked before the dialog, so a refused operator is not asked for a file first.
    if (!settingsguard::operatorMayEdit(action) || !settingsguard::layerInRange(layer, action))
        return;
    KOperatorNotice *notice = KOperatorNotice::current();
    const QString filter = QString::fromLatin1(processstore::fileFilter);
    const QString fileName =
        import ? notice->openFileName(action, filter) : notice->saveFileName(action, filter);
    // A cancelled dialog ends the command without a warning.
    if (fileName.isEmpty())
        return;
    QString error;
    const bool done = import ? processstore::importLayer(fileName, layer, &error)
                             : processstore::exportLayer(fileName, layer, &error);
    if (!done)
        notice->warning(QStringLiteral("%1失败：%2").arg(action, error), 0);
}

} // namespace

QJsonObject KProcessParameter::layerToJson(int layerIndex) const
{
    QJsonObject object;
    if (!validLayer(layerIndex))
        return object;
    // Base entries lie at the top level and the extension's under "EX", the layout that
    // layerFromJson reads back.
    writeLayerJsonEntries(object, layerIndex);
    if (extension) {
        QJsonObject ex;
        extension->writeLayerJson(ex, layerIndex);
        object.insert(exKey, ex);
    }
    return object;
}

void KProcessParameter::layerFromJson(const QJsonObject &object, int layerIndex)
{
    if (!validLayer(layerIndex))
        return;
    readLayerJsonEntries(object, layerIndex);
    // The codes checked below belong to the extension, so without one the import ends with the
    // base entries.
    if (!extension)
        return;
    // A file without "EX" hands over an empty object, and the checks below still run.
    extension->readLayerJson(object.value(exKey).toObject(), layerIndex);
    // The interface gives no access to the code lists, so the concrete class is needed; with
    // another implementer the checks are skipped.
    if (auto *layers = dynamic_cast<KLayerParameter *>(extension)) {
        resetUnusableCodes(layers, layerIndex);
        // A file from another machine must not switch this one's height controller.
        layers->applyHeightFollow();
    }
}

void KProcessParameter::exportProcessParameter(int layerIndex)
{
    runStoreCommand(layerIndex, tr("导出工艺参数"), false);
}

void KProcessParameter::importProcessParameter(int layerIndex)
{
    runStoreCommand(layerIndex, tr("导入工艺参数"), true);
}

namespace processstore {

bool exportLayer(const QString &fileName, int layer, QString *error)
{
    if (!validLayer(layer)) {
        setError(error, QStringLiteral("图层 %1 不存在").arg(layer));
        return false;
    }
    const QByteArray bytes =
        QJsonDocument(KProcessParameter::ins()->layerToJson(layer)).toJson(QJsonDocument::Indented);
    QString reason;
    switch (writeFileAtomically(fileName, bytes, &reason)) {
    case AtomicWriteStatus::Ok:
        return true;
    case AtomicWriteStatus::CannotOpen:
        setError(error, QStringLiteral("无法写入 %1：%2").arg(fileName, reason));
        return false;
    // Leaves the switch for the shared failure text below, so a status outside the listed ones
    // would also end as a failure.
    case AtomicWriteStatus::WriteFailed:
        break;
    }
    setError(error, QStringLiteral("写入 %1 失败：%2").arg(fileName, reason));
    return false;
}

bool importLayer(const QString &fileName, int layer, QString *error)
{
    if (!validLayer(layer)) {
        setError(error, QStringLiteral("图层 %1 不存在").arg(layer));
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("无法读取 %1：%2").arg(fileName, file.errorString()));
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        setError(error,
                 QStringLiteral("%1 不是 JSON 文件（第 %2 字节：%3）")
                     .arg(fileName)
                     .arg(parse.offset)
                     .arg(parse.errorString()));
        return false;
    }
    // A file holding an array such as [1, 2] parses without error. Its object() would be empty,
    // and the import would report success without having read a value.
    if (!document.isObject()) {
        setError(error, QStringLiteral("%1 的内容不是 JSON 对象").arg(fileName));
        return false;
    }
    KProcessParameter::ins()->layerFromJson(document.object(), layer);
    // True means that the file held a JSON object; absent keys or codes reset to 0 do not count as
    // a failure.
    return true;
}

} // namespace processstore
