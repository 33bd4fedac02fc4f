/*
 * Reads the machine's type and equipment from its JSON file, derives which work and splitting
 * types a layer may use, and writes the settings back in deInit. The two allows methods decide by
 * code, while updateWorkTypes applies the same conditions to build the offered names and then
 * corrects the layers' stored codes. A damaged file is remembered from construction, because it
 * stops that correction later.
 */
#include "kmachinesetting.h"

#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/jsonfile.h"
#include "settings/klayerparameter.h"

#include <QtGlobal>

const char *const KMachineSetting::fileName = "KMachineSetting.json";
const char *const KMachineSetting::touchScreenKey = "existTouchScreen";

namespace {

// Machine type whose work types include motor drilling.
constexpr int ceramicCutting = 2;

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

// The entries this machine cannot run become 0; true when any changed.
bool resetDisallowed(QList<int> &codes, bool (KMachineSetting::*allows)(int) const,
                     const KMachineSetting &machine)
{
    bool changed = false;
    for (int &code : codes) {
        if (!(machine.*allows)(code)) {
            code = 0;
            changed = true;
        }
    }
    return changed;
}

} // namespace

KMachineSetting::KMachineSetting(QObject *parent)
    : KMachineSettingBase(parent)
{
    const jsonfile::ReadResult read = jsonfile::readObject(QString::fromLatin1(fileName));
    switch (read.status) {
    case jsonfile::ReadStatus::Ok:
        readStoredJson(read.object);
        // Anything but a JSON bool declares no panel.
        m_existTouchScreen = read.object.value(QLatin1String(touchScreenKey)).toBool(false);
        break;
    // Leaves m_fileDamaged false, so updateWorkTypes will check the layers against the default
    // machine settings.
    case jsonfile::ReadStatus::Missing:
        break;
    case jsonfile::ReadStatus::Unreadable:
    case jsonfile::ReadStatus::Damaged:
        m_fileDamaged = true;
        qWarning("机器设置文件 \"%s\" 无法使用：本次运行采用默认机器设置，各图层的加工模式保持不变",
                 fileName);
        break;
    }
    // Runs after every read result, so the cutter is also told false when the file is missing or
    // damaged.
    cutterSettings().set_existTouchScreen(m_existTouchScreen);
}

KMachineSetting *KMachineSetting::ins()
{
    static KMachineSetting instance;
    static KMachineSetting *const homed = onApplicationThread(&instance);
    return homed;
}

bool KMachineSetting::allowsWorkType(int code) const
{
    switch (code) {
    case WorkMotorMachining:
        return true;
    case WorkMotorDrilling:
        return currentMachineType() == ceramicCutting;
    case WorkGalvoMachining:
    case WorkGalvoDrilling:
        return existMirror();
    // Flying drilling needs the rotary cut option in addition to the mirror; neither alone is
    // enough.
    case WorkGalvoFlyingDrilling:
        return existMirror() && existRotaryCut();
    default:
        return false;
    }
}

bool KMachineSetting::allowsSplitType(int code) const
{
    return code == SplitMotor || (code == SplitGalvo && existMirror());
}

void KMachineSetting::updateWorkTypes()
{
    // A name's position is not its code: with a mirror but no motor drilling, 振镜加工 stands at
    // position 1 while its code is 2.
    QStringList work {QStringLiteral("电机加工")};
    if (currentMachineType() == ceramicCutting)
        work << QStringLiteral("电机打孔");
    if (existMirror()) {
        work << QStringLiteral("振镜加工") << QStringLiteral("振镜打孔");
        if (existRotaryCut())
            work << QStringLiteral("振镜飞行打孔");
    }
    set_workTypeMode(work);

    QStringList split {QStringLiteral("电机裂片")};
    if (existMirror())
        split << QStringLiteral("振镜裂片");
    set_cracksTypeMode(split);

    // The name lists above are rebuilt even after a damaged file; just the correction of the
    // layers is skipped.
    if (m_fileDamaged)
        return;
    // Copies in, whole lists out: no mutex of ours is held meanwhile.
    KLayerParameter *layers = KLayerParameter::ins();
    QList<int> cutTypes = layers->cutTypeIndex();
    // The setter is called once with the finished list, and not at all when every code was
    // allowed.
    if (resetDisallowed(cutTypes, &KMachineSetting::allowsWorkType, *this))
        layers->set_cutTypeIndex(cutTypes);
    QList<int> splitTypes = layers->ceasmaTypeIndex();
    if (resetDisallowed(splitTypes, &KMachineSetting::allowsSplitType, *this))
        layers->set_ceasmaTypeIndex(splitTypes);
}

bool KMachineSetting::deInit()
{
    QJsonObject object;
    writeStoredJson(object);
    // This key is handled apart from the stored properties, on reading as here; left out, the next
    // start would find no panel declared.
    object.insert(QLatin1String(touchScreenKey), m_existTouchScreen);
    return jsonfile::writeObject(QString::fromLatin1(fileName), object);
}

void KMachineSetting::testCurrentMachineType()
{
    qInfo("currentMachineType类型==%d", currentMachineType());
    qInfo("existVision视觉==%s", boolText(existVision()));
    qInfo("existMirror振镜==%s", boolText(existMirror()));
    qInfo("existRotaryCut旋切==%s", boolText(existRotaryCut()));
    qInfo("existCracks裂片==%s", boolText(existCracks()));
    qInfo("useDoublePlat双平台==%s", boolText(useDoublePlat()));
}
