// The census of the started program: every control of the ribbon, the
// panels, the status bar and the dialogs is enabled in the idle state or
// explained by its rule; every enabled control, pressed while the machine is
// idle, shows what it did on the real services, the simulated card or the
// files; and pressed while the machine is busy (a job cutting, a stopped job
// closing, a manual shot, the exchange table's automation), it moves nothing
// and refuses, unless its rule lets it act there.
#include "census.h"
#include "startedwindow.h"

#include "app/kapplicationshell.h"
#include "app/klogrecord.h"

#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kentity.h"
#include "document/klineentity.h"
#include "editor/kactiondispatch.h"
#include "devices/kdualplatform.h"
#include "editor/kdrawingview.h"
#include "motion/kmotionmanager.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QThreadPool>

#include <cstdio>
#include <mutex>

using namespace started;
using census::Control;
using census::Rule;

namespace {

// Runs the events already posted, and those they post in turn.
void pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Boxes answered as the operator least committed would; their texts kept.
class RecordingNotice : public KOperatorNotice
{
public:
    QStringList texts;
    void informationBox(const QString &, const QString &text) override { texts << text; }
    void warning(const QString &text, int) override { texts << text; }
    int questionBox(const QString &title, const QString &text, int buttons) override
    {
        texts << text;
        return KOperatorNotice::questionBox(title, text, buttons);
    }
    int customQuestionBox(const QString &title, const QString &text, const QStringList &buttons) override
    {
        texts << text;
        return KOperatorNotice::customQuestionBox(title, text, buttons);
    }
    // File and folder dialogs and text boxes: cancelled, their captions kept.
    QString openFileName(const QString &caption, const QString &, const QString &) override
    {
        texts << caption;
        return QString();
    }
    QString saveFileName(const QString &caption, const QString &, const QString &) override
    {
        texts << caption;
        return QString();
    }
    QString existingFolder(const QString &caption, const QString &) override
    {
        texts << caption;
        return QString();
    }
    QString textInput(const QString &title, const QString &, const QString &) override
    {
        texts << title;
        return QString();
    }
};

// The machine settings that show controls, each set for a lifted rule and
// restored after it.
std::function<void(bool)> machineType()
{
    const int type = KMachineSetting::ins()->currentMachineType();
    return [type](bool on) { KMachineSetting::ins()->set_currentMachineType(on ? 0 : type); };
}
// A switch of a service's setting, as the machine's file sets it.
template <class Service, class Setter>
std::function<void(bool)> setting(Service *service, Setter set)
{
    return [service, set](bool on) { (service->*set)(on); };
}
std::function<void(bool)> vision()
{
    return setting(KMachineSetting::ins(), &KMachineSetting::set_existVision);
}
std::function<void(bool)> secondTable()
{
    return setting(KMachineSetting::ins(), &KMachineSetting::set_useDoublePlat);
}

// What disables or hides a control in the idle state of this program, with
// the machine setting that lifts the rule where the census exercises it.
QVector<Rule> rules()
{
    return {
        {"ribbon/绘图", "撤销", "nothing to undo yet", nullptr},
        {"ribbon/绘图", "重做", "nothing to redo", nullptr},
        {"ribbon/设备", "扩展IO状态", "hidden unless the customer's machines have the extension I/O board", nullptr},
        {"ribbon/设备", "激光状态", "hidden unless the laser answers on a serial port", nullptr},
        {"ribbon/设备", "调高器", "hidden unless a height controller is fitted", setting(KCutter::ins(), &KCutter::set_existHeightControl)},
        {"ribbon/设备", "支撑点检测", "hidden unless the customer's machines check their supports", nullptr},
        {"ribbon/设备", "设备参数", "hidden unless the machine is a flat bed or a tube machine", machineType()},
        {"ribbon/设备", "串口通信", "hidden unless the machine declares a touch panel", setting(KCutter::ins(), &KCutter::set_existTouchScreen)},
        {"rightPanel/手动", "Y2+", "hidden unless the machine has a second exchange table", secondTable()},
        {"rightPanel/手动", "Y2-", "hidden unless the machine has a second exchange table", secondTable()},
        {"rightPanel/手动", "stepChoice", "step mode off", nullptr},
        {"rightPanel/加工控制", "暂停", "needs a running job", nullptr},
        {"rightPanel/加工控制", "选中平台2", "hidden unless the machine has a second exchange table", secondTable()},
        {"rightPanel/加工控制", "加工前自动定位", "hidden unless the machine has vision", vision()},
        {"rightPanel/便捷控制", "视觉定位", "hidden unless the machine has vision", vision()},
        {"rightPanel/便捷控制", "定位结果检测", "hidden unless the machine has vision", vision()},
        {"rightPanel/便捷控制", "重置Mark", "hidden unless the machine has vision", vision()},
        {"rightPanel/便捷控制", "redLightCommand", "hidden unless the laser takes the red light by command", nullptr},
        {"rightPanel/便捷控制", "开红光", "one of the two red light buttons, by the laser's kind", nullptr},
        {"rightPanel/便捷控制", "关光闸", "hidden on the customer's machines, which have no shutter output", nullptr},
        {"rightPanel/便捷控制", "开光闸", "hidden on the customer's machines, which have no shutter output", nullptr},
        {"rightPanel/便捷控制", "激光", "hidden on the customer's machines, whose laser fires from the card only", nullptr},
        {"rightPanel/便捷控制", "吹气", "hidden unless the machine blows air by output", nullptr},
        {"rightPanel/便捷控制", "开吸附", "hidden unless the machine blows air by output", nullptr},
        {"leftBar/markGroups", "*", "hidden unless mark groups are in use", setting(KLayerParameter::ins(), &KLayerParameter::set_useOrientationGroup)},
        // In the dialogs: a field that the dialog's own choice leaves out.
        {"CraftLeadDialog.qml/引入线", "长度", "by the lead-in kind chosen", nullptr},
        {"CraftLeadDialog.qml/引入线", "角度", "by the lead-in kind chosen", nullptr},
        {"CraftLeadDialog.qml/引入线", "半径", "by the lead-in kind chosen", nullptr},
        {"CraftLeadDialog.qml/引出线", "长度", "by the lead-out kind chosen", nullptr},
        {"CraftLeadDialog.qml/引出线", "角度", "by the lead-out kind chosen", nullptr},
        {"CraftLeadDialog.qml/引出线", "半径", "by the lead-out kind chosen", nullptr},
        {"CraftManualMicroLinkDialog.qml/微联引线参数", "长度", "by the lead-in kind chosen", nullptr},
        {"CraftManualMicroLinkDialog.qml/微联引线参数", "角度", "by the lead-in kind chosen", nullptr},
        {"CraftManualMicroLinkDialog.qml/微联引线参数", "半径", "by the lead-in kind chosen", nullptr},
        {"CraftMicroLinkDialog.qml", "数量", "joints by count or by interval, as chosen", nullptr},
        {"CraftMicroLinkDialog.qml", "间隔", "joints by count or by interval, as chosen", nullptr},
        {"NearSortDialog.qml", "列数", "only for the bow order (\"使用弓形\")", nullptr},
        {"EditLayerSortDialog.qml", "sortType0", "the first row's order is the start of the sort", nullptr},
        {"FocusAndHeighDebugDialog.qml", "频率", "computed from the point spacing while PSO is on", nullptr},
        {"FocusAndHeighDebugDialog.qml", "停止", "the focus test's own end: only while the test runs", nullptr},
        {"FocusAndHeighDebugDialog.qml", "点间距", "computed from the frequency while PSO is off", nullptr},
        {"SetMoreMarkGroup.qml", "确定", "needs a group number typed", nullptr},
        {"LayerSettingDialog.qml/基础功能", "间隔吹气", "needs its blowing (\"启用吹气\", \"裂片吹气\") ticked", nullptr},
        {"LayerSettingDialog.qml/循环高度变焦", "hasCycleNT", "needs \"启用循环高度变焦\" ticked", nullptr},
        {"LayerSettingDialog.qml/循环高度变焦", "cycleDescendValueT", "needs \"启用循环高度变焦\" ticked", nullptr},
        {"LaserDialog.qml/串口通信", "端口", "only for lasers that answer on a serial port", nullptr},
        {"LaserDialog.qml/串口通信", "波特率", "only for lasers that answer on a serial port", nullptr},
        {"LaserDialog.qml/串口通信", "校验位", "only for lasers that answer on a serial port", nullptr},
        {"LaserDialog.qml/串口通信", "数据位", "only for lasers that answer on a serial port", nullptr},
        {"LaserDialog.qml/串口通信", "停止位", "only for lasers that answer on a serial port", nullptr},
        {"LaserDialog.qml/串口通信", "控制流", "only for lasers that answer on a serial port", nullptr},
        {"DualPlatformDialog.qml/平台2参数", "*", "while the tables chosen leave out table 2", nullptr},
        {"DualPlatformDialog.qml/平台1参数", "*", "while the tables chosen leave out table 1", nullptr},
        {"ErrorMeasureDialog.qml/圆度测试结果参数", "circleChoice", "needs a measured circle", nullptr},
        {"ErrorMeasureDialog.qml/圆度测试结果参数", "定位", "needs a measured circle", nullptr},
        {"CheckSupportPointDialog.qml", "上一个", "only while a check runs", nullptr},
        {"CheckSupportPointDialog.qml", "下一个", "only while a check runs", nullptr},
        {"CheckSupportPointDialog.qml", "停止", "only while a check runs", nullptr},
        {"VisionDialog.qml/识别", "编辑圆", "needs circles by three points switched on", nullptr},
        {"VisionDialog.qml/模型", "删除模型", "needs a model chosen", nullptr},
        {"VisionDialog.qml/相机参数", "不切割", "needs the scale calibrated automatically (\"自动\")", nullptr},
    };
}

// The dialogs that no control of the main window opens, and how they are reached.
const QMap<QString, QString> &reachedOtherwise()
{
    static const QMap<QString, QString> dialogs = {
        {"EditCurseChart.qml", "from the layer dialog's speed curve button"},
        {"AxsiOrientationDialog.qml", "by the first entry of the status bar's travelChoice box"},
        {"SplitBlockDialog.qml", "from the layer dialog"},
        {"HSParaSet.qml", "from the vision dialog"},
        {"RollDialog.qml", "from the automation dialog"},
        {"StretchDialog.qml", "by \"图形拉伸\" when the operator stretches by offsets"},
        {"PromptMessage.qml", "by the job controller's warning"},
        {"StatusExtendIODialog.qml", "by \"扩展IO状态\", on the customer's machines with the extension board"},
        {"LaserStateDialog.qml", "by \"激光状态\", for lasers that answer on a serial port"},
        {"CheckSupportPointDialog.qml", "by \"支撑点检测\", on the customer's machines that check supports"},
        {"EditShearDialog.qml", "by no control, as designed"},
        {"CraftDockedDialog.qml", "by no control, as designed"},
        {"DualPlatMoreShetDialog.qml", "by no control, as designed"},
        {"LaserEnalbeStateDialog.qml", "by no control: nothing defines the control that opens it"},
    };
    return dialogs;
}

// A QML warning, or a script error, in the log.
bool scriptFault(const QString &message)
{
    static const QRegularExpression faults(
        QStringLiteral("qrc:/|is not a function|undefined|TypeError|ReferenceError|Cannot assign|Unable to assign"));
    return faults.match(message).hasMatch();
}

// A log line by which the program refuses what the operator asked.
bool refusal(const QString &message)
{
    static const QRegularExpression refused(QStringLiteral("被拒绝|正在加工过程中|不允许|加工运行中"));
    return refused.match(message).hasMatch();
}

// The pressed controls whose press shows nothing the census can observe,
// each with why that is right. A page row (name "*") covers its page.
QVector<Rule> quietRules()
{
    QVector<Rule> rules = {
        {"ribbon/视图", "*", "view-only: how the drawing is shown", nullptr},
        {"ribbon/视图/显示图层", "*", "view-only: which layers the canvas shows", nullptr},
        {"ribbon/视图/锁定图层", "*", "view-only: which layers the canvas lets the pointer pick", nullptr},
        {"ribbon/常用/选择", "相似", "selects what is like the selection: the test drawing holds nothing more", nullptr},
        {"ribbon/常用/选择", "平行线", "selects lines parallel to the selection: the test drawing holds none", nullptr},
        {"ribbon/常用/选层", "*", "selects a layer's entities: layer 1's are selected already, layers 3 to 16 hold none", nullptr},
        {"ribbon/优化", "等距点转线", "joins rows of points: the test drawing holds no points", nullptr},
        {"ribbon/高级", "群组", "groups the selection: one entity makes no group", nullptr},
        {"rightPanel/加工计数", "清零", "the count is zero already", nullptr},
        {"EditLayerSortDialog.qml", "上移", "the first row cannot go up", nullptr},
        {"SelectMarkGroupDialog.qml", "*", "the groups chosen, read by its 确定", nullptr},
        {"BatchModificationDialog.qml/选择需要修改功能", "*", "what to change, read by its 应用", nullptr},
        {"CirculateDialog.qml", "确定后立即开始", "read by its 确定", nullptr},
        {"rightPanel/layerColumn", "✓", "marks the selection for cutting: the selected line is marked already", nullptr},
        {"rightPanel/layerColumn", "✗", "marks the selection as not cut: a flag of the entities, shown by the canvas only", nullptr},
        {"DrawHatchDialog.qml", "fillSetChoice", "the fill kind, read by its 确定", nullptr},
        {"MergeConnectirsDialog.qml", "应用", "joins curves within the tolerance: the test drawing holds none that touch", nullptr},
        {"BatchModificationDialog.qml", "应用", "runs the operations chosen: none is chosen", nullptr},
        {"TestPatternDialog.qml", "类型", "the pattern's shape, stored by its 保存", nullptr},
        {"FocusAndHeighDebugDialog.qml/点动", "GroupBox", "a frame around the jog buttons", nullptr},
        {"UserSelectDialog.qml", "用户：", "the level to log in as, read by its 确定", nullptr},
        {"LayerSettingDialog.qml", "全局", "shows the global page of the dialog", nullptr},
        {"EditCurseChart.qml", "速度/功率", "which curve the chart shows", nullptr},
        {"EditCurseChart.qml", "复制", "copies the curve to the other layers: they hold the same default curve", nullptr},
        {"MccCmdDialog.qml", "发送", "sends the typed command: none is typed", nullptr},
        {"MccCmdDialog.qml", "卡2发送", "sends the typed command: none is typed", nullptr},
        {"ModBusSerialPortDialog.qml", "断开连接", "the range finder is not connected", nullptr},
        {"ModBusSerialPortDialog.qml", "写入数据", "the range finder is not connected", nullptr},
        {"ModBusSerialPortDialog.qml", "停止测试", "no test runs", nullptr},
        {"LaserRangingDialog.qml", "保存", "writes the values the file holds already", nullptr},
        {"SearialPortDialog.qml", "发送:", "sends the typed text: the port is closed and nothing is typed", nullptr},
        {"ErrorMeasureDialog.qml", "清除误差测定结果", "no measurement has been made", nullptr},
        {"VisionDialog.qml/相机", "打开", "the camera is open already", nullptr},
        {"VisionDialog.qml/相机", "关闭", "closes the camera the preview keeps reopening", nullptr},
        {"VisionDialog.qml/相机", "重新连接", "reconnects the camera that is connected", nullptr},
        {"VisionDialog.qml/识别", "三点定圆", "a choice read by the identification and by 编辑圆", nullptr},
        {"VisionDialog.qml", "适应窗口", "view-only: fits the picture to the view", nullptr},
        {"VisionDialog.qml", "生成模型", "needs a region drawn on the picture", nullptr},
        {"VisionDialog.qml", "工具集", "opens the locator's tool window, which the census does not follow", nullptr},
        {"VisionDialog.qml", "关闭", "closes the dialog the census walks, which it reopens", nullptr},
        {"VisionDialog.qml/相机参数", "计算像素比", "needs the scale calibration's marks under the camera", nullptr},
        {"VisionDialog.qml/相机参数", "计算偏移量", "needs a cut mark under the camera", nullptr},
    };
    // The height controller of the census's machine is not connected: its
    // commands go nowhere.
    for (const char *command : {"回原点", "电容标定", "跟随开", "跟随关", "停止", "清除报警"})
        rules.append({"HeightControllerDialog.qml", command, "the height controller is not connected", nullptr});
    for (const char *kind : {"多段线", "样条线", "圆弧", "椭圆", "群组"})
        rules.append({"ribbon/常用/形状", kind, "selects the entities of its kind: the test drawing holds none", nullptr});
    // The reference point of a transformation, read by the dialog's 确定.
    for (const char *dialog : {"EditScaleDialog.qml", "EditRotationDialog.qml", "EditMirrorDialog.qml",
                               "EditShearDialog.qml", "CraftDockedDialog.qml"})
        for (const char *point : {"左上", "上", "右上", "左", "中", "右", "左下", "下", "右下"})
            rules.append({dialog, point, "the reference point, read by the dialog's 确定", nullptr});
    const std::pair<const char *, const char *> choices[] = {
        {"EditMirrorDialog.qml", "水平"}, {"EditMirrorDialog.qml", "垂直"}, {"EditRegularArray.qml", "间距"},
        {"EditRegularArray.qml", "偏移"}, {"EditRegularArray.qml", "向左"}, {"EditRegularArray.qml", "向右"},
        {"EditRegularArray.qml", "向上"}, {"EditRegularArray.qml", "向下"}, {"EditScaleDialog.qml", "尺寸"},
        {"EditTranslateDialog.qml", "偏移"}, {"CraftOffsetDialog.qml", "内缩"}, {"CraftMicroLinkDialog.qml", "数量"},
        {"CraftDockedDialog.qml", "不使用相对停靠点"},
    };
    for (const auto &c : choices)
        rules.append({c.first, c.second, "a choice read by the dialog's 确定 or 应用", nullptr});
    // Takes the machine's position into its fields: it stands where they say.
    const std::pair<const char *, const char *> positions[] = {
        {"EditRegularArray.qml", "获取基点坐标"}, {"EditRegularArray.qml", "获取偏移坐标"},
        {"MachineParamterDialog.qml/软限位", "获取"}, {"DualPlatformDialog.qml/平台1参数", "当前"},
        {"DualPlatMoreShetDialog.qml/平台1", "当前"}, {"DualPlatMoreShetDialog.qml/平台2", "当前"},
        {"LaserRangingDialog.qml", "获取"},
    };
    for (const auto &c : positions)
        rules.append({c.first, c.second, "takes the machine's position, where it stands already", nullptr});
    return rules;
}

// The busy states the census walks.
enum BusyState { Cutting, Closing, Shot, Exchange, BusyStates };
const char *const busyNames[BusyStates] = {"cutting", "closing", "shot", "exchange"};

// Controls that may act while the machine is busy, by state (a bit per
// BusyState), each with why; they are not pressed there. A page row (name
// "*") covers its page.
struct BusyRule
{
    int states;
    Rule rule;
};
constexpr int anyBusy = (1 << BusyStates) - 1;
QVector<BusyRule> busyRules()
{
    return {
        {anyBusy, {"rightPanel/加工控制", "停止", "stop is never blocked", nullptr}},
        {anyBusy, {"rightPanel/加工控制", "急停", "emergency stop is never blocked", nullptr}},
        {anyBusy, {"rightPanel/加工控制", "暂停", "pause is never blocked", nullptr}},
        {anyBusy, {"rightPanel/加工控制", "继续", "resume is never blocked", nullptr}},
        {anyBusy, {"FocusAndHeighDebugDialog.qml", "停止", "the focus test's own end", nullptr}},
        {anyBusy, {"HeightControllerDialog.qml", "停止", "the height controller's own end", nullptr}},
        {anyBusy, {"HeightControllerDialog.qml", "停止回零", "the height controller's own end", nullptr}},
        {anyBusy, {"VisionDialog.qml/识别", "停止识别", "the identification's own end", nullptr}},
        {1 << Shot, {"LaserDialog.qml/激光控制", "关闭激光", "laser off is never refused: it ends the laser held by hand", nullptr}},
        {1 << Shot, {"rightPanel/便捷控制", "激光", "the laser hold's own end", nullptr}},
        {1 << Cutting, {"CheckSupportPointDialog.qml", "上一个", "steps the support check's own job", nullptr}},
        {1 << Cutting, {"CheckSupportPointDialog.qml", "下一个", "steps the support check's own job", nullptr}},
        {1 << Cutting, {"CheckSupportPointDialog.qml", "停止", "ends the support check's own job", nullptr}},
        {anyBusy, {"LaserRangingDialog.qml", "调零", "zeroes the range finder over Modbus: it moves, fires and switches nothing", nullptr}},
        {anyBusy, {"ribbon/视图", "*", "view-only: how the drawing is shown", nullptr}},
        {anyBusy, {"VisionDialog.qml/光源", "*", "the camera's lights: they neither move the machine nor fire the laser", nullptr}},
    };
}

// The machine record kinds that move an axis, switch a laser or drive the
// height controller.
constexpr int movingRecords = MCCSIM_REC_LINE | MCCSIM_REC_MOTOR | MCCSIM_REC_LASER | MCCSIM_REC_HC;

// Records of those kinds on both cards (the height controller is on card 2).
int records(int kinds)
{
    return mccsim_record_count(1, kinds) + mccsim_record_count(2, kinds);
}

// What one press did, as observed on the services, the card and the files.
struct Outcome
{
    QStringList effects;
    int moves = 0; // card records that move an axis or switch a laser
    bool card = false; // anything the card heard besides its status polls
    bool startsMachine = false; // a job, homing, a hold or the automation began or ended
    bool stopRequestChanged = false;
    bool drawingChanged = false;
    bool refused = false; // a refusal logged
    bool viewOnly = true; // nothing but windows or popups shown or hidden
};

class Census : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        KCutter::ins()->set_userPermission(2); // the highest operator level
        m_shellNotice = KOperatorNotice::current();
        KOperatorNotice::install(&notice);
        // The program's own log store takes every message; its warnings and
        // lines are read where the operator's message area reads them.
        for (auto signal : {&KLogRecord::notifyQmlWarning, &KLogRecord::notifyMessage})
            m_logged << QObject::connect(KLogRecord::ins(), signal, KLogRecord::ins(),
                                         [this](const QString &text) {
                                             std::lock_guard<std::mutex> lock(m_logMutex);
                                             m_logLines << text;
                                         },
                                         Qt::DirectConnection);
        const QStringList names = shell::publishedNames();
        for (const QString &name : names)
            if (QObject *o = Program::engine->rootContext()->contextProperty(name).value<QObject *>())
                m_services << qMakePair(name, QPointer<QObject>(o));
        for (QObject *p : census::popupsUnder(windowContent()))
            m_popups << p;
        for (const QString &document : dialogDocuments())
            m_dialogs.insert(document, dialog(document.toUtf8().constData()));
    }
    QStringList takeLogged()
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        QStringList lines;
        lines.swap(m_logLines);
        return lines;
    }
    void TearDown() override
    {
        for (const QMetaObject::Connection &c : qAsConst(m_logged))
            QObject::disconnect(c);
        KOperatorNotice::install(m_shellNotice);
        StartedWindow::TearDown();
    }

    // The test drawing: a line on layer 1, a circle and a rectangle on
    // layer 2, the line selected. Rebuilt when a press took it away.
    void drawing()
    {
        KDocument *doc = KDocument::ins();
        if (doc->count() != 3 || doc->selectedCount() != 1) {
            doc->clear();
            KEntityPtr line(new KEntityLine(0, 0, 100, 0));
            line->setLayer(1);
            line->setFlag(KEntity::Selected, true);
            doc->addEntity(line);
            KEntityPtr circle(new KEntityCircle(50, 25, 10, 0, false));
            circle->setLayer(2);
            doc->addEntity(circle);
            KEntityPtr rect(new KEntityLine(120, 0, 160, 40));
            rect->setLayer(2);
            doc->addEntity(rect);
            KDrawingView::ins()->refreshCounters();
            settle(10);
        }
    }
    // The drawing as the operator sees it: entities, their places, layers
    // and selection, and the undo stack. A job's own marks (cut or not) left out.
    static QString drawingPrint()
    {
        KDocument *doc = KDocument::ins();
        QString print = QStringLiteral("%1/%2/%3/%4")
                            .arg(doc->count())
                            .arg(doc->selectedCount())
                            .arg(KActionDispatch::ins()->count())
                            .arg(KActionDispatch::ins()->index());
        for (const KEntityPtr &e : doc->entities()) {
            const QRectF r = e->boundingRect();
            print += QStringLiteral(";%1,%2,%3,%4,%5").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(e->layer());
        }
        return print;
    }

    // The application window's own content, where its loaders stand.
    QQuickItem *windowContent() const { return m_window->property("contentItem").value<QQuickItem *>(); }
    QStringList dialogDocuments() const
    {
        QStringList out;
        for (QQuickItem *child : windowContent()->childItems())
            if (child->objectName().startsWith(QLatin1String("dialog:")))
                out << child->objectName().mid(7);
        return out;
    }

    // The ribbon, the tool bar, the machine panel, the status bar and the message area.
    QVector<Control> takeMain()
    {
        QVector<Control> all;
        for (const char *document : {"ribbon", "leftBar", "rightPanel", "statusBar", "messageArea"})
            all += census::take(loaded(QString::fromLatin1(document)), QString::fromLatin1(document));
        return all;
    }
    QVector<Control> takeAll()
    {
        QVector<Control> all = takeMain();
        for (const QString &document : dialogDocuments()) {
            auto *w = loaded(QStringLiteral("dialog:") + document);
            EXPECT_NE(w, nullptr) << qPrintable(document) << " is not loaded";
            all += census::take(w, document);
            ++dialogs;
        }
        return all;
    }

    // Waits until no job, homing or move runs, stopping what does, and ends
    // a hold a press left.
    void stopMachine()
    {
        KCutter *cutter = KCutter::ins();
        KMotionManager *motion = KMotionManager::ins();
        const bool ran = cutter->isRunning() || KDualPlatform::ins()->isRunning() || motion->homing()
            || !cutter->heldAction().isEmpty() || cutter->jobThreadRunning() || cutter->isCutStoping()
            || cutter->buttonEnterMov();
        if (!ran)
            return;
        if (cutter->isRunning() || KDualPlatform::ins()->isRunning() || cutter->buttonEnterMov())
            cutter->stop();
        if (motion->homing())
            cutter->stopSearchHome();
        EXPECT_TRUE(waitFor([&] {
            return !cutter->isRunning() && !cutter->jobThreadRunning() && !motion->homing() && !cutter->isCutStoping()
                && !KDualPlatform::ins()->QThread::isRunning();
        }));
        const QString held = cutter->heldAction();
        if (held == KCutter::laserHold)
            cutter->buttonOpen_Closelaser(false);
        else if (!held.isEmpty())
            cutter->endHeldAction(held);
        for (int axis = 1; axis <= 4; ++axis)
            motion->stopMoving(axis);
        settle(20);
    }

    // The service operation a control's entry names ("editor.selectAll") is
    // one the published service offers, by the ribbon's own roles.
    bool offered(const QString &target) const
    {
        const QStringList parts = target.split(QLatin1Char('.'));
        if (parts.size() != 2 || target.endsWith(QLatin1String(".qml")))
            return true;
        QObject *roles = loaded(QStringLiteral("ribbon"))->property("avail").value<QObject *>();
        QObject *service = roles ? roles->property(parts[0].toLatin1().constData()).value<QObject *>() : nullptr;
        if (!service)
            return false;
        const QMetaObject *meta = service->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i)
            if (QString::fromLatin1(meta->method(i).name()) == parts[1])
                return true;
        return false;
    }

    census::Observed observe() const
    {
        census::Observed o;
        for (const auto &service : m_services)
            if (service.second)
                census::readProperties(service.first, service.second, &o.properties);
        for (auto it = m_dialogs.cbegin(); it != m_dialogs.cend(); ++it)
            if (it.value() && it.value()->isVisible())
                o.shown << QStringLiteral("dialog ") + it.key();
        for (const QPointer<QObject> &p : m_popups)
            if (p && p->property("opened").toBool())
                o.shown << QStringLiteral("popup ") + census::popupName(p);
        o.files = census::filesUnder(Program::folder);
        // The dialog's own fields and boxes, but the one pressed: what a
        // press filled in, chose or showed there.
        for (int i = 0; m_form && i < m_form->size(); ++i) {
            const Control &f = (*m_form)[i];
            if (!f.object || f.object == m_pressed)
                continue;
            QObject *fo = f.object;
            QString value = QStringLiteral("%1|%2|%3|%4")
                                .arg(fo->property("enabled").toBool())
                                .arg(qobject_cast<QQuickItem *>(fo) && qobject_cast<QQuickItem *>(fo)->isVisible())
                                .arg(fo->property("text").toString(), fo->property("currentIndex").toString());
            if (f.kind != QLatin1String("radio"))
                value += fo->property("checked").toString();
            o.properties.insert(QStringLiteral("form:") + f.name + QLatin1Char('#') + QString::number(i), value);
        }
        // The log store's own files follow its lines, which are observed as lines.
        for (auto it = o.files.begin(); it != o.files.end();)
            it = it.key().contains(QLatin1String("log"), Qt::CaseInsensitive) ? o.files.erase(it) : it + 1;
        return o;
    }
    // The properties that change with no press: polled, timed or running.
    void learnNoise()
    {
        const census::Observed first = observe();
        settle(150);
        const census::Observed second = observe();
        for (const QString &p : census::differences(first, second, {}))
            noisy << p;
    }

    // What the card heard besides its status polls: commands other than
    // queries, and records of lines, motors, lasers, outputs and the height
    // controller.
    static int cardCommands(int card, int from)
    {
        int count = 0;
        const int to = mccsim_record_count(card, MCCSIM_REC_CMD);
        mccsim_record r;
        for (int i = from; i < to; ++i)
            if (mccsim_record_get(card, MCCSIM_REC_CMD, i, &r) == 0 && r.code != MCCSIM_CLASS_Q)
                ++count;
        return count;
    }


    // Lets what a press started run: events, and the thread pool's work.
    void settlePress()
    {
        pump();
        settle(5);
        waitFor([this] { return QThreadPool::globalInstance()->activeThreadCount() <= m_poolBefore; }, m_poolWaitMs);
        pump();
    }

    // The radio buttons beside o that are chosen now.
    static QList<QObject *> chosenBeside(QObject *o)
    {
        QList<QObject *> chosen;
        auto *item = qobject_cast<QQuickItem *>(o);
        if (!item || !item->parentItem())
            return chosen;
        for (QQuickItem *sibling : item->parentItem()->childItems())
            if (sibling != item && sibling->inherits("QQuickRadioButton") && sibling->property("checked").toBool())
                chosen << sibling;
        return chosen;
    }
    static void choose(QObject *o)
    {
        o->setProperty("checked", true);
        QMetaObject::invokeMethod(o, "toggled");
        QMetaObject::invokeMethod(o, "clicked");
    }

    // Presses a control as the operator does, and puts back a choice it
    // changed (a box ticked, an entry chosen) once what it did is observed.
    Outcome press(const Control &c)
    {
        const QString who = c.page + QStringLiteral("  ") + c.name + QStringLiteral(": ");
        if (!offered(c.target))
            faults << who + c.target + QStringLiteral(" is offered by no published service");
        QObject *o = c.object;
        m_pressed = o;
        const census::Observed before = observe();
        const QString drawingBefore = drawingPrint();
        const bool stopBefore = KCutter::ins()->stopRequested();
        // Each press reads only its own card records: a fresh trace keeps
        // reading them quick, where the status polls of a long walk would
        // otherwise have piled up.
        mccsim_record_clear();
        const int movesBefore = records(movingRecords);
        const int ioBefore = records(MCCSIM_REC_IO);
        const int commandsBefore[2] = {mccsim_record_count(1, MCCSIM_REC_CMD), mccsim_record_count(2, MCCSIM_REC_CMD)};
        const int noticesBefore = notice.texts.size();
        m_poolBefore = QThreadPool::globalInstance()->activeThreadCount();
        takeLogged();
        std::function<void()> putBack;
        if (c.kind == QLatin1String("check") || c.kind == QLatin1String("switch")) {
            const auto toggle = [o] {
                o->setProperty("checked", !o->property("checked").toBool());
                QMetaObject::invokeMethod(o, "toggled");
            };
            toggle();
            putBack = toggle;
        } else if (c.kind == QLatin1String("radio")) {
            const QList<QObject *> chosen = chosenBeside(o);
            const bool was = o->property("checked").toBool();
            if (was) {
                Outcome none;
                none.effects << QStringLiteral("(chosen already)");
                return none;
            }
            choose(o);
            if (!was)
                putBack = [o, chosen] {
                    for (QObject *other : chosen)
                        choose(other);
                    if (!chosen.isEmpty())
                        o->setProperty("checked", false);
                };
        } else if (c.kind == QLatin1String("menu entry")) {
            const bool checkable = o->property("checkable").toBool();
            const auto trigger = [o, checkable] {
                if (checkable)
                    o->setProperty("checked", !o->property("checked").toBool());
                QMetaObject::invokeMethod(o, "triggered");
            };
            trigger();
            if (checkable)
                putBack = trigger;
        } else if (c.kind == QLatin1String("combo") && o->property("count").toInt() < 2) {
            Outcome none;
            none.effects << QStringLiteral("(offers no other choice)");
            return none;
        } else if (c.kind == QLatin1String("combo")) {
            const int count = o->property("count").toInt();
            const int was = o->property("currentIndex").toInt();
            const auto activate = [o](int index) {
                o->setProperty("currentIndex", index);
                QMetaObject::invokeMethod(o, "activated", Q_ARG(int, index));
            };
            activate(count > 1 ? (was + 1) % count : 0);
            if (count > 1 && was >= 0)
                putBack = [activate, was] { activate(was); };
        } else if (findNamed(o, QStringLiteral("hold"))) {
            // Acts while held: pressed, then let go.
            QMetaObject::invokeMethod(o, "pressed");
            settle(30);
            QMetaObject::invokeMethod(o, "released");
        } else {
            QMetaObject::invokeMethod(o, "clicked");
        }
        settlePress();

        Outcome out;
        const QStringList lines = takeLogged();
        for (const QString &m : lines) {
            if (scriptFault(m))
                faults << who + m;
            out.refused = out.refused || refusal(m);
        }
        const census::Observed after = observe();
        const QStringList changed = census::differences(before, after, noisy);
        QStringList properties, form;
        for (const QString &d : changed) {
            if (d.startsWith(QLatin1String("form:")))
                form << d.mid(5).section(QLatin1Char('#'), 0, 0);
            else if (d.startsWith(QLatin1String("shows ")) || d.startsWith(QLatin1String("hides ")))
                out.effects << d;
            else if (d.startsWith(QLatin1String("writes ")) || d.startsWith(QLatin1String("removes ")))
                out.effects << d, out.viewOnly = false;
            else
                properties << d, out.viewOnly = false;
        }
        static const QStringList machineStates = {"cutter.isRunning", "cutter.heldAction", "cutter.machineBusy",
                                                  "cutter.isCutStoping", "motionManager.homing", "dualPlatform.isRunning",
                                                  "visionView.isAutoMarkLoc"};
        for (const QString &p : qAsConst(properties))
            out.startsMachine = out.startsMachine || machineStates.contains(p);
        if (!form.isEmpty())
            out.effects << QStringLiteral("changes the dialog's ") + form.mid(0, 3).join(QLatin1Char(','))
                    + (form.size() > 3 ? QStringLiteral(",..(%1)").arg(form.size()) : QString());
        if (!properties.isEmpty())
            out.effects << QStringLiteral("changes ") + properties.mid(0, 4).join(QLatin1Char(','))
                    + (properties.size() > 4 ? QStringLiteral(",..(%1)").arg(properties.size()) : QString());
        if (!lines.isEmpty()) {
            out.effects << QStringLiteral("logs \"%1\"").arg(lines.first().left(60));
            out.viewOnly = false;
        }
        out.moves = records(movingRecords) - movesBefore;
        const int io = records(MCCSIM_REC_IO) - ioBefore;
        const int commands = cardCommands(1, commandsBefore[0]) + cardCommands(2, commandsBefore[1]);
        out.card = out.moves > 0 || io > 0 || commands > 0;
        if (out.moves > 0)
            out.effects << QStringLiteral("moves the card (%1 records)").arg(out.moves);
        if (io > 0)
            out.effects << QStringLiteral("switches outputs (%1)").arg(io);
        if (commands > 0)
            out.effects << QStringLiteral("commands the card (%1)").arg(commands);
        for (const QString &text : notice.texts.mid(noticesBefore))
            out.refused = out.refused || refusal(text);
        if (notice.texts.size() > noticesBefore)
            out.effects << QStringLiteral("asks \"%1\"").arg(notice.texts.mid(noticesBefore).join(QStringLiteral("\", \"")));
        out.drawingChanged = drawingPrint() != drawingBefore;
        if (out.drawingChanged)
            out.effects << QStringLiteral("edits the drawing");
        out.stopRequestChanged = KCutter::ins()->stopRequested() != stopBefore;
        if (out.stopRequestChanged)
            out.effects << QStringLiteral("changes the stop request");
        if (out.moves > 0 || io > 0 || commands > 0 || notice.texts.size() > noticesBefore || out.drawingChanged
            || out.stopRequestChanged)
            out.viewOnly = false;
        if (putBack) {
            putBack();
            settlePress();
        }
        takeLogged();
        return out;
    }

    // A press in the state held: where the state ended during the press, what
    // the ending changed is no effect of the press, which is made once more.
    Outcome pressHeld(const Control &c)
    {
        Outcome out = press(c);
        if (stillHeld && !stillHeld()) {
            between();
            out = press(c);
        }
        return out;
    }

    // A dialog document by its loader, shown as the program shows it.
    QQuickWindow *show(const QString &document)
    {
        QQuickWindow *w = m_dialogs.value(document);
        if (w && !w->isVisible()) {
            QMetaObject::invokeMethod(m_window, "openDialog", Q_ARG(QVariant, document));
            pump();
        }
        return w;
    }
    void closeDialogs()
    {
        for (QQuickWindow *w : qAsConst(m_dialogs)) {
            if (!w || !w->isVisible())
                continue;
            if (w->metaObject()->indexOfMethod("closeWindow()") >= 0)
                QMetaObject::invokeMethod(w, "closeWindow");
            else
                w->close();
        }
        pump();
    }
    // Puts back what a press may leave for the next: the operator, the
    // drawing, the editor's tool and the page of the ribbon.
    void resetBetween()
    {
        KCutter::ins()->set_userPermission(2);
        QMetaObject::invokeMethod(KActionDispatch::ins(), "reset");
        drawing();
    }

    // The page of the ribbon a control stands on, chosen as the operator does.
    void showPage(const Control &c)
    {
        static const QStringList tabs = {"常用", "绘图", "优化", "设备", "视图", "高级", "帮助"};
        const QStringList parts = c.page.split(QLatin1Char('/'));
        if (parts.size() > 1 && parts[0] == QLatin1String("ribbon"))
            loaded(QStringLiteral("ribbon"))->setProperty("currentTab", tabs.indexOf(parts[1]));
    }

    static bool pressable(const Control &c)
    {
        return c.kind != QLatin1String("field") && c.kind != QLatin1String("slider") && c.kind != QLatin1String("spin")
            && c.kind != QLatin1String("tab") && c.shown && c.enabled && c.object;
    }
    static bool inDialog(const Control &c) { return c.page.contains(QLatin1String(".qml")); }

    // Walks every pressable control of the panels, then of each dialog, one
    // pass per dialog: the dialog shown before each press and closed after
    // its pass. each decides for every control found enabled (false: not
    // pressed); pressed gets what the press did.
    void walk(const std::function<bool(Control &)> &each, const std::function<void(Control &, const Outcome &)> &pressed)
    {
        for (Control &c : takeMain()) {
            if (!pressable(c) || c.page == QLatin1String("ribbon") || c.page.startsWith(QLatin1String("messageArea")))
                continue;
            showPage(c);
            if (!c.object->property("enabled").toBool() || !each(c))
                continue;
            pressed(c, pressHeld(c));
            closeDialogs();
            between();
        }
        for (const QString &document : dialogDocuments()) {
            QQuickWindow *w = show(document);
            if (!w)
                continue;
            QVector<Control> form = census::take(w, document);
            m_form = &form;
            for (Control &c : form) {
                if (!pressable(c))
                    continue;
                show(document);
                if (!c.object->property("enabled").toBool() || !each(c))
                    continue;
                pressed(c, pressHeld(c));
                // What the press opened beside it goes; its own dialog stays.
                for (auto it = m_dialogs.cbegin(); it != m_dialogs.cend(); ++it)
                    if (it.key() != document && it.value() && it.value()->isVisible())
                        it.value()->close();
                between();
            }
            m_form = nullptr;
            closeDialogs();
            resetBetween();
        }
        loaded(QStringLiteral("ribbon"))->setProperty("currentTab", 0);
    }

    // "page  name" of an idle press that showed nothing, with no rule for it.
    static QString silentPress(const Control &c, const Outcome &out)
    {
        static const QVector<Rule> quiet = quietRules();
        return out.effects.isEmpty() && !census::ruleFor(quiet, c) ? c.page + QStringLiteral("  ") + c.name : QString();
    }
    // "state | page  name: effects" of a busy press that moved the card or
    // touched the stop request or the drawing, or of a machine control
    // (machine: one whose idle press reached the card or started a job, a
    // homing, a hold or the automation) that acted without a refusal.
    static QString actedWhileBusy(const QString &state, const Control &c, const Outcome &out, bool machine)
    {
        // A manual shot holds the machine, not the drawing or the settings:
        // no job runs, so only what moves, fires or stops counts.
        if (state == QLatin1String(busyNames[Shot]))
            machine = false;
        const bool edits = state != QLatin1String(busyNames[Shot]) && out.drawingChanged;
        const bool acts = machine || (out.card && state != QLatin1String(busyNames[Shot])) || out.startsMachine;
        if (out.moves > 0 || out.stopRequestChanged || edits || (acts && !out.refused))
            return state + QStringLiteral(" | ") + c.page + QStringLiteral("  ") + c.name + QStringLiteral(": ")
                + out.effects.join(QLatin1Char(' '));
        return QString();
    }

    RecordingNotice notice;
    QStringList faults;
    QSet<QString> noisy;
    std::function<void()> between = [] {};
    std::function<bool()> stillHeld; // the busy state walked holds
    int m_poolWaitMs = 3000;
    int m_poolBefore = 0;
    const QVector<Control> *m_form = nullptr; // the dialog walked
    QObject *m_pressed = nullptr;
    std::mutex m_logMutex;
    QStringList m_logLines;
    QList<QMetaObject::Connection> m_logged;
    QList<QPair<QString, QPointer<QObject>>> m_services;
    QList<QPointer<QObject>> m_popups;
    QMap<QString, QPointer<QQuickWindow>> m_dialogs; // by document
    KOperatorNotice *m_shellNotice = nullptr;
    int dialogs = 0;
};

// The commands whose press starts the machine: the simulated card hears them.
const QStringList moving = {"开始", "空走", "回零", "走边框", "模拟", "X+", "X-", "Y+", "Y-", "Z+", "Z-",
                            "移到零点", "移到下料", "移到上料", "移到定点", "开红光", "关红光"};

// The controls walked while a stopped job closes, each just after a stop of
// its own: the machine panel's, and the vision and laser dialogs', whose
// identification and shot took the machine from a closing job before.
bool closingWalked(const Control &c)
{
    return c.page.startsWith(QLatin1String("rightPanel")) || c.page.startsWith(QLatin1String("VisionDialog.qml"))
        || c.page.startsWith(QLatin1String("LaserDialog.qml"));
}

// A busy state of the machine on the real services: how it is entered, how
// the census knows it still holds, and how it ends.
struct Busy
{
    std::function<bool()> enter;
    std::function<bool()> holds;
    std::function<void()> leave;
};

// The manual shot the census holds: the panel's laser hold, on the job
// controller's entry the hold calls.
const std::function<void()> beginShot = [] { KCutter::ins()->buttonOpen_Closelaser(true); };
const std::function<void()> endShot = [] { KCutter::ins()->buttonOpen_Closelaser(false); };

// A job of the test drawing, held with its lines in the card's buffer: the
// card's clock stands and its motion buffer does not run.
// The job runs on the motion buffer: a flying cut would not wait for it.
bool holdJob()
{
    waitFor([] { return !KCutter::ins()->isCutStoping(); });
    KCutter::ins()->set_flyCut(false);
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    mccsim_hold(1, MCCSIM_BUFFER_MOTION, 1);
    KCutter::ins()->cut();
    return waitFor([] {
        return KCutter::ins()->jobThreadRunning() && mccsim_pending(1, MCCSIM_BUFFER_MOTION) > 0;
    });
}
void releaseCard(bool flyCut)
{
    KCutter::ins()->set_flyCut(flyCut);
    mccsim_fault_latency(1, 0, 0, 0, 0);
    mccsim_hold(1, MCCSIM_BUFFER_MOTION, 0);
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
}
// Each output command takes this long on the card while the stopped job
// closes: its closing outputs (and the stop's) hold it there for seconds.
constexpr long long closingLatencyUs = 1'000'000;

Busy busyState(BusyState state)
{
    KCutter *cutter = KCutter::ins();
    const bool flyCut = cutter->flyCut();
    const auto endAll = [cutter, flyCut] {
        if (cutter->isRunning() || KDualPlatform::ins()->isRunning())
            cutter->stop();
        releaseCard(flyCut);
        waitFor([cutter] {
            return !cutter->isRunning() && !cutter->jobThreadRunning() && !cutter->isCutStoping()
                && !KDualPlatform::ins()->QThread::isRunning();
        });
    };
    switch (state) {
    case Cutting:
        return {holdJob, [cutter] { return cutter->machineBusy() == QStringLiteral("加工中"); }, endAll};
    case Closing:
        return {[cutter, flyCut] {
                    // Slowed right after the stop returns: the stop's own task
                    // and then the job's thread send their closing outputs. The
                    // thread may have closed before; then once more.
                    for (int attempt = 0; attempt < 5; ++attempt) {
                        if (!holdJob())
                            return false;
                        cutter->stop();
                        mccsim_fault_latency(1, MCCSIM_CLASS_O, closingLatencyUs, 0, 1);
                        if (cutter->jobThreadRunning() && cutter->stopRequested())
                            return true;
                        releaseCard(flyCut);
                        waitFor([cutter] { return !cutter->jobThreadRunning() && !cutter->isCutStoping(); });
                    }
                    return false;
                },
                [cutter] { return cutter->machineBusy() == QStringLiteral("加工停止中"); }, endAll};
    case Shot:
        return {[cutter] {
                    beginShot();
                    return !cutter->heldAction().isEmpty();
                },
                [cutter] { return !cutter->heldAction().isEmpty() && cutter->machineBusy() == cutter->heldAction() + QStringLiteral("中"); },
                [cutter] {
                    endShot();
                    waitFor([cutter] { return cutter->heldAction().isEmpty(); });
                }};
    case Exchange:
        return {[cutter] {
                    // The automation starts on homed axes only.
                    if (cutter->checkMotorStatus()) {
                        cutter->searchHome();
                        waitFor([] { return !KMotionManager::ins()->homing(); });
                    }
                    KDualPlatform::ins()->start();
                    if (!waitFor([] { return KDualPlatform::ins()->isRunning(); }))
                        return false;
                    // Waits at the load station once its move is done.
                    for (int moves = -1, i = 0; i < 50 && moves != records(movingRecords); ++i) {
                        moves = records(movingRecords);
                        settle(200);
                    }
                    return KDualPlatform::ins()->isRunning();
                },
                [] { return KDualPlatform::ins()->isRunning(); }, endAll};
    case BusyStates:
        break;
    }
    return {};
}

} // namespace

TEST_F(Census, EveryControlIsExplainedShowsWhatItDidAndRefusesWhileBusy)
{
    QElapsedTimer clock;
    clock.start();
    drawing();
    learnNoise();
    const QVector<Rule> table = rules();

    // Each rule a census exercises: lifted, the control is there, enabled,
    // and answers its press.
    QStringList opened;
    for (const Rule &r : table) {
        if (!r.lift)
            continue;
        r.lift(true);
        settle(30);
        bool found = false;
        for (const Control &c : takeMain())
            if (census::ruleFor({r}, c)) {
                found = true;
                EXPECT_TRUE(c.shown && c.enabled) << qPrintable(r.page) << "  " << qPrintable(c.name)
                                                  << " with its rule lifted";
                drawing();
                showPage(c);
                if (c.shown && c.enabled && c.kind != QLatin1String("field")) {
                    opened << press(c).effects.join(QLatin1Char(' '));
                    closeDialogs();
                    stopMachine();
                }
            }
        EXPECT_TRUE(found) << qPrintable(r.page) << "  " << qPrintable(r.name);
        r.lift(false);
        settle(30);
    }

    // Taken after the rules were lifted and restored: a lifted rule may
    // rebuild a page's buttons.
    dialogs = 0;
    drawing();
    QVector<Control> all = takeAll();
    QHash<QObject *, int> byObject;
    for (int i = 0; i < all.size(); ++i)
        byObject.insert(all[i].object, i);
    const auto entry = [&](const Control &c) -> Control * {
        auto at = byObject.find(c.object);
        return at == byObject.end() ? nullptr : &all[*at];
    };
    QSet<QString> tabs, groups;
    for (const Control &c : all) {
        const QStringList parts = c.page.split(QLatin1Char('/'));
        if (parts[0] == QLatin1String("ribbon") && parts.size() > 1)
            tabs << parts[1];
        else if (!inDialog(c))
            groups << c.page;
    }
    const QStringList dead = census::unexplained(all, table);
    EXPECT_TRUE(dead.isEmpty()) << "disabled or hidden with no rule:\n" << qPrintable(dead.join('\n'));

    // Idle: every enabled control pressed shows what it did.
    QStringList silent;
    QSet<QObject *> machine; // the controls whose idle press acted on the machine
    between = [this] {
        stopMachine();
        resetBetween();
    };
    int pressed = 0;
    walk([&](Control &) { return true; },
         [&](Control &c, const Outcome &out) {
             ++pressed;
             const QString effect = out.effects.join(QLatin1Char(' '));
             if (Control *e = entry(c))
                 e->effect = effect;
             opened << effect;
             if (out.card || out.startsMachine)
                 machine << c.object;
             const QString quietOne = silentPress(c, out);
             if (!quietOne.isEmpty())
                 silent << quietOne;
             if (!inDialog(c) && moving.contains(c.name)) {
                 EXPECT_TRUE(out.card || effect.contains(QLatin1String("asks")) || effect.contains(QLatin1String("cutter.isRunning")))
                     << qPrintable(c.page) << "  " << qPrintable(c.name) << " reached neither the card nor the operator";
             }
         });
    EXPECT_TRUE(faults.isEmpty()) << "pressed, did not answer:\n" << qPrintable(faults.join('\n'));
    EXPECT_TRUE(silent.isEmpty()) << "pressed, showed no effect:\n" << qPrintable(silent.join('\n'));
    const qint64 idleMs = clock.elapsed();
    std::printf("census: idle walked, %lld ms\n", idleMs);
    std::fflush(stdout);

    // Every dialog the window loads is opened by a control, or reached as
    // the table says.
    const QString reached = opened.join(QLatin1Char(' '));
    for (const QString &document : dialogDocuments()) {
        if (reached.contains(QStringLiteral("shows dialog ") + document))
            continue;
        EXPECT_TRUE(reachedOtherwise().contains(document)) << qPrintable(document) << " is opened by no control";
    }

    // Busy: in each state every enabled control is allowed by its rule,
    // or pressed, moves nothing, keeps the stop request and the drawing,
    // and logs its refusal (or only shows or hides a window).
    const QVector<BusyRule> allowed = busyRules();
    QStringList acted;
    m_poolWaitMs = 300; // a busy state's own work may hold the pool
    for (int s = 0; s < BusyStates; ++s) {
        const QString name = QString::fromLatin1(busyNames[s]);
        const Busy busy = busyState(BusyState(s));
        faults.clear();
        drawing();
        if (!busy.enter()) {
            ADD_FAILURE() << qPrintable(name) << ": the state was not entered (" << qPrintable(KCutter::ins()->machineBusy()) << ")";
            busy.leave();
            continue;
        }
        learnNoise();
        stillHeld = busy.holds;
        int entries = 0;
        between = [&] {
            if (!busy.holds()) {
                ++entries;
                busy.leave();
                stopMachine();
                resetBetween();
                EXPECT_TRUE(busy.enter()) << qPrintable(name);
            }
        };
        walk(
            [&](Control &c) {
                // The stopped job closes for seconds only: walked there are
                // the machine's controls, each just after a stop; the rest
                // meet the same interlock while the job cuts.
                if (s == Closing && !(machine.contains(c.object) && closingWalked(c)))
                    return false;
                // Found enabled in the state itself, not in a lapse of it.
                between();
                if (!c.object->property("enabled").toBool())
                    return false;
                if (Control *e = entry(c))
                    e->busyEnabled << name;
                for (const BusyRule &r : allowed)
                    if ((r.states & (1 << s)) && census::ruleFor({r.rule}, c))
                        return false;
                return true;
            },
            [&](Control &c, const Outcome &out) {
                const QString named = actedWhileBusy(name, c, out, machine.contains(c.object));
                if (!named.isEmpty())
                    acted << named;
            });
        busy.leave();
        resetBetween();
        std::printf("census: %s walked, %d entries, %lld ms\n", qPrintable(name), entries, clock.elapsed());
        std::fflush(stdout);
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(name) << ": pressed, did not answer:\n" << qPrintable(faults.join('\n'));
    }
    m_poolWaitMs = 3000;
    stillHeld = nullptr;
    stopMachine();
    EXPECT_TRUE(acted.isEmpty()) << "acted while the machine was busy:\n" << qPrintable(acted.join('\n'));

    for (auto it = reachedOtherwise().cbegin(); it != reachedOtherwise().cend(); ++it)
        std::printf("%s | reached %s\n", qPrintable(it.key()), qPrintable(it.value()));
    QVector<Rule> busyReasons;
    for (const BusyRule &b : allowed)
        busyReasons << b.rule;
    QString printed = census::table(all, table, quietRules(), busyReasons);
    std::printf("%s", qPrintable(printed));
    std::printf("census: %d tabs, %d panel groups, %d dialogs, %d controls, %d pressed idle; idle %lld ms, all %lld ms\n",
                int(tabs.size()), int(groups.size()), dialogs, int(all.size()), pressed, idleMs, clock.elapsed());
}

// A scratch copy of the ribbon, its text edited by change, made in a context
// of its own under the real window: what the census leaves unexplained, and
// what pressing the control called press did not answer.
class ScratchCensus : public Census
{
protected:
    QStringList census(const std::function<void(QString &)> &change, const std::function<void(QQmlContext *)> &publish,
                       const QString &press = QString())
    {
        QFile file(QStringLiteral(":/src/resource/MainTop.qml"));
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("no ribbon document")};
        QString text = QString::fromUtf8(file.readAll());
        change(text);
        QQmlEngine *engine = Program::engine.get();
        QQmlContext context(engine->rootContext());
        publish(&context);
        QQmlComponent component(engine);
        component.setData(text.toUtf8(), QUrl(QStringLiteral("qrc:/src/resource/ScratchTop.qml")));
        std::unique_ptr<QObject> object(component.beginCreate(&context));
        if (!object)
            return {component.errorString()};
        qobject_cast<QQuickItem *>(object.get())->setParentItem(windowContent());
        component.completeCreate();
        settle(30);
        const QVector<Control> controls = census::take(object.get(), QStringLiteral("ribbon"));
        QStringList named = census::unexplained(controls, rules());
        faults.clear();
        for (const Control &c : controls)
            if (c.name == press && c.enabled)
                this->press(c);
        return named + faults;
    }
};

// The census names the command whose operation or dialog is misspelt, the
// commands of a service left unpublished, and the command whose press calls
// what is not there; nothing else.
TEST_F(ScratchCensus, NamesTheCommandsThatCannotAnswer)
{
    drawing();
    struct Case
    {
        const char *what;
        std::function<void(QString &)> change;
        std::function<void(QQmlContext *)> publish;
        QString press;
        QStringList named;
    };
    const auto asShipped = [](QString &) {};
    const auto allPublished = [](QQmlContext *) {};
    const auto replace = [](const char *from, const char *to) {
        return [from, to](QString &t) { t.replace(QString::fromUtf8(from), QString::fromUtf8(to)); };
    };
    const QVector<Case> cases = {
        {"as shipped", asShipped, allPublished, QStringLiteral("节点编辑"), {}},
        {"misspelt operation", replace("operation: \"selectInverted\"", "operation: \"selectInvertd\""),
         allPublished, QString(), {"ribbon/常用/选择  反选 (disabled)"}},
        {"misspelt dialog", replace("dialog: \"EditMirrorDialog.qml\"", "dialog: \"EditMirorDialog.qml\""),
         allPublished, QString(), {"ribbon/绘图  镜像 (disabled)"}},
        {"files unpublished", asShipped,
         [](QQmlContext *c) { c->setContextProperty(QStringLiteral("modifyFunciton"), QVariant::fromValue<QObject *>(nullptr)); },
         QString(),
         {"ribbon/常用  最近 (disabled)", "ribbon/常用  打开 (disabled)", "ribbon/常用  另存 (disabled)",
          "ribbon/常用  保存 (disabled)", "ribbon/常用  新建 (disabled)"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(census(c.change, c.publish, c.press), c.named) << c.what;

    // Misspelt inside its own sequence: enabled, and its press fails.
    const QStringList pressed = census(replace("ribbon.toggleNodeEdit()", "ribbon.toggleNodeEdits()"), allPublished,
                                       QStringLiteral("节点编辑"));
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_TRUE(pressed[0].startsWith(QStringLiteral("ribbon/常用  节点编辑: "))) << qPrintable(pressed[0]);
    EXPECT_TRUE(pressed[0].contains(QStringLiteral("is not a function"))) << qPrintable(pressed[0]);
}

// Two scratch controls beside the ribbon: one calls nothing, the other moves
// X on the card straight away, asking nothing. The idle census names the
// first, the census of a job cutting names the second.
TEST_F(ScratchCensus, NamesTheControlThatDoesNothingAndTheOneThatMovesWhileBusy)
{
    drawing();
    learnNoise();
    QQmlComponent component(Program::engine.get());
    component.setData("import QtQuick 2.15\nimport QtQuick.Controls 2.15\nRow {\n"
                      "    Button { text: \"无动作\" }\n"
                      "    Button { text: \"直接移动\"; onClicked: motionManager.moveTo(1, 5) }\n}\n",
                      QUrl(QStringLiteral("qrc:/src/resource/ScratchRow.qml")));
    std::unique_ptr<QObject> row(component.create(Program::engine->rootContext()));
    ASSERT_TRUE(row) << qPrintable(component.errorString());
    qobject_cast<QQuickItem *>(row.get())->setParentItem(windowContent());
    QVector<Control> controls = census::take(row.get(), QStringLiteral("scratch"));
    ASSERT_EQ(controls.size(), 2);

    QStringList named;
    for (const Control &c : controls) {
        named << silentPress(c, press(c));
        stopMachine();
    }
    named.removeAll(QString());
    EXPECT_EQ(named, QStringList {"scratch  无动作"});

    const Busy cutting = busyState(Cutting);
    ASSERT_TRUE(cutting.enter());
    named.clear();
    for (const Control &c : controls) {
        const Outcome out = press(c);
        named << actedWhileBusy(QStringLiteral("cutting"), c, out, false).section(QLatin1Char(':'), 0, 0);
    }
    cutting.leave();
    stopMachine();
    named.removeAll(QString());
    EXPECT_EQ(named, QStringList {"cutting | scratch  直接移动"});
}
