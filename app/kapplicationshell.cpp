#include "kapplicationshell.h"

#include "app/klogrecord.h"
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "devices/kfocushightdebugpro.h"
#include "devices/kheightcontroller.h"
#include "devices/klaseralltyep.h"
#include "devices/kmes.h"
#include "devices/kmodbusserialport.h"
#include "devices/kscancodegun.h"
#include "devices/kserialport.h"
#include "devices/ktcpclient.h"
#include "devices/ktouchscreenprocess.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "editor/kmainsettingsfile.h"
#include "facade/kaddnewfunction.h"
#include "motion/handleboxprocessor.h"
#include "motion/kiochangedell.h"
#include "motion/kmccentrypoints.h"
#include "motion/kmotiondialogs.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "motion/kwarning.h"
#include "motion/phb02adaptor.h"
#include "motion/usectolvanemgr.h"
#include "platform/win/messagebox.h"
#include "platform/win/modulepath.h"
#include "settings/flowticket.h"
#include "settings/kcursedatamodel.h"
#include "settings/kcursemanager.h"
#include "settings/kcursethumview.h"
#include "settings/kcurseview.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/klayersortmodel.h"
#include "settings/kmachinesetting.h"
#include "settings/koperatornotice.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "vision/kcontourview.h"
#include "vision/kmodifyfunction.h"
#include "vision/koutcprojection.h"
#include "vision/kvisionview.h"

#include <QDir>
#include <QLibraryInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QVariant>

#include <utility>
#include <vector>

static void initPranixResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace shell {

namespace {

// Writes a property the object declares; services that do not have it yet
// are left alone rather than given a dynamic property.
void setDeclared(QObject *object, const char *name, const QVariant &value)
{
    if (object->metaObject()->indexOfProperty(name) >= 0 && object->property(name) != value)
        object->setProperty(name, value);
}

// Calls an operation the object declares; ones not built yet are skipped.
void invokeDeclared(QObject *object, const char *name)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == name && meta->method(i).parameterCount() == 0) {
            QMetaObject::invokeMethod(object, name);
            return;
        }
    }
}

QString declaredText(QObject *object, const char *name)
{
    return object->metaObject()->indexOfProperty(name) >= 0 ? object->property(name).toString() : QString();
}

// Name and object of every published service, in publication order. Services
// whose subsystems are not built yet join here in their own changes.
std::vector<std::pair<const char *, QObject *>> services()
{
    std::vector<std::pair<const char *, QObject *>> list;
    list.emplace_back("warning", KWarning::ins());
    list.emplace_back("logRecord", KLogRecord::ins());
    list.emplace_back("drawingView", KDrawingView::ins());
    list.emplace_back("actionDispatch", KActionDispatch::ins());
    list.emplace_back("motionManager", KMotionManager::ins());
    list.emplace_back("secondMotionManager", KSecondMotionManager::ins());
    list.emplace_back("motionDialogs", KMotionDialogs::ins());
    list.emplace_back("cutter", KCutter::ins());
    list.emplace_back("userSetting", KUserSetting::ins());
    list.emplace_back("deviceConfig", KDeviceConfig::ins());
    list.emplace_back("processParameter", KProcessParameter::ins());
    list.emplace_back("visionView", KVisionView::ins());
    list.emplace_back("contourView", KContourView::ins());
    list.emplace_back("dualPlatform", KDualPlatform::ins());
    list.emplace_back("focusHightDebugPro", KFocusHightDebugPro::ins());
    list.emplace_back("heightController", KHeightController::ins());
    list.emplace_back("modifyFunciton", KModifyFunction::ins());
    list.emplace_back("cprojection", KOutCProjection::ins());
    list.emplace_back("addNewFunction", KAddNewFunction::ins());
    list.emplace_back("laserAllTyep", KLaserAllTyep::ins());
    list.emplace_back("ioChangeDell", KIoChangeDell::ins());
    list.emplace_back("curseModel", KCurseDataModel::ins());
    list.emplace_back("curseManager", KCurseManager::ins());
    list.emplace_back("curseThumView", KCurseThumView::ins());
    list.emplace_back("curseView", KCurseView::ins());
    list.emplace_back("tcpClient", KTcpClient::ins());
    list.emplace_back("dualPlatFormFunction", KDualPlatFormFunction::ins());
    list.emplace_back("layerParameter", KLayerParameter::ins());
    list.emplace_back("machineSetting", KMachineSetting::ins());
    list.emplace_back("serialPort", KSerialPort::ins());
    list.emplace_back("touchScreenProcess", KTouchScreenProcess::ins());
    list.emplace_back("layerSortModel", KLayerSortModel::ins());
    list.emplace_back("modBusSerialPort", KModBusSerialPort::ins());
    list.emplace_back("useCTolvaneMgr", UseCTolvaneMgr::ins());
    list.emplace_back("mes", KMes::ins());
    list.emplace_back("scanCodeGun", KScanCodeGun::ins());
    return list;
}

// How the settings code reaches the operator: boxes, and the canvas's warning line.
class ShellNotice : public KOperatorNotice
{
public:
    void informationBox(const QString &title, const QString &text) override
    {
        // The box's own loop serves the window's presses as their own, not the asker's flow.
        const flowticket::Carry none {flowticket::Carried {}};
        pranixwin::messageBox(pranixwin::BoxIcon::Information, title, text);
    }
    void warning(const QString &text, int type) override
    {
        emit KDrawingView::ins()->notifyWarning(text, type);
    }
};

// The log's message lines are the canvas's signals.
void connectMessageLines()
{
    QObject::connect(KLogRecord::ins(), SIGNAL(notifyMessage(QString)), KDrawingView::ins(),
                     SIGNAL(notifyMessage(QString)));
    QObject::connect(KLogRecord::ins(), SIGNAL(notifyQmlWarning(QString)), KDrawingView::ins(),
                     SIGNAL(notifyQmlWarning(QString)));
}

} // namespace

QString versionText(const QString &verType, const QString &customerName, int machineType)
{
    static const char *const words[] = {"glass", "die", "ceramics"};
    const QString word =
        machineType >= 0 && machineType < 3 ? QString::fromLatin1(words[machineType]) : QString();
    return QStringLiteral("V%1-%2-%3-20250617").arg(verType, customerName, word);
}

void translateQtTexts()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<QTranslator *>(QString::fromLatin1(qtTranslationName)))
        return;
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(app);
    translator->setObjectName(QString::fromLatin1(qtTranslationName));
    if (!translator->load(QString::fromLatin1(qtTranslationName), folder)) {
        qWarning("没有找到 Qt 的中文翻译 %s/%s.qm，标准按钮和文件对话框显示英文", qUtf8Printable(folder),
                 qtTranslationName);
        return;
    }
    QCoreApplication::installTranslator(translator);
}

bool enterWorkingFolder()
{
    QDir folder(pranixwin::executableFolder());
    const QString name = QString::fromLatin1(workingFolderName);
    if (!folder.mkpath(name))
        return false;
    return QDir::setCurrent(folder.absoluteFilePath(name));
}

void initResources()
{
    initPranixResources();
}

void chooseSceneGraphBackend()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        return;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (context.create() && context.makeCurrent(&surface)) {
        context.doneCurrent();
        return;
    }
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    qInfo("没有可用的 OpenGL，界面改用软件绘制");
}

void storeVersionText()
{
    KCutter *cutter = KCutter::ins();
    const QString text = versionText(cutter->verType(), declaredText(cutter, "customerName"),
                                     KMachineSetting::ins()->currentMachineType());
    setDeclared(KActionDispatch::ins(), "appVer", text);
}

void cardLibraryBox(const QString &title, const QString &text)
{
    pranixwin::messageBox(pranixwin::BoxIcon::Warning, title, text);
}

// What a table change and the roll dialog need of the editor and the canvas.
// The editor's set-relative-zero and the facade's mark display join here when
// they land; until then the zero is the user setting's current one.
void startExchangeTable()
{
    KDualPlatform::ViewHooks hooks;
    hooks.setRelativeZero = [](const QPointF &zero) { KUserSetting::ins()->set_currentRelativeZero(zero); };
    hooks.fitCutRange = [] { KDrawingView::ins()->fitCutRange(); };
    hooks.selectedBox = [] { return KActionDispatch::ins()->getSelectedBox(); };
    hooks.rotateSelected = [](const QPointF &centre, double degrees) {
        KActionDispatch::ins()->rotateSelected(centre, degrees);
    };
    KDualPlatform::ins()->setViewHooks(hooks);
    // The roll dialog's area follows the selection.
    static QTimer areaTick;
    areaTick.setInterval(20);
    QObject::connect(&areaTick, &QTimer::timeout, KDualPlatform::ins(), &KDualPlatform::checkMaterialArea,
                     Qt::UniqueConnection);
    areaTick.start();
}

void startServices()
{
    static ShellNotice notice;
    KOperatorNotice::install(&notice);
    // The card loader's box goes where every other box of the shell goes (a
    // modal box nobody can close would hold a headless run for ever).
    setMccMessageBox(&cardLibraryBox);

    // The main settings file, and the editor's queued hand-over of entities
    // and its record of unsaved edits.
    KActionDispatch::ins()->init();
    // The work types the machine offers the layers, once the layers are read.
    KMachineSetting::ins()->updateWorkTypes();
    KLogRecord::ins()->init();
    connectMessageLines();
    KCutter::ins()->init();
    KMotionManager::ins()->startThread();
    KSecondMotionManager::ins()->startThread();
    KVisionView::ins()->init();
    KModifyFunction::ins()->init();
    if (KCutter::ins()->existHeightControl())
        KHeightController::ins()->init();
    KLaserAllTyep::ins()->init();
    // The settings pages from the owners loaded above.
    KAddNewFunction::ins()->init();
    KCurseDataModel::ins()->init();
    KCurseManager::ins()->init();
    KCurseThumView::ins()->init();
    KCurseView::ins()->init();
    // The panel's receive and send ticks are joined here rather than in QML.
    KTouchScreenProcess::link(KSerialPort::ins(), KTouchScreenProcess::ins());
    KSerialPort::ins()->init();
    KModBusSerialPort::ins()->init();
    // The machine inputs' 20 ms tick, once the services are up.
    KIoChangeDell::ins()->startTick();
    startExchangeTable();
    // Without the pendant's driver the program runs without a pendant.
    if (PHB02Adaptor::ins()->open()) {
        static HandleBoxProcessor pendantKeys(
            [](const QString &text) { emit KDrawingView::ins()->notifyMessage(text); },
            [](int code) { return PHB02Adaptor::ins()->isKeyDown(code); });
        PHB02Adaptor::ins()->setHandler(&pendantKeys);
    }
}

void scheduleStartupStep()
{
    QTimer::singleShot(startupStepMs, KAddNewFunction::ins(), [] {
        invokeDeclared(KAddNewFunction::ins(), "openExeDoSomething");
        // The flying-scan bridge after the facade's step; a run without QML has it too.
        UseCTolvaneMgr::ins()->init();
    });
}

void registerQmlTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterSingletonInstance("Pranix", 1, 0, "KDrawingView", KDrawingView::ins());
    // A JavaScript list of points, as the drawing tools hand it over.
    QMetaType::registerConverter<QVariantList, QList<QPointF>>([](const QVariantList &list) {
        QList<QPointF> points;
        points.reserve(list.size());
        for (const QVariant &v : list)
            points.append(v.toPointF());
        return points;
    });
}

void publishServices(QQmlContext *context)
{
    for (const auto &service : services()) {
        QQmlEngine::setObjectOwnership(service.second, QQmlEngine::CppOwnership);
        context->setContextProperty(QString::fromLatin1(service.first), service.second);
    }
}

QStringList publishedNames()
{
    QStringList names;
    for (const auto &service : services())
        names << QString::fromLatin1(service.first);
    return names;
}

// The card threads end after their close; a thread stuck in a command does
// not hold the exit for longer than this.
constexpr unsigned long cardThreadJoinMs = 3000;

void closeCards(int lockTimeoutMs, const QStringList &laserOff = {})
{
    KMotionManager::ins()->closeDevice(lockTimeoutMs, laserOff);
    KSecondMotionManager::ins()->closeDevice(lockTimeoutMs);
    for (QThread *thread : {static_cast<QThread *>(KMotionManager::ins()),
                            static_cast<QThread *>(KSecondMotionManager::ins())}) {
        if (thread != QThread::currentThread() && !thread->wait(cardThreadJoinMs))
            qWarning("板卡线程未在 %lu ms 内结束", cardThreadJoinMs);
    }
}

// A running automation ends while the cards still answer: its outputs go to
// rest. A table change waiting for the window's thread goes on without it.
constexpr unsigned long exchangeThreadJoinMs = 3000;

void endExchangeTable()
{
    KDualPlatform *table = KDualPlatform::ins();
    table->endForExit();
    if (!table->wait(exchangeThreadJoinMs))
        qWarning("交换台线程未在 %lu ms 内结束", exchangeThreadJoinMs);
}

// A damaged machine settings file is left for the machine settings page to
// replace: defaults written here would reset the layers' work types at the
// next start without a word.
void saveMachineSettings()
{
    if (!KMachineSetting::ins()->fileDamaged())
        KMachineSetting::ins()->deInit();
}

void shutdown()
{
    // A laser on by hand goes off first, while card and port still answer.
    KCutter::ins()->endHandLaser(true);
    KFocusHightDebugPro::ins()->saveSetup();
    PHB02Adaptor::ins()->stop();
    endExchangeTable();
    KCutter::ins()->deInit();
    // A customer's outputs go off while card 1 still answers.
    KAddNewFunction::ins()->finishExeDoSomething();
    KIoChangeDell::ins()->stopTick();
    // The panel's send loop ends with its link, and a jog it started stops
    // while card 1 still answers.
    KTouchScreenProcess::ins()->endLink();
    // The buzzer must not outlive the program: its tasks end and output 7
    // goes off while card 1 still answers.
    KWarning::ins()->endTasks();
    // Nothing may talk to the cards once they close: a running focus test
    // ends and the height controller's poll stops first.
    if (KFocusHightDebugPro::ins()->testRunning()) {
        KFocusHightDebugPro::ins()->stop();
        KFocusHightDebugPro::ins()->waitForEnd(5000);
    }
    KHeightController::ins()->deInit();
    closeCards(shutdownLockTimeoutMs);
    // The point table's last edits join their curve while the log still
    // stores rows: the curve store names there what is lost with the program.
    KCurseDataModel::ins()->deInit();
    KCurseManager::ins()->deInit();
    KLogRecord::ins()->deInit();
    KMainSettingsFile::saveSetup();
    KVisionView::ins()->deInit();
    KDualPlatform::ins()->saveSetup();
    KWarning::ins()->saveSetup();
    KSerialPort::ins()->saveSetup();
    setDeclared(KCutter::ins(), "mainThreadStop", true);
    UseCTolvaneMgr::ins()->denit();
    // The laser's status watch ends on the flag above; its port closes here.
    KLaserAllTyep::ins()->deInit();
    saveMachineSettings();
    // The peripherals last, where their objects would end.
    KModBusSerialPort::ins()->deInit();
    KMes::ins()->saveSetup();
    KScanCodeGun::ins()->deInit();
    KTcpClient::ins()->deInit();
}

void emergencyShutdown()
{
    KCutter::ins()->deInit();
    // A MOPA source goes off through the card too; an HCHD source's port
    // belongs to the window's thread, which the crash may hold: it stays as it is.
    QStringList laserOff;
    if (KLaserAllTyep::ins()->laserTypeInde() == KLaserAllTyep::Mopa)
        laserOff << QStringLiteral("FLC PA,0");
    closeCards(emergencyLockTimeoutMs, laserOff);
    KLogRecord::ins()->emergencyDeInit(emergencyLockTimeoutMs);
    PHB02Adaptor::ins()->stop();
    KVisionView::ins()->deInit();
    UseCTolvaneMgr::ins()->denit(emergencyLockTimeoutMs);
    saveMachineSettings();
}

} // namespace shell
