// The settings pages: loading copies from their owners, writing back only
// what the dialog changed, the owners' files, the confirmations and refusals.
#include "logcapture.h"
#include "settingspagesfixture.h"

#include "platform/mccdll/mccsim.h"
#include "settings/jsonfile.h"
#include "motion/kmotionmanager.h"
#include "vision/kvisionview.h"
#include "testsupport/waitfor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using Base = KAddNewFunctionBase;

// The list in v with its last entry changed, or fresh as its one entry.
template<typename T, typename Change> QVariant changedList(const QVariant &v, const T &fresh, Change change)
{
    QList<T> list = v.value<QList<T>>();
    if (list.isEmpty())
        list << fresh;
    else
        change(list.last());
    return QVariant::fromValue(list);
}

// The value v with one thing changed: a single value, or the last entry of a list.
QVariant changed(const QVariant &v)
{
    const int type = v.userType();
    if (type == QMetaType::Bool)
        return !v.toBool();
    if (type == QMetaType::Int)
        return v.toInt() + 1;
    if (type == QMetaType::Double)
        return v.toDouble() + 1.5;
    if (type == QMetaType::QString)
        return v.toString() + QLatin1Char('x');
    if (type == QMetaType::QStringList) {
        QStringList list = v.toStringList();
        if (list.isEmpty())
            list << QStringLiteral("x");
        else
            list.last() += QLatin1Char('x');
        return list;
    }
    if (type == qMetaTypeId<QList<double>>())
        return changedList<double>(v, 1.5, [](double &x) { x += 1.5; });
    if (type == qMetaTypeId<QList<int>>())
        return changedList<int>(v, 1, [](int &x) { x += 1; });
    if (type == qMetaTypeId<QList<bool>>())
        return changedList<bool>(v, true, [](bool &x) { x = !x; });
    if (type == qMetaTypeId<QList<QStringList>>())
        return changedList<QStringList>(v, {QStringLiteral("x")}, [](QStringList &x) { x << QStringLiteral("x"); });
    ADD_FAILURE() << "no change for " << v.typeName();
    return v;
}

QString copyName(int copy)
{
    const QMetaObject &base = Base::staticMetaObject;
    return QLatin1String(base.property(base.propertyOffset() + Base::pageCopies[copy].property).name());
}

QList<int> copiesOf(int page)
{
    QList<int> copies;
    for (int i = 0; i < Base::pageCopyCount; ++i)
        if (Base::pageCopies[i].pages & (1u << page))
            copies << i;
    return copies;
}

struct PageFiles
{
    const char *key;
    QStringList files;
    QString message;
};

const PageFiles pageFiles[] = {
    {"layerSetting", {"Pranix.json", "Cutter.json"}, "工艺参数保存成功 "},
    {"machineParameter", {"Pranix.json", "Cutter.json"}, "电机参数配置保存成功 "},
    {"moreSpeedParameter", {"SecondMotionManager.json"}, "卡2电机速度配置保存成功 "},
    {"moreUnitLimitParameter", {"SecondMotionManager.json"}, "卡2电机细分软限位保存成功 "},
    {"userStting", {"Cutter.json"}, "设备参数保存成功 "},
    {"machineSetting", {"KMachineSetting.json"}, "设备参数保存成功"},
    {"dualPlatforms", {"DualPlatform.json"}, "双平台参数保存成功 "},
    {"cutRange", {"Pranix.json"}, "切割范围参数保存成功 "},
    {"laserContry", {"Laser.json"}, "激光器参数保存成功 "},
    {"visionView", {"PranixVision.json"}, "相机参数保存成功 "},
    {"testCutshape", {"Cutter.json"}, "校准图形参数保存成功 "},
    {"autoOptimize", {"Pranix.json", "Cutter.json"}, "优化设置保存成功"},
    {"circleFaceShet", {"Pranix.json"}, "保存球面参数保存成功"},
};

// The main settings file is named after the program.
QString realName(const QString &file)
{
    return file == QLatin1String("Pranix.json") ? jsonfile::mainSettingsFileName() : file;
}

const PageFiles *filesOf(const char *key)
{
    for (const PageFiles &files : pageFiles)
        if (std::strcmp(files.key, key) == 0)
            return &files;
    return nullptr;
}

} // namespace

// Over the page table: every copy loads from its owner alone, and a save
// hands the owner only the copy that was edited.
TEST_F(SettingsPages, everyPageLoadsEachCopyAloneAndSavesOnlyTheEditedOne)
{
    ChangeCounter copies(facade());
    PropertySignals owners;
    for (const char *owner : {"KProcessParameter", "KLayerParameter", "KUserSetting", "KDeviceConfig",
                              "KMachineSetting", "KCutter", "KDualPlatform", "KLaserAllTyep",
                              "KSecondMotionManager", "KVisionView"})
        owners.watch(Base::pageOwner(owner));

    int pagesChecked = 0;
    for (int page = 0; page < Base::pageCount; ++page) {
        const char *key = Base::pageKeys[page];
        SCOPED_TRACE(key);
        const QString type = QLatin1String(key);
        ++pagesChecked;
        facade()->openWindowLoadSetUp(type);
        copies.clear();
        facade()->openWindowLoadSetUp(type);
        EXPECT_EQ(copies.total(), 0) << qPrintable(copies.fired());

        const QList<int> onPage = copiesOf(page);
        for (int copy : onPage) {
            const Base::PageCopy &c = Base::pageCopies[copy];
            QObject *owner = Base::pageOwner(c.owner);
            ASSERT_NE(owner, nullptr) << c.owner;
            ASSERT_TRUE(owner->setProperty(c.ownerProperty, changed(owner->property(c.ownerProperty))))
                << c.ownerProperty;
            copies.clear();
            facade()->openWindowLoadSetUp(type);
            EXPECT_EQ(copies.fired(), copyName(copy) + QLatin1String("x1"));
            EXPECT_EQ(facade()->property(qPrintable(copyName(copy))), owner->property(c.ownerProperty));
        }

        const PageFiles *files = filesOf(key);
        ASSERT_NE(files, nullptr);
        for (const QString &file : files->files)
            QFile::remove(realName(file));
        QStringList expected;
        if (!onPage.isEmpty()) {
            const Base::PageCopy &edited = Base::pageCopies[onPage.last()];
            const QByteArray name = copyName(onPage.last()).toLatin1();
            facade()->setProperty(name, changed(facade()->property(name)));
            expected << QLatin1String(edited.owner) + QLatin1String("::") + QLatin1String(edited.ownerProperty);
        }
        owners.clear();
        notice.boxes.clear();
        facade()->saveSetUp(type);
        QStringList fired = owners.fired();
        // The device page rebuilds the axes for the machine options changed above.
        if (type == QLatin1String("userStting"))
            fired.removeAll(QStringLiteral("KCutter::limitAxsiNumb"));
        EXPECT_EQ(fired, expected);
        for (const QString &file : files->files)
            EXPECT_TRUE(QFile::exists(realName(file))) << qPrintable(file);
        EXPECT_EQ(notice.boxes, QStringList {files->message});
    }
    EXPECT_EQ(pagesChecked, Base::pageCount);

    // Keys are compared exactly.
    copies.clear();
    owners.clear();
    notice.boxes.clear();
    LogCapture log;
    KProcessParameter::ins()->set_lineSpeed(settingsstore::filled(17, 7.0));
    facade()->set_lineSpeedT(settingsstore::filled(17, 9.0));
    copies.clear();
    owners.clear();
    for (const char *key : {"LayerSetting", "layersetting", "", "layerSetting "}) {
        facade()->openWindowLoadSetUp(QLatin1String(key));
        facade()->saveSetUp(QLatin1String(key));
    }
    EXPECT_EQ(copies.total(), 0);
    EXPECT_TRUE(owners.fired().isEmpty());
    EXPECT_TRUE(notice.boxes.isEmpty());
    EXPECT_TRUE(log.messages().isEmpty()) << qPrintable(log.messages().join('\n'));
}

// Fault: a save wrote back every copy, undoing owner changes made since the load.
TEST_F(SettingsPages, aSaveKeepsOwnerChangesMadeSinceTheLoad)
{
    KLayerParameter *layers = KLayerParameter::ins();
    facade()->openWindowLoadSetUp(QStringLiteral("layerSetting"));

    // Another dialog, a worker or the job's start changes owners meanwhile.
    layers->set_layerJumpSpeed(333);
    QList<int> allCuts = layers->allCutNumb();
    allCuts[2] = 9;
    layers->set_allCutNumb(allCuts);
    QList<double> speeds = KProcessParameter::ins()->lineSpeed();
    speeds[5] = 55;
    KProcessParameter::ins()->set_lineSpeed(speeds);

    // The dialog edits layer 3's speed only.
    QList<double> edited = facade()->lineSpeedT();
    edited[3] = 120;
    facade()->set_lineSpeedT(edited);
    facade()->saveSetUp(QStringLiteral("layerSetting"));

    EXPECT_DOUBLE_EQ(layers->layerJumpSpeed(), 333);
    EXPECT_EQ(layers->allCutNumb().at(2), 9);
    EXPECT_DOUBLE_EQ(KProcessParameter::ins()->lineSpeed().at(3), 120);
    EXPECT_DOUBLE_EQ(KProcessParameter::ins()->lineSpeed().at(5), 55);
    EXPECT_EQ(notice.boxes, QStringList {QStringLiteral("工艺参数保存成功 ")});

    // A copy edited in the dialog still wins over the owner's value.
    facade()->set_layerJumpSpeedT(10);
    facade()->saveSetUp(QStringLiteral("layerSetting"));
    EXPECT_DOUBLE_EQ(layers->layerJumpSpeed(), 10);
}

// Fault: a failing save step was silent. The owners keep the copied values,
// the file written before stays written, and no success is shown.
TEST_F(SettingsPages, aHeldCutterLockEndsTheLayerSaveWithAWarningNamingItsFile)
{
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("Cutter.lock"), QStringLiteral("sleep"), QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    // Until the child holds the lock: a lock we can take ourselves is not held yet.
    QElapsedTimer waited;
    waited.start();
    bool held = false;
    while (!held && waited.elapsed() < hangGuardMs) {
        const int fd = ::open("Cutter.lock", O_RDONLY);
        if (fd >= 0) {
            held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd); // also lets go of a lock taken here
        }
        if (!held)
            QThread::msleep(10);
    }
    ASSERT_TRUE(held) << "the child has its lock";

    facade()->openWindowLoadSetUp(QStringLiteral("layerSetting"));
    facade()->set_layerJumpSpeedT(444);
    QFile::remove(jsonfile::mainSettingsFileName());
    facade()->saveSetUp(QStringLiteral("layerSetting"));
    holder.kill();
    holder.waitForFinished();

    EXPECT_DOUBLE_EQ(KLayerParameter::ins()->layerJumpSpeed(), 444);
    EXPECT_TRUE(QFile::exists(jsonfile::mainSettingsFileName()));
    EXPECT_FALSE(QFile::exists(QStringLiteral("Cutter.json")));
    EXPECT_TRUE(notice.warned(QStringLiteral("Cutter.json"))) << qPrintable(notice.warnings.join('\n'));
    EXPECT_TRUE(notice.boxes.isEmpty());
}

// Fault: the exchange table's page confirmed a file that was not written.
// The sphere and ordering pages write "Pranix.json" at once and confirm only then.
TEST_F(SettingsPages, pagesConfirmOnlyWhatReachedTheirFiles)
{
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("DualPlatform.lock")));
    facade()->saveSetUp(QStringLiteral("dualPlatforms"));
    EXPECT_TRUE(notice.boxes.isEmpty());
    EXPECT_TRUE(notice.warned(QStringLiteral("DualPlatform.json")));

    facade()->openWindowLoadSetUp(QStringLiteral("circleFaceShet"));
    facade()->set_circleFace_StartZT(12.5);
    facade()->saveSetUp(QStringLiteral("circleFaceShet"));
    facade()->openWindowLoadSetUp(QStringLiteral("autoOptimize"));
    facade()->set_joinTolT(0.25);
    facade()->saveSetUp(QStringLiteral("autoOptimize"));
    EXPECT_EQ(notice.boxes, (QStringList {"保存球面参数保存成功", "优化设置保存成功"}));
    QFile file(jsonfile::mainSettingsFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("12.5")) << stored.left(200).constData();
    EXPECT_TRUE(stored.contains("0.25"));

    ASSERT_TRUE(QDir().mkpath(jsonfile::lockFileName(jsonfile::mainSettingsFileName())));
    notice.boxes.clear();
    facade()->set_circleFace_StartZT(13);
    facade()->saveSetUp(QStringLiteral("circleFaceShet"));
    EXPECT_TRUE(notice.boxes.isEmpty());
    EXPECT_TRUE(notice.warned(jsonfile::mainSettingsFileName()));
}

// Fault: a face switched on with a material height that is not > 0 reached
// the card as NaN heights.
TEST_F(SettingsPages, aSphereWithoutMaterialHeightIsRefused)
{
    for (double height : {0.0, -2.0, std::nan("")}) {
        notice.warnings.clear();
        facade()->openWindowLoadSetUp(QStringLiteral("circleFaceShet"));
        facade()->set_circleFace_EnableT(true);
        facade()->set_circleFace_ChordHeightT(height);
        facade()->saveSetUp(QStringLiteral("circleFaceShet"));
        EXPECT_FALSE(KUserSetting::ins()->circleFace_Enable()) << height;
        EXPECT_TRUE(notice.warned(QStringLiteral("材料高度"))) << height;
        EXPECT_TRUE(notice.boxes.isEmpty());
    }
    facade()->set_circleFace_ChordHeightT(3);
    facade()->saveSetUp(QStringLiteral("circleFaceShet"));
    EXPECT_TRUE(KUserSetting::ins()->circleFace_Enable());
}

// Saving is refused where its dialog cannot be opened; opening never is.
TEST_F(SettingsPages, savesAreRefusedWhileRunningAndBelowTechnician)
{
    struct Case
    {
        bool job, table;
        int level;
        const char *key;
        bool saves;
    };
    const Case cases[] = {
        {false, false, 1, "testCutshape", true},   {true, false, 1, "testCutshape", false},
        {false, true, 2, "testCutshape", false},   {false, false, 0, "testCutshape", false},
        {false, false, 0, "dualPlatforms", true},  {true, false, 2, "dualPlatforms", false},
        {false, true, 0, "dualPlatforms", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        SCOPED_TRACE(c.level);
        KCutter::ins()->set_isRunning(c.job);
        KDualPlatform::ins()->set_isRunning(c.table);
        KCutter::ins()->set_userPermission(c.level);
        KCutter::ins()->set_testModelParam(1);
        KDualPlatform::ins()->set_processNumber(1);
        facade()->openWindowLoadSetUp(QLatin1String(c.key));
        facade()->set_testModelParamT(5);
        facade()->set_processNumberT(5);
        notice.boxes.clear();
        LogCapture log;
        facade()->saveSetUp(QLatin1String(c.key));
        const bool saved = std::strcmp(c.key, "testCutshape") == 0 ? KCutter::ins()->testModelParam() == 5
                                                                   : KDualPlatform::ins()->processNumber() == 5;
        EXPECT_EQ(saved, c.saves);
        EXPECT_EQ(notice.boxes.size(), c.saves ? 1 : 0);
        if (!c.saves) {
            EXPECT_TRUE(!log.messages().isEmpty() || !notice.warnings.isEmpty());
        }
    }
    KCutter::ins()->set_isRunning(false);
    KDualPlatform::ins()->set_isRunning(false);
}

// A scale below 1 is refused whole; a non-whole platform or scanner scale
// is saved with a warning (the card takes it truncated).
TEST_F(SettingsPages, machineScalesBelowOneAreRefusedAndNonWholeOnesWarned)
{
    facade()->openWindowLoadSetUp(QStringLiteral("machineParameter"));
    QList<double> counts = facade()->countPerUnitT();
    counts[7] = 0.5;
    facade()->set_countPerUnitT(counts);
    facade()->set_xJogReverseT(true);
    facade()->saveSetUp(QStringLiteral("machineParameter"));
    EXPECT_TRUE(notice.warned(QStringLiteral("电机 7"))) << qPrintable(notice.warnings.join('\n'));
    EXPECT_FALSE(KCutter::ins()->xJogReverse());
    EXPECT_DOUBLE_EQ(KDeviceConfig::ins()->countPerUnit().at(7), 1000);
    EXPECT_FALSE(QFile::exists(QStringLiteral("Cutter.json")));
    EXPECT_TRUE(notice.boxes.isEmpty());

    notice.warnings.clear();
    counts[7] = 1000;
    counts[2] = 1000.5;
    facade()->set_countPerUnitT(counts);
    facade()->saveSetUp(QStringLiteral("machineParameter"));
    EXPECT_TRUE(notice.warned(QStringLiteral("电机 2")));
    EXPECT_DOUBLE_EQ(KDeviceConfig::ins()->countPerUnit().at(2), 1000.5);
    EXPECT_TRUE(KCutter::ins()->xJogReverse());
    EXPECT_EQ(notice.boxes, QStringList {QStringLiteral("电机参数配置保存成功 ")});

    // The scanner's motors are mapped with the platform's scale: theirs warn
    // too; other motors take their scale as it is.
    notice.warnings.clear();
    counts[2] = 1000;
    counts[3] = 1000.5;
    counts[9] = 1000.25;
    counts[10] = 999.5;
    facade()->set_countPerUnitT(counts);
    facade()->saveSetUp(QStringLiteral("machineParameter"));
    EXPECT_TRUE(notice.warned(QStringLiteral("电机 9 "))) << qPrintable(notice.warnings.join('\n'));
    EXPECT_TRUE(notice.warned(QStringLiteral("电机 10 ")));
    EXPECT_FALSE(notice.warned(QStringLiteral("电机 3 ")));
    EXPECT_DOUBLE_EQ(KDeviceConfig::ins()->countPerUnit().at(9), 1000.25);
}

namespace {

// Card 1 open on the simulator, its commands recorded from here on.
class CardPages : public SettingsPages
{
protected:
    void SetUp() override
    {
        SettingsPages::SetUp();
        KMotionManager::ins()->setLinkLost(false);
        ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
        mccsim_record_clear();
    }
    void TearDown() override
    {
        KMotionManager::ins()->closeCard();
        SettingsPages::TearDown();
    }
    static QStringList sent()
    {
        QStringList commands;
        for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_CMD); ++i) {
            mccsim_record r {};
            mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
            commands << QString::fromLatin1(r.text);
        }
        return commands;
    }
};

} // namespace

TEST_F(CardPages, theGantryTakesTheTruncatedScaleOfMotorTwo)
{
    QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    counts[2] = 1000.5;
    KDeviceConfig::ins()->set_countPerUnit(counts);
    facade()->openWindowLoadSetUp(QStringLiteral("machineSetting"));
    facade()->saveSetUp(QStringLiteral("machineSetting"));
    EXPECT_TRUE(sent().filter(QStringLiteral("#4->")).isEmpty());

    KCutter::ins()->set_gantry_dual_driver(true);
    mccsim_record_clear();
    facade()->saveSetUp(QStringLiteral("machineSetting"));
    EXPECT_EQ(sent(), QStringList {QStringLiteral("#4->1000J")});
    EXPECT_EQ(notice.boxes, (QStringList {"设备参数保存成功", "设备参数保存成功"}));
}

// Without edits the machine page still gives card 1 its scales and soft
// limits and writes both files; no owner hears of a change.
TEST_F(CardPages, theMachinePageSendsScalesAndLimitsEvenWithoutEdits)
{
    KCutter::ins()->initAxis();
    QList<bool> on = KCutter::ins()->forwardSoftLimitS();
    QList<double> forward = KCutter::ins()->forwardSoftLimitV();
    on[1] = true;
    forward[1] = 500;
    KCutter::ins()->set_forwardSoftLimitS(on);
    KCutter::ins()->set_forwardSoftLimitV(forward);
    facade()->openWindowLoadSetUp(QStringLiteral("machineParameter"));
    PropertySignals owners;
    owners.watch(KCutter::ins());
    owners.watch(KDeviceConfig::ins());
    mccsim_record_clear();
    facade()->saveSetUp(QStringLiteral("machineParameter"));

    const QStringList commands = sent();
    QStringList scales;
    for (int motor = 1; motor <= 12; ++motor)
        scales << QStringLiteral("#%1->1000J").arg(motor);
    EXPECT_EQ(commands.mid(0, 12), scales);
    EXPECT_TRUE(commands.contains(QStringLiteral("I114=500000.000000"))) << qPrintable(commands.join(' '));
    EXPECT_TRUE(commands.contains(QStringLiteral("I113=0.0")));
    EXPECT_TRUE(owners.fired().isEmpty()) << qPrintable(owners.fired().join(' '));
    EXPECT_TRUE(QFile::exists(jsonfile::mainSettingsFileName()));
    EXPECT_TRUE(QFile::exists(QStringLiteral("Cutter.json")));
    EXPECT_EQ(notice.boxes, QStringList {QStringLiteral("电机参数配置保存成功 ")});

    // The device page copies nothing; it writes the job controller's file and
    // rebuilds the axes.
    KCutter::ins()->set_limitAxsiNumb(0);
    QFile::remove(QStringLiteral("Cutter.json"));
    facade()->saveSetUp(QStringLiteral("userStting"));
    EXPECT_TRUE(QFile::exists(QStringLiteral("Cutter.json")));
    EXPECT_GT(KCutter::ins()->limitAxsiNumb(), 0);
}

// Card 2's scales and limits are saved for card 2; card 1 gets nothing.
TEST_F(CardPages, theSecondCardsLimitsSendNothingToCardOne)
{
    facade()->openWindowLoadSetUp(QStringLiteral("moreUnitLimitParameter"));
    QList<double> limits = facade()->otherAxis_softLimitValueT();
    ASSERT_FALSE(limits.isEmpty());
    limits.last() = 250;
    facade()->set_otherAxis_softLimitValueT(limits);
    facade()->saveSetUp(QStringLiteral("moreUnitLimitParameter"));
    EXPECT_DOUBLE_EQ(KSecondMotionManager::ins()->otherAxis_softLimitValue().last(), 250);
    EXPECT_TRUE(sent().isEmpty()) << qPrintable(sent().join(' '));
    EXPECT_EQ(notice.boxes, QStringList {QStringLiteral("卡2电机细分软限位保存成功 ")});
}

// Start-up: every page loaded, the lists of the mark groups and the hatch rows
// as the dialogs expect them, and a second call changing nothing.
TEST_F(SettingsPages, initLoadsEveryPageOnce)
{
    KVisionView::ins()->set_typeIndex(3);
    KProcessParameter::ins()->set_lineSpeed(settingsstore::filled(17, 42.0));
    KDualPlatform::ins()->set_double_loadPosY2(17.5);
    KLayerParameter::ins()->set_galvanometerOffsetX(2.5);
    KVisionView::ins()->setDrawingTransform(QTransform::fromTranslate(3, -4));
    ChangeCounter counter(facade());
    facade()->init();
    EXPECT_EQ(facade()->visionTransform(), QTransform::fromTranslate(3, -4)) << "the view's registration";
    KVisionView::ins()->setDrawingTransform(QTransform());

    EXPECT_EQ(facade()->initmoreGroupN(), 11);
    EXPECT_EQ(facade()->keys(), -1);
    EXPECT_EQ(counter.count(17), 0) << "keys changes quietly";
    EXPECT_EQ(facade()->specialIdentify(), settingsstore::filled(200, false));
    EXPECT_EQ(facade()->specialIdentifyMethod(), settingsstore::filled(200, 3));
    EXPECT_EQ(facade()->fillInLineSpace(), settingsstore::filled(8, 1.0));
    EXPECT_EQ(facade()->lineSpeedT(), settingsstore::filled(17, 42.0));
    EXPECT_DOUBLE_EQ(facade()->double_loadPosY2T(), 17.5);
    for (int copy = 0; copy < Base::pageCopyCount; ++copy) {
        const Base::PageCopy &c = Base::pageCopies[copy];
        if (!c.fullReload)
            continue;
        EXPECT_EQ(facade()->property(qPrintable(copyName(copy))),
                  Base::pageOwner(c.owner)->property(c.ownerProperty))
            << qPrintable(copyName(copy));
    }
    // The galvanometer offsets only the layer page's own open loads.
    EXPECT_DOUBLE_EQ(facade()->galvanometerOffsetXT(), 0);

    facade()->set_keys(0);
    facade()->set_initmoreGroupN(5);
    KProcessParameter::ins()->set_lineSpeed(settingsstore::filled(17, 43.0));
    facade()->init();
    EXPECT_EQ(facade()->keys(), 0);
    EXPECT_EQ(facade()->initmoreGroupN(), 5);
    EXPECT_EQ(facade()->lineSpeedT(), settingsstore::filled(17, 42.0));
    KVisionView::ins()->set_typeIndex(0);
}

// A full reload (document opened, parameters imported) follows the owners
// but keeps the galvanometer offsets; the layer page's open loads them.
TEST_F(SettingsPages, aFullReloadKeepsTheGalvanometerOffsets)
{
    facade()->loadAllSetUp();
    KLayerParameter::ins()->set_galvanometerOffsetX(1.25);
    KLayerParameter::ins()->set_galvanometerOffsetY(-2);
    KLayerParameter::ins()->set_layerJumpSpeed(321);
    ChangeCounter counter(facade());
    facade()->loadAllSetUp();
    EXPECT_EQ(counter.fired(), QStringLiteral("layerJumpSpeedTx1"));
    EXPECT_DOUBLE_EQ(facade()->galvanometerOffsetXT(), 0);
    facade()->openWindowLoadSetUp(QStringLiteral("layerSetting"));
    EXPECT_DOUBLE_EQ(facade()->galvanometerOffsetXT(), 1.25);
    EXPECT_DOUBLE_EQ(facade()->galvanometerOffsetYT(), -2);
}
