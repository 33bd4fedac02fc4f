// The settings pages' copies as the facade's table declares them: each names
// an owner property of its own type, on the page keys that load and save it.
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "facadetesting.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kprocessparameter.h"
#include "settings/koperatornotice.h"
#include "settings/kusersetting.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstring>

namespace {

const QMetaObject *ownerMeta(const char *owner)
{
    static const QMetaObject *const owners[] = {
        &KProcessParameter::staticMetaObject, &KLayerParameter::staticMetaObject,
        &KUserSetting::staticMetaObject,      &KDeviceConfig::staticMetaObject,
        &KMachineSetting::staticMetaObject,   &KCutter::staticMetaObject,
        &KDualPlatform::staticMetaObject,
    };
    for (const QMetaObject *meta : owners)
        if (std::strcmp(meta->className(), owner) == 0)
            return meta;
    return nullptr;
}

} // namespace

TEST(FacadePages, everyCopyMirrorsAnOwnerPropertyOfItsType)
{
    const QMetaObject &base = KAddNewFunctionBase::staticMetaObject;
    // Owners that are not built yet: the job controller's settings join with
    // its table, laser, vision and second card with theirs.
    const QSet<QByteArray> pending {"KLaserAllTyep", "KVisionView", "KSecondMotionManager"};
    int checked = 0;
    for (const KAddNewFunctionBase::PageCopy &copy : KAddNewFunctionBase::pageCopies) {
        const QMetaProperty property = base.property(base.propertyOffset() + copy.property);
        EXPECT_EQ(QByteArray(property.name()), QByteArray(copy.ownerProperty) + "T");
        EXPECT_NE(copy.pages, 0u) << property.name();
        const QMetaObject *owner = ownerMeta(copy.owner);
        if (!owner) {
            EXPECT_TRUE(pending.contains(copy.owner)) << copy.owner;
            continue;
        }
        const int index = owner->indexOfProperty(copy.ownerProperty);
        if (index < 0 && owner == &KCutter::staticMetaObject)
            continue;
        ASSERT_GE(index, 0) << copy.owner << "::" << copy.ownerProperty;
        EXPECT_EQ(owner->property(index).userType(), property.userType())
            << property.name() << " copies " << copy.owner << "::" << copy.ownerProperty;
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

TEST(FacadePages, sharedPositionsBelongToBothTablePagesAndOnlyTheOffsetsSkipTheReload)
{
    const QMetaObject &base = KAddNewFunctionBase::staticMetaObject;
    auto bit = [](const char *key) {
        for (int i = 0; i < KAddNewFunctionBase::pageCount; ++i)
            if (std::strcmp(KAddNewFunctionBase::pageKeys[i], key) == 0)
                return 1u << i;
        ADD_FAILURE() << key;
        return 0u;
    };
    QStringList shared, skipped;
    for (const KAddNewFunctionBase::PageCopy &copy : KAddNewFunctionBase::pageCopies) {
        const QString name = QLatin1String(base.property(base.propertyOffset() + copy.property).name());
        if (copy.pages == (bit("dualPlatforms") | bit("cutRange")))
            shared << name;
        else
            EXPECT_EQ(copy.pages & (copy.pages - 1), 0u) << qPrintable(name) << " is on one page only";
        if (!copy.fullReload)
            skipped << name;
    }
    EXPECT_EQ(shared,
              (QStringList {"double_loadPosX1T", "double_unloadPosX1T", "double_loadPosX2T",
                            "double_unloadPosX2T", "double_loadPosY1T", "double_unloadPosY1T",
                            "double_loadPosY2T", "double_unloadPosY2T"}));
    EXPECT_EQ(skipped, (QStringList {"galvanometerOffsetXT", "galvanometerOffsetYT"}));
}

namespace {

class RecordingNotice : public KOperatorNotice
{
public:
    QStringList boxes;
    void informationBox(const QString &, const QString &text) override { boxes << text; }
    void warning(const QString &, int) override { }
};

class TablePage : public FacadeTest
{
protected:
    void SetUp() override
    {
        FacadeTest::SetUp();
        KDualPlatform::ins()->restoreDefaults();
        KOperatorNotice::install(&notice);
    }
    void TearDown() override
    {
        KOperatorNotice::install(nullptr);
        KDualPlatform::ins()->restoreDefaults();
        FacadeTest::TearDown();
    }
    RecordingNotice notice;
};

} // namespace

// The dialogs edit copies: the table changes only on save, which writes its file.
TEST_F(TablePage, loadsFromTheTableAndSavesIntoItAndItsFile)
{
    KDualPlatform *table = KDualPlatform::ins();
    table->set_double_loadPosY2(12.5);
    table->set_plat1_punchP_x(3);
    table->set_currentPlat(2);
    table->set_useAutomation(true);
    facade()->openWindowLoadSetUp(QStringLiteral("dualPlatforms"));
    EXPECT_DOUBLE_EQ(facade()->double_loadPosY2T(), 12.5);
    EXPECT_DOUBLE_EQ(facade()->plat1_punchP_xT(), 3);
    EXPECT_EQ(facade()->currentPlatT(), 2);
    EXPECT_TRUE(facade()->useAutomationT());

    facade()->set_double_loadPosY2T(40);
    facade()->set_processNumberT(3);
    EXPECT_DOUBLE_EQ(table->double_loadPosY2(), 12.5);
    facade()->saveSetUp(QStringLiteral("dualPlatforms"));
    EXPECT_DOUBLE_EQ(table->double_loadPosY2(), 40);
    EXPECT_EQ(table->processNumber(), 3);
    EXPECT_EQ(table->currentPlat(), 2);
    EXPECT_EQ(notice.boxes, QStringList {QStringLiteral("双平台参数保存成功 ")});
    QFile file(QString::fromLatin1(KDualPlatform::fileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.value(QStringLiteral("processNumber")).toInt(), 3);
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("double_loadPosY2")).toDouble(), 40);
}

// Fault: a file that could not be written was reported as saved.
TEST_F(TablePage, aFailedWriteIsNotReportedAsSaved)
{
    // A lock that cannot be taken: the file is not written.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("DualPlatform.lock")));
    facade()->openWindowLoadSetUp(QStringLiteral("dualPlatforms"));
    facade()->saveSetUp(QStringLiteral("dualPlatforms"));
    EXPECT_EQ(notice.boxes, QStringList {QStringLiteral("双平台参数保存失败")});
}
