#include "kcutter.h"

#include "cutting/kpermissionpasswords.h"
#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"
#include "settings/jsonfile.h"
#include "settings/klayerparameter.h"

#include <QJsonObject>

const char *const KCutter::fileName = "Cutter.json";

namespace {

const QString passwordKey = QStringLiteral("passward");
const QString verTypeKey = QStringLiteral("verType");
const QString customerNameKey = QStringLiteral("customerName");
constexpr int administrator = 2;
constexpr int leastCirculateNumber = 2;

QString cutterFile()
{
    return QString::fromLatin1(KCutter::fileName);
}

} // namespace

KCutter *KCutter::ins()
{
    static KCutter *instance = new KCutter;
    return instance;
}

// The variant comes first: the layer parameters, read next, ask for it.
KCutter::KCutter()
{
    const jsonfile::ReadResult file = jsonfile::readObject(cutterFile());
    if (file.status == jsonfile::ReadStatus::Ok)
        readVariantKeys(file.object);
    applyCustomer();
    applyVerType();
    connect(this, &KCutter::customerNameChanged, this, &KCutter::applyCustomer, Qt::DirectConnection);
    connect(
        this, &KCutter::verTypeChanged, this,
        [this] {
            applyVerType();
            applyVerTypeToLayers();
        },
        Qt::DirectConnection);
}

void KCutter::init()
{
    loadSetup();
    applyVerTypeToLayers();
}

bool KCutter::deInit()
{
    return saveSetup();
}

void KCutter::applyCustomer()
{
    const CustomerVariant variant = customerVariantOf(customerName());
    m_customer.store(variant);
    const bool twoCards = variant == CustomerVariant::Sarquelin;
    set_boardCardNumb(twoCards ? 2 : 1);
    set_otherAxsiNumb(twoCards ? 1 : 4);
}

void KCutter::applyVerType()
{
    const bool heightFollow = isHeightFollowVariant(verType());
    m_heightFollow.store(heightFollow);
    set_existHeightControl(heightFollow);
}

// The height-follow machine moves Z through its height controller, never as an axis.
void KCutter::applyVerTypeToLayers()
{
    const bool heightFollow = heightFollowMachine();
    KLayerParameter *layers = KLayerParameter::ins();
    layers->set_useHeightContry(heightFollow);
    layers->set_useAxisZ(!heightFollow);
}

void KCutter::readVariantKeys(const QJsonObject &object)
{
    const auto verTypeIt = object.constFind(verTypeKey);
    if (verTypeIt != object.constEnd())
        set_verType(settingsjson::toText(verTypeIt.value()));
    const auto customerIt = object.constFind(customerNameKey);
    if (customerIt != object.constEnd())
        set_customerName(settingsjson::toText(customerIt.value()));
}

// Absent keys are the ordinary machine; a file that had none gets none.
void KCutter::writeVariantKeys(QJsonObject &object) const
{
    const QString type = verType();
    if (!type.isEmpty())
        object.insert(verTypeKey, type);
    const QString customer = customerName();
    if (!customer.isEmpty())
        object.insert(customerNameKey, customer);
}

void KCutter::readPasswords(const QJsonObject &object)
{
    const auto it = object.constFind(passwordKey);
    if (it == object.constEnd())
        return;
    // Empty parts are kept: a level whose entry is empty admits nobody.
    const QStringList entries = settingsjson::toText(it.value()).split(QLatin1Char('|'));
    settingsstore::Lock lock(m_passwordMutex);
    m_passwords = entries;
    m_passwordsSet = true;
}

QStringList KCutter::passwordEntries() const
{
    settingsstore::Lock lock(m_passwordMutex);
    if (!m_passwordsSet) {
        m_passwords = permissionpasswords::defaultEntries();
        m_passwordsSet = true;
    }
    return m_passwords;
}

void KCutter::storePasswordEntry(int level, const QString &entry)
{
    QStringList entries = passwordEntries();
    while (entries.size() <= level)
        entries << QString();
    entries[level] = entry;
    settingsstore::Lock lock(m_passwordMutex);
    m_passwords = entries;
}

void KCutter::loadSetup()
{
    const jsonfile::ReadResult file = jsonfile::readObject(cutterFile());
    if (file.status == jsonfile::ReadStatus::Ok) {
        readVariantKeys(file.object);
        readStoredJson(file.object);
        readPasswords(file.object);
    } else if (file.status == jsonfile::ReadStatus::Damaged) {
        // Kept for whoever wants to mend it; the next save writes a whole new file.
        const QString aside = jsonfile::moveAside(cutterFile());
        if (aside.isEmpty())
            qWarning("切割设置文件 \"%s\" 已损坏且无法移开，本次使用默认设置", fileName);
        else
            qWarning("切割设置文件 \"%s\" 已损坏，已另存为 \"%s\"，本次使用默认设置", fileName,
                     qUtf8Printable(aside));
    }
    set_flyCut(false);
    if (circulateNumber() < leastCirculateNumber)
        set_circulateNumber(leastCirculateNumber);
}

bool KCutter::saveSetup()
{
    QJsonObject object;
    writeStoredJson(object);
    object.insert(passwordKey, passwordEntries().join(QLatin1Char('|')));
    writeVariantKeys(object);
    // A failure is logged there, naming the step that failed.
    return jsonfile::writeObject(cutterFile(), object);
}

bool KCutter::verifyPassword(int level, const QString &text)
{
    const QStringList entries = passwordEntries();
    if (level < 0 || level >= permissionpasswords::levelCount || level >= entries.size()) {
        qWarning("登录被拒绝：级别 %d 没有密码", level);
        return false;
    }
    const QString levelName = permissionpasswords::levelName(level);
    switch (permissionpasswords::check(entries.at(level), text)) {
    case permissionpasswords::Match::No:
        qWarning("登录被拒绝：%s 的密码不对", qUtf8Printable(levelName));
        return false;
    case permissionpasswords::Match::Legacy:
        // The scrambled entry could be read back by anyone; it goes now.
        storePasswordEntry(level, permissionpasswords::hashEntry(text));
        if (!saveSetup())
            qWarning("%s 的密码已改为散列保存，但文件未能写入", qUtf8Printable(levelName));
        break;
    case permissionpasswords::Match::Hashed:
        break;
    }
    qInfo("%s 登录", qUtf8Printable(levelName));
    set_userPermission(level);
    return true;
}

bool KCutter::changePassword(int level, const QString &oldText, const QString &newText)
{
    if (level < 0 || level >= permissionpasswords::levelCount) {
        qWarning("修改密码被拒绝：没有级别 %d", level);
        return false;
    }
    const QString levelName = permissionpasswords::levelName(level);
    if (newText.isEmpty()) {
        qWarning("修改密码被拒绝：%s 的新密码为空", qUtf8Printable(levelName));
        return false;
    }
    const QStringList entries = passwordEntries();
    const bool knowsOld = level < entries.size() &&
        permissionpasswords::check(entries.at(level), oldText) != permissionpasswords::Match::No;
    if (!knowsOld && userPermission() != administrator) {
        qWarning("修改密码被拒绝：%s 的原密码不对，且未以管理员登录", qUtf8Printable(levelName));
        return false;
    }
    storePasswordEntry(level, permissionpasswords::hashEntry(newText));
    qInfo("%s 的密码已修改", qUtf8Printable(levelName));
    return saveSetup();
}

// Least forms until the job controller lands.
void KCutter::stop()
{
    set_isRunning(false);
    emit stopRequested();
}

void KCutter::dellStop()
{
    if (isRunning()) {
        set_isRunning(false);
        stop();
    } else {
        KDualPlatform::ins()->set_isRunning(false);
    }
}

void KCutter::karOpenBuffer()
{
    KMotionManager::ins()->getResponse(QStringLiteral("open buffer"));
}

void KCutter::karCloseBuffer()
{
    KMotionManager::ins()->getResponse(QStringLiteral("close buffer"));
}
