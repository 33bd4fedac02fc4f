// The settings pages: each settings dialog edits copies of its owners'
// settings, loaded when it opens and written back when it saves. Which copy
// belongs to which owner and page comes from tables/kaddnewfunction.table;
// the load and copy-back of each copy are generated from it.
#include "kaddnewfunction.h"

#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/klaseralltyep.h"
#include "editor/kactiondispatch.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/jsonfile.h"
#include "settings/koperatornotice.h"
#include "settings/kusersetting.h"
#include "settings/settingsguard.h"
#include "vision/kvisionview.h"

#include <QSignalBlocker>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

using Base = KAddNewFunctionBase;

int pageIndex(const QString &key)
{
    for (int i = 0; i < Base::pageCount; ++i)
        if (key == QLatin1String(Base::pageKeys[i]))
            return i;
    return -1;
}

void loadPage(KAddNewFunction *facade, int page, bool fullReload)
{
    for (int i = 0; i < Base::pageCopyCount; ++i) {
        const Base::PageCopy &copy = Base::pageCopies[i];
        if ((copy.pages & (1u << page)) && (!fullReload || copy.fullReload))
            facade->loadPageCopy(i);
    }
}

// A save step that writes file: a failure is told with the file's name and
// ends the save.
bool written(bool ok, const QString &file)
{
    if (!ok)
        KOperatorNotice::current()->warning(QStringLiteral("保存失败：%1 未能写入，设置未全部保存").arg(file), 0);
    return ok;
}

bool written(bool ok, const char *file)
{
    return written(ok, QLatin1String(file));
}

bool mainFileWritten()
{
    return written(KActionDispatch::ins()->saveSetup(), jsonfile::mainSettingsFileName());
}

// counts/mm as the card takes it: truncated toward zero, within int.
int cardCount(double countPerUnit)
{
    if (!(countPerUnit > 0))
        return 0;
    return countPerUnit >= double(INT_MAX) ? INT_MAX : int(countPerUnit);
}

// What the machine page's scales must be before anything is copied, sent or
// written: every motor's count per mm at least 1 (the card divides by it).
// Non-whole scales of the platform and scanner axes are saved with a warning:
// the card takes them truncated while the program maps coordinates with them.
bool scalesAccepted(const QList<double> &counts)
{
    for (int motor = 1; motor < counts.size(); ++motor) {
        if (!(counts.at(motor) >= 1)) {
            KOperatorNotice::current()->warning(
                QStringLiteral("电机 %1 的脉冲当量 %2 小于 1，电机参数未保存").arg(motor).arg(counts.at(motor)), 0);
            return false;
        }
    }
    for (int motor : {1, 2, 9, 10}) {
        if (motor < counts.size() && counts.at(motor) != std::trunc(counts.at(motor)))
            KOperatorNotice::current()->warning(QStringLiteral("电机 %1 的脉冲当量 %2 不是整数，运动卡按 %3 设置")
                                                    .arg(motor)
                                                    .arg(counts.at(motor))
                                                    .arg(cardCount(counts.at(motor))),
                                                0);
    }
    return true;
}

// A face with a material height that is not > 0 gives no sphere: its heights
// would reach the card as NaN.
bool sphereAccepted(const KAddNewFunction *facade)
{
    const double height = facade->circleFace_ChordHeightT();
    if (!facade->circleFace_EnableT() || height > 0)
        return true;
    KOperatorNotice::current()->warning(
        QStringLiteral("球面参数未保存：材料高度 %1 须大于 0").arg(height), 0);
    return false;
}

// The states in which the page's dialog cannot be opened: a job or the
// exchange table runs; below operator level 1 only the exchange table's page.
bool saveAllowed(const QString &key)
{
    if (KCutter::ins()->isRunning() || KDualPlatform::ins()->isRunning()) {
        qInfo("系统正在运行过程中，不允许保存设置页 %s", qUtf8Printable(key));
        return false;
    }
    return key == QLatin1String("dualPlatforms") || settingsguard::operatorMayEdit(QStringLiteral("保存设置"));
}

// The steps after the copy-back: the owners' files and the card commands. A
// step that fails ends the save without the confirmation.
bool layerSettingSteps()
{
    return mainFileWritten() && written(KCutter::ins()->saveSetup(), "Cutter.json");
}

bool dualPlatformsSteps()
{
    return written(KDualPlatform::ins()->saveSetup(), "DualPlatform.json");
}

bool visionSteps()
{
    return written(KVisionView::ins()->saveSetup(), "PranixVision.json");
}

bool laserSteps()
{
    return written(KLaserAllTyep::ins()->saveSetup(), "Laser.json");
}

bool mainFileSteps()
{
    return mainFileWritten();
}

bool cutterFileSteps()
{
    return written(KCutter::ins()->saveSetup(), "Cutter.json");
}

bool userSttingSteps()
{
    if (!cutterFileSteps())
        return false;
    KCutter::ins()->initAxis();
    return true;
}

bool machineParameterSteps()
{
    // The card takes the new scales and limits before the files are written.
    KCutter::ins()->setUpCountPerUnit();
    KCutter::ins()->setSoftLimits();
    return layerSettingSteps();
}

// Card 2's scales and limits are saved for its own start-up; card 1 is not
// touched by them.
bool secondCardSteps()
{
    return written(KSecondMotionManager::ins()->saveSetup(), "SecondMotionManager.json");
}

// The user settings of these pages live in "Pranix.json": it is written at
// once, not with the next save of another page.
bool userSettingsSteps()
{
    KUserSetting::ins()->toJson(); // rewrites the recent files
    return mainFileSteps();
}

bool autoOptimizeSteps()
{
    return userSettingsSteps() && cutterFileSteps();
}

bool machineSettingSteps()
{
    if (!written(KMachineSetting::ins()->deInit(), "KMachineSetting.json"))
        return false;
    // The gantry's second motor takes the scale of the first.
    if (KCutter::ins()->gantry_dual_driver()) {
        const int counts = cardCount(KDeviceConfig::ins()->countPerUnit().value(2));
        KMotionManager::ins()->getResponse(QString::asprintf("#4->%dJ", counts));
    }
    return true;
}

// A page whose save sets the machine up anew (the card's motor set-up, how
// the inputs act, the laser's type and port) waits until the machine is free.
bool reconfigures(const KAddNewFunction *)
{
    return true;
}

// The process page's switches of the input reactions: the safety door, the
// light curtain and the vacuum check.
bool inputSwitchesEdited(const KAddNewFunction *facade)
{
    const KLayerParameter *layers = KLayerParameter::ins();
    return facade->saftyGateT() != layers->saftyGate() || facade->rasterCheckT() != layers->rasterCheck() ||
           facade->useVacuumCheckWarnT() != layers->useVacuumCheckWarn() ||
           facade->vacuumCheckTimeT() != layers->vacuumCheckTime();
}

struct PageSave
{
    const char *key;
    const char *logLine; // nullptr: none
    bool (*steps)();
    const char *message; // exact, trailing blanks included
    bool (*waitsForMachine)(const KAddNewFunction *); // nullptr: a plain setting
};

const PageSave pageSaves[] = {
    {"layerSetting", "保存工艺参数", layerSettingSteps, QT_TR_NOOP("工艺参数保存成功 "), inputSwitchesEdited},
    {"dualPlatforms", "保存双平台参数", dualPlatformsSteps, QT_TR_NOOP("双平台参数保存成功 "), nullptr},
    {"visionView", "保存相机参数", visionSteps, QT_TR_NOOP("相机参数保存成功 "), nullptr},
    {"laserContry", "保存激光控制参数", laserSteps, QT_TR_NOOP("激光器参数保存成功 "), reconfigures},
    {"cutRange", "保存切割范围参数", mainFileSteps, QT_TR_NOOP("切割范围参数保存成功 "), nullptr},
    {"testCutshape", "保存相机标定测试图形参数", cutterFileSteps, QT_TR_NOOP("校准图形参数保存成功 "), nullptr},
    {"userStting", "保存设备参数", userSttingSteps, QT_TR_NOOP("设备参数保存成功 "), reconfigures},
    {"machineParameter", "保存电机参数", machineParameterSteps, QT_TR_NOOP("电机参数配置保存成功 "), reconfigures},
    {"moreSpeedParameter", nullptr, secondCardSteps, QT_TR_NOOP("卡2电机速度配置保存成功 "), nullptr},
    {"moreUnitLimitParameter", nullptr, secondCardSteps, QT_TR_NOOP("卡2电机细分软限位保存成功 "), nullptr},
    {"autoOptimize", "保存优化设置参数", autoOptimizeSteps, QT_TR_NOOP("优化设置保存成功"), nullptr},
    {"machineSetting", "保存设备参数", machineSettingSteps, QT_TR_NOOP("设备参数保存成功"), reconfigures},
    {"circleFaceShet", "保存球面参数", userSettingsSteps, QT_TR_NOOP("保存球面参数保存成功"), nullptr},
};

const PageSave *pageSave(const QString &key)
{
    for (const PageSave &save : pageSaves)
        if (key == QLatin1String(save.key))
            return &save;
    return nullptr;
}

// The vision view refuses a picture size or scale it cannot work with: the
// whole page is refused rather than saved without them.
bool visionAccepted(const KAddNewFunction *facade)
{
    const auto refuse = [](const QString &text) {
        KOperatorNotice::current()->warning(text + QStringLiteral("，相机参数未保存"), 0);
        return false;
    };
    const struct
    {
        const char *caption;
        int value;
    } sides[] = {{"宽", facade->imgWidthT()}, {"高", facade->imgHeightT()}};
    for (const auto &side : sides) {
        if (side.value < KVisionView::minImageSide || side.value > KVisionView::maxImageSide)
            return refuse(QStringLiteral("图像%1 %2 pix 须在 %3 到 %4 之间")
                              .arg(QString::fromUtf8(side.caption))
                              .arg(side.value)
                              .arg(KVisionView::minImageSide)
                              .arg(KVisionView::maxImageSide));
    }
    const double scale = facade->pixelsPerMMT();
    if (!(std::isfinite(scale) && scale > 0))
        return refuse(QStringLiteral("比值 %1 pix/mm 须大于 0").arg(scale));
    return true;
}

// The page's own checks of the values about to be saved.
bool valuesAccepted(const KAddNewFunction *facade, const QString &key)
{
    if (key == QLatin1String("visionView"))
        return visionAccepted(facade);
    if (key == QLatin1String("machineParameter"))
        return scalesAccepted(facade->countPerUnitT());
    if (key == QLatin1String("circleFaceShet"))
        return sphereAccepted(facade);
    return true;
}

} // namespace

void KAddNewFunction::openWindowLoadSetUp(const QString &type)
{
    const int page = pageIndex(type);
    if (page < 0)
        return;
    loadPage(this, page, false);
    emit setUpLoaded(type);
}

bool KAddNewFunction::saveSetUp(const QString &type)
{
    const int page = pageIndex(type);
    const PageSave *save = pageSave(type);
    // The camera's offsets and pixel ratio: an identification measures with them.
    if (type == QLatin1String("visionView") && jobSettingRefused(QStringLiteral("保存参数")))
        return false;
    if (page < 0 || !save || !saveAllowed(type))
        return false;
    if (save->waitsForMachine && save->waitsForMachine(this) &&
        KCutter::ins()->operatorActionRefused(save->logLine ? save->logLine : save->key))
        return false;
    if (!valuesAccepted(this, type))
        return false;
    // The port is let go before the settings that open it change.
    if (type == QLatin1String("laserContry"))
        KLaserAllTyep::ins()->portDisconnect();
    if (type == QLatin1String("layerSetting"))
        KCutter::ins()->checkePlanEntLayerChange();
    if (save->logLine)
        qInfo("%s", save->logLine);
    for (int i = 0; i < pageCopyCount; ++i)
        if (pageCopies[i].pages & (1u << page))
            savePageCopy(i);
    if (!save->steps())
        return false;
    KOperatorNotice::current()->informationBox(QString(), tr(save->message));
    return true;
}

void KAddNewFunction::loadAllSetUp()
{
    // Page by page in this order; the galvanometer offsets only the layer page's
    // own open loads.
    static const char *const order[] = {
        "layerSetting", "dualPlatforms",      "visionView",             "laserContry",
        "cutRange",     "testCutshape",       "machineParameter",       "moreUnitLimitParameter",
        "moreSpeedParameter", "autoOptimize", "machineSetting",         "circleFaceShet",
    };
    for (const char *key : order) {
        const int page = pageIndex(QLatin1String(key));
        if (page >= 0)
            loadPage(this, page, true);
    }
}

void KAddNewFunction::init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    set_initmoreGroupN(11);
    loadAllSetUp();
    {
        // The prompt's answer starts unanswered; nothing is bound to it yet.
        const QSignalBlocker quiet(this);
        set_keys(-1);
    }
    // The registration transform joins here with the vision view's own.
    setVisionTransform(KVisionView::ins()->drawingTransform());
    QList<int> methods = specialIdentifyMethod();
    for (int &method : methods)
        method = KVisionView::ins()->typeIndex();
    set_specialIdentifyMethod(methods);
}
