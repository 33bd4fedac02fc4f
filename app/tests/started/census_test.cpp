// The census of the started program: every control of the ribbon, the
// panels, the canvas, the status bar, the message area and the dialogs, and
// every key of the pendant and of the touch panel, on each machine the
// program serves (the plain one; the extended one with two tables, the
// "bex_ra" customer, vision, a height controller, a touch panel and an IPG
// laser on its serial port; the MOPA and HCHD lasers). Each control is
// enabled while the machine is idle or explained by its rule; pressed idle,
// it shows what it did on the real services, the simulated cards, the
// laser's serial port or the files; and found enabled while the machine is
// busy (a job cutting, a stopped job closing, a manual shot, the exchange
// table's automation, an axis still travelling after a step, homing, the
// load travel, the focus test, the roll's pull), it acts only
// where its rule lets it: pressed there, it moves nothing, switches nothing,
// sends the laser nothing, starts nothing and changes nothing a running job
// reads, and is not refused either, since an enabled control that the
// program refuses has a wrong enabling rule. Each busy state then ends as the
// operator ends it, with one stop (the panel's, the pendant's, the touch
// panel's, the stop input, the emergency-stop input or the height
// controller's alarm, in turn): the stop took its claim, or met a stop
// running that ended the state; the machine is free within a few card
// polls, no hold is left, no motor the state moved still moves, no laser
// stays on by hand, and what he held and lets go afterwards sends nothing.
// Every entry of the job controller's list of what holds the machine is one
// of the census's states (homing, the load travel, the held jogs and shots
// among them).
#include "census.h"
#include "circlemarks.h"
#include "jobendoutputs.h"
#include "laserpage.h"
#include "machinestop.h"
#include "pendant.h"
#include "serialpeers.h"
#include "ptypeer.h"
#include "startedwindow.h"
#include "untaggedsends.h"

#include "app/kapplicationshell.h"
#include "app/klogrecord.h"

#include "cutting/jobreadsettings.h"

#include "devices/kdualplatform.h"
#include "devices/kfocushightdebugpro.h"
#include "devices/kheightcontroller.h"
#include "devices/klaseralltyep.h"
#include "devices/kserialport.h"
#include "devices/kserialports.h"
#include "devices/ktouchscreenprocess.h"
#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kentity.h"
#include "document/klineentity.h"
#include "document/kmodifyentitycommand.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "facade/kaddnewfunction.h"
#include "motion/handleboxprocessor.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "platform/cameras/camsim.h"
#include "platform/phbx/phbxsim.h"
#include "settings/jobcontrol.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"
#include "vision/kmodifyfunction.h"
#include "vision/kvisionview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QTest>
#include <QWidget>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlError>
#include <QQmlExpression>
#include <QtQml/qqml.h>
#include <QRegularExpression>
#include <QThreadPool>

#include <pthread.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <memory>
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

// Boxes answered as the operator least committed would while the machine is
// idle, and as the one who goes on while it is busy, so that what the press
// then asks of the machine is seen; their texts kept.
class RecordingNotice : public KOperatorNotice
{
public:
    QStringList texts;
    bool goOn = false;
    // An answer of the test's own to a box of several buttons; 0 leaves it.
    std::function<int(const QString &text)> answer;

    void informationBox(const QString &, const QString &text) override { texts << text; }
    void warning(const QString &text, int) override { texts << text; }
    int questionBox(const QString &title, const QString &text, int buttons) override
    {
        texts << text;
        if (goOn && (buttons & KWarning::yesButton))
            return KWarning::yesButton;
        if (goOn && (buttons & KWarning::okButton))
            return KWarning::okButton;
        return KOperatorNotice::questionBox(title, text, buttons);
    }
    int customQuestionBox(const QString &title, const QString &text, const QStringList &buttons) override
    {
        texts << text;
        if (const int own = answer ? answer(text) : 0)
            return own;
        if (goOn && !buttons.value(0).isEmpty())
            return KWarning::okButton;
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

// A switch of a service's setting, lifted (true) and restored (false).
template <class Service, class Setter>
std::function<void(bool)> setting(Service *service, Setter set)
{
    return [service, set](bool on) { (service->*set)(on); };
}
// The canvas in a drawing operation, which shows that operation's menu entries.
std::function<void(bool)> editing(const char *operation)
{
    return [operation](bool on) {
        KActionDispatch::ins()->set_currentOperation(QString::fromLatin1(on ? operation : "select"));
    };
}

// What disables or hides a control while the machine is idle on the machine
// it was found on. A rule with a lift shows the control on none of the
// census's machines; lifted, the control is there, enabled, and answers.
QVector<Rule> rules()
{
    QVector<Rule> rules = {
        {"ribbon/绘图", "撤销", "nothing to undo yet", nullptr},
        {"ribbon/绘图", "重做", "nothing to redo", nullptr},
        {"ribbon/设备", "扩展IO状态", "hidden unless the customer is \"bex_ra\", whose machines have the extension I/O board", nullptr},
        {"ribbon/设备", "激光状态", "hidden unless the laser is the IPG one, which answers on a serial port", nullptr},
        {"ribbon/设备", "调高器", "hidden unless a height controller is fitted", nullptr},
        {"ribbon/设备", "支撑点检测", "hidden unless the customer is \"velmarosk\", whose machines check their supports", nullptr},
        {"ribbon/设备", "设备参数", "hidden unless the machine type is 0 (flat bed) or 2 (tube)", nullptr},
        {"ribbon/设备", "串口通信", "hidden unless the machine declares a touch panel", nullptr},
        {"rightPanel/手动", "Y2+", "hidden unless the machine has a second exchange table", nullptr},
        {"rightPanel/手动", "Y2-", "hidden unless the machine has a second exchange table", nullptr},
        {"rightPanel/手动", "stepChoice", "the step length: only in step mode", nullptr},
        {"rightPanel/加工控制", "暂停", "needs a running job", nullptr},
        {"rightPanel/加工控制", "选中平台2", "hidden unless the machine has a second exchange table", nullptr},
        {"rightPanel/加工控制", "加工前自动定位", "hidden unless the machine has vision", nullptr},
        {"rightPanel/便捷控制", "视觉定位", "hidden unless the machine has vision", nullptr},
        {"rightPanel/便捷控制", "定位结果检测", "hidden unless the machine has vision", nullptr},
        {"rightPanel/便捷控制", "重置Mark", "hidden unless the machine has vision", nullptr},
        {"rightPanel/便捷控制", "开红光", "one of the two red light buttons, by output 15 or (for the MOPA laser) by command: hidden on \"bex_ra\" machines", nullptr},
        {"rightPanel/便捷控制", "关光闸", "hidden on the \"bex_ra\" and \"sarquelin\" machines and outside machine type 0: no shutter output", nullptr},
        {"rightPanel/便捷控制", "激光", "hidden on the \"bex_ra\" and \"sarquelin\" machines, whose laser fires from the card only", nullptr},
        {"rightPanel/便捷控制", "吹气", "hidden unless the layer's page has blowing on (\"启用吹气\")", nullptr},
        {"rightPanel/便捷控制", "开吸附", "hidden unless the layer's page has blowing on (\"启用吹气\")", nullptr},
        // The canvas menu, opened over the selected line in the editor's
        // selection: entries of other operations stay hidden.
        {"mainView/canvasMenu", "添加定位点", "only on a machine with vision", nullptr},
        {"mainView/canvasMenu", "删除定位点", "only on a machine with vision", nullptr},
        {"mainView/canvasMenu", "生成模型", "needs two entities selected", nullptr},
        {"mainView/canvasMenu", "粘贴", "needs an entity cut or copied first", nullptr},
        {"mainView/canvasMenu", "顺时针", "only while drawing a circle, arc or ellipse", editing("drawCircle")},
        {"mainView/canvasMenu", "逆时针", "only while drawing a circle, arc or ellipse", editing("drawCircle")},
        {"mainView/canvasMenu", "直线", "only while drawing a polyline", editing("drawPolyline")},
        {"mainView/canvasMenu", "圆弧", "only while drawing a polyline", editing("drawPolyline")},
        {"mainView/canvasMenu", "确定", "only while drawing a polyline", editing("drawPolyline")},
        {"mainView/canvasMenu", "取消", "only outside the selection", editing("drawLine")},
        {"mainView/canvasMenu", "删除选中分组", "only while mark groups are in use",
         setting(KLayerParameter::ins(), &KLayerParameter::set_useOrientationGroup)},
        {"mainView/canvasMenu", "删除所有分组", "only while mark groups are in use",
         setting(KLayerParameter::ins(), &KLayerParameter::set_useOrientationGroup)},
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
        {"ErrorMeasureDialog.qml/圆度测试结果参数", "circleChoice", "needs a measured circle", nullptr},
        {"ErrorMeasureDialog.qml/圆度测试结果参数", "定位", "needs a measured circle", nullptr},
        {"CheckSupportPointDialog.qml", "上一个", "only while a check runs", nullptr},
        {"CheckSupportPointDialog.qml", "下一个", "only while a check runs", nullptr},
        {"CheckSupportPointDialog.qml", "停止", "only while a check runs", nullptr},
        {"VisionDialog.qml/识别", "编辑圆", "needs circles by three points switched on", nullptr},
        {"VisionDialog.qml/模型", "删除模型", "needs a model chosen", nullptr},
        {"VisionDialog.qml/相机参数", "不切割", "needs the scale calibrated automatically (\"自动\")", nullptr},
    };
    const auto markGroups = setting(KLayerParameter::ins(), &KLayerParameter::set_useOrientationGroup);
    for (const char *group : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "更多\n分组"})
        rules.append({"leftBar/markGroups", group, "hidden unless mark groups are in use (the layer page's \"启用分组定位\")",
                      markGroups});
    // A table's positions while the tables chosen leave that table out.
    for (const char *table : {"1", "2"})
        for (const char *name : {"double_loadPosX%1T", "double_loadPosY%1T", "double_unloadPosX%1T", "double_unloadPosY%1T",
                                 "plat%1_waitWorkPT", "plat%1_cleanPXT", "plat%1_cleanPYT", "plat%1_brushPXT",
                                 "plat%1_brushPYT", "plat%1_clean_speedT", "plat%1_vacuum_TimeT", "当前", "移到"})
            rules.append({QStringLiteral("DualPlatformDialog.qml/平台%1参数").arg(table),
                          QString::fromUtf8(name).replace(QLatin1String("%1"), QLatin1String(table)),
                          QStringLiteral("while the tables chosen leave out table %1").arg(table), nullptr});
    // The lamps of words that are read only: the inputs and the axes' states.
    for (int bit = 0; bit < 16; ++bit) {
        const QString lamp = QStringLiteral("Lamp%1").arg(bit);
        rules.append({"StatusIODialog.qml/输入", "input" + lamp, "an input: read, never written", nullptr});
        rules.append({"StatusIODialog.qml/卡2输入", "card2Input" + lamp, "an input: read, never written", nullptr});
        rules.append({"StatusExtendIODialog.qml/输入", "input" + lamp, "an input: read, never written", nullptr});
    }
    for (int motor = 1; motor <= 4; ++motor)
        for (int bit : {0, 1, 12, 2, 3, 4, 5, 8})
            rules.append({"StatusAxisDialog.qml", QStringLiteral("motor%1Lamp%2").arg(motor).arg(bit),
                          "a bit of the axis's state word: read, never written", nullptr});
    // The laser's serial settings and its command buttons: only for the
    // lasers that answer on a serial port.
    for (const char *name : {"打开激光1", "关闭激光"})
        rules.append({"LaserDialog.qml/激光控制", name,
                      "only for the lasers the dialog switches: the PWM kinds, MOPA and HCHD's internal control", nullptr});
    rules.append({"LaserDialog.qml/激光参数", "plusMinFreqT", "the divided frequency: only in the HCHD's control mode Gate", nullptr});
    for (const char *name : {"端口", "波特率", "校验位", "数据位", "停止位", "控制流"})
        rules.append({"LaserDialog.qml/串口通信", name, "only for the lasers that answer on a serial port", nullptr});
    return rules;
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

// The pressed controls whose press shows nothing the census can observe,
// each with why that is right.
QVector<Rule> quietRules()
{
    QVector<Rule> rules = {
        {"ribbon/常用/选择", "相似", "selects what is like the selection: the test drawing holds nothing more", nullptr},
        {"ribbon/常用/选择", "平行线", "selects lines parallel to the selection: the test drawing holds none", nullptr},
        {"ribbon/优化", "等距点转线", "joins rows of points: the test drawing holds no points", nullptr},
        {"ribbon/高级", "群组", "groups the selection: one entity makes no group", nullptr},
        {"ribbon/视图", "适应全部", "view-only: fits the canvas to the drawing, which it shows whole already", nullptr},
        {"ribbon/视图", "适应选择", "view-only: fits the canvas to the selection", nullptr},
        {"ribbon/视图", "适应机床", "view-only: fits the canvas to the machine's range", nullptr},
        {"ribbon/视图", "<", "moves the cut-progress slider, which stands at 0 already", nullptr},
        {"ribbon", "dragStrip", "a press of the strip takes hold of the window: only a drag moves it", nullptr},
        {"rightPanel/加工计数", "清零", "the count is zero already", nullptr},
        {"EditLayerSortDialog.qml", "上移", "the first row cannot go up", nullptr},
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
        {"ribbon/常用/形状", "点", "selects the points: the test drawing holds none", nullptr},
        {"ribbon/常用/选层", "Mark层", "selects the mark layer's entities: it holds none", nullptr},
        {"ribbon/视图/显示图层", "工艺1", "view-only: which layers the canvas shows", nullptr},
        {"ribbon/视图/锁定图层", "工艺1", "view-only: which layers the canvas lets the pointer pick", nullptr},
        {"VisionDialog.qml/识别", "仅取图", "the picture's refresh mode: where the camera's preview runs it changes by itself", nullptr},
        {"VisionDialog.qml", "pointer 双击", "a double click on the picture: it edits only a region drawn there", nullptr},
        {"rightPanel/便捷控制", "设置零点", "sets the drawing's zero at the machine, where it stands already", nullptr},
        {"EditCurseChart.qml", "(KListView.qml)", "a press chooses its row of the curve's table, chosen already", nullptr},
        {"MccCmdDialog.qml", "发送", "sends the typed command: none is typed", nullptr},
        {"MccCmdDialog.qml", "卡2发送", "sends the typed command: none is typed", nullptr},
        {"ModBusSerialPortDialog.qml", "断开连接", "the range finder is not connected", nullptr},
        {"ModBusSerialPortDialog.qml", "写入数据", "the range finder is not connected", nullptr},
        {"ModBusSerialPortDialog.qml", "停止测试", "no test runs", nullptr},
        {"LaserRangingDialog.qml", "保存", "writes the values the file holds already", nullptr},
        {"SearialPortDialog.qml", "发送:", "sends the typed text: nothing is typed", nullptr},
        {"ErrorMeasureDialog.qml", "清除误差测定结果", "no measurement has been made", nullptr},
        {"VisionDialog.qml/相机", "打开", "the camera is open already", nullptr},
        {"VisionDialog.qml/相机", "关闭", "closes the camera the preview keeps reopening", nullptr},
        {"VisionDialog.qml/相机", "重新连接", "reconnects the camera that is connected", nullptr},
        {"VisionDialog.qml/识别", "三点定圆", "a choice read by the identification and by 编辑圆", nullptr},
        {"VisionDialog.qml", "适应窗口", "view-only: fits the picture to the view", nullptr},
        {"VisionDialog.qml", "关闭", "closes the dialog the census walks, which it reopens", nullptr},
        {"VisionDialog.qml", "pointer", "a press on the picture starts a region or a pan: only a drag draws one", nullptr},
        {"VisionDialog.qml/相机参数", "计算像素比", "needs the scale calibration's marks under the camera", nullptr},
        {"VisionDialog.qml/相机参数", "计算偏移量", "needs a cut mark under the camera", nullptr},
        {"mainView/canvasMenu", "移到直线起点", "the machine stands at the line's start already", nullptr},
        {"pendant", "12 暂停", "pauses a running job: none runs", nullptr},
        {"pendant", "9 跟随", "switches the height controller's following: none is fitted on this machine", nullptr},
        {"pendant", "10 吹气", "blows air by the layer's air outputs: this machine's layers blow none", nullptr},
        {"mainView", "rulerSwitch", "view-only: shows or hides the canvas's rulers", nullptr},
        {"ribbon/视图", ">", "moves the cut-progress slider, which stands at the drawing's end already", nullptr},
        {"CircleFaceDialog.qml", "相机为零点", "puts the drawing's zero at the camera: it stands there already", nullptr},
        {"AxsiOrientationDialog.qml", "清零", "takes the machine's position as the travel's start: it stands there already", nullptr},
        {"NearSortDialog.qml", "使用弓形", "a choice read by the dialog's 确定", nullptr},
        {"EditLayerSortDialog.qml", "(EditLayerSortDialog.qml)", "a press chooses its row, which 上移 and 下移 then move", nullptr},
        {"SelectMarkGroupDialog.qml", "1", "adds mark group 1 to the selection: the test drawing holds no group", nullptr},
        {"EditScaleDialog.qml", "倍数", "a choice read by the dialog's 确定", nullptr},
        {"EditTranslateDialog.qml", "坐标", "a choice read by the dialog's 确定", nullptr},
        {"touchPanel", "保存", "the panel's own key: the program shows its label only", nullptr},
        {"touchPanel", "参数导入", "the panel's own key: the program shows its label only", nullptr},
        {"touchPanel", "参数导出", "the panel's own key: the program shows its label only", nullptr},
    };
    // The height controller's commands on a machine without one: they go nowhere.
    for (const char *command : {"回原点", "电容标定", "跟随开", "跟随关", "停止", "清除报警", "读取"})
        rules.append({"HeightControllerDialog.qml", command,
                      "the height controller's command: on a machine without one it goes nowhere", nullptr});
    for (const char *kind : {"多段线", "样条线", "圆弧", "椭圆", "群组"})
        rules.append({"ribbon/常用/形状", kind, "selects the entities of its kind: the test drawing holds none", nullptr});
    rules.append({"ribbon/常用/选层", "工艺1", "selects the layer's entities: its line is selected already", nullptr});
    for (const char *what : {"起点", "引线", "补偿", "阴切", "阳切", "反向", "尺寸", "顺时针", "逆时针"})
        rules.append({"BatchModificationDialog.qml/选择需要修改功能", what, "what to change, read by its 应用", nullptr});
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
        {"CutRangeDialog.qml/定位点", "当前"}, {"CutRangeDialog.qml/下料位设置", "当前"},
        {"DualPlatMoreShetDialog.qml/平台1", "当前"}, {"DualPlatMoreShetDialog.qml/平台2", "当前"},
        {"LaserRangingDialog.qml", "获取"},
    };
    for (const auto &c : positions)
        rules.append({c.first, c.second, "takes the machine's position, where it stands already", nullptr});
    return rules;
}

// The mouse areas that only pass a press on to a control pressed already,
// each named once: not pressed.
QVector<Rule> forwarders()
{
    return {
        {"*", "(KWindow.qml)", "every dialog's face: a left press takes hold of the dialog, which a drag moves", nullptr},
        {"*", "(KWindow.qml) 右键", "every dialog's face: a right click closes the dialog as its X does", nullptr},
    };
}

// The busy states the census walks: the job's, the hand's, and the tasks
// and holds of the list of what holds the machine that go on while pressed.
enum BusyState {
    Cutting, Closing, Shot, Exchange, Moving, Hand, PanelLaser,
    Homing, AuxHoming, LoadTravel, FocusTest, Pull, Hunting, PanelShot, BusyStates
};
const char *const busyNames[BusyStates] = {"cutting",      "closing",          "shot",        "exchange",
                                           "moving",       "hand",             "panel laser", "homing",
                                           "auxiliary homing", "load travel", "focus test",  "roll pull held",
                                           "step never at rest", "touch panel shot"};
// The jogs the operator holds with a key or the mouse: the controls are not
// walked there, but each ends with a stop as a busy state does. Held for as
// long as a walk takes, a jog would drive its axis into its limit long
// before the walk ends: the presses would meet the limit, not the jog.
enum HeldState { PendantJog, PanelJog, PadJog, HeldStates };
const char *const heldNames[HeldStates] = {"pendant jog held", "touch panel jog held", "jog pad held"};
// The states whose hold is a button the mouse keeps down: only the keys of
// the pendant and of the touch panel, other devices, can be pressed meanwhile.
constexpr int mouseHeld = 1 << Pull;
constexpr int anyBusy = (1 << BusyStates) - 1;
// The states in which a job runs or the automation does: what the job reads
// later and the drawing it cuts count there.
constexpr int jobStates = (1 << Cutting) | (1 << Closing) | (1 << Exchange);
// The states in which the job's thread runs: what a running job reads again
// waits there. The automation before its cut reads it at the cut's start, as
// a start does.
constexpr int jobReadStates = (1 << Cutting) | (1 << Closing);

// The operator's words of the settings a running job reads again among the
// properties given ("visionView.useAutoResult"), read from the job's table.
QStringList jobReadsAmong(const QStringList &properties)
{
    QStringList out;
    for (const jobreads::Setting &row : jobreads::settings)
        if (row.kind == jobreads::Kind::Property
            && properties.contains(QLatin1String(row.owner) + QLatin1Char('.') + QLatin1String(row.name)))
            out << QString::fromUtf8(row.what);
    return out;
}

// What a busy rule lets a control do in its states.
enum class Busy {
    Ends, // it ends or pauses what holds the machine, or is its own end: not pressed there
    Acts, // it may act there: pressed, it must act and not be refused
};
struct BusyRule
{
    int states;
    Busy lets;
    Rule rule;
    const char *machine = nullptr; // the one machine it is written for; null: every machine
};
QVector<BusyRule> busyRules()
{
    return {
        {anyBusy, Busy::Ends, {"rightPanel/加工控制", "停止", "stop is never refused", nullptr}},
        {anyBusy, Busy::Ends, {"rightPanel/加工控制", "暂停", "pause is never refused", nullptr}},
        {anyBusy, Busy::Ends, {"pendant", "13 停止", "the pendant's stop is never refused", nullptr}},
        {anyBusy, Busy::Ends, {"pendant", "12 暂停", "the pendant's pause is never refused", nullptr}},
        {anyBusy, Busy::Ends, {"touchPanel", "停止", "the panel's stop is never refused", nullptr}},
        {anyBusy, Busy::Ends, {"FocusAndHeighDebugDialog.qml", "停止", "the focus test's own end", nullptr}},
        {1 << Shot, Busy::Ends, {"LaserDialog.qml/激光控制", "关闭激光", "the shot's own end: off is never refused", nullptr}},
        {1 << Shot, Busy::Ends, {"LaserDialog.qml", "X", "closing the dialog ends its own shot", nullptr}},
        {1 << Shot, Busy::Ends, {"pendant", "4 激光点射", "the key that holds the shot", nullptr}, "extended"},
        {1 << PanelLaser, Busy::Ends, {"rightPanel/便捷控制", "激光", "the button that holds the laser", nullptr}},
        {1 << PanelLaser, Busy::Acts,
         {"LaserDialog.qml/激光控制", "关闭激光", "laser off is never refused: it switches off the panel's laser too", nullptr}},
        {1 << Shot, Busy::Acts,
         {"rightPanel/加工控制", "选中平台2", "the table is the operator's to choose while no job runs: a shot by hand reads none of it", nullptr}},
        {1 << Shot, Busy::Acts, {"LaserDialog.qml/激光控制", "打开激光1", "the dialog's own shot: a second press starts it afresh", nullptr}},
        {1 << Shot, Busy::Acts, {"LaserDialog.qml/激光控制", "开光闸", "the HCHD laser the dialog holds on: its shutter is the operator's", nullptr}},
        {1 << Shot, Busy::Acts, {"LaserDialog.qml/激光控制", "应用所有", "the HCHD laser the dialog holds on: its values go to it", nullptr}},
        {1 << Shot, Busy::Acts, {"LaserDialog.qml/激光控制", "应用分频", "the HCHD laser the dialog holds on: its divided frequency goes to it", nullptr}},
        {1 << Hand, Busy::Ends, {"rightPanel/加工控制", "继续", "the hand's own end: the identification measures again", nullptr}},
        {1 << Hand, Busy::Ends, {"VisionDialog.qml/Mark点", "停止识别", "the identification's own end", nullptr}},
        {1 << Hand, Busy::Ends, {"pendant", "11 开始", "the pendant's resume: the identification measures again", nullptr}},
        {1 << Homing, Busy::Ends, {"pendant", "18 回零", "homing's own end: the key stops it, as the veil's 停止回零 does", nullptr}},
        {1 << AuxHoming, Busy::Ends, {"OtherAxsiContryDialog.qml", "停止回零", "the auxiliary homing's own end", nullptr}},
        {1 << PanelShot, Busy::Acts, {"touchPanel", "激光", "the shot's own key: pressed again it switches its laser off", nullptr}},
        {1 << PanelShot, Busy::Acts,
         {"LaserDialog.qml/激光控制", "关闭激光", "laser off is never refused: it switches off the touch panel's shot too", nullptr}},
        {anyBusy, Busy::Acts, {"rightPanel/加工控制", "循环加工", "opens the cycle dialog, which the operator may use while cutting", nullptr}},
        {anyBusy, Busy::Acts,
         {"CirculateDialog.qml", "确定",
          "the operator may switch cyclic cutting while a job runs; a start it asks for goes through \"开始\", which waits for the machine",
          nullptr}},
        // First: the extension-board machine's job switches output 15 itself.
        {anyBusy, Busy::Acts,
         {"pendant", "7 输出15",
          "the pendant's output key toggles output 15 as its key table says; the job here switches that output on at its start and off at its end, and the key toggles it between as the lamps do",
          nullptr},
         "extended"},
        {anyBusy, Busy::Acts,
         {"pendant", "7 输出15", "the pendant's output key: output 15 is the operator's while cutting, as the output lamps' outputs are", nullptr}},
        {(1 << Cutting) | (1 << Closing), Busy::Acts,
         {"pendant", "10 吹气",
          "the pendant's air key stays usable during a job: it switches off the air the job blows; switching it on waits for the machine as the panel's \"吹气\" does",
          nullptr}},
        {anyBusy, Busy::Acts, {"LaserStateDialog.qml", "开启红光", "the IPG laser's red light always goes, as its emission's off", nullptr}},
        // The focus test runs as a job does: the range finder waits for it too.
        {anyBusy & ~jobStates & ~(1 << FocusTest), Busy::Acts,
         {"LaserRangingDialog.qml", "调零", "zeroes the range finder over Modbus: it moves, fires and switches nothing", nullptr}},
        {anyBusy, Busy::Acts, {"VisionDialog.qml/光源", "开光源1", "the camera's light 1: it lights the picture, neither moves nor fires", nullptr}},
        {anyBusy, Busy::Acts, {"VisionDialog.qml/光源", "开光源2", "the camera's light 2: it lights the picture, neither moves nor fires", nullptr}},
    };
}
// The busy rule of a control in state s, by the text it was found with or the
// one it shows now; null where no rule names it there. Each control has one
// rule a state at most.
const BusyRule *busyRuleFor(const QVector<BusyRule> &rules, int s, const Control &c)
{
    Control now = c;
    now.name = census::nameNow(c);
    for (const BusyRule &r : rules)
        if ((r.states & (1 << s)) && (census::ruleFor({r.rule}, c) || census::ruleFor({r.rule}, now)))
            return &r;
    return nullptr;
}

// The hand moves while an identification waits for the operator's hand: the
// jog pad's, the pendant's and the touch panel's jogs and Z steps.
void addHandRules(QVector<BusyRule> *rules)
{
    const char *const reason = "a hand move: the identification waits for the operator to centre its mark";
    for (const char *jog : {"X+", "X-", "Y+", "Y-", "Y2+", "Y2-", "Z+", "Z-"})
        rules->append({1 << Hand, Busy::Acts, {"rightPanel/手动", jog, reason, nullptr}});
    for (const char *key : {"15 ↑", "16 Z↑", "17 ←", "19 →", "21 ↓", "22 Z↓"})
        rules->append({1 << Hand, Busy::Acts, {"pendant", key, reason, nullptr}});
    for (const char *key : {"X1右", "X1左", "Y1上", "Y1下", "Z1上", "Z1下"})
        rules->append({1 << Hand, Busy::Acts, {"touchPanel", key, reason, nullptr}});
}

// The jog pad's steps while its own step still travels, or its drive hunts
// at standstill: a step after a step is the pad's own move.
void addStepRules(QVector<BusyRule> *rules)
{
    for (const char *jog : {"X+", "X-", "Y+", "Y-"})
        rules->append({(1 << Moving) | (1 << Hunting), Busy::Acts,
                       {"rightPanel/手动", jog, "a step after a step: the jog pad's own move, which holds the machine", nullptr}});
}

// The output lamps of the IO dialogs: an output stays the operator's while a
// job runs, each lamp flipping its own output only.
void addLampRules(QVector<BusyRule> *rules, const QVector<Control> &controls)
{
    for (const Control &c : controls)
        if (c.kind == QLatin1String("mouse area") && c.page.contains(QLatin1String("IODialog.qml/"))
            && c.name.contains(QLatin1String("utputLamp")))
            rules->append({anyBusy, Busy::Acts,
                           {c.page, c.name, "an output lamp acts during a job: the operator may switch an output while cutting",
                            nullptr}});
}

// The action a control's press names in the interlock's refusal
// ("<what holds the machine>，<action>被拒绝"), where it is not the control's
// own name.
QVector<Rule> actionNames()
{
    QVector<Rule> names = {
        {"rightPanel/便捷控制", "移到零点", "回到零点", nullptr},
        {"rightPanel/便捷控制", "移到下料", "移动", nullptr},
        {"rightPanel/便捷控制", "移到上料", "移动", nullptr},
        {"rightPanel/便捷控制", "移到定点", "移动", nullptr},
        {"rightPanel/便捷控制", "激光", "激光", nullptr},
        {"rightPanel/加工控制", "模拟", "开始", nullptr},
        {"messageArea", "发送", "Mcc命令", nullptr},
        {"TestPatternDialog.qml", "开始", "切割测试图形", nullptr},
        {"CheckSupportPointDialog.qml", "开始", "支撑点检测", nullptr},
        {"ErrorMeasureDialog.qml", "开始", "误差测定", nullptr},
        {"PositioningDetectionDialog.qml", "第一个图形", "定位结果检测", nullptr},
        {"PositioningDetectionDialog.qml", "上一个图形", "定位结果检测", nullptr},
        {"PositioningDetectionDialog.qml", "下一个图形", "定位结果检测", nullptr},
        {"OtherAxsiContryDialog.qml", "回零", "辅助轴回零", nullptr},
        {"VisionDialog.qml/Mark点", "自动识别", "自动识别", nullptr},
        {"mainView/canvasMenu", "移到直线起点", "移动", nullptr},
        {"mainView/canvasMenu", "移到直线终点", "移动", nullptr},
        {"pendant", "3 空走", "空走", nullptr},
        {"pendant", "4 激光点射", "手持盒点射", nullptr},
        {"pendant", "11 开始", "开始", nullptr},
        {"pendant", "18 回零", "回零", nullptr},
        {"pendant", "24 走边框", "走边框", nullptr},
        {"touchPanel", "原点", "回零", nullptr},
        {"touchPanel", "激光", "点射", nullptr},
        {"touchPanel", "激光", "出光", nullptr},
        {"touchPanel", "定点", "移动", nullptr},
    };
    for (const char *jog : {"X+", "X-", "Y+", "Y-", "Y2+", "Y2-"})
        names.append({"rightPanel/手动", jog, "点动", nullptr});
    for (const char *z : {"Z+", "Z-"})
        names.append({"rightPanel/手动", z, "手动移动", nullptr});
    for (const char *key : {"15 ↑", "16 Z↑", "17 ←", "19 →", "21 ↓", "22 Z↓"})
        names.append({"pendant", key, "手动移动", nullptr});
    for (const char *key : {"X1右", "X1左", "Y1上", "Y1下", "Z1上", "Z1下"})
        names.append({"touchPanel", key, "手动移动", nullptr});
    return names;
}

// Properties whose change starts or ends something on the machine, or
// changes how it answers.
const QStringList &machineStates()
{
    static const QStringList states = {"cutter.isRunning", "cutter.heldAction", "cutter.machineBusy",
                                       "cutter.isCutStoping", "cutter.isPaused", "motionManager.homing",
                                       "dualPlatform.isRunning", "visionView.isAutoMarkLoc", "laserAllTyep.laserIsOpen",
                                       "laserAllTyep.moPaOpenStatu",
                                       // how the inputs act: the emergency stop and the doors among them
                                       "cutter.generalIoNegation"};
    return states;
}
// Settings that a running job or the automation reads later: changed while
// one runs, they change what it does.
const QStringList &laterStates()
{
    static const QStringList states = {"cutter.isCirculateCut", "cutter.errorMeasure", "dualPlatform.isPlatform2",
                                       "dualPlatform.currentPlat", "userSetting.currentRelativeZero",
                                       "dualPlatform.relZeroX1", "dualPlatform.relZeroY1", "dualPlatform.relZeroX2",
                                       "dualPlatform.relZeroY2"};
    return states;
}

// What an identification reads at every mark: the zero, the marks' lists and
// the camera's offsets and pixel ratio.
const QStringList &identificationReads()
{
    static const QStringList reads = {"userSetting.currentRelativeZero", "addNewFunction.theoryNew",
                                      "addNewFunction.markIndexs", "visionView.offsetX", "visionView.offsetY",
                                      "visionView.pixelsPerMM"};
    return reads;
}

// The machine record kinds that move an axis, switch a laser or drive the
// height controller.
constexpr int movingRecords = MCCSIM_REC_LINE | MCCSIM_REC_MOTOR | MCCSIM_REC_LASER | MCCSIM_REC_HC;

// The switches of the warning buzzer (output 7 of card 1) in the trace.
int buzzes()
{
    int count = 0;
    mccsim_record r;
    for (int i = 0, n = mccsim_record_count(1, MCCSIM_REC_IO); i < n; ++i)
        if (mccsim_record_get(1, MCCSIM_REC_IO, i, &r) == 0 && r.code == 0
            && std::strncmp(r.text, "output", 6) == 0
            && (static_cast<unsigned>(r.v[0]) ^ static_cast<unsigned>(r.v[1])) == (1u << KWarning::buzzerOutput))
            ++count;
    return count;
}

// A status poll: a query, or the height controller's request for its status
// or its settings.
bool poll(const mccsim_record &r)
{
    if (r.kind == MCCSIM_REC_CMD && r.code == MCCSIM_CLASS_Q)
        return true;
    return std::strncmp(r.text, "^PRT_5;", 7) == 0 || std::strncmp(r.text, "^PRT_6;", 7) == 0;
}
// Records of those kinds on both cards (the height controller is on card 2),
// status polls left out, and those of the threads others.
int records(int kinds, const QSet<unsigned long long> &others = {})
{
    int count = 0;
    mccsim_record r;
    for (int card : {1, 2})
        for (int kind = 1; kind <= MCCSIM_REC_ANOMALY; kind <<= 1) {
            if (!(kinds & kind))
                continue;
            for (int i = 0, n = mccsim_record_count(card, kind); i < n; ++i)
                if (mccsim_record_get(card, kind, i, &r) == 0 && !poll(r) && !others.contains(r.thread))
                    ++count;
        }
    return count;
}
// The threads of the records on both cards, status polls left out.
QSet<unsigned long long> recordThreads()
{
    QSet<unsigned long long> threads;
    mccsim_record r;
    for (int card : {1, 2})
        for (int kind = 1; kind <= MCCSIM_REC_ANOMALY; kind <<= 1)
            for (int i = 0, n = mccsim_record_count(card, kind); i < n; ++i)
                if (mccsim_record_get(card, kind, i, &r) == 0 && !poll(r))
                    threads << r.thread;
    return threads;
}

// Watched this long, a busy state's own work has sent on each of its threads:
// its slowest commands (the closing's outputs, held a second each) come
// within that.
constexpr int stateLearnMs = 1500;

// The global pool's threads free to take a task now: one probe for each free
// place, each waiting for the others, so that no thread takes two. A task
// started next runs on one of them.
QSet<unsigned long long> freePoolThreads()
{
    struct Probe
    {
        std::mutex mutex;
        std::condition_variable changed;
        QSet<unsigned long long> threads;
        bool done = false;
    };
    const auto probe = std::make_shared<Probe>();
    QThreadPool *pool = QThreadPool::globalInstance();
    const int before = pool->activeThreadCount();
    const int free = pool->maxThreadCount() - before;
    for (int i = 0; i < free; ++i)
        pool->start([probe] {
            std::unique_lock<std::mutex> lock(probe->mutex);
            probe->threads << static_cast<unsigned long long>(pthread_self());
            probe->changed.notify_all();
            probe->changed.wait(lock, [&] { return probe->done; });
        });
    QSet<unsigned long long> threads;
    {
        // A task of the program's that took a place meanwhile leaves a probe
        // waiting in the queue: the guard lets the others go.
        std::unique_lock<std::mutex> lock(probe->mutex);
        probe->changed.wait_for(lock, std::chrono::seconds(2), [&] { return probe->threads.size() >= free; });
        probe->done = true;
        threads = probe->threads;
        probe->changed.notify_all();
    }
    waitFor([pool, before] { return pool->activeThreadCount() <= before; }, 2000);
    return threads;
}

// What one press did, as observed on the services, the cards, the laser's
// port and the files.
struct Outcome
{
    QStringList effects;
    int moves = 0; // card records that move an axis or switch a laser
    bool card = false; // anything the cards heard besides their status polls
    QByteArray laser; // what the laser's serial port got besides its status poll
    QStringList started; // machine states that changed
    QStringList later; // settings a running job reads that changed
    QStringList changed; // the services' properties that changed
    bool stopRequestChanged = false;
    bool drawingChanged = false;
    bool asked = false; // a box put a question to the operator
    bool console = false; // a command typed for the card's console
    QString refusal; // a refusal of the press's own action
    QString otherRefusal; // a refusal that names another action
};

// What an idle press showed of the machine: anything of it, the drawing, or
// neither. A busy state presses again only what could act there.
bool touchesMachine(const Outcome &o)
{
    return o.card || !o.laser.isEmpty() || !o.started.isEmpty() || !o.later.isEmpty() || o.stopRequestChanged
        || o.asked || o.console;
}

// Pressed again in busy state s, where its idle press showed idle: it reached
// the machine, or it changed a setting or the drawing, which a job reads, and
// an identification waiting for the hand.
bool pressedInState(int s, const Outcome &idle)
{
    return touchesMachine(idle) || ((((jobStates >> s) & 1) || s == Hand) && (idle.drawingChanged || !idle.changed.isEmpty()));
}

// What a press in a busy state shows where the state entered again disabled its control.
const QString reenteredDisabled = QStringLiteral("(disabled once the state was entered again)");

// Rows of one list whose idle presses did the same, one key for all: their
// page, kind, name and idle effects, numbers aside.
QString listRow(const Control &c, const Outcome &idle)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    return c.page + QLatin1Char('|') + c.kind + QLatin1Char('|') + QString::number(c.buttons) + QLatin1Char('|')
        + QString(c.name).replace(digits, QStringLiteral("#")) + QLatin1Char('|')
        + idle.effects.join(QLatin1Char(' ')).replace(digits, QStringLiteral("#"));
}

// A machine of the census: how its settings are made and undone, which of its
// controls are walked whole (the others only where an earlier machine did not
// walk them), and the busy states walked on it.
struct Machine
{
    QString name;
    QStringList scope; // pages walked whole, by their start; empty: every page
    QVector<BusyState> states;
    QVector<HeldState> held = {}; // ended by a stop only
};

class CensusWalk : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        KCutter::ins()->set_userPermission(2); // the highest operator level
        m_guiThread = static_cast<unsigned long long>(pthread_self());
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
                m_reader.add(name, o);
        for (QObject *p : census::popupsUnder(windowContent()))
            m_popups << p;
        for (const QString &document : dialogDocuments()) {
            m_dialogs.insert(document, dialog(document.toUtf8().constData()));
            for (QObject *p : census::popupsUnder(m_dialogs.value(document)))
                m_popups << p;
        }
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

    // A loaded document of the window, looked up once.
    QObject *doc(const QString &name)
    {
        QPointer<QObject> &kept = m_docs[name];
        if (!kept)
            kept = loaded(name);
        return kept;
    }

    // The test drawing: a line on layer 1, a circle and a rectangle on
    // layer 2, the line selected; on a machine with vision also a mark of
    // group 1. Rebuilt when a press took it away.
    void drawing()
    {
        KDocument *doc = KDocument::ins();
        if (doc->count() == (m_withMark ? 4 : 3) && doc->selectedCount() != 1 && entitiesPrint() == m_built) {
            // Only the selection changed: the line alone is selected again.
            for (const KEntityPtr &e : doc->entities())
                e->setFlag(KEntity::Selected, e == doc->entities().first());
            KDrawingView::ins()->refreshCounters();
            pump();
        }
        if (doc->count() != (m_withMark ? 4 : 3) || doc->selectedCount() != 1) {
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
            if (m_withMark) {
                // The job cuts the mark's group: the drawing joins it.
                for (const KEntityPtr &e : doc->entities())
                    e->setGroupId(1);
                // Marks are made on layer 0; the page's recognition settings
                // go to the selected ones.
                KEntityPtr mark(new KEntityCircle(0, 0, 1.5, 0, false));
                mark->setLayer(0);
                mark->setFlag(KEntity::Marked, true);
                mark->setGroupId(1);
                line->setFlag(KEntity::Selected, false);
                mark->setFlag(KEntity::Selected, true);
                doc->addEntity(mark);
                KModifyFunction::ins()->setCurrentMarkParame();
                mark->setFlag(KEntity::Selected, false);
                line->setFlag(KEntity::Selected, true);
            }
            KAddNewFunction::ins()->resetMarkDisplay();
            m_built = entitiesPrint();
            KDrawingView::ins()->refreshCounters();
            pump();
        }
    }
    // The entities of the drawing: their places and layers.
    static QString entitiesPrint()
    {
        QString print;
        for (const KEntityPtr &e : KDocument::ins()->entities()) {
            const QRectF r = e->boundingRect();
            print += QStringLiteral(";%1,%2,%3,%4,%5").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(e->layer());
        }
        return print;
    }
    // The drawing as the operator sees it: entities, their places, layers
    // and selection, the undo stack and the marks' lists. A job's own marks
    // (cut or not) left out.
    static QString drawingPrint()
    {
        KDocument *doc = KDocument::ins();
        QString print = QStringLiteral("%1/%2/%3/%4/%5")
                            .arg(doc->count())
                            .arg(doc->selectedCount())
                            .arg(KActionDispatch::ins()->count())
                            .arg(KActionDispatch::ins()->index())
                            .arg(KAddNewFunction::ins()->theoryNew().size());
        for (const KEntityPtr &e : doc->entities()) {
            const QRectF r = e->boundingRect();
            print += QStringLiteral(";%1,%2,%3,%4,%5").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(e->layer());
        }
        return print;
    }

    // The application window's own content, where its loaders stand.
    QQuickItem *windowContent() const { return m_window->property("contentItem").value<QQuickItem *>(); }

    // The main window's key shortcuts, each with the first keys of its
    // sequences as this platform binds them.
    QVector<QPair<QPointer<QObject>, QKeySequence>> windowShortcuts() const
    {
        QVector<QPair<QPointer<QObject>, QKeySequence>> out;
        QList<QObject *> found = m_window->findChildren<QObject *>();
        found += windowContent()->findChildren<QObject *>();
        QSet<QObject *> seen;
        for (QObject *o : found) {
            if (!o->inherits("QQuickShortcut") || seen.contains(o))
                continue;
            seen << o;
            QVariantList sequences = o->property("sequences").toList();
            if (sequences.isEmpty())
                sequences << o->property("sequence");
            const QVariant first = sequences.value(0);
            const QKeySequence keys = first.type() == QVariant::String
                ? QKeySequence(first.toString())
                : QKeySequence::keyBindings(QKeySequence::StandardKey(first.toInt())).value(0);
            if (!keys.isEmpty())
                out.append({o, keys});
        }
        return out;
    }
    // What an edit changes of the drawing and its marks: the entities, their
    // places and layers, the undo stack's position, the marks and their
    // lists; the selection where asked.
    static QString editPrint(bool selection)
    {
        const KDocument *doc = KDocument::ins();
        QString print = entitiesPrint()
            + QStringLiteral(" | undo %1/%2 | marks %3, listed %4")
                  .arg(KActionDispatch::ins()->index())
                  .arg(KActionDispatch::ins()->count())
                  .arg(doc->markedEntities().size())
                  .arg(KAddNewFunction::ins()->theoryNew().size());
        if (selection)
            print += QStringLiteral(" | selected %1").arg(doc->selectedCount());
        return print;
    }
    // Presses every key shortcut of the main window, the canvas holding the
    // focus as after a click into it, with the drawing's line selected and a
    // step to undo and one to redo at hand. Where the drawing may not be
    // edited (editWaits), a key that changes it is named: "<where> |
    // window/keys  <keys>: ...". Select all and Esc end or make a selection
    // only, which is no edit: they are judged without it. In a busy state,
    // enter puts the state back where it lapsed (a job's closing lasts
    // seconds), and a key is judged only where the state held across its press.
    QStringList pressWindowKeys(const QString &where, bool editWaits, const std::function<void()> &enter = {},
                                const std::function<bool()> &holds = {})
    {
        QStringList named;
        KActionDispatch *stack = KActionDispatch::ins();
        KDocument *doc = KDocument::ins();
        // The drawing as found, its own entities put back after each key, so
        // that the keys leave the walk's drawing (moved by its zeros) as it was.
        const KEntityList found = doc->entities();
        QList<bool> selected;
        for (const KEntityPtr &e : found)
            selected << e->isSelected();
        const auto putBack = [doc, &found, &selected] {
            doc->clear();
            for (int i = 0; i < found.size(); ++i) {
                found[i]->setFlag(KEntity::Selected, selected[i]);
                doc->addEntity(found[i]);
            }
        };
        m_window->requestActivate();
        waitFor([this] { return m_window->isActive(); });
        for (const auto &shortcut : windowShortcuts()) {
            if (!shortcut.first)
                continue;
            if (enter)
                enter();
            stack->clear();
            for (int i = 0; i < 2; ++i)
                stack->QUndoStack::push(new KModifyEntityCommand({}, {}, QStringLiteral("census")));
            stack->QUndoStack::undo();
            if (auto *canvas = m_window->findChild<QQuickItem *>(QStringLiteral("previewLayer")))
                canvas->forceActiveFocus();
            pump();
            const QKeySequence &keys = shortcut.second;
            const bool selectionOnly = keys == QKeySequence::keyBindings(QKeySequence::SelectAll).value(0)
                || keys == QKeySequence(Qt::Key_Escape);
            const bool heldBefore = !holds || holds();
            const QString before = editPrint(!selectionOnly);
            QTest::keySequence(m_window, keys);
            pump();
            const QString after = editPrint(!selectionOnly);
            const bool held = heldBefore && (!holds || holds());
            if (editWaits && held && after != before)
                named << where + QStringLiteral(" | window/keys  ") + keys.toString()
                        + QStringLiteral(": changes the drawing where it may not be edited (%1 -> %2)").arg(before, after);
            QMetaObject::invokeMethod(stack, "reset");
            putBack();
        }
        stack->clear();
        pump();
        return named;
    }
    QStringList dialogDocuments() const
    {
        QStringList out;
        for (QQuickItem *child : windowContent()->childItems())
            if (child->objectName().startsWith(QLatin1String("dialog:")))
                out << child->objectName().mid(7);
        return out;
    }
    static bool inDialog(const Control &c) { return c.page.contains(QLatin1String(".qml")); }
    static QString documentOf(const Control &c) { return c.page.section(QLatin1Char('/'), 0, 0); }

    // The canvas menu as the operator opens it: a right click on the canvas.
    void openCanvasMenu()
    {
        if (QObject *area = findNamed(doc(QStringLiteral("mainView")), QStringLiteral("canvasMouse")))
            census::pressArea(area, Qt::RightButton);
        pump();
    }
    void closePopups()
    {
        for (const QPointer<QObject> &p : qAsConst(m_popups))
            if (p && p->property("opened").toBool())
                QMetaObject::invokeMethod(p, "close");
    }

    // The ribbon, the tool bar, the machine panel, the canvas with its menu,
    // the status bar and the message area.
    QVector<Control> takeMain()
    {
        QVector<Control> all;
        openCanvasMenu();
        for (const char *document : {"ribbon", "leftBar", "rightPanel", "mainView", "statusBar", "messageArea"})
            all += census::take(doc(QString::fromLatin1(document)), QString::fromLatin1(document));
        closePopups();
        pump();
        return all;
    }
    QVector<Control> takeAll()
    {
        QVector<Control> all = takeMain();
        for (const QString &document : dialogDocuments()) {
            auto *w = loaded(QStringLiteral("dialog:") + document);
            EXPECT_NE(w, nullptr) << qPrintable(document) << " is not loaded";
            all += census::take(w, document);
        }
        all += keys();
        return all;
    }

    // The pendant's keys as its driver reports them: a key held with the
    // one the census holds for its state, if any.
    void pendantKey(int code, bool down)
    {
        pendantKeys(static_cast<signed char>(m_pendantHeld), static_cast<signed char>(down ? code : 0));
    }
    // A frame of the touch panel: variable address and its one word.
    static QByteArray panelFrame(int address, int value)
    {
        QByteArray frame = QByteArray::fromHex("5aa50683");
        frame += char(address >> 8);
        frame += char(address & 0xff);
        frame += char(1);
        frame += char(value >> 8);
        frame += char(value & 0xff);
        return frame;
    }
    // Sends a frame as the panel does and waits until the program reported
    // its key's label.
    void panelKey(int address, int value, const QString &label)
    {
        if (!m_panelPeer)
            return;
        if (!KSerialPort::ins()->connectSucc()) {
            faults << QStringLiteral("touchPanel: the panel's port is closed");
            return;
        }
        m_panelPeer->send(panelFrame(address, value));
        waitFor([this, label] {
            std::lock_guard<std::mutex> lock(m_logMutex);
            return m_logLines.contains(label);
        });
    }

    // The thread on which the pendant's keys act: the one that switches
    // output 15 for its key 7, which a second press switches back.
    void learnPendantThread()
    {
        for (int i = 0; i < 2; ++i) {
            mccsim_record_clear();
            pendantKey(7, true);
            pendantKey(7, false);
            mccsim_record r;
            for (int k = 0, n = mccsim_record_count(1, MCCSIM_REC_IO); k < n; ++k)
                if (mccsim_record_get(1, MCCSIM_REC_IO, k, &r) == 0)
                    m_pendantThread = r.thread;
        }
        EXPECT_NE(m_pendantThread, 0u) << "the pendant switched no output";
    }

    // The keys of the pendant and, on a machine that declares one, of the
    // touch panel.
    QVector<Control> keys()
    {
        QVector<Control> out;
        const auto key = [&](const QString &page, const QString &name, std::function<void(bool)> act) {
            Control c;
            c.page = page;
            c.name = name;
            c.kind = QStringLiteral("key");
            c.shown = c.enabled = true;
            c.key = std::move(act);
            out << c;
        };
        const std::pair<int, const char *> pendant[] = {
            {3, "空走"}, {4, "激光点射"}, {7, "输出15"}, {9, "跟随"}, {10, "吹气"}, {11, "开始"}, {12, "暂停"},
            {13, "停止"}, {15, "↑"}, {16, "Z↑"}, {17, "←"}, {18, "回零"}, {19, "→"}, {21, "↓"}, {22, "Z↓"}, {24, "走边框"},
        };
        for (const auto &p : pendant) {
            const int code = p.first;
            key(QStringLiteral("pendant"), QStringLiteral("%1 %2").arg(code).arg(QString::fromUtf8(p.second)),
                [this, code](bool down) { pendantKey(code, down); });
        }
        if (!m_panelPeer)
            return out;
        struct Panel
        {
            const char *name;
            int address, value; // pressed
            int releaseAddress, releaseValue; // let go; -1: nothing
            const char *label, *releaseLabel;
        };
        const Panel panel[] = {
            {"X1右", 0x09, 1, 0x0a, 1, "X1右按下", "X1右松开"}, {"X1左", 0x0b, 1, 0x0c, 1, "X1左按下", "X1左松开"},
            {"Y1上", 0x0d, 1, 0x0e, 1, "Y1上按下", "Y1上松开"}, {"Y1下", 0x0f, 1, 0x10, 1, "Y1下按下", "Y1下松开"},
            {"步进", 0x11, 0, -1, 0, "步进", nullptr}, {"连续移动", 0x11, 1, -1, 0, "连续移动", nullptr},
            {"激光", 0, 0, -1, 0, "激光", nullptr}, {"原点", 0, 1, -1, 0, "原点", nullptr},
            {"开始", 0, 2, -1, 0, "开始", nullptr}, {"停止", 0, 3, -1, 0, "停止", nullptr},
            {"定点", 0, 4, -1, 0, "定点", nullptr}, {"Z1上", 0, 5, -1, 0, "Z1上松开", nullptr},
            {"Z1下", 0, 6, -1, 0, "Z1下松开", nullptr}, {"保存", 0, 0x20, -1, 0, "保存", nullptr},
            {"参数导入", 0, 0x21, -1, 0, "参数导入", nullptr}, {"参数导出", 0, 0x22, -1, 0, "参数导出", nullptr},
        };
        for (const Panel &p : panel)
            key(QStringLiteral("touchPanel"), QString::fromUtf8(p.name), [this, p](bool down) {
                if (down)
                    panelKey(p.address, p.value, QString::fromUtf8(p.label));
                else if (p.releaseAddress >= 0)
                    panelKey(p.releaseAddress, p.releaseValue, QString::fromUtf8(p.releaseLabel));
            });
        return out;
    }

    // Waits until no job, homing or move runs, stopping what does, and ends
    // a hold a press left.
    void stopMachine()
    {
        KCutter *cutter = KCutter::ins();
        KMotionManager *motion = KMotionManager::ins();
        const bool ran = KLaserAllTyep::ins()->laserIsOpen() || cutter->isRunning() || KDualPlatform::ins()->isRunning()
            || motion->homing()
            || !cutter->heldAction().isEmpty() || cutter->jobThreadRunning() || cutter->isCutStoping()
            || cutter->buttonEnterMov() || cutter->isPaused() || !cutter->machineBusy().isEmpty();
        if (!ran)
            return;
        if (cutter->isRunning() || KDualPlatform::ins()->isRunning() || cutter->buttonEnterMov() || cutter->isPaused())
            cutter->stop();
        if (motion->homing())
            cutter->stopSearchHome();
        EXPECT_TRUE(waitFor([&] {
            return !cutter->isRunning() && !cutter->jobThreadRunning() && !motion->homing() && !cutter->isCutStoping()
                && !KDualPlatform::ins()->QThread::isRunning();
        }));
        // A laser on by hand goes off as "关闭激光" switches it off; the
        // pendant's shot ends with its key; another hold ends as its control ends it.
        const QString held = cutter->heldAction();
        KLaserAllTyep *laser = KLaserAllTyep::ins();
        if (held == HandleBoxProcessor::shotHold) {
            m_pendantHeld = 0;
            pendantKey(0, false);
        } else if (laser->laserIsOpen() || laser->moPaOpenStatu() || held == KCutter::laserHold
                   || held == KCutter::manualShotHold || held == KCutter::shotHold || held == KLaserAllTyep::handLaserHold) {
            cutter->endManualShot(QStringLiteral("SPWM"));
        } else if (!held.isEmpty()) {
            cutter->endHeldAction(held);
        }
        EXPECT_TRUE(waitFor([cutter, laser] { return cutter->heldAction().isEmpty() && !laser->laserIsOpen(); }))
            << qPrintable(cutter->heldAction());
        for (int axis = 1; axis <= 4; ++axis)
            motion->stopMoving(axis);
        // A move holds the machine until the card reports its axes at rest.
        EXPECT_TRUE(waitFor([cutter] { return cutter->machineBusy().isEmpty(); })) << qPrintable(cutter->machineBusy());
        settle(20);
    }

    // The service operation a control's entry names ("editor.selectAll") is
    // one the published service offers, by the ribbon's own roles.
    bool offered(const QString &target)
    {
        const QStringList parts = target.split(QLatin1Char('.'));
        if (parts.size() != 2 || target.endsWith(QLatin1String(".qml")))
            return true;
        QObject *roles = doc(QStringLiteral("ribbon"))->property("avail").value<QObject *>();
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
        o.values = m_reader.read();
        for (auto it = m_dialogs.cbegin(); it != m_dialogs.cend(); ++it)
            if (it.value() && it.value()->isVisible())
                o.shown << QStringLiteral("dialog ") + it.key();
        for (const QPointer<QObject> &p : m_popups)
            if (p && p->property("opened").toBool())
                o.shown << QStringLiteral("popup ") + census::popupName(p);
        // The tool windows of the locator, made of widgets.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                o.shown << QStringLiteral("window ") + QString::fromLatin1(w->metaObject()->className());
        o.files = census::filesUnder(Program::folder);
        // The dialog's own fields and boxes, but the one pressed: what a
        // press filled in, chose or showed there.
        for (int i = 0; i < m_form.size(); ++i) {
            const Control &f = m_form[i];
            if (!f.object || f.object == m_pressed || f.kind == QLatin1String("mouse area"))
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
    // The properties that change with no press: polled, timed or running;
    // and the frames the laser gets without one.
    void learnNoise()
    {
        const census::Observed first = observe();
        const int laserFrom = m_laserPeer ? m_laserPeer->received().size() : 0;
        settle(150);
        const census::Observed second = observe();
        for (const QString &p : census::differences(m_reader, first, second, {}))
            noisy << p;
        if (m_laserPeer)
            for (const QByteArray &frame : frames(m_laserPeer->received().mid(laserFrom)))
                m_laserNoise << frame;
    }
    // The frames of a laser's bytes: lines of the ASCII lasers, else the bytes whole.
    static QList<QByteArray> frames(const QByteArray &bytes)
    {
        QList<QByteArray> out;
        for (const QByteArray &f : bytes.split('\r'))
            if (!f.isEmpty())
                out << f;
        return out;
    }

    // The laser's port is peer's from its next open on: every byte the laser
    // hands to the line from an open of its port is the peer's to read. Given
    // before the laser dialog's "保存" opens the port, as each open after it
    // (the dialog's "保存" closes the port and the laser opens it again).
    void hearLaserOn(PtyPeer *peer)
    {
        KLaserAllTyep *laser = KLaserAllTyep::ins();
        EXPECT_FALSE(laser->isConnectSuc()) << "the laser's port opened before it was heard";
        m_laserPeer = peer;
        QObject::disconnect(m_laserOpened);
        m_laserOpened = QObject::connect(laser, &KLaserAllTyep::isConnectSucChanged, laser, [this, laser, peer] {
            if (laser->isConnectSuc())
                m_laserLineFrom = laser->bytesOnLine() - peer->received().size();
        });
    }
    void hearNoLaser()
    {
        QObject::disconnect(m_laserOpened);
        m_laserPeer = nullptr;
    }
    // Until every byte the laser's port took has left it and the peer has
    // read it: only then are the laser's bytes all there to judge.
    void laserDelivered()
    {
        if (!m_laserPeer)
            return;
        const KLaserAllTyep *laser = KLaserAllTyep::ins();
        EXPECT_TRUE(waitFor([&] {
            return laser->allHandedOn() && m_laserPeer->received().size() >= laser->bytesOnLine() - m_laserLineFrom;
        })) << "the laser's bytes never reached its peer";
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

    // A refusal for the machine being busy that the program logs, and the
    // action it names: the interlock's "<what holds the machine>中，<action>被拒绝",
    // the console's "<action>被拒绝（需要权限且无任务运行）…", or a check of
    // its own, "…运行…，不允许<action>". A refusal for another reason (a wrong
    // password) is none.
    static bool refusalOf(const QString &line, QString *action)
    {
        static const QRegularExpression interlock(QStringLiteral("^(.+中)，(.+)被拒绝$"));
        static const QRegularExpression refused(QStringLiteral("^(second_)?([^\\s（(：:，]+)被拒绝（[^）]*运行[^）]*）"));
        static const QRegularExpression notAllowed(
            QStringLiteral("^(?:([^：]+)：)?[^，]*(?:运行|加工|识别)[^，]*，\\s*不允许(.+)$"));
        const QString text = line.trimmed();
        QRegularExpressionMatch m = interlock.match(text);
        if (m.hasMatch()) {
            *action = m.captured(2);
            return true;
        }
        m = refused.match(text);
        if (m.hasMatch()) {
            *action = m.captured(2);
            return true;
        }
        m = notAllowed.match(text);
        if (m.hasMatch()) {
            *action = m.captured(1) + QLatin1Char(' ') + m.captured(2);
            return true;
        }
        return false;
    }
    static bool names(const QString &action, const QStringList &own)
    {
        for (const QString &o : own)
            if (!o.isEmpty() && action.contains(o))
                return true;
        return false;
    }
    // The names of a control's own action in a refusal.
    static QStringList ownActions(const Control &c)
    {
        static const QVector<Rule> names = actionNames();
        QStringList own = {c.name, c.name.section(QLatin1Char(' '), 1)};
        for (const Rule &r : names)
            if (r.page == c.page && r.name == c.name)
                own << r.rule;
        return own;
    }

    // Presses a control as the operator does, and puts back a choice it
    // changed (a box ticked, an entry chosen, an output switched) once what
    // it did is observed.
    Outcome press(const Control &c)
    {
        const QString who = c.page + QStringLiteral("  ") + c.name + QStringLiteral(": ");
        if (!offered(c.target))
            faults << who + c.target + QStringLiteral(" is offered by no published service");
        QObject *o = c.object;
        m_pressed = o;
        if (c.page == QLatin1String("mainView/canvasMenu"))
            openCanvasMenu();
        // The command line sends one harmless command: the card's version.
        QObject *commandField = c.page == QLatin1String("messageArea") && c.name == QStringLiteral("发送")
            ? findNamed(doc(QStringLiteral("messageArea")), QStringLiteral("commandField"))
            : nullptr;
        if (commandField)
            commandField->setProperty("text", QStringLiteral("ver"));
        const census::Observed before = observe();
        const QString drawingBefore = drawingPrint();
        const bool stopBefore = KCutter::ins()->stopRequested();
        // In a busy state the records since the last press are the state's
        // own work: their threads' records are no press's, but for the pool's
        // threads free now, which the press's tasks may take.
        QSet<unsigned long long> notPress;
        if (m_busyWalk) {
            learnStateThreads(0);
            notPress = m_stateThreads - freePoolThreads();
        }
        // Each press reads only its own card records: a fresh trace keeps
        // reading them quick, where the status polls of a long walk would
        // otherwise have piled up.
        mccsim_record_clear();
        const int movesBefore = records(movingRecords, notPress);
        const int ioBefore = records(MCCSIM_REC_IO, notPress);
        const int commandsBefore = records(MCCSIM_REC_CMD, notPress);
        const int laserBefore = m_laserPeer ? m_laserPeer->received().size() : 0;
        const auto outputWords = [] {
            std::array<unsigned int, 3> words {};
            mccsim_get_output(1, 0, &words[0]);
            mccsim_get_output(1, 1, &words[1]);
            mccsim_get_output(2, 0, &words[2]);
            return words;
        };
        const std::array<unsigned int, 3> outputsBefore = outputWords();
        const int noticesBefore = notice.texts.size();
        m_poolBefore = QThreadPool::globalInstance()->activeThreadCount();
        takeLogged();
        notice.goOn = m_goOn;
        std::function<void()> putBack;
        if (c.key) {
            c.key(true);
            pump();
            c.key(false);
        } else if (!o) {
            faults << who + QStringLiteral("gone before its press");
            return {};
        } else if (c.kind == QLatin1String("mouse area")) {
            census::pressArea(o, c.buttons);
        } else if (c.kind == QLatin1String("check") || c.kind == QLatin1String("switch")) {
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
        notice.goOn = false;
        laserDelivered();

        Outcome out;
        out.console = commandField != nullptr;
        const QStringList lines = takeLogged();
        const QStringList own = ownActions(c);
        for (const QString &m : lines) {
            if (scriptFault(m))
                faults << who + m;
            QString action;
            if (refusalOf(m, &action)) {
                if (names(action, own))
                    out.refusal = m;
                else
                    out.otherRefusal = m;
            }
        }
        const census::Observed after = observe();
        const QStringList changed = census::differences(m_reader, before, after, noisy);
        QStringList properties, form;
        for (const QString &d : changed) {
            if (d.startsWith(QLatin1String("form:")))
                form << d.mid(5).section(QLatin1Char('#'), 0, 0);
            else if (d.startsWith(QLatin1String("shows ")) || d.startsWith(QLatin1String("hides "))
                     || d.startsWith(QLatin1String("writes ")) || d.startsWith(QLatin1String("removes ")))
                out.effects << d;
            else
                properties << d;
        }
        out.changed = properties;
        for (const QString &p : qAsConst(properties)) {
            if (machineStates().contains(p))
                out.started << p;
            if (laterStates().contains(p))
                out.later << p;
        }
        if (!form.isEmpty())
            out.effects << QStringLiteral("changes the dialog's ") + form.mid(0, 3).join(QLatin1Char(','))
                    + (form.size() > 3 ? QStringLiteral(",..(%1)").arg(form.size()) : QString());
        if (!properties.isEmpty())
            out.effects << QStringLiteral("changes ") + properties.mid(0, 4).join(QLatin1Char(','))
                    + (properties.size() > 4 ? QStringLiteral(",..(%1)").arg(properties.size()) : QString());
        if (!lines.isEmpty())
            out.effects << QStringLiteral("logs \"%1\"").arg(lines.first().left(60));
        out.moves = records(movingRecords, notPress) - movesBefore;
        // The buzzer of a warning the press raised is the warning's, no output of the operator's.
        const int buzzer = buzzes();
        const int io = records(MCCSIM_REC_IO, notPress) - ioBefore - buzzer;
        const int commands = records(MCCSIM_REC_CMD, notPress) - commandsBefore - buzzer;
        if (buzzer > 0)
            out.effects << QStringLiteral("sounds the buzzer");
        out.card = out.moves > 0 || io > 0 || commands > 0;
        if (out.moves > 0)
            out.effects << QStringLiteral("moves the card (%1 records)").arg(out.moves);
        if (io > 0)
            out.effects << QStringLiteral("switches outputs (%1)").arg(io);
        if (commands > 0)
            out.effects << QStringLiteral("commands the card (%1)").arg(commands);
        if (m_laserPeer) {
            for (const QByteArray &frame : frames(m_laserPeer->received().mid(laserBefore)))
                if (!m_laserNoise.contains(frame))
                    out.laser += frame + '\r';
            if (!out.laser.isEmpty())
                out.effects << QStringLiteral("sends the laser %1").arg(QString::fromLatin1(out.laser.toHex(' ').left(48)));
        }
        const QStringList asked = notice.texts.mid(noticesBefore);
        out.asked = !asked.isEmpty();
        if (out.asked)
            out.effects << QStringLiteral("asks \"%1\"").arg(asked.join(QStringLiteral("\", \"")));
        out.drawingChanged = drawingPrint() != drawingBefore;
        if (out.drawingChanged)
            out.effects << QStringLiteral("edits the drawing");
        out.stopRequestChanged = KCutter::ins()->stopRequested() != stopBefore;
        if (out.stopRequestChanged)
            out.effects << QStringLiteral("changes the stop request");
        const bool toggled = c.kind == QLatin1String("button") && o && census::nameNow(c) != c.name
            && out.started.isEmpty() && !out.stopRequestChanged;
        if (putBack) {
            putBack();
            settlePress();
        } else if (toggled) {
            // A button whose text shows its state (a light, the shutter) is
            // switched back by a second press.
            QMetaObject::invokeMethod(o, "clicked");
            settlePress();
        } else if (outputWords() != outputsBefore
                   && ((c.kind == QLatin1String("mouse area") && c.name.contains(QLatin1String("utputLamp")))
                       || c.name == QStringLiteral("7 输出15") || c.name == QStringLiteral("10 吹气"))) {
            // An output lamp or key switched its output: a second press switches it back.
            if (c.key) {
                c.key(true);
                c.key(false);
            } else {
                census::pressArea(o, c.buttons);
            }
            settlePress();
        }
        if (commandField)
            commandField->setProperty("text", QString());
        closePopups();
        takeLogged();
        // What the cards hear from here to the next press is no press's.
        mccsim_record_clear();
        return out;
    }

    // A busy state's walk begins: what its own work sends from now on, and
    // for a while first, names its threads. A stopped job closes for seconds
    // only: its threads are those that sent while it was entered.
    void beginBusyWalk(BusyState s)
    {
        m_busyWalk = true;
        learnStateThreads(s == Closing ? 0 : stateLearnMs);
    }
    void endBusyWalk()
    {
        m_busyWalk = false;
        m_stateThreads.clear();
    }

    // The threads a busy state's own work talks to the cards on: those of the
    // records made while nothing was pressed, watched for ms more (longer than
    // its slowest command); never the window's or the pendant's.
    void learnStateThreads(int ms)
    {
        if (ms > 0) {
            mccsim_record_clear();
            settle(ms);
        }
        m_stateThreads += recordThreads();
        m_stateThreads.remove(m_guiThread);
        m_stateThreads.remove(m_pendantThread);
    }

    // A press in the state held: where the state ended during the press, what
    // the ending changed is no effect of the press, which is made once more
    // on the control as the state entered again shows it, where it is enabled.
    Outcome pressHeld(Control &c)
    {
        Outcome out = press(c);
        if (stillHeld && !stillHeld()) {
            between();
            // The first press may have closed its own dialog (its "X").
            if (inDialog(c))
                show(documentOf(c));
            refresh(c);
            if (!enabledNow(c)) {
                Outcome none;
                none.effects << reenteredDisabled;
                return none;
            }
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
    // Closes the dialogs a press opened; those of the state held and the
    // one walked stay.
    void closeDialogs(const QString &walked = QString())
    {
        // A tool window a press opened, modal to the whole program, goes first.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        for (auto it = m_dialogs.cbegin(); it != m_dialogs.cend(); ++it) {
            QQuickWindow *w = it.value();
            if (!w || !w->isVisible() || it.key() == walked || m_keepOpen.contains(it.key()))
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
            doc(QStringLiteral("ribbon"))->setProperty("currentTab", tabs.indexOf(parts[1]));
    }

    // Shown as the operator finds it now.
    static bool shownNow(const Control &c)
    {
        auto *item = qobject_cast<QQuickItem *>(c.object.data());
        return c.key || (item && (inDialog(c) || c.kind == QLatin1String("menu entry") ? c.shown : item->isVisible()));
    }

    // Pressed where found enabled. A control its document no longer showed in
    // one state (its list's row went) is looked for again in the next. In a
    // busy state one found disabled idle is pressed where the state enables it.
    static bool pressable(const Control &c, bool busy = false)
    {
        static const QVector<Rule> passOn = forwarders();
        if (census::ruleFor(passOn, c) || !c.sameAs.isEmpty())
            return false;
        return c.kind != QLatin1String("field") && c.kind != QLatin1String("slider") && c.kind != QLatin1String("spin")
            && c.kind != QLatin1String("tab") && c.shown && (c.enabled || busy)
            && !(c.page == QLatin1String("ribbon") && c.kind != QLatin1String("mouse area"));
    }
    // Enabled as the operator finds it now: a menu's entry while its menu
    // would show it, the canvas menu's while the menu stands open.
    bool enabledNow(const Control &c)
    {
        if (c.key)
            return true;
        auto *item = qobject_cast<QQuickItem *>(c.object.data());
        // A mouse area's own "enabled" is no item's: it only stops taking presses.
        if (!item || !item->isEnabled() || !item->property("enabled").toBool())
            return false;
        if (c.page == QLatin1String("mainView/canvasMenu")) {
            QObject *menu = findNamed(doc(QStringLiteral("mainView")), QStringLiteral("canvasMenu"));
            return menu && menu->property("opened").toBool() && item->isVisible();
        }
        return c.kind == QLatin1String("menu entry") || inDialog(c) || item->isVisible();
    }

    // Enabled now, a canvas menu's entry looked at with the menu opened for
    // it, as the operator opens it, and closed again: its press opens it anew.
    bool enabledOpened(const Control &c)
    {
        if (c.page != QLatin1String("mainView/canvasMenu"))
            return enabledNow(c);
        openCanvasMenu();
        const bool now = enabledNow(c);
        closePopups();
        return now;
    }

    // The census still sees a dialog open and close: what it observes of
    // the dialogs holds.
    bool dialogsAnswer()
    {
        closeDialogs();
        const census::Observed before = observe();
        show(QStringLiteral("StatusIODialog.qml"));
        const census::Observed open = observe();
        closeDialogs();
        const census::Observed closed = observe();
        return census::differences(m_reader, before, open, {}).contains(QStringLiteral("shows dialog StatusIODialog.qml"))
            && census::differences(m_reader, open, closed, {}).contains(QStringLiteral("hides dialog StatusIODialog.qml"));
    }

    // The document a control stands in: a dialog's window, or a loaded
    // document of the main window.
    QObject *rootOf(const Control &c)
    {
        return inDialog(c) ? static_cast<QObject *>(m_dialogs.value(documentOf(c)))
                           : doc(c.page.section(QLatin1Char('/'), 0, 0));
    }
    // The row of what a running job reads again whose control c is: by the
    // document its loader shows and the control's object name, a list's row
    // ("visionMarkModel:2") as its first ("visionMarkModel:0"); null for any
    // other control.
    const jobreads::Setting *jobRead(const Control &c)
    {
        if (c.key || !c.object)
            return nullptr;
        const QString loader = inDialog(c) ? QStringLiteral("dialog:") + documentOf(c) : c.page.section(QLatin1Char('/'), 0, 0);
        auto file = m_documentFiles.find(loader);
        if (file == m_documentFiles.end()) {
            QObject *l = findNamed(m_window, loader);
            file = m_documentFiles.insert(loader, l ? l->property("source").toUrl().fileName() : QString());
        }
        static const QRegularExpression listRowName(QStringLiteral(":[0-9]+$"));
        const QString name = c.object->objectName();
        const QString first = QString(name).replace(listRowName, QStringLiteral(":0"));
        for (const jobreads::Setting &row : jobreads::settings)
            if (*file == QLatin1String(row.document)
                && (name == QLatin1String(row.control) || (first == QLatin1String(row.control) && first != name)))
                return &row;
        return nullptr;
    }
    // The control as its document shows it now: where its view made its
    // rows anew (a list's model changed), the row shown now, found by its
    // page, name and place among like-named controls; no object where its
    // document shows no such control now. A menu keeps its entries. True
    // where it looked again. Where taken is given, each document's controls
    // are taken once for all the controls refreshed with it.
    using Taken = QHash<QPair<QObject *, QString>, QVector<Control>>;
    bool refresh(Control &c, Taken *taken = nullptr)
    {
        auto *item = qobject_cast<QQuickItem *>(c.object.data());
        if (c.key || (item && item->inherits("QQuickMenuItem")) || (c.object && !item))
            return false;
        QObject *root = rootOf(c);
        if (!root || census::onScreen(c, root))
            return false;
        const QString page = c.page.section(QLatin1Char('/'), 0, 0);
        Taken once;
        Taken &cache = taken ? *taken : once;
        auto now = cache.find(qMakePair(root, page));
        if (now == cache.end())
            now = cache.insert(qMakePair(root, page), census::take(root, page));
        const Control *same = census::counterpart(*now, c);
        c.object = same ? same->object : nullptr;
        ++foundAgain;
        return true;
    }

    // Walks the pressable controls of list: those of the panels, then each
    // dialog's, the dialog shown before each press and closed after its
    // pass, then the keys. each decides for every control found enabled
    // (false: not pressed); pressed gets what the press did.
    void walk(QVector<Control> &list, const std::function<bool(Control &)> &each,
              const std::function<void(Control &, const Outcome &)> &pressed,
              const std::function<void(Control &)> &disabled = nullptr)
    {
        QMap<QString, QVector<int>> byDialog;
        QMap<QString, QVector<int>> forms;
        for (int i = 0; i < list.size(); ++i) {
            Control &c = list[i];
            if (inDialog(c))
                forms[documentOf(c)] << i;
            if (!pressable(c, m_busyWalk))
                continue;
            if (inDialog(c)) {
                byDialog[documentOf(c)] << i;
                continue;
            }
            if (c.key)
                continue;
            refresh(c);
            showPage(c);
            const bool now = enabledOpened(c);
            closePopups();
            if (!now && disabled)
                disabled(c);
            // A row made anew meanwhile is pressed where it is enabled.
            if (!now || !each(c) || (refresh(c) && !enabledNow(c)) || !pressOrNote(c, pressed))
                continue;
            closeDialogs();
            between();
        }
        for (Control &c : list) {
            if (!c.key || !each(c) || !pressOrNote(c, pressed))
                continue;
            between();
        }
        for (auto it = byDialog.cbegin(); it != byDialog.cend(); ++it) {
            const QString &document = it.key();
            if (!show(document))
                continue;
            m_form.clear();
            for (int i : forms.value(document))
                m_form << list[i];
            for (int i : it.value()) {
                Control &c = list[i];
                show(document);
                refresh(c);
                if (!enabledNow(c) && disabled)
                    disabled(c);
                if (!enabledNow(c) || !each(c) || (refresh(c) && !enabledNow(c)) || !pressOrNote(c, pressed))
                    continue;
                // What the press opened beside it goes; its own dialog stays.
                closeDialogs(document);
                between();
            }
            m_form.clear();
            closeDialogs();
            resetBetween();
            afterDialog();
        }
        doc(QStringLiteral("ribbon"))->setProperty("currentTab", 0);
    }

    // Presses c and hands what it did to pressed; in a dry walk only notes
    // that the walk would press it (false), with nothing done.
    bool pressOrNote(Control &c, const std::function<void(Control &, const Outcome &)> &pressed)
    {
        if (m_dryWalk) {
            pressed(c, Outcome());
            return false;
        }
        pressed(c, pressHeld(c));
        return true;
    }

    RecordingNotice notice;
    bool m_dryWalk = false; // the walk finds what it would press, and presses nothing
    QStringList faults;
    QSet<QString> noisy;
    std::function<void()> between = [] {};
    std::function<void()> afterDialog = [] {}; // puts back the machine a dialog's pass changed
    std::function<bool()> stillHeld; // the busy state walked holds
    int foundAgain = 0; // looks for a control its document no longer showed
    int m_poolWaitMs = 3000;
    int m_poolBefore = 0;
    // The threads of the busy state's own work, learnt while it holds.
    QSet<unsigned long long> m_stateThreads;
    // A busy state is walked: a control disabled idle is pressed where the
    // state enables it, and the state's own work is told from the presses'.
    bool m_busyWalk = false;
    unsigned long long m_pendantThread = 0;
    bool m_goOn = false; // a press answers its boxes as the operator who goes on
    unsigned long long m_guiThread = 0;
    QVector<Control> m_form; // the dialog walked
    QObject *m_pressed = nullptr;
    std::mutex m_logMutex;
    QStringList m_logLines;
    QList<QMetaObject::Connection> m_logged;
    census::PropertyReader m_reader;
    QList<QPointer<QObject>> m_popups;
    QMap<QString, QPointer<QQuickWindow>> m_dialogs; // by document
    QHash<QString, QPointer<QObject>> m_docs;
    QHash<QString, QString> m_documentFiles; // the document a loader shows, by the loader's name
    QSet<QString> m_keepOpen; // dialogs the state walked holds open
    bool m_withMark = false; // the test drawing holds a mark
    QString m_built; // the entities of the test drawing as built
    int m_pendantHeld = 0; // the pendant key the state walked holds
    PtyPeer *m_laserPeer = nullptr; // the laser's serial port, where it has one
    QMetaObject::Connection m_laserOpened;
    qint64 m_laserLineFrom = 0; // the laser's bytes on the line that its peer never heard
    PtyPeer *m_panelPeer = nullptr; // the touch panel, where the machine declares one
    QSet<QByteArray> m_laserNoise {"STA"}; // the status poll's query
    KOperatorNotice *m_shellNotice = nullptr;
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
struct BusyWay
{
    std::function<bool()> enter;
    std::function<bool()> holds;
    std::function<void()> leave;
    // Once the stop is taken, the simulated card runs on as a real one does:
    // the job's held buffer and standing clock let go. Null where the state
    // holds nothing of the card, or where the stop itself halts what the
    // standing clock kept travelling.
    std::function<void()> cardRunsOn = nullptr;
    // A travel whose motor never reports rest holds the machine until the
    // stop gives up waiting for it.
    bool restWait = false;
    // Puts the state where its stop meets a move under way; null where the
    // state holds one already.
    std::function<void()> beforeStop = nullptr;
    // Card 1's and card 2's motors the state moves (JobControl::motorBit):
    // none still moves after the stop.
    unsigned motors = 0;
    unsigned motorsCard2 = 0;
    // Homing: the veil covers the panel, and its "停止回零" and the pendant's
    // key 18 end it in place of "停止" and key 13, as "停止回零" does, with no stop.
    bool homing = false;
    // A job's state: after its stop, the outputs the job's end switches off
    // stand as after the same job finished.
    bool jobEnd = false;
};

// The census's state for each entry of the job controller's list of what
// holds the machine: on that machine, that state holds it before its stop.
struct EntryWalk
{
    const char *entry;
    const char *machine;
    const char *state;
};
const std::vector<EntryWalk> entryWalks = {
    {"加工", "plain", "cutting"},
    {"交换台运行", "plain", "exchange"},
    {"上下料移动", "plain", "load travel"},
    {"上下料移动", "extended", "load travel"},
    {"回零", "plain", "homing"},
    {"回零", "plain", "auxiliary homing"},
    {"自动识别", "extended", "hand"},
    {"手动出光", "plain", "shot"},
    {"点射", "extended", "touch panel shot"},
    {"激光", "MOPA", "panel laser"},
    {"手动激光", "MOPA", "shot"},
    {"手动激光", "HCHD", "shot"},
    {"手持盒点射", "extended", "shot"},
    {"点动", "plain", "jog pad held"},
    {"手持盒点动", "plain", "pendant jog held"},
    {"触摸屏点动", "extended", "touch panel jog held"},
    {"拉料", "plain", "roll pull held"},
    {"焦点测试", "plain", "focus test"},
    {"行程", "plain", "moving"},
    {"行程", "plain", "step never at rest"},
};
// The entries that end by themselves, with the reason.
const QMap<QString, QString> selfEnding = {
    {QStringLiteral("停止"), QStringLiteral("the stop sequence is what every way to stop starts")},
};

// The ways the operator stops the machine, taken in turn.
enum StopWay { PanelStop, PendantStop, TouchPanelStop, InputStop, EmergencyStop, AlarmStop, StopWays };
const char *const stopNames[StopWays] = {"停止 (rightPanel)", "pendant 13 停止",          "touchPanel 停止",
                                         "the stop input",    "the emergency-stop input", "the height controller's alarm"};
constexpr int emergencyInput = 7; // the emergency stop, on card 1
// The card polls after the stop's own work within which what it ends has
// ended: a stopped travel is seen at rest on the second poll after the stop.
constexpr quint64 stopPolls = 3;

// Waits until the cards hear nothing new but their status polls for a while,
// the threads others left out: what a state's own work sends on entering it,
// or a press's move, has been sent.
void waitQuiet(const PtyPeer *laser, const QSet<unsigned long long> &others = {})
{
    // An HCHD laser's frames come one after another, each after a pause:
    // quiet is longer than that pause. The laser's status poll is no news.
    const int rounds = laser ? 2 * KLaserAllTyep::framePauseMs / 100 + 1 : 3;
    static const QByteArray statusPoll("STA\r");
    const auto laserBytes = [laser] {
        const QByteArray got = laser ? laser->received() : QByteArray();
        return got.size() - got.count(statusPoll) * statusPoll.size();
    };
    mccsim_record_clear();
    // Ten seconds at most: a state whose work never rests is met as it is.
    for (int before = -1, quiet = 0, round = 0; quiet < rounds && round < 100; ++round) {
        settle(100);
        const int now = records(MCCSIM_REC_CMD | MCCSIM_REC_IO | movingRecords, others) + laserBytes();
        quiet = now == before ? quiet + 1 : 0;
        before = now;
    }
}

// A job of the test drawing, held with its lines in the card's buffer: the
// card's clock stands and its motion buffer does not run.
// The job runs on the motion buffer: a flying cut would not wait for it.
bool holdJob(const PtyPeer *laser)
{
    waitFor([] { return !KCutter::ins()->isCutStoping(); });
    KCutter::ins()->set_flyCut(false);
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    mccsim_hold(1, MCCSIM_BUFFER_MOTION, 1);
    KCutter::ins()->cut();
    if (!waitFor([] { return KCutter::ins()->jobThreadRunning() && mccsim_pending(1, MCCSIM_BUFFER_MOTION) > 0; }))
        return false;
    // The job then sends what it sends before it waits on its buffer, to the
    // card and to the laser.
    waitQuiet(laser);
    return KCutter::ins()->jobThreadRunning();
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

} // namespace

// The fixture's machines and busy states, on the started program.
class Census : public CensusWalk
{
protected:
    void TearDown() override
    {
        const bool peers = m_laserPeer || m_panelPeer;
        if (m_laserPeer) {
            // A test that ended early leaves no laser on a port that is gone
            // for the tests after it.
            hearNoLaser();
            stopMachine();
            storeLaser(0, 0, QString());
            KLaserAllTyep::ins()->portDisconnect();
        }
        if (peers)
            serialports::setEnumerator({});
        CensusWalk::TearDown();
    }

    // The laser dialog's choice of laser and mode, a long shot and a port,
    // stored by its "保存" as the operator stores them.
    void storeLaser(int type, int mode, const QString &port)
    {
        QQuickWindow *w = show(QStringLiteral("LaserDialog.qml"));
        ASSERT_NE(w, nullptr);
        QMetaObject::invokeMethod(findNamed(w, QStringLiteral("laserTypeIndeT")), "activated", Q_ARG(int, type));
        pump();
        if (QObject *modes = findNamed(w, QStringLiteral("laserContryMT")))
            QMetaObject::invokeMethod(modes, "activated", Q_ARG(int, mode));
        pump();
        if (QObject *hold = findNamed(w, QStringLiteral("holdTimeT"))) {
            hold->setProperty("text", QStringLiteral("600000"));
            QMetaObject::invokeMethod(hold, "editingFinished");
        }
        if (!port.isEmpty()) {
            const int i = KLaserAllTyep::ins()->comList().indexOf(port);
            EXPECT_GE(i, 0) << qPrintable(port);
            QMetaObject::invokeMethod(findNamed(w, QStringLiteral("currentPortNameT")), "activated", Q_ARG(int, i));
        }
        QMetaObject::invokeMethod(findNamed(w, QStringLiteral("saveButton")), "clicked");
        pump();
        closeDialogs();
        EXPECT_EQ(KLaserAllTyep::ins()->laserTypeInde(), type);
    }

    // The camera of the extended machine: it finds a circle mark of 3 mm,
    // whose sheet lies 20 mm right and 15 mm up of where the drawing puts it,
    // so an identification misses the mark until a hand moves the head there.
    void seeTheMarkAside()
    {
        findCircleMarksOf3mm();
        char error[512];
        ASSERT_EQ(camsim_load_scene(R"js({"pixelsPerMM": 50, "noise": 2, "blur": 0.7, "nominalExposureUs": 500000050,)js"
                                    R"js( "sheet": {"angle": 0, "shiftX": 0, "shiftY": 0, "scale": 1},)js"
                                    R"js( "marks": [{"type": "circle", "x": 20, "y": 15, "diameter": 3}],)js"
                                    R"js( "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 1280,)js"
                                    R"js( "height": 960, "offsetX": 0, "offsetY": 0}]}})js",
                                    error, sizeof error),
                  0)
            << error;
        KVisionView::ins()->reconnect();
        m_withMark = m_markMachine = true;
        KDocument::ins()->clear();
        drawing();
    }

    // The layer page's "启用吹气", ticked or cleared and stored by its "保存"
    // as the operator does: the panel then offers the air buttons.
    void blowing(bool on)
    {
        QQuickWindow *w = show(QStringLiteral("LayerSettingDialog.qml"));
        ASSERT_NE(w, nullptr);
        QObject *air = findNamed(w, QStringLiteral("useAirT"));
        ASSERT_NE(air, nullptr);
        if (air->property("checked").toBool() != on) {
            air->setProperty("checked", on);
            QMetaObject::invokeMethod(air, "toggled");
        }
        QMetaObject::invokeMethod(findNamed(w, QStringLiteral("saveButton")), "clicked");
        pump();
        closeDialogs();
        EXPECT_EQ(KAddNewFunction::ins()->useAirT(), on);
    }

    // The census's machines: the plain one the program starts as; the
    // extended one; the MOPA and the HCHD laser on flat beds. A stopped job
    // closes for seconds only: the plain machine walks it, whose panel and
    // laser and vision dialogs meet the same interlock on every machine.
    QVector<Machine> machines() const
    {
        return {
            {"plain", {}, {Cutting, Closing, Shot, Exchange, Moving, Hunting, Pull, FocusTest, LoadTravel, AuxHoming, Homing},
             {PendantJog, PadJog}},
            {"extended",
             {"ribbon/设备", "rightPanel", "pendant", "touchPanel", "LaserDialog.qml", "LaserStateDialog.qml",
              "HeightControllerDialog.qml", "StatusIODialog.qml", "StatusExtendIODialog.qml", "SearialPortDialog.qml",
              "DualPlatformDialog.qml", "mainView/canvasMenu", "VisionDialog.qml"},
             {Cutting, Shot, Exchange, Hand, LoadTravel, PanelShot},
             {PanelJog}},
            {"MOPA", {"LaserDialog.qml", "rightPanel/便捷控制", "pendant"}, {Cutting, Shot, PanelLaser}},
            {"HCHD", {"LaserDialog.qml", "rightPanel/便捷控制", "pendant", "ribbon/设备", "CheckSupportPointDialog.qml"},
             {Cutting, Shot}},
        };
    }

    // Makes machine m of machines(); false when it could not.
    bool enter(int m)
    {
        switch (m) {
        case 0:
            storeLaser(0, 0, QString());
            return true;
        case 1: {
            m_laser = std::make_unique<PtyPeer>();
            m_panel = std::make_unique<PtyPeer>();
            if (!m_laser->isOpen() || !m_panel->isOpen())
                return false;
            m_laser->setStatusReply(QByteArray("STA:0\r"));
            const QStringList ports = {m_laser->slavePath(), m_panel->slavePath()};
            offerPorts(ports);
            KCutter::ins()->set_customerName(QStringLiteral("bex_ra"));
            KMachineSetting::ins()->set_useDoublePlat(true);
            KMachineSetting::ins()->set_existVision(true);
            seeTheMarkAside();
            blowing(true);
            // A height controller that answers on card 2.
            KCutter::ins()->set_existHeightControl(true);
            KHeightController::ins()->set_enable(true);
            KHeightController::ins()->init();
            KHeightController::ins()->reconnect();
            // A touch panel on the general serial port.
            if (!connectTouchPanel(ports[1]))
                return false;
            m_panelPeer = m_panel.get();
            // The IPG laser on its serial port.
            hearLaserOn(m_laser.get());
            storeLaser(1, 0, ports[0]);
            return waitFor([] {
                return KLaserAllTyep::ins()->isConnectSuc() && KLaserAllTyep::ins()->statusKnown()
                    && KHeightController::ins()->isConnect();
            });
        }
        case 2:
            // An ordinary flat bed: its panel has the laser and the shutter.
            KCutter::ins()->set_customerName(QString());
            m_machineType = KMachineSetting::ins()->currentMachineType();
            KMachineSetting::ins()->set_currentMachineType(0);
            storeLaser(2, 0, QString());
            return true;
        case 3: {
            // The customer whose flat beds check their supports.
            KCutter::ins()->set_customerName(QStringLiteral("velmarosk"));
            m_machineType = KMachineSetting::ins()->currentMachineType();
            KMachineSetting::ins()->set_currentMachineType(0);
            m_laser = std::make_unique<PtyPeer>();
            if (!m_laser->isOpen())
                return false;
            const QStringList ports = {m_laser->slavePath()};
            offerPorts(ports);
            m_laser->setStatusReply(QByteArray("STA:0\r"));
            hearLaserOn(m_laser.get());
            storeLaser(3, 1, ports[0]);
            return waitFor([] { return KLaserAllTyep::ins()->isConnectSuc() && KLaserAllTyep::ins()->statusKnown(); });
        }
        }
        return false;
    }
    // Opens the touch panel's port again where a dialog's press closed it,
    // and waits for the laser's port, which the laser dialog's "保存" closes
    // and the laser opens again by itself.
    void keepMachine(int m)
    {
        if (m_laserPeer) {
            EXPECT_TRUE(waitFor([] { return KLaserAllTyep::ins()->isConnectSuc(); })) << "the laser's port";
        }
        KSerialPort *serial = KSerialPort::ins();
        if (m != 1 || !m_panel || serial->connectSucc())
            return;
        serial->set_currentPortName(m_panel->slavePath());
        serial->set_autoReConnect(true);
        serial->scanPorts();
        EXPECT_TRUE(waitFor([serial] { return serial->connectSucc(); })) << "the touch panel's port";
    }
    // The outputs of card 1 as the machine was made, which the census puts
    // back where a press and its second press left one switched (a job
    // switched another between them).
    void keepOutputs() { mccsim_get_output(1, 0, &m_outputs); }
    void restoreOutputs()
    {
        unsigned int now = 0;
        mccsim_get_output(1, 0, &now);
        if (now == m_outputs)
            return;
        KMotionManager::ins()->setOutputState(int(m_outputs));
        EXPECT_TRUE(waitFor([this] {
            unsigned int word = 0;
            mccsim_get_output(1, 0, &word);
            return word == m_outputs;
        })) << "the outputs as the machine was made";
    }

    // The job of the busy states run once to its end on machine m, from the
    // outputs the machine was made with: how its end leaves the outputs it
    // switches off.
    void learnJobEnd(int m)
    {
        m_jobEnd = {};
        const OutputWords mask = jobEndOutputs();
        if (!mask.any())
            return;
        restoreOutputs();
        const BusyWay job = busyWay(Cutting, m);
        const bool entered = job.enter();
        EXPECT_TRUE(entered) << "the job run to its end did not start";
        job.cardRunsOn();
        KCutter *cutter = KCutter::ins();
        EXPECT_TRUE(waitFor([cutter] { return !cutter->isRunning() && !cutter->jobThreadRunning(); }))
            << "the job did not end";
        if (entered)
            m_jobEnd = {mask, outputWords()};
        job.leave();
        stopMachine();
        restoreOutputs();
    }
    // What the way out judges of a job's end outputs on this machine.
    QString endOutputsJudged() const
    {
        QStringList pins;
        for (int pin = 0; pin < 32; ++pin)
            if ((m_jobEnd.mask.general >> pin) & 1)
                pins << QString::number(pin);
        for (int pin = 0; pin < 32; ++pin)
            if ((m_jobEnd.mask.extension >> pin) & 1)
                pins << QStringLiteral("extension %1").arg(pin);
        return pins.isEmpty() ? QStringLiteral("its end switches no output off here")
                              : QStringLiteral("outputs %1 as after the same job finished").arg(pins.join(QStringLiteral(", ")));
    }
    // The controls of what a running job reads again, in state s: each found
    // enabled there fails the state by itself, pressed or not; found disabled
    // it is right. "state | page  name: why" of each that failed.
    QStringList jobReadsEnabled(BusyState s, QVector<Control> &list)
    {
        const QString state = QString::fromLatin1(busyNames[s]);
        QVector<int> rows;
        QVector<const jobreads::Setting *> read;
        QSet<QString> documents;
        for (int i = 0; i < list.size(); ++i)
            if (const jobreads::Setting *row = jobRead(list[i])) {
                rows << i;
                read << row;
                if (inDialog(list[i]))
                    documents << documentOf(list[i]);
            }
        // All looked at at once while the job's thread runs, before and after:
        // where it ended meanwhile (a closing job ends within seconds), the
        // state is entered again and looked at once more.
        KCutter *cutter = KCutter::ins();
        QVector<bool> enabled(rows.size());
        bool looked = false;
        for (int look = 0; look < 5 && !rows.isEmpty() && !looked; ++look) {
            // A job that ended shows the state lapsed on the window's next
            // refresh; then the state is entered again, which may close the
            // dialogs: they are shown after it.
            if (stillHeld && !cutter->jobThreadRunning())
                waitFor([this] { return !stillHeld(); });
            between();
            for (const QString &document : qAsConst(documents))
                show(document);
            // Each document's controls taken once: a closing job lasts seconds.
            Taken taken;
            for (int i : qAsConst(rows))
                refresh(list[i], &taken);
            // No events run before the look: while the stopped job closes,
            // the window's next one waits on the slowed card until it has closed.
            const bool before = cutter->jobThreadRunning();
            for (int k = 0; k < rows.size(); ++k)
                enabled[k] = shownNow(list[rows[k]]) && enabledNow(list[rows[k]]);
            looked = before && cutter->jobThreadRunning();
        }
        QStringList out;
        if (!rows.isEmpty() && !looked)
            out << state + QStringLiteral(" | the job ended at each look: its settings' controls were not looked at");
        for (int k = 0; k < rows.size(); ++k) {
            Control &c = list[rows[k]];
            const QString what = QString::fromUtf8(read[k]->what);
            if (!looked) {
                c.busy[state] = QStringLiteral("not looked at: the job ended at each look");
            } else if (enabled[k]) {
                c.busy[state] = QStringLiteral("enabled while a job runs, though the job reads ") + what;
                out << state + QStringLiteral(" | ") + c.page + QStringLiteral("  ") + c.name + QStringLiteral(": ") + c.busy[state];
            } else {
                c.busy[state] = (shownNow(c) ? QStringLiteral("disabled") : QStringLiteral("hidden"))
                    + QStringLiteral(": the running job reads ") + what;
            }
        }
        closeDialogs();
        return out;
    }

    // Undoes machine m, back to the plain machine.
    void leave(int m)
    {
        stopMachine();
        restoreOutputs();
        switch (m) {
        case 1: {
            disconnectTouchPanel();
            KHeightController::ins()->deInit();
            KHeightController::ins()->set_enable(false);
            KHeightController::ins()->set_ConnTimeOut(0);
            KCutter::ins()->set_existHeightControl(false);
            blowing(false);
            m_withMark = m_markMachine = false;
            drawing();
            KMachineSetting::ins()->set_existVision(false);
            KMachineSetting::ins()->set_useDoublePlat(false);
            KCutter::ins()->set_customerName(QStringLiteral("sarquelin"));
            break;
        }
        case 2:
        case 3:
            KCutter::ins()->set_customerName(QStringLiteral("sarquelin"));
            KMachineSetting::ins()->set_currentMachineType(m_machineType);
            break;
        default:
            break;
        }
        if (m > 0) {
            storeLaser(0, 0, QString());
            KLaserAllTyep::ins()->portDisconnect();
        }
        hearNoLaser();
        m_panelPeer = nullptr;
        m_laserNoise = {"STA"};
        m_laser.reset();
        m_panel.reset();
        settle(30);
    }

    int m_machineType = 1;
    // The outputs a job's end switches off on the machine walked, and how the
    // same job left them when it finished; none where its end switches none.
    struct
    {
        OutputWords mask, finished;
    } m_jobEnd;
    QStringList m_entriesOn; // the entries of what holds the machine that were on at the last stop
    int m_focusLines = 0; // the focus test's lines as the operator left them
    std::array<double, 4> m_loadStation {}; // the load station's X and Y on each table, put back after its travel
    int m_stopTurn = 0; // the ways to stop taken so far
    unsigned int m_outputs = 0; // card 1's outputs as the machine was made
    bool m_markMachine = false; // the machine's test drawing holds a mark
    bool m_stepMode = false;
    std::unique_ptr<PtyPeer> m_laser, m_panel;

    // How busy state s is entered, held and left on machine m.
    BusyWay busyWay(BusyState s, int m)
    {
        BusyWay way = busyWayOf(s, m);
        way.jobEnd = (jobStates >> s) & 1;
        // A job of a drawing with marks locates them first: the states of a
        // job cut the test drawing without its mark.
        if (((jobStates >> s) & 1) && m_markMachine) {
            const auto enter = way.enter;
            const auto leave = way.leave;
            way.enter = [this, enter] {
                m_withMark = false;
                drawing();
                return enter();
            };
            way.leave = [this, leave] {
                leave();
                m_withMark = true;
                drawing();
            };
        }
        return way;
    }
    BusyWay busyWayOf(BusyState s, int m)
    {
        KCutter *cutter = KCutter::ins();
        const bool flyCut = cutter->flyCut();
        const auto endAll = [cutter, flyCut] {
            if (cutter->isRunning() || KDualPlatform::ins()->isRunning())
                cutter->stop();
            releaseCard(flyCut);
            EXPECT_TRUE(waitFor([cutter] {
                return !cutter->isRunning() && !cutter->jobThreadRunning() && !cutter->isCutStoping()
                    && !KDualPlatform::ins()->QThread::isRunning();
            })) << "the job, the automation or the stop did not end";
        };
        const auto cardRunsOn = [flyCut] { releaseCard(flyCut); };
        switch (s) {
        case Cutting:
            return {[this] { return holdJob(m_laserPeer); },
                    [cutter] { return cutter->machineBusy() == QStringLiteral("加工中"); }, endAll, cardRunsOn};
        case Closing:
            return {[this, cutter, flyCut] {
                        // Slowed before the stop: its own outputs, its task's and
                        // the job's closing ones each take their second, so the job
                        // still closes when the stop returns. Slowed after it, the
                        // closing could all but end before the latency took hold.
                        for (int attempt = 0; attempt < 5; ++attempt) {
                            if (!holdJob(m_laserPeer))
                                return false;
                            mccsim_fault_latency(1, MCCSIM_CLASS_O, closingLatencyUs, 0, 1);
                            cutter->stop();
                            if (cutter->jobThreadRunning() && cutter->stopRequested())
                                return true;
                            releaseCard(flyCut);
                            waitFor([cutter] { return !cutter->jobThreadRunning() && !cutter->isCutStoping(); });
                        }
                        return false;
                    },
                    [cutter] { return cutter->machineBusy() == QStringLiteral("加工停止中"); }, endAll, cardRunsOn};
        case Shot:
            if (m == 1) {
                // The pendant's shot, held by its key: the IPG laser's dialog
                // switches nothing, and this machine's panel has no laser button.
                return {[this, cutter] {
                            m_pendantHeld = 4;
                            pendantKey(0, false);
                            return waitFor([cutter] { return !cutter->heldAction().isEmpty(); });
                        },
                        [cutter] { return !cutter->heldAction().isEmpty(); },
                        [this, cutter] {
                            m_pendantHeld = 0;
                            pendantKey(0, false);
                            EXPECT_TRUE(waitFor([cutter] { return cutter->heldAction().isEmpty(); }))
                                << "the pendant's shot still holds: " << qPrintable(cutter->heldAction());
                        }};
            }
            // The laser dialog's own shot: "打开激光1" of its stored laser.
            return {[this, cutter] {
                        m_keepOpen << QStringLiteral("LaserDialog.qml");
                        QQuickWindow *w = show(QStringLiteral("LaserDialog.qml"));
                        QObject *open = w ? findNamed(w, QStringLiteral("openLaser1")) : nullptr;
                        if (!open || !open->property("enabled").toBool())
                            return false;
                        QMetaObject::invokeMethod(open, "clicked");
                        // The HCHD source is switched on over its port first: on a crowded machine later.
                        return waitFor([cutter] { return !cutter->heldAction().isEmpty(); });
                    },
                    [this, cutter] {
                        return !cutter->heldAction().isEmpty() && cutter->machineBusy() == cutter->heldAction() + QStringLiteral("中")
                            && m_dialogs.value(QStringLiteral("LaserDialog.qml"))->isVisible();
                    },
                    [this, cutter] {
                        // A shot a stop has ended needs no "关闭激光": the dialog is closed.
                        QQuickWindow *w = show(QStringLiteral("LaserDialog.qml"));
                        QObject *close = w ? findNamed(w, QStringLiteral("closeLaser")) : nullptr;
                        if (close && !cutter->heldAction().isEmpty())
                            QMetaObject::invokeMethod(close, "clicked");
                        m_keepOpen.remove(QStringLiteral("LaserDialog.qml"));
                        closeDialogs();
                        EXPECT_TRUE(waitFor([cutter] { return cutter->heldAction().isEmpty(); }))
                            << "the dialog's shot still holds: " << qPrintable(cutter->heldAction());
                    }};
        case Exchange: {
            KDualPlatform *table = KDualPlatform::ins();
            // The load station's place, kept while the stop's travel goes far.
            struct Station
            {
                bool kept = false;
                std::array<double, 4> xy {};
            };
            const auto station = std::make_shared<Station>();
            const auto travelling = [] {
                for (int motor = 1; motor <= 4; ++motor) {
                    mccsim_motor_state st {};
                    if (mccsim_get_motor(1, motor, &st) == 0 && st.moving)
                        return true;
                }
                return false;
            };
            BusyWay way {[this, cutter, table] {
                             // The automation starts on homed axes only.
                             if (cutter->checkMotorStatus()) {
                                 cutter->searchHome();
                                 waitFor([] { return !KMotionManager::ins()->homing(); });
                             }
                             table->start();
                             if (!waitFor([table] { return table->isRunning(); }))
                                 return false;
                             // Waits at the load station once its move is done.
                             for (int moves = -1, i = 0; i < 50 && moves != records(movingRecords); ++i) {
                                 moves = records(movingRecords);
                                 settle(200);
                             }
                             return table->isRunning();
                         },
                         [table] { return table->isRunning(); },
                         [endAll, table, station] {
                             endAll();
                             mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
                             if (std::exchange(station->kept, false)) {
                                 table->set_double_loadPosX1(station->xy[0]);
                                 table->set_double_loadPosY1(station->xy[1]);
                                 table->set_double_loadPosX2(station->xy[2]);
                                 table->set_double_loadPosY2(station->xy[3]);
                             }
                         }};
            // Its stop meets the flow's travel to a load station far away, on
            // the card's wall clock, as the load travel's stop does.
            way.beforeStop = [this, endAll, table, station, travelling] {
                endAll();
                stopMachine();
                resetBetween();
                station->xy = {table->double_loadPosX1(), table->double_loadPosY1(), table->double_loadPosX2(),
                               table->double_loadPosY2()};
                station->kept = true;
                const double far = KMotionManager::ins()->realCurrentXY().x() < 2500 ? 5000 : 0;
                table->set_double_loadPosX1(far);
                table->set_double_loadPosY1(far);
                table->set_double_loadPosX2(far);
                table->set_double_loadPosY2(far);
                mccsim_clock_mode(MCCSIM_CLOCK_REAL, 1);
                table->start();
                EXPECT_TRUE(waitFor([table, travelling] { return table->isRunning() && travelling(); }))
                    << "the automation's travel to the load station did not begin";
            };
            way.motors = JobControl::motorBit(1) | JobControl::motorBit(2) | JobControl::motorBit(3) | JobControl::motorBit(4);
            return way;
        }
        case Hand:
            // The vision dialog's identification of a mark the camera does not
            // find where the drawing puts it, answered "手动": it waits for the
            // operator to centre the mark by hand.
            return {[this, cutter] {
                        notice.answer = [](const QString &text) {
                            return text == QStringLiteral("识别失败,确定重新识别吗？") ? KWarning::helpButton : 0;
                        };
                        m_keepOpen << QStringLiteral("VisionDialog.qml");
                        QQuickWindow *w = show(QStringLiteral("VisionDialog.qml"));
                        QObject *identify = w ? findNamed(w, QStringLiteral("visionAutoIdentify")) : nullptr;
                        if (!identify || !identify->property("enabled").toBool())
                            return false;
                        QMetaObject::invokeMethod(identify, "clicked");
                        if (!waitFor([cutter] { return cutter->handAlignment() || !KVisionView::ins()->isAutoMarkLoc(); })
                            || !cutter->handAlignment())
                            return false;
                        // What the identification's moves raise on their way has been raised.
                        waitQuiet(m_laserPeer);
                        return cutter->handAlignment();
                    },
                    [cutter] { return cutter->handAlignment(); },
                    [this, cutter] {
                        if (KVisionView::ins()->isAutoMarkLoc())
                            cutter->stop();
                        EXPECT_TRUE(waitFor([cutter] {
                            return !KVisionView::ins()->isAutoMarkLoc() && cutter->machineBusy().isEmpty();
                        })) << "the identification still holds: " << qPrintable(cutter->machineBusy());
                        notice.answer = nullptr;
                        m_keepOpen.remove(QStringLiteral("VisionDialog.qml"));
                        closeDialogs();
                    }};
        case PanelLaser:
            // The panel's "激光" held down: the laser fires while it is held.
            return {[this, cutter] {
                        QObject *button = findNamed(doc(QStringLiteral("rightPanel")), QStringLiteral("laserButton"));
                        auto *item = qobject_cast<QQuickItem *>(button);
                        if (!item || !item->isEnabled() || !item->isVisible())
                            return false;
                        QMetaObject::invokeMethod(button, "pressed");
                        pump();
                        return cutter->heldAction() == KCutter::laserHold;
                    },
                    [cutter] { return cutter->heldAction() == KCutter::laserHold; },
                    [this, cutter] {
                        if (QObject *button = findNamed(doc(QStringLiteral("rightPanel")), QStringLiteral("laserButton")))
                            QMetaObject::invokeMethod(button, "released");
                        pump();
                        EXPECT_TRUE(waitFor([cutter] { return cutter->heldAction().isEmpty(); }))
                            << "the panel's laser still holds: " << qPrintable(cutter->heldAction());
                    }};
        case Moving:
            // A step of the jog pad whose axis still travels: the card's
            // clock stands, so the axis never arrives until it runs again.
            // The stop's axis stop halts it where it is.
            return {[this, cutter] {
                        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
                        return stepOfTheJogPad() && !cutter->machineBusy().isEmpty();
                    },
                    [cutter] { return !cutter->machineBusy().isEmpty(); },
                    [this, cutter] {
                        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
                        EXPECT_TRUE(waitFor([cutter] { return cutter->machineBusy().isEmpty(); }))
                            << "the step still holds: " << qPrintable(cutter->machineBusy());
                        cutter->set_handleStepEneble(m_stepMode);
                    }};
        case Homing:
        case AuxHoming:
        case LoadTravel:
        case FocusTest:
        case Pull:
        case Hunting:
        case PanelShot:
            return taskWay(s);
        case BusyStates:
            break;
        }
        return {};
    }

    // A step of X+ on the panel's jog pad in step mode; leave puts the mode
    // back. False where the pad is not there or disabled.
    bool stepOfTheJogPad()
    {
        KCutter *cutter = KCutter::ins();
        m_stepMode = cutter->handleStepEneble();
        cutter->set_handleStepEneble(true);
        QObject *jog = findNamed(doc(QStringLiteral("rightPanel")), QStringLiteral("jog:X+"));
        if (!jog || !jog->property("enabled").toBool())
            return false;
        QMetaObject::invokeMethod(jog, "pressed");
        pump();
        QMetaObject::invokeMethod(jog, "released");
        pump();
        return true;
    }

    // The veil that covers the window while the axes search their home.
    bool veiled()
    {
        QObject *veil = findNamed(m_window, QStringLiteral("homingVeil"));
        return veil && veil->property("visible").toBool();
    }

    // Sends signal to the control called name under root, as the operator
    // presses it: false where it is not there or disabled.
    static bool pressNamed(QObject *root, const char *name, const char *signal = "clicked")
    {
        QObject *control = root ? findNamed(root, QString::fromUtf8(name)) : nullptr;
        if (!control || !control->property("enabled").toBool())
            return false;
        QMetaObject::invokeMethod(control, signal);
        pump();
        return true;
    }

    // A check that the interlock answers busy as busy says.
    static std::function<bool()> busyWith(const char *busy)
    {
        return [busy] { return KCutter::ins()->machineBusy() == QString::fromUtf8(busy); };
    }

    // A held state: the key still down until its leave lets it go, after
    // the stop.
    BusyWay heldWay(HeldState h)
    {
        KCutter *cutter = KCutter::ins();
        const auto busyIs = &busyWith;
        switch (h) {
        case PendantJog:
            // The pendant's continuous jog of X+, its key held.
            return {[this, busyIs] {
                        m_pendantHeld = 19;
                        pendantKey(0, false);
                        return waitFor(busyIs("手持盒点动中"));
                    },
                    busyIs("手持盒点动中"),
                    [this] {
                        m_pendantHeld = 0;
                        pendantKey(0, false);
                    }};
        case PanelJog:
            // The touch panel's continuous jog of X+, its key held.
            return {[this, busyIs] {
                        takeLogged();
                        panelKey(0x09, 1, QStringLiteral("X1右按下"));
                        return waitFor(busyIs("触摸屏点动中"));
                    },
                    busyIs("触摸屏点动中"),
                    [this] {
                        takeLogged();
                        panelKey(0x0a, 1, QStringLiteral("X1右松开"));
                    }};
        case PadJog:
            // The jog pad's continuous jog of X+, its button held.
            return {[this, cutter, busyIs] {
                        m_stepMode = cutter->handleStepEneble();
                        cutter->set_handleStepEneble(false);
                        return pressNamed(doc(QStringLiteral("rightPanel")), "jog:X+", "pressed") && waitFor(busyIs("点动中"));
                    },
                    busyIs("点动中"),
                    [this, cutter] {
                        pressNamed(doc(QStringLiteral("rightPanel")), "jog:X+", "released");
                        cutter->set_handleStepEneble(m_stepMode);
                    }};
        case HeldStates:
            break;
        }
        return {};
    }

    // A task or hold of the list that goes on while the census presses:
    // how it is entered, held and left.
    BusyWay taskWay(BusyState s)
    {
        KCutter *cutter = KCutter::ins();
        const auto busyIs = &busyWith;
        switch (s) {
        case PanelShot:
            // The touch panel's "激光": a timed shot, as long as the laser
            // dialog's shot time (the census stores a long one).
            return {[this, busyIs] {
                        takeLogged();
                        panelKey(0x00, 0, QStringLiteral("激光"));
                        return waitFor(busyIs("点射中"));
                    },
                    busyIs("点射中"), [] {}};
        case Homing: {
            // The panel's "回零" with motor 1 in alarm: it never reaches its
            // limit, so homing goes on until it is ended.
            BusyWay way {[this, busyIs] {
                             mccsim_motor_alarm(1, 1, 1);
                             return pressNamed(doc(QStringLiteral("rightPanel")), "homeButton") && waitFor(busyIs("回零中"));
                         },
                         busyIs("回零中"),
                         [] {
                             EXPECT_FALSE(KMotionManager::ins()->homing()) << "homing goes on after its stop";
                             mccsim_motor_alarm(1, 1, 0);
                         }};
            way.motors = JobControl::motorBit(1) | JobControl::motorBit(2) | JobControl::motorBit(3);
            way.homing = true;
            return way;
        }
        case AuxHoming: {
            // The auxiliary axis's "回零" in its dialog, its drive far from its
            // limit on the card's wall clock: its search is still under way
            // when stopped. Entered again where it came to rest.
            const int card = cutter->customerName() == QLatin1String("sarquelin") ? 2 : 1;
            const int axis = cutter->otherAxsiNumb();
            const auto searching = [card, axis, busyIs] {
                mccsim_motor_state st {};
                return busyIs("回零中")() && mccsim_get_motor(card, axis, &st) == 0 && st.moving;
            };
            BusyWay way {[this, card, axis, searching] {
                             m_keepOpen << QStringLiteral("OtherAxsiContryDialog.qml");
                             mccsim_clock_mode(MCCSIM_CLOCK_REAL, 1);
                             mccsim_set_position(card, axis, 1e9);
                             return pressNamed(show(QStringLiteral("OtherAxsiContryDialog.qml")), "otherHome")
                                 && waitFor(searching);
                         },
                         searching,
                         [this, cutter] {
                             EXPECT_FALSE(cutter->backZeroStatus()) << "the auxiliary homing goes on after its stop";
                             mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
                             m_keepOpen.remove(QStringLiteral("OtherAxsiContryDialog.qml"));
                             closeDialogs();
                         }};
            (card == 2 ? way.motorsCard2 : way.motors) = JobControl::motorBit(axis);
            // No veil covers the window: the panel's stop and key 13 end it.
            return way;
        }
        case LoadTravel: {
            // The panel's "移到上料" to a load station far away, on the card's
            // wall clock: the travel is still under way when stopped. On a
            // machine with two tables, on table 2, whose Y is motor 4.
            KDualPlatform *table = KDualPlatform::ins();
            const bool second = KMachineSetting::ins()->useDoublePlat();
            BusyWay way {[this, table, second, busyIs] {
                             m_loadStation = {table->double_loadPosX1(), table->double_loadPosY1(),
                                              table->double_loadPosX2(), table->double_loadPosY2()};
                             // Entered again once there, it travels back.
                             const double far = KMotionManager::ins()->realCurrentXY().x() < 2500 ? 5000 : 0;
                             table->set_double_loadPosX1(far);
                             table->set_double_loadPosY1(far);
                             table->set_double_loadPosX2(far);
                             table->set_double_loadPosY2(far);
                             if (second && !table->choosePlatform2(true))
                                 return false;
                             mccsim_clock_mode(MCCSIM_CLOCK_REAL, 1);
                             return pressNamed(doc(QStringLiteral("rightPanel")), "cmd:移到上料")
                                 && waitFor(busyIs("上下料移动中"));
                         },
                         busyIs("上下料移动中"),
                         [this, table, second] {
                             mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
                             table->set_double_loadPosX1(m_loadStation[0]);
                             table->set_double_loadPosY1(m_loadStation[1]);
                             table->set_double_loadPosX2(m_loadStation[2]);
                             table->set_double_loadPosY2(m_loadStation[3]);
                             if (second) {
                                 EXPECT_TRUE(table->choosePlatform2(false));
                             }
                         }};
            way.motors = JobControl::motorBit(1) | JobControl::motorBit(2) | JobControl::motorBit(3)
                | (second ? JobControl::motorBit(4) : 0u);
            return way;
        }
        case Pull:
            // The roll dialog's pull, its button held.
            return {[this, busyIs] {
                        m_keepOpen << QStringLiteral("RollDialog.qml");
                        return pressNamed(show(QStringLiteral("RollDialog.qml")), "pullButton", "pressed")
                            && waitFor(busyIs("拉料中"));
                    },
                    busyIs("拉料中"),
                    [this] {
                        pressNamed(show(QStringLiteral("RollDialog.qml")), "pullButton", "released");
                        m_keepOpen.remove(QStringLiteral("RollDialog.qml"));
                        closeDialogs();
                    }};
        case FocusTest: {
            // The focus test's lines, each keeping the card a moment: they run
            // as a job's do, and are still running when stopped.
            KFocusHightDebugPro *focus = KFocusHightDebugPro::ins();
            return {[this, focus, cutter] {
                        m_focusLines = focus->lineCount();
                        focus->set_lineCount(1000);
                        mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1);
                        m_keepOpen << QStringLiteral("FocusAndHeighDebugDialog.qml");
                        return pressNamed(show(QStringLiteral("FocusAndHeighDebugDialog.qml")), "focusStart")
                            && waitFor([focus, cutter] { return focus->testRunning() && cutter->isRunning(); });
                    },
                    [focus] { return focus->testRunning(); },
                    [this, focus] {
                        mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
                        EXPECT_TRUE(waitFor([focus] { return !focus->testRunning(); })) << "the focus test runs on";
                        focus->set_lineCount(m_focusLines);
                        m_keepOpen.remove(QStringLiteral("FocusAndHeighDebugDialog.qml"));
                        closeDialogs();
                    }};
        }
        case Hunting: {
            // A step of the jog pad whose drive hunts at standstill: enabled,
            // never in position, never in alarm.
            BusyWay way {[this, busyIs] {
                             mccsim_fault_reply_text(1, "#1MI", "MSTS:32 PCMD:0 PACT:0 VCMD:0 VACT:0", -1);
                             // Held past the polls in which a step arrives.
                             return stepOfTheJogPad() && waitFor(busyIs("点动中")) && cardtesting::waitPolls(1, 3)
                                 && busyIs("点动中")();
                         },
                         busyIs("点动中"),
                         [this, cutter] {
                             mccsim_fault_reply_text(1, "#1MI", "", 0);
                             cutter->set_handleStepEneble(m_stepMode);
                         }};
            way.restWait = true;
            return way;
        }
        default:
            break;
        }
        return {};
    }

    // The next way to stop in turn that the machine has: each is taken
    // across the run.
    StopWay nextStop()
    {
        for (;;) {
            const auto way = StopWay(m_stopTurn++ % StopWays);
            if ((way != TouchPanelStop || m_panelPeer) && (way != AlarmStop || (KCutter::ins()->existHeightControl() && KHeightController::ins()->isConnect())))
                return way;
        }
    }
    // Stops the machine as the operator does by way; false where the press
    // never reached the job controller. Whether it did anything there is
    // judged by what followed (endByStop).
    bool pressStop(StopWay way, bool homing = false)
    {
        const quint64 stops = KCutter::ins()->stopCount();
        switch (way) {
        case PanelStop:
            if (QObject *stop = homing ? findNamed(m_window, QStringLiteral("stopHomingButton"))
                                       : findNamed(doc(QStringLiteral("rightPanel")), QStringLiteral("stopButton"));
                stop && stop->property("enabled").toBool())
                QMetaObject::invokeMethod(stop, "clicked");
            if (homing)
                return waitFor([] { return !KMotionManager::ins()->homing() && KCutter::ins()->machineBusy().isEmpty(); });
            break;
        case PendantStop:
            pendantKey(homing ? 18 : 13, true);
            pendantKey(homing ? 18 : 13, false);
            if (homing)
                return waitFor([] { return !KMotionManager::ins()->homing() && KCutter::ins()->machineBusy().isEmpty(); });
            break;
        case TouchPanelStop:
            panelKey(0, 3, QStringLiteral("停止"));
            break;
        case InputStop:
            pressInput(stopInput);
            break;
        case EmergencyStop:
            setInput(emergencyInput, true);
            break;
        case AlarmStop:
            mccsim_hc_force_field(6, 1, 1); // a collision, in one status reply
            break;
        case StopWays:
            break;
        }
        return waitFor([stops] { return KCutter::ins()->stopCount() > stops; });
    }

    // The lasers left on by hand, one text each: a PWM output of card 1 that
    // emits; the MOPA source, whose last switch on the card from the stop on
    // (none: as it was at the stop) was "FLC PA,1"; the HCHD source, whose
    // last coil frame on its port was the one that switches it on.
    QStringList lasersLeftOn(int commandsFrom, bool mopaOnAtStop) const
    {
        QStringList out;
        for (int output : {1, 2})
            if (mccsim_laser_on(1, output) == 1)
                out << QStringLiteral("laser output %1 on").arg(output);
        const int type = KLaserAllTyep::ins()->laserTypeInde();
        if (type == KLaserAllTyep::Mopa) {
            const QStringList switches =
                cardtesting::commandsSince(1, commandsFrom).filter(QRegularExpression(QStringLiteral("^FLC PA,")));
            if (switches.isEmpty() ? mopaOnAtStop : switches.last() == QStringLiteral("FLC PA,1"))
                out << (switches.isEmpty() ? QStringLiteral("the MOPA source left on: no \"FLC PA,0\" after the stop")
                                           : QStringLiteral("the MOPA source left on: \"FLC PA,1\" after the last \"FLC PA,0\""));
        }
        if (type == KLaserAllTyep::Hchd && m_laserPeer) {
            const QByteArray got = m_laserPeer->received();
            if (got.lastIndexOf(hchdOn()) > got.lastIndexOf(hchdOff()))
                out << QStringLiteral("the HCHD source left on: no coil-off frame on its port after its coil-on");
        }
        return out;
    }

    // Ends the busy state held with one stop taken by way, as the operator
    // ends it, and lets go what he held; what the stop left, one text each:
    // empty where the state ended. A stop does something: its claim is taken
    // (its "stop停止" shown), or it met a stop running that then ended the
    // state; how gets which ("" where its claim was taken). log gets the
    // stop's own lines.
    QStringList endByStop(const BusyWay &busy, StopWay way, QStringList *log = nullptr, QString *how = nullptr)
    {
        KCutter *cutter = KCutter::ins();
        QStringList left;
        between(); // the state held again where the last press ended it
        if (busy.beforeStop)
            busy.beforeStop();
        if (!busy.holds())
            left << QStringLiteral("the state did not hold before its stop");
        takeLogged();
        const int commandsFrom = cardtesting::commandCount(1);
        const bool mopaOn = KLaserAllTyep::ins()->moPaOpenStatu();
        QElapsedTimer sinceStop; // from the stop's count: an input's stop starts at its poll
        const bool stopRunning = cutter->isCutStoping();
        m_entriesOn.clear();
        for (const KCutter::HoldEntry &e : KCutter::holdList())
            if (e.seen && !e.seen(*cutter, KCutter::HoldQuery()).isEmpty())
                m_entriesOn << e.name;
        if (!pressStop(way, busy.homing))
            left << QStringLiteral("the stop never reached the job controller");
        sinceStop.start();
        // Homing's own end, in place of a stop: the veil's "停止回零", key 18.
        const bool homingEnd = busy.homing && (way == PanelStop || way == PendantStop);
        if (busy.cardRunsOn)
            busy.cardRunsOn();
        const auto leftNow = [&] {
            QStringList out = stillHolding() + lasersLeftOn(commandsFrom, mopaOn);
            for (int card : {1, 2}) {
                const unsigned moved = card == 1 ? busy.motors : busy.motorsCard2;
                for (int motor = 1; motor < 32; ++motor) {
                    mccsim_motor_state st {};
                    if ((moved & JobControl::motorBit(motor)) && mccsim_get_motor(card, motor, &st) == 0 && st.moving)
                        out << (card == 1 ? QStringLiteral("motor %1 still moving").arg(motor)
                                          : QStringLiteral("card 2's motor %1 still moving").arg(motor));
                }
            }
            if (busy.jobEnd)
                out += endOutputsOtherwise(m_jobEnd.finished, outputWords(), m_jobEnd.mask);
            return out;
        };
        // The stop's own work ends first: its task, the job's thread, the
        // automation, the identification, the HCHD source's off-frame.
        const auto stopDone = [&] {
            return !cutter->isCutStoping() && !cutter->jobThreadRunning() && !KDualPlatform::ins()->QThread::isRunning()
                && !cutter->axisTaskRunning() // homing's settle and restore after its stop
                && !KVisionView::ins()->isAutoMarkLoc() && !KLaserAllTyep::ins()->handLaserOffPending();
        };
        waitFor([&] { return leftNow().isEmpty() || stopDone(); });
        // A travel the stop gave up on is let go at the end of its bounded
        // wait, and shown free on the poll after it.
        const qint64 bound = busy.restWait ? KCutter::stopRestWaitMs : 0;
        waitFor([&] { return leftNow().isEmpty() || sinceStop.elapsed() > bound; });
        const quint64 polls = KMotionManager::ins()->motorPolls();
        waitFor([&] { return leftNow().isEmpty() || KMotionManager::ins()->motorPolls() >= polls + stopPolls; });
        // What those polls posted to the window reaches it before the look:
        // on a crowded machine the polls run on while this thread waits.
        QCoreApplication::processEvents();
        left += leftNow();
        const QStringList lines = takeLogged();
        if (log)
            *log = lines.filter(QStringLiteral("不再等待"));
        // A read of an output word that failed left its output as it was.
        static const QRegularExpression readFailed(QStringLiteral("^读取.*失败"));
        for (const QString &line : lines)
            if (readFailed.match(line).hasMatch())
                left << QStringLiteral("logged \"%1\"").arg(line);
        // The claim's line follows the stop's count on the same thread, and
        // comes before anything the stop ends.
        const bool claimed = lines.contains(QStringLiteral("stop停止"));
        if (how)
            *how = claimed       ? QString()
                : homingEnd    ? QStringLiteral("ended homing as 停止回零 does")
                : stopRunning  ? QStringLiteral("found a stop running")
                               : QStringLiteral("did nothing");
        if (!claimed && !stopRunning && !homingEnd)
            left.prepend(QStringLiteral("the stop did nothing: its claim was not taken, and no stop was running"));
        if (way == EmergencyStop) {
            // Released, and the drives enabled again, as the operator does.
            setInput(emergencyInput, false);
            if (!waitFor([cutter] { return !cutter->stopFlag(); }))
                left << QStringLiteral("the emergency stop still reads pressed after its release");
            KMotionManager::ins()->getResponse(QStringLiteral("a"));
        }
        // An alarm's warning is shown for its while and ends by itself: its
        // end belongs to the stop, not to the press after it.
        if ((way == EmergencyStop || way == AlarmStop)
            && !waitFor([cutter] { return !KWarning::ins()->isShowWarning() && !cutter->alarm(); }))
            left << QStringLiteral("the alarm's warning never ended: ") + cutter->alarmInformation();
        // Let go afterwards, a key or a button sends nothing more.
        const int letGo = cardtesting::commandCount(1);
        busy.leave();
        const QStringList sent = machineCommands(letGo);
        if (left.isEmpty() && !sent.isEmpty())
            left << QStringLiteral("let go afterwards, sent ") + sent.join(QLatin1Char(','));
        return left;
    }

    // "state | page  name: what" of a busy press that acted where its rule
    // does not let it, that its interlock refused although its rule left it
    // enabled, or that did not act where its rule lets it; empty when the
    // press was right. why gets what the table shows of it.
    static QString judgeBusy(BusyState s, const Control &c, const Outcome &out, const BusyRule *rule, QString *why,
                             bool actedIdle = false, bool settingOnly = false, bool identificationRow = false)
    {
        const QString name = QString::fromLatin1(busyNames[s]);
        const QString who = name + QStringLiteral(" | ") + c.page + QStringLiteral("  ") + c.name + QStringLiteral(": ");
        const QString did = out.effects.isEmpty() ? QStringLiteral("no effect") : out.effects.join(QLatin1Char(' '));
        const bool job = (jobStates >> s) & 1;
        // An identification measures with the table, the zero, the marks and
        // the camera's calibration: a change of any acts on it, and so does
        // any change by a control of what it reads (cutting/jobreadsettings.h).
        const bool tableChanged = s == Hand
            && (std::any_of(out.later.cbegin(), out.later.cend(), [](const QString &p) { return p.startsWith(QLatin1String("dualPlatform.")); })
                || std::any_of(out.changed.cbegin(), out.changed.cend(), [](const QString &p) { return identificationReads().contains(p); })
                || (identificationRow && (out.drawingChanged || !out.changed.isEmpty())));
        // A setting the running job reads again changes what it does at its next mark or group.
        const QStringList reads = (jobReadStates >> s) & 1 ? jobReadsAmong(out.changed) : QStringList();
        const bool acted = out.card || !out.laser.isEmpty() || !out.started.isEmpty() || out.stopRequestChanged
            || (job && (!out.later.isEmpty() || out.drawingChanged)) || tableChanged || !reads.isEmpty()
            // The canvas menu's edits wait for an identification too.
            || (s == Hand && c.page == QLatin1String("mainView/canvasMenu") && out.drawingChanged);
        if (rule && rule->lets == Busy::Acts) {
            *why = QStringLiteral("rule: ") + rule->rule.rule + QStringLiteral(" -> ") + did;
            if (!out.refusal.isEmpty())
                return who + QStringLiteral("its rule lets it act, but it was refused (") + out.refusal + QLatin1Char(')');
            if (actedIdle && out.effects.isEmpty())
                return who + QStringLiteral("its rule lets it act, but it did nothing");
            return QString();
        }
        *why = did;
        if (acted)
            return who + QStringLiteral("acted: ") + did
                + (reads.isEmpty() ? QString() : QStringLiteral(", which the running job reads (%1)").arg(reads.join(QStringLiteral(", "))));
        if (!out.refusal.isEmpty() && !c.key)
            return who + QStringLiteral("enabled, and its press was refused (") + out.refusal
                + QStringLiteral("): its enabling rule should disable it");
        if (!out.otherRefusal.isEmpty() && !c.key)
            return who + QStringLiteral("enabled, and its press was refused under another action's name (")
                + out.otherRefusal + QStringLiteral("): its enabling rule should disable it, or its action names lack it");
        // An enabled control that does nothing while busy, and says nothing,
        // leaves the operator guessing; the idle rules of a press that shows
        // nothing excuse no busy press, only a busy rule of the state would.
        // The pendant's and the panel's keys cannot be disabled: a key the
        // program ignores while busy does nothing.
        // A setting pressed while a job runs may stand where its idle press left it.
        if (out.effects.isEmpty() && !c.key && !settingOnly)
            return who + QStringLiteral("enabled, and its press showed no effect and no refusal: its enabling rule should")
                + QStringLiteral(" disable it");
        if (!job && (out.drawingChanged || !out.later.isEmpty()))
            *why += QStringLiteral(" (the state holds only the machine)");
        return QString();
    }

    // What one entry of the census walks: its machines, idle only (with the
    // checks that span every machine) or idle and busy.
    struct Plan
    {
        QVector<int> machines;
        bool busy = false;
    };
    void walkCensus(const Plan &plan)
    {
        QElapsedTimer clock;
        clock.start();
        drawing();
        learnPendantThread();
        learnNoise();
        const QVector<Rule> table = rules();
        const QVector<Rule> quiet = quietRules();

        // Each rule a census exercises: lifted, the control is there, enabled,
        // and answers its press.
        QStringList opened;
        for (const Rule &r : table) {
            if (!r.lift || plan.busy)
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

        QVector<Control> everything; // every control of every machine, for the rules
        QSet<QString> everShown; // page  name of the controls shown on some machine
        QSet<QString> walkedKeys; // the controls walked idle on an earlier machine
        // What each control did idle, by its identity, on the last machine that
        // walked it: a busy state presses again what touched the machine there.
        QHash<QString, Outcome> idle;
        QStringList silent, acted;
        QVector<Control> renamed; // controls met under another text than they were found with
        int pressedIdle = 0;
        const QVector<Machine> all = machines();
        // A state a stop did not end leaves the machine held for every state
        // after it: the walk ends there, once its machine's table is printed.
        bool wayOutFailed = false;
        // A busy entry walks its machines as the whole census would: what the
        // machines before them walked is left out of their scope. Where a
        // state walks every control (the hand's wait), their idle effects are
        // what it judges by, and they are walked; else found only.
        int last = 0;
        bool handWalked = false;
        for (int m : plan.machines) {
            last = std::max(last, m);
            handWalked = handWalked || all[m].states.contains(Hand);
        }
        m_stopTurn = 0;
        for (int m = 0; m < last; ++m)
            if (plan.busy && !plan.machines.contains(m))
                m_stopTurn += all[m].states.size() + all[m].held.size();
        for (int m = 0; m <= last && !wayOutFailed; ++m) {
            const Machine &machine = all[m];
            const bool walkedHere = plan.machines.contains(m);
            // Idle checks are the idle entry's: a busy entry walks idle for
            // what each press did there.
            const bool checks = walkedHere && !plan.busy;
            if (!walkedHere && !plan.busy)
                continue;
            m_dryWalk = !walkedHere && !handWalked;
            if (!enter(m)) {
                ADD_FAILURE() << qPrintable(machine.name) << ": the machine could not be made";
                leave(m);
                continue;
            }
            faults.clear();
            afterDialog = [this, m] { keepMachine(m); };
            drawing();
            keepOutputs();
            learnNoise();
            QVector<Control> list = takeAll();
            for (Control &c : list) {
                if (c.shown)
                    everShown << c.page + QStringLiteral("  ") + c.name;
                static const QVector<Rule> passOn = forwarders();
                if (const Rule *r = census::ruleFor(passOn, c))
                    c.effect = QStringLiteral("not pressed: ") + r->rule;
            }
            const QStringList dead = checks ? census::unexplained(list, table) : QStringList();
            EXPECT_TRUE(dead.isEmpty()) << qPrintable(machine.name) << ": disabled or hidden with no rule:\n"
                                        << qPrintable(dead.join('\n'));
            const auto inScope = [&](const Control &c) {
                if (machine.scope.isEmpty() || !walkedKeys.contains(census::identity(c)))
                    return true;
                for (const QString &page : machine.scope)
                    if (c.page.startsWith(page))
                        return true;
                return false;
            };

            // Idle: every enabled control pressed shows what it did.
            between = [this] {
                stopMachine();
                resetBetween();
            };
            walk(list, [&](Control &c) { return inScope(c); },
                 [&](Control &c, const Outcome &out) {
                     walkedKeys << census::identity(c);
                     if (m_dryWalk)
                         return;
                     ++pressedIdle;
                     idle.insert(census::identity(c), out);
                     walkedKeys << census::identity(c);
                     c.machine = machine.name;
                     c.effect = out.effects.join(QLatin1Char(' '));
                     opened << c.effect;
                     const Rule *why = census::ruleFor(quiet, c);
                     if (out.effects.isEmpty() && why)
                         c.effect = QStringLiteral("shows nothing: ") + why->rule;
                     else if (out.effects.isEmpty() && checks)
                         silent << machine.name + QStringLiteral(" | ") + c.page + QStringLiteral("  ") + c.name;
                     if (checks && !inDialog(c) && !c.key && moving.contains(c.name)) {
                         EXPECT_TRUE(out.card || out.asked || out.started.contains(QStringLiteral("cutter.isRunning")))
                             << qPrintable(c.page) << "  " << qPrintable(c.name) << " reached neither the card nor the operator";
                     }
                 });
            m_dryWalk = false;
            if (checks) {
                EXPECT_TRUE(faults.isEmpty()) << qPrintable(machine.name) << ": pressed, did not answer:\n"
                                              << qPrintable(faults.join('\n'));
                EXPECT_TRUE(dialogsAnswer()) << qPrintable(machine.name)
                                             << ": the census no longer sees a dialog open and close";
            }
            // The window's keys at each level: at level 0 none edits.
            if (checks) {
                for (int level : {0, 1, 2}) {
                    KCutter::ins()->set_userPermission(level);
                    const QStringList keys = pressWindowKeys(QStringLiteral("%1 | idle, level %2").arg(machine.name).arg(level), level == 0);
                    EXPECT_TRUE(keys.isEmpty()) << qPrintable(keys.join('\n'));
                }
                resetBetween();
            }
            std::printf("census: %s idle %s, %d controls found again, %lld ms\n", qPrintable(machine.name),
                        walkedHere ? "walked" : "learnt", foundAgain, clock.elapsed());
            foundAgain = 0;
            std::fflush(stdout);
            restoreOutputs();

            // Busy: in each state every enabled control acts only as its rule
            // lets it; a control whose idle press touched neither the machine
            // nor the drawing is not pressed again, its idle effect its reason.
            // Each state ends with a stop: "machine | state | way | ended" or what it left.
            QStringList wayOut;
            // Ends the state held with the next way to stop, and adds what it did
            // to the way out; false where the state did not end.
            const auto endedByStop = [&](const QString &name, const BusyWay &busy) {
                const StopWay way = nextStop();
                QStringList stopLog;
                QString how;
                const QStringList left = endByStop(busy, way, &stopLog, &how);
                const QString stopped = machine.name + QStringLiteral(" | ") + name + QStringLiteral(" (")
                    + m_entriesOn.join(QStringLiteral(", ")) + QStringLiteral(") | ")
                    + QString::fromUtf8(stopNames[way]) + (how.isEmpty() ? QString() : QStringLiteral(", which ") + how)
                    + QStringLiteral(" | ")
                    + (left.isEmpty() ? (how.startsWith(QLatin1String("found")) ? QStringLiteral("nothing left by the running stop") : QStringLiteral("nothing left"))
                                      : QStringLiteral("left: ") + left.join(QStringLiteral(", ")))
                    + (stopLog.isEmpty() ? QString() : QStringLiteral(" (") + stopLog.join(QStringLiteral("; ")) + QLatin1Char(')'))
                    + (busy.jobEnd ? QStringLiteral(" | the job's end: ") + endOutputsJudged() : QString());
                wayOut << stopped;
                EXPECT_TRUE(left.isEmpty()) << "a stop did not end the state: " << qPrintable(stopped);
                for (const EntryWalk &w : entryWalks) {
                    if (machine.name == QString::fromUtf8(w.machine) && name == QString::fromUtf8(w.state)) {
                        EXPECT_TRUE(m_entriesOn.contains(QString::fromUtf8(w.entry)))
                            << qPrintable(machine.name) << " | " << qPrintable(name) << ": held "
                            << qPrintable(m_entriesOn.join(", ")) << ", not " << w.entry << " as its row says";
                    }
                }
                return left.isEmpty();
            };
            QVector<BusyRule> allowed;
            for (const BusyRule &r : busyRules())
                if (!r.machine || machine.name == QString::fromUtf8(r.machine))
                    allowed << r;
            addLampRules(&allowed, list);
            addHandRules(&allowed);
            addStepRules(&allowed);
            m_poolWaitMs = 300; // a busy state's own work may hold the pool
            const bool busyHere = plan.busy && walkedHere;
            // Enters the state; where it cannot, says so and leaves it.
            const auto entered = [&](const QString &name, const BusyWay &way) {
                if (way.enter())
                    return true;
                ADD_FAILURE() << qPrintable(machine.name) << " | " << qPrintable(name) << ": the state was not entered ("
                              << qPrintable(KCutter::ins()->machineBusy()) << ")";
                way.leave();
                stopMachine();
                return false;
            };
            m_jobEnd = {};
            if (busyHere && std::any_of(machine.states.cbegin(), machine.states.cend(), [](BusyState s) { return (jobStates >> s) & 1; }))
                learnJobEnd(m);
            for (BusyState s : busyHere ? machine.states : QVector<BusyState>()) {
                const QString name = QString::fromLatin1(busyNames[s]);
                const BusyWay busy = busyWay(s, m);
                faults.clear();
                drawing();
                if (!entered(name, busy))
                    continue;
                learnNoise();
                // What the state's own work sends on its own (the closing job,
                // the automation, the identification, a task's or a test's
                // lines) tells its threads from the presses'.
                beginBusyWalk(s);
                m_goOn = true;
                stillHeld = busy.holds;
                int entries = 0;
                between = [&] {
                    if (!busy.holds()) {
                        ++entries;
                        const bool goOn = m_goOn;
                        m_goOn = false;
                        busy.leave();
                        stopMachine();
                        resetBetween();
                        EXPECT_TRUE(busy.enter()) << qPrintable(machine.name) << " | " << qPrintable(name);
                        beginBusyWalk(s);
                        m_goOn = goOn;
                    }
                };
                // Like rows of one list pressed in this state: the first one's name.
                QHash<QString, QString> pressedRows;
                walk(
                    list,
                    [&](Control &c) {
                        // The hand's wait is walked on one machine only: all its controls.
                        if (s != Hand && !inScope(c) && c.machine != machine.name)
                            return false;
                        const auto at = idle.find(census::identity(c));
                        const bool reachedMachine = at != idle.end() && (at->moves > 0 || !at->started.isEmpty());
                        // The stopped job closes for seconds only: walked there are
                        // the machine's controls, each just after a stop; the rest
                        // meet the same interlock while the job cuts.
                        if (s == Closing && !((reachedMachine || at == idle.end()) && closingWalked(c)))
                            return false;
                        // Found enabled in the state itself, not in a lapse of it,
                        // as the state entered again shows it.
                        between();
                        refresh(c);
                        if (!enabledOpened(c))
                            return false;
                        if (((jobReadStates >> s) & 1) && jobRead(c))
                            return false;
                        // What the operator cannot reach while the state holds is
                        // not pressed: the window under the homing veil, and all
                        // but the keys while the mouse holds the state's button.
                        if (((mouseHeld >> s) & 1) && !c.key) {
                            c.busy[name] = QStringLiteral("not pressed: the mouse holds the state's button");
                            return false;
                        }
                        if (!inDialog(c) && !c.key && veiled()) {
                            c.busy[name] = QStringLiteral("not pressed: under the homing veil");
                            return false;
                        }
                        Control now = c;
                        now.name = census::nameNow(c);
                        if (now.name != c.name)
                            renamed << now;
                        // A row of a list pressed already in this state, whose idle press did the same.
                        const auto likePressed = [&] {
                            const QString row = at != idle.end() && !c.key ? listRow(c, *at) : QString();
                            if (!pressedRows.contains(row))
                                return false;
                            c.busy[name] = QStringLiteral("a row like %1, pressed once in this state").arg(pressedRows.value(row));
                            return true;
                        };
                        if (const BusyRule *r = busyRuleFor(allowed, s, c)) {
                            if (r->lets == Busy::Ends) {
                                c.busy[name] = QStringLiteral("rule: ") + r->rule.rule;
                                return false;
                            }
                            return !likePressed();
                        }
                        if (at != idle.end() && !pressedInState(s, *at)) {
                            c.busy[name] = QStringLiteral("not pressed: idle it ")
                                + (at->effects.isEmpty() ? QStringLiteral("showed nothing") : at->effects.join(QLatin1Char(' ')));
                            return false;
                        }
                        return !likePressed();
                    },
                    [&](Control &c, const Outcome &out) {
                        const BusyRule *rule = busyRuleFor(allowed, s, c);
                        QString why;
                        const auto at = idle.find(census::identity(c));
                        if (at != idle.end() && !c.key && !out.effects.contains(reenteredDisabled))
                            pressedRows.insert(listRow(c, *at), c.name);
                        // An edit pressed while the identification waits may find
                        // the drawing as an earlier press left it.
                        const bool settingOnly = at != idle.end() && !touchesMachine(*at) && (!at->drawingChanged || s == Hand);
                        const jobreads::Setting *read = jobRead(c);
                        const QString fault = judgeBusy(s, c, out, rule, &why, at != idle.end() && !at->effects.isEmpty(),
                                                        settingOnly, read && read->reader == jobreads::Reader::Identification);
                        c.busy[name] = why;
                        if (!fault.isEmpty())
                            acted << machine.name + QStringLiteral(" | ") + fault;
                        // A move its rule let go has ended, and what it met on its
                        // way (a limit's alarm) has been raised, before the next press.
                        if (out.moves > 0 && rule && rule->lets == Busy::Acts)
                            waitQuiet(nullptr, m_stateThreads);
                    },
                    [&](Control &c) {
                        // A control its rule lets act there is found enabled there,
                        // where the machine enables it while idle.
                        if (!c.enabled || (s != Hand && !inScope(c) && c.machine != machine.name) || (s == Closing && !closingWalked(c)))
                            return;
                        const BusyRule *r = busyRuleFor(allowed, s, c);
                        if (!r || r->lets != Busy::Acts)
                            return;
                        between();
                        refresh(c);
                        if (shownNow(c) && !enabledNow(c)) {
                            c.busy[name] = QStringLiteral("disabled, although its rule lets it act");
                            acted << machine.name + QStringLiteral(" | ") + name + QStringLiteral(" | ") + c.page
                                    + QStringLiteral("  ") + c.name + QStringLiteral(": its rule lets it act, but it is disabled");
                        }
                    });
                // The window's keys, after the controls so that they leave the walk
                // as it was: while a job runs or closes, the automation runs or an
                // identification measures, none edits the drawing. In the states
                // that hold only the machine they edit as idle, which the idle
                // walk's levels show.
                if (((jobStates >> s) & 1) || s == Hand)
                    acted += pressWindowKeys(machine.name + QStringLiteral(" | ") + name, true, between, busy.holds);
                // What a running job reads again waits for its end: its controls,
                // left out of the walk, are judged by their enabling alone.
                if ((jobReadStates >> s) & 1)
                    for (const QString &f : jobReadsEnabled(s, list))
                        acted << machine.name + QStringLiteral(" | ") + f;
                // The state ends as the operator ends it: with a stop, each way in turn.
                m_goOn = false;
                if (!endedByStop(name, busy)) {
                    wayOutFailed = true;
                    break;
                }
                stopMachine();
                restoreOutputs();
                resetBetween();
                endBusyWalk();
                stillHeld = nullptr;
                std::printf("census: %s %s walked, %d entries, %d controls found again, %lld ms\n", qPrintable(machine.name),
                            qPrintable(name), entries, foundAgain, clock.elapsed());
                foundAgain = 0;
                EXPECT_TRUE(dialogsAnswer()) << qPrintable(machine.name) << " | " << qPrintable(name)
                                             << ": the census no longer sees a dialog open and close";
                std::fflush(stdout);
                EXPECT_TRUE(faults.isEmpty()) << qPrintable(machine.name) << " | " << qPrintable(name)
                                              << ": pressed, did not answer:\n" << qPrintable(faults.join('\n'));
            }
            m_poolWaitMs = 3000;
            between = [] {};
            // What the operator holds with a key, and a travel that never rests,
            // each ended by the next way to stop.
            for (HeldState h : busyHere ? machine.held : QVector<HeldState>()) {
                if (wayOutFailed)
                    break;
                const QString name = QString::fromLatin1(heldNames[h]);
                const BusyWay held = heldWay(h);
                if (!entered(name, held))
                    continue;
                wayOutFailed = !endedByStop(name, held);
                stopMachine();
            }
            // The first machine's table holds every control; the others' the
            // controls walked there.
            QVector<Control> shownHere;
            for (const Control &c : qAsConst(list))
                if (m == 0 || c.machine == machine.name)
                    shownHere << c;
            const QByteArray printed = (QStringLiteral("census of the %1 machine:\n").arg(machine.name)
                                        + census::table(shownHere, table)
                                        + (busyHere ? QStringLiteral("the way out of the %1 machine, each busy state ended by one stop:\n")
                                                              .arg(machine.name)
                                                          + wayOut.join(QLatin1Char('\n')) + QLatin1Char('\n')
                                                    : QString()))
                                           .toUtf8();
            if (walkedHere)
                std::fwrite(printed.constData(), 1, size_t(printed.size()), stdout);
            std::fflush(stdout);
            everything += list;
            afterDialog = [] {};
            if (wayOutFailed)
                return;
            leave(m);
        }

        EXPECT_TRUE(acted.isEmpty()) << "acted as no rule lets it while the machine was busy:\n" << qPrintable(acted.join('\n'));
        // A rule names a control the census met: a busy rule, in an entry
        // that walks one of its states, among the controls there, a control
        // renamed by its state (the identification's "停止识别") included.
        everything += renamed;
        if (plan.busy) {
            int walkedStates = 0;
            for (int m : plan.machines)
                for (BusyState s : all[m].states)
                    walkedStates |= 1 << s;
            QVector<BusyRule> busy = busyRules();
            addLampRules(&busy, everything);
            addHandRules(&busy);
            addStepRules(&busy);
            // The pages of the machines walked here: the touch panel's keys are
            // only where a panel is.
            QSet<QString> pages;
            for (const Control &c : qAsConst(everything))
                pages << c.page;
            QVector<Rule> busyOnly;
            for (const BusyRule &r : busy)
                if ((r.states & walkedStates) && pages.contains(r.rule.page))
                    busyOnly << r.rule;
            const QStringList unused = census::unusedRules(busyOnly, everything);
            EXPECT_TRUE(unused.isEmpty()) << "busy rules that name no control:\n" << qPrintable(unused.join('\n'));
            std::printf("census: busy on %d machines, all %lld ms\n", int(plan.machines.size()), clock.elapsed());
            return;
        }
        EXPECT_TRUE(silent.isEmpty()) << "pressed, showed no effect:\n" << qPrintable(silent.join('\n'));

        // Every entry of what holds the machine is a state of the census, on a
        // machine that walks it.
        QStringList unwalked;
        for (const KCutter::HoldEntry &e : KCutter::holdList()) {
            bool found = selfEnding.contains(e.name);
            for (const EntryWalk &w : entryWalks)
                found = found || e.name == QString::fromUtf8(w.entry);
            if (!found)
                unwalked << e.name;
        }
        EXPECT_TRUE(unwalked.isEmpty()) << "entries of what holds the machine with no census state: "
                                        << qPrintable(unwalked.join(", "));
        for (const EntryWalk &w : entryWalks) {
            bool walked = false;
            for (const Machine &machine : all)
                if (machine.name == QString::fromUtf8(w.machine)) {
                    for (BusyState s : machine.states)
                        walked = walked || QString::fromLatin1(busyNames[s]) == QString::fromUtf8(w.state);
                    for (HeldState h : machine.held)
                        walked = walked || QString::fromLatin1(heldNames[h]) == QString::fromUtf8(w.state);
                }
            EXPECT_TRUE(walked) << w.entry << ": the " << w.machine << " machine walks no state \"" << w.state << '"';
        }

        // A control hidden on every machine has a rule that says what would show it.
        for (const auto &set : {table, quiet, actionNames(), forwarders()}) {
            const QStringList unused = census::unusedRules(set, everything);
            EXPECT_TRUE(unused.isEmpty()) << "rules that name no control:\n" << qPrintable(unused.join('\n'));
        }
        QStringList neverShown;
        for (const Control &c : everything)
            if (!c.shown && !inDialog(c) && !everShown.contains(c.page + QStringLiteral("  ") + c.name)) {
                const Rule *r = census::ruleFor(table, c);
                if (!r)
                    neverShown << c.page + QStringLiteral("  ") + c.name;
            }
        EXPECT_TRUE(neverShown.isEmpty()) << "hidden on every machine, with no rule:\n" << qPrintable(neverShown.join('\n'));

        // Every dialog the window loads is opened by a control, or reached as
        // the table says.
        const QString reached = opened.join(QLatin1Char(' '));
        for (const QString &document : dialogDocuments()) {
            if (reached.contains(QStringLiteral("shows dialog ") + document))
                continue;
            EXPECT_TRUE(reachedOtherwise().contains(document)) << qPrintable(document) << " is opened by no control";
        }
        for (auto it = reachedOtherwise().cbegin(); it != reachedOtherwise().cend(); ++it)
            std::printf("%s | reached %s\n", qPrintable(it.key()), qPrintable(it.value()));
        std::printf("census: %d machines, %d controls, %d pressed idle, all %lld ms\n", int(all.size()),
                    int(everything.size()), pressedIdle, clock.elapsed());
    }
};

// The census runs as several entries, each well within a test's time limit
// on a crowded machine: the idle walk of every machine with the checks that
// span them, and each machine's busy states.
TEST_F(Census, IdleEveryControlIsExplainedAndShowsWhatItDid)
{
    walkCensus({{0, 1, 2, 3}, false});
}

TEST_F(Census, BusyPlainMachineRefusesWhileBusyAndEachStateEndsByAStop)
{
    walkCensus({{0}, true});
}

TEST_F(Census, BusyExtendedMachineRefusesWhileBusyAndEachStateEndsByAStop)
{
    walkCensus({{1}, true});
}

TEST_F(Census, BusyLaserMachinesRefuseWhileBusyAndEachStateEndsByAStop)
{
    walkCensus({{2, 3}, true});
}

namespace {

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

    // A scratch document of the text qml, made in the root context and shown
    // beside the window's own documents; null, with a failure, where it does
    // not build.
    std::unique_ptr<QObject> beside(const char *qml, const char *file)
    {
        QQmlComponent component(Program::engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/src/resource/") + QLatin1String(file)));
        std::unique_ptr<QObject> object(component.create(Program::engine->rootContext()));
        EXPECT_TRUE(object) << qPrintable(component.errorString());
        if (auto *item = qobject_cast<QQuickItem *>(object.get()))
            item->setParentItem(windowContent());
        return object;
    }
};

} // namespace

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

// Scratch controls beside the ribbon: one calls nothing; one moves X on the
// card straight away, asking nothing; a lamp, a plain mouse area, switches an
// output; one sends the laser a frame on its serial port; one is left enabled
// while the interlock refuses what it does. The idle census names the first,
// the census of a job cutting names the others.
TEST_F(ScratchCensus, NamesTheControlThatDoesNothingAndThoseThatActWhileBusy)
{
    drawing();
    PtyPeer laser;
    ASSERT_TRUE(laser.isOpen());
    laser.setStatusReply(QByteArray("STA:0\r"));
    const QString port = laser.slavePath();
    ASSERT_TRUE(offerPorts({port}));
    hearLaserOn(&laser);
    storeLaser(1, 0, port);
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->isConnectSuc() && KLaserAllTyep::ins()->statusKnown(); }));
    learnNoise();

    const std::unique_ptr<QObject> row = beside("import QtQuick 2.15\nimport QtQuick.Controls 2.15\nRow {\n"
                                                "    Button { text: \"无动作\" }\n"
                                                "    Button { text: \"直接移动\"; onClicked: motionManager.moveTo(1, 5) }\n"
                                                "    Rectangle { objectName: \"outputLamp\"; width: 20; height: 20\n"
                                                "        MouseArea { anchors.fill: parent\n"
                                                "            onClicked: motionManager.setOutputState(motionManager.outputState ^ (1 << 9)) } }\n"
                                                "    Button { text: \"激光帧\"; onClicked: laserAllTyep.senCmd(\"EMON\\r\", \"ascii\") }\n"
                                                "    Button { text: \"开始\"; onClicked: cutter.begineCut() }\n}\n",
                                                "ScratchRow.qml");
    ASSERT_TRUE(row);
    const QVector<Control> controls = census::take(row.get(), QStringLiteral("scratch"));
    ASSERT_EQ(controls.size(), 5);

    QStringList named;
    for (const Control &c : controls) {
        if (c.name == QStringLiteral("开始"))
            continue;
        if (press(c).effects.isEmpty())
            named << c.page + QStringLiteral("  ") + c.name;
        stopMachine();
    }
    EXPECT_EQ(named.join('\n').toStdString(), "scratch  无动作");

    const BusyWay cutting = busyWay(Cutting, 0);
    ASSERT_TRUE(cutting.enter());
    learnNoise();
    named.clear();
    for (const Control &c : controls) {
        QString why;
        const QString fault = judgeBusy(Cutting, c, press(c), nullptr, &why);
        named << fault.section(QLatin1Char(':'), 0, 0);
        std::printf("%s: %s\n", qPrintable(c.name), qPrintable(fault.isEmpty() ? why : fault));
    }
    cutting.leave();
    stopMachine();
    hearNoLaser();
    storeLaser(0, 0, QString());
    KLaserAllTyep::ins()->portDisconnect();
    serialports::setEnumerator({});
    named.removeAll(QString());
    EXPECT_EQ(named.join('\n').toStdString(), "cutting | scratch  无动作\ncutting | scratch  直接移动\n"
                                                "cutting | scratch  outputLamp\ncutting | scratch  激光帧\n"
                                                "cutting | scratch  开始");
}

// A scratch control whose press moves X through a task of the global pool,
// asking nothing, as a control that hands its move to the pool would: pressed
// while the exchange table's automation, on a thread of its own, waits at its
// station, it is named for its one move, and nothing of the automation's.
TEST_F(ScratchCensus, NamesAPressThatMovesThroughAPoolTask)
{
    drawing();
    ASSERT_TRUE(enter(0)) << "the plain machine";
    keepOutputs();
    // The press renames the trigger; the rename starts the task.
    QObject trigger;
    const QMetaObject::Connection onPress = QObject::connect(&trigger, &QObject::objectNameChanged, [] {
        QThreadPool::globalInstance()->start([] { KMotionManager::ins()->moveTo(1, 5); });
    });
    QQmlContext context(Program::engine->rootContext());
    context.setContextProperty(QStringLiteral("scratchPool"), &trigger);
    QQmlComponent component(Program::engine.get());
    component.setData("import QtQuick 2.15\nimport QtQuick.Controls 2.15\n"
                      "Button { text: \"池中移动\"; onClicked: scratchPool.objectName += \"1\" }\n",
                      QUrl(QStringLiteral("qrc:/src/resource/ScratchPool.qml")));
    const std::unique_ptr<QObject> button(component.create(&context));
    ASSERT_TRUE(button) << qPrintable(component.errorString());
    qobject_cast<QQuickItem *>(button.get())->setParentItem(windowContent());
    const QVector<Control> controls = census::take(button.get(), QStringLiteral("scratch"));
    ASSERT_EQ(controls.size(), 1);

    const BusyWay exchange = busyWay(Exchange, 0);
    ASSERT_TRUE(exchange.enter());
    learnNoise();
    beginBusyWalk(Exchange);
    QString why;
    const QString fault = judgeBusy(Exchange, controls[0], press(controls[0]), nullptr, &why);
    const bool held = exchange.holds();
    endBusyWalk();
    exchange.leave();
    stopMachine();
    restoreOutputs();
    QObject::disconnect(onPress);
    EXPECT_TRUE(held) << "the automation ended during the press";
    EXPECT_TRUE(fault.startsWith(QStringLiteral("exchange | scratch  池中移动: acted: ")))
        << qPrintable(fault.isEmpty() ? why : fault);
    EXPECT_TRUE(fault.contains(QStringLiteral("moves the card (1 records)"))) << qPrintable(fault);
    // Its pool task carries no flow's ticket: the untagged-send check names its move too.
    const std::vector<std::string> untagged = takeUntaggedSends();
    ASSERT_EQ(untagged.size(), 1u);
    EXPECT_EQ(untagged.front().rfind("#1j=", 0), 0u) << untagged.front();
    EXPECT_NE(untagged.front().find("Thread (pooled)"), std::string::npos) << untagged.front();
    leave(0);
}

// Scratch rows of two lists, made anew after the census found them: in each
// list the first row's button waits while the machine is busy, the second's
// moves an axis all the same. A row keeps its button when its list lets it go
// (the first list), and a delegate may be the button itself (the second). The
// census of a job cutting presses the rows shown now, each as itself: it names
// the second row of each list, for what it did, and nothing else.
TEST_F(ScratchCensus, PressesTheRowsItsListsShowNow)
{
    drawing();
    const std::unique_ptr<QObject> rows = beside(R"qml(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
Column {
    property var rows: ["1", "2"]
    Repeater {
        model: rows
        delegate: RowLayout {
            Label { text: modelData }
            Button {
                text: "移到"
                enabled: modelData !== "1" || cutter.machineBusy === ""
                onClicked: motionManager.moveTo(1, 5)
            }
        }
    }
    Repeater {
        model: rows
        delegate: Button {
            text: "移动"
            enabled: modelData !== "1" || cutter.machineBusy === ""
            onClicked: motionManager.moveTo(2, 5)
        }
    }
}
)qml",
                                                 "ScratchRows.qml");
    ASSERT_TRUE(rows);
    m_docs.insert(QStringLiteral("scratch"), rows.get());
    QVector<Control> controls = census::take(rows.get(), QStringLiteral("scratch"));
    ASSERT_EQ(controls.size(), 4);

    const BusyWay cutting = busyWay(Cutting, 0);
    ASSERT_TRUE(cutting.enter());
    // Made anew: the rows found are let go of, and new ones shown.
    rows->setProperty("rows", QVariantList());
    rows->setProperty("rows", QVariantList {QStringLiteral("1"), QStringLiteral("2")});
    pump();
    for (const Control &now : census::take(rows.get(), QStringLiteral("scratch")))
        for (const Control &c : qAsConst(controls))
            ASSERT_NE(now.object, c.object) << "the rows were not made anew";
    learnNoise();
    QStringList named;
    walk(
        controls, [](Control &) { return true; },
        [&](Control &c, const Outcome &out) {
            QString why;
            const QString fault = judgeBusy(Cutting, c, out, nullptr, &why);
            named << (fault.isEmpty() ? c.page + QStringLiteral("  ") + c.name + QStringLiteral(": passed ") + why : fault);
        });
    cutting.leave();
    stopMachine();
    m_docs.remove(QStringLiteral("scratch"));
    ASSERT_EQ(named.size(), 2) << qPrintable(named.join('\n'));
    EXPECT_TRUE(named[0].startsWith(QStringLiteral("cutting | scratch  移到: acted: "))) << qPrintable(named[0]);
    EXPECT_TRUE(named[1].startsWith(QStringLiteral("cutting | scratch  移动: acted: "))) << qPrintable(named[1]);
}

// Fault: a stop that leaves the MOPA source on. As shipped, "停止" ends the
// MOPA machine's shot and the census names nothing; with a hook of this test
// that switches the source on again as each stop ends ("FLC PA,1" on the
// card after the stop's own "FLC PA,0"), the census names the source left on.
TEST_F(ScratchCensus, NamesTheMopaSourceAStopLeavesOn)
{
    drawing();
    ASSERT_TRUE(enter(2)) << "the MOPA machine";
    keepOutputs();
    const BusyWay shot = busyWay(Shot, 2);
    ASSERT_TRUE(shot.enter());
    EXPECT_EQ(endByStop(shot, PanelStop), QStringList {});
    stopMachine();

    ASSERT_TRUE(shot.enter());
    const QMetaObject::Connection onAgain = QObject::connect(KCutter::ins(), &KCutter::stopped, [] {
        KMotionManager::ins()->getResponse(QStringLiteral("FLC PA,1"));
    });
    const QStringList left = endByStop(shot, PanelStop);
    QObject::disconnect(onAgain);
    KMotionManager::ins()->getResponse(QStringLiteral("FLC PA,0"));
    leave(2);
    const QStringList named = {QStringLiteral("laser output 1 on"),
                               QStringLiteral("the MOPA source left on: \"FLC PA,1\" after the last \"FLC PA,0\"")};
    EXPECT_EQ(left, named);
}

// Faults put back from the test's side, one a case, each after the stop's
// own work: homing started again, motor 4 driven on after the load travel's
// stop on table 2, the PWM laser switched on again after the height
// controller's alarm ended a shot with no job, and a stop that finds a
// claim held by nobody. The census names what each left.
TEST_F(ScratchCensus, NamesWhatAStopLeaves)
{
    KCutter *cutter = KCutter::ins();
    KHeightController *hc = KHeightController::ins();
    const auto afterStop = [cutter](std::function<void()> fault) {
        return QObject::connect(cutter, &KCutter::stopped, qApp, std::move(fault), Qt::QueuedConnection);
    };
    struct Case
    {
        const char *what;
        BusyState state;
        StopWay way;
        std::function<QMetaObject::Connection()> fault;
        QString named;
    };
    const std::vector<Case> cases = {
        // Once homing's settle after the stop has let the machine go.
        {"a stop that does not end homing", Homing, InputStop,
         [&] {
             return QObject::connect(cutter, &KCutterBase::machineBusyChanged, qApp, [this, cutter] {
                 if (cutter->machineBusy().isEmpty())
                     pressNamed(doc(QStringLiteral("rightPanel")), "homeButton");
             }, Qt::QueuedConnection);
         },
         QStringLiteral("busy: 回零中")},
        {"the load travel's stop that leaves motor 4 moving", LoadTravel, InputStop,
         [&] { return afterStop([] { KMotionManager::ins()->moveTo(4, 4000); }); }, QStringLiteral("motor 4 still moving")},
        {"an alarm without a job that leaves a hand laser on", Shot, AlarmStop,
         [&] {
             // When the stop's sequence has ended, its own laser off included.
             return QObject::connect(cutter, &KCutterBase::isCutStopingChanged, qApp, [cutter] {
                 if (cutter->isCutStoping())
                     return;
                 for (const char *command : {"SPWM MODE", "SPWM1000.00,50.00", "SPWM OPEN"})
                     KMotionManager::ins()->getResponse(QString::fromLatin1(command));
             }, Qt::DirectConnection);
         },
         QStringLiteral("laser output 1 on")},
        // The claim held by nobody until the stop has been counted: the stop
        // finds it held, and the shot goes on.
        {"a stop whose claim is never taken", Shot, PanelStop,
         [cutter] {
             cutter->set_isCutStoping(true);
             return QMetaObject::Connection();
         },
         QStringLiteral("holds 手动出光")},
    };
    drawing();
    ASSERT_TRUE(enter(0)) << "the plain machine";
    keepOutputs();
    // The height controller, whose alarm stops the machine.
    cutter->set_existHeightControl(true);
    hc->set_enable(true);
    hc->init();
    hc->reconnect();
    ASSERT_TRUE(waitFor([hc] { return hc->isConnect() && hc->statusKnown(); }));
    KMachineSetting::ins()->set_useDoublePlat(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BusyWay way = busyWay(c.state, 0);
        ASSERT_TRUE(way.enter());
        // Let go once the fault's leftovers are ended.
        const std::function<void()> leave = way.leave;
        way.leave = [] {};
        way.cardRunsOn = [cutter] { cutter->set_isCutStoping(false); };
        const std::function<bool()> holds = way.holds;
        way.holds = [holds, cutter] { return holds() || cutter->isCutStoping(); };
        const QMetaObject::Connection fault = c.fault();
        const QStringList left = endByStop(way, c.way);
        QObject::disconnect(fault);
        cutter->set_isCutStoping(false);
        EXPECT_TRUE(left.contains(c.named)) << qPrintable(left.join(", "));
        stopMachine();
        leave();
        KMotionManager::ins()->stopMoving(4);
        KMotionManager::ins()->getResponse(QStringLiteral("SPWM CLOSE"));
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        restoreOutputs();
        EXPECT_TRUE(waitFor(machineFree)) << qPrintable(stillHolding().join(", "));
    }
    KMachineSetting::ins()->set_useDoublePlat(false);
    hc->deInit();
    hc->set_enable(false);
    hc->set_ConnTimeOut(0);
    cutter->set_existHeightControl(false);
    leave(0);
}

// Fault: "选中平台2" acting during an identification. A scratch "选中平台2"
// that moves table 1's zero past the interlock, pressed while an
// identification waits for the hand as the census presses there what its
// idle press showed, is named as acting: the identification measures with
// that zero, although the state runs no job.
TEST_F(ScratchCensus, NamesATableChangeDuringAnIdentification)
{
    drawing();
    ASSERT_TRUE(enter(1)) << "the extended machine";
    KDualPlatform *table = KDualPlatform::ins();
    const double zero = table->relZeroX1();
    const std::unique_ptr<QObject> scratch = beside(R"qml(
import QtQuick 2.15
import QtQuick.Controls 2.15
Button {
    text: "选中平台2"
    onClicked: dualPlatform.relZeroX1 = dualPlatform.relZeroX1 + 5
}
)qml",
                                                    "ScratchTable.qml");
    ASSERT_TRUE(scratch);
    m_docs.insert(QStringLiteral("scratch"), scratch.get());
    QVector<Control> controls = census::take(scratch.get(), QStringLiteral("scratch"));
    ASSERT_EQ(controls.size(), 1);
    const Outcome idle = press(controls[0]);
    table->set_relZeroX1(zero);
    const BusyWay hand = busyWay(Hand, 1);
    ASSERT_TRUE(hand.enter());
    learnNoise();
    QStringList named;
    walk(
        controls, [&idle](Control &) { return pressedInState(Hand, idle); },
        [&](Control &c, const Outcome &out) {
            QString why;
            named << judgeBusy(Hand, c, out, nullptr, &why);
        });
    hand.leave();
    stopMachine();
    m_docs.remove(QStringLiteral("scratch"));
    table->set_relZeroX1(zero);
    leave(1);
    ASSERT_EQ(named.size(), 1);
    EXPECT_TRUE(named[0].startsWith(QStringLiteral("hand | scratch  选中平台2: acted: changes dualPlatform.relZeroX1")))
        << qPrintable(named[0]);
}

// Faults: the canvas menu's "这里为零点" and the vision dialog's "保存参数"
// enabled while an identification waits for the hand. Their enabling forced
// true from the test's side, the census of that state opens the menu for the
// entry, presses both and names each: its entry refused it, so its enabling
// rule should disable it.
TEST_F(ScratchCensus, NamesTheZeroAndTheCameraSaveEnabledDuringAnIdentification)
{
    drawing();
    ASSERT_TRUE(enter(1)) << "the extended machine";
    KActionDispatch::ins()->set_currentOperation(QStringLiteral("select"));
    openCanvasMenu();
    QVector<Control> controls = census::take(doc(QStringLiteral("mainView")), QStringLiteral("mainView"));
    closePopups();
    const auto here = std::find_if(controls.cbegin(), controls.cend(), [](const Control &c) { return c.name == QStringLiteral("这里为零点"); });
    ASSERT_NE(here, controls.cend());
    EXPECT_TRUE(here->shown && pressable(*here, true)) << "shown " << here->shown << ", " << qPrintable(here->page);
    controls += census::take(m_dialogs.value(QStringLiteral("VisionDialog.qml")), QStringLiteral("VisionDialog.qml"));
    const QPair<QString, QString> forced[] = {{QStringLiteral("menu:这里为零点"), QStringLiteral("mainView.zeroFree")},
                                              {QStringLiteral("visionSavePage"), QStringLiteral("dialog.settingFree(\"保存参数\")")}};
    const auto enabling = [this](const QString &control, const QString &binding) {
        QObject *o = m_window->findChild<QObject *>(control);
        if (!o)
            o = findNamed(m_dialogs.value(QStringLiteral("VisionDialog.qml")), control);
        ASSERT_NE(o, nullptr) << qPrintable(control);
        QQmlExpression e(qmlContext(o), o, QStringLiteral("enabled = Qt.binding(function () { return %1 })").arg(binding));
        e.evaluate();
        EXPECT_FALSE(e.hasError()) << qPrintable(e.error().toString());
    };
    for (const auto &f : forced)
        enabling(f.first, QStringLiteral("true"));
    const BusyWay hand = busyWay(Hand, 1);
    ASSERT_TRUE(hand.enter());
    learnNoise();
    QStringList named;
    walk(
        controls,
        [&](Control &c) {
            return std::any_of(std::begin(forced), std::end(forced),
                               [&c](const QPair<QString, QString> &f) { return c.object && c.object->objectName() == f.first; });
        },
        [&](Control &c, const Outcome &out) {
            QString why;
            const QString fault = judgeBusy(Hand, c, out, nullptr, &why, false, false, true);
            if (!fault.isEmpty())
                named << fault;
        });
    hand.leave();
    stopMachine();
    for (const auto &f : forced)
        enabling(f.first, f.second);
    leave(1);
    named.sort();
    ASSERT_EQ(named.size(), 2) << qPrintable(named.join('\n'));
    EXPECT_TRUE(named[0].startsWith(QStringLiteral("hand | VisionDialog.qml/相机参数  保存参数: enabled, and its press was refused (自动识别中，保存参数被拒绝)")))
        << qPrintable(named[0]);
    EXPECT_TRUE(named[1].startsWith(QStringLiteral("hand | mainView/canvasMenu  这里为零点: enabled, and its press was refused (自动识别中，这里为零点被拒绝)")))
        << qPrintable(named[1]);
}

// Fault: a drag of the drawing while a job cuts. A scratch control that
// moves the selection past the edit rule, as a drag wired past it would,
// pressed while a job cuts: the census names it.
TEST_F(ScratchCensus, NamesADragDuringAJob)
{
    drawing();
    ASSERT_TRUE(enter(0)) << "the plain machine";
    // The press renames the trigger; the rename moves the selection.
    QObject trigger;
    const QMetaObject::Connection onPress = QObject::connect(&trigger, &QObject::objectNameChanged, [] {
        const KEntityList selected = KDocument::ins()->selectedEntities();
        KEntityList moved;
        for (const KEntityPtr &e : selected)
            moved << e->translated(5, 0);
        KActionDispatch::ins()->QUndoStack::push(new KModifyEntityCommand(selected, moved, QStringLiteral("拖动")));
    });
    QQmlContext context(Program::engine->rootContext());
    context.setContextProperty(QStringLiteral("scratchDrag"), &trigger);
    QQmlComponent component(Program::engine.get());
    component.setData("import QtQuick 2.15\nimport QtQuick.Controls 2.15\n"
                      "Button { text: \"拖动\"; onClicked: scratchDrag.objectName += \"1\" }\n",
                      QUrl(QStringLiteral("qrc:/src/resource/ScratchDrag.qml")));
    const std::unique_ptr<QObject> scratch(component.create(&context));
    ASSERT_TRUE(scratch) << qPrintable(component.errorString());
    qobject_cast<QQuickItem *>(scratch.get())->setParentItem(windowContent());
    const Control drag = census::take(scratch.get(), QStringLiteral("scratch")).value(0);
    const BusyWay cutting = busyWay(Cutting, 0);
    ASSERT_TRUE(cutting.enter());
    learnNoise();
    QString why;
    const QString named = judgeBusy(Cutting, drag, press(drag), nullptr, &why);
    cutting.leave();
    stopMachine();
    QObject::disconnect(onPress);
    leave(0);
    EXPECT_TRUE(named.startsWith(QStringLiteral("cutting | scratch  拖动: acted: "))) << qPrintable(named);
}

// Fault: the window's Delete removed the selection at level 0 and while a job
// cut, wired to the editor past the edit rule. A scratch key of the window
// wired so: the census's key presses name it at level 0 and during a job,
// and name no key of the window's own.
TEST_F(ScratchCensus, NamesAWindowKeyWiredPastTheEditRule)
{
    drawing();
    ASSERT_TRUE(enter(0)) << "the plain machine";
    // The key renames the trigger; the rename takes the selection out.
    QObject trigger;
    const QMetaObject::Connection onPress = QObject::connect(&trigger, &QObject::objectNameChanged, [] {
        KActionDispatch::ins()->QUndoStack::push(
            new KModifyEntityCommand(KDocument::ins()->entities(), KDocument::ins()->unselectedEntities(), QStringLiteral("删除")));
    });
    QQmlContext context(Program::engine->rootContext());
    context.setContextProperty(QStringLiteral("scratchErase"), &trigger);
    QQmlComponent component(Program::engine.get());
    component.setData("import QtQuick 2.15\n"
                      "Item { Shortcut { sequence: \"Ctrl+K\"; onActivated: scratchErase.objectName += \"1\" } }\n",
                      QUrl(QStringLiteral("qrc:/src/resource/ScratchKey.qml")));
    std::unique_ptr<QObject> scratch(component.create(&context));
    ASSERT_TRUE(scratch) << qPrintable(component.errorString());
    qobject_cast<QQuickItem *>(scratch.get())->setParentItem(windowContent());
    scratch->setParent(windowContent());

    KCutter::ins()->set_userPermission(0);
    const QStringList idle = pressWindowKeys(QStringLiteral("idle, level 0"), true);
    KCutter::ins()->set_userPermission(2);
    const BusyWay cutting = busyWay(Cutting, 0);
    ASSERT_TRUE(cutting.enter());
    const QStringList busy = pressWindowKeys(QStringLiteral("cutting"), true);
    cutting.leave();
    stopMachine();
    scratch.reset();
    QObject::disconnect(onPress);
    resetBetween();
    leave(0);
    ASSERT_EQ(idle.size(), 1) << qPrintable(idle.join('\n'));
    EXPECT_TRUE(idle[0].startsWith(QStringLiteral("idle, level 0 | window/keys  Ctrl+K: changes the drawing where it may not be edited")))
        << qPrintable(idle[0]);
    ASSERT_EQ(busy.size(), 1) << qPrintable(busy.join('\n'));
    EXPECT_TRUE(busy[0].startsWith(QStringLiteral("cutting | window/keys  Ctrl+K: "))) << qPrintable(busy[0]);
}

// Faults: "应用自动结果" enabled while a job cuts, and a scratch button that
// changes its setting past its entry. Its enabling forced true from the
// test's side once the job runs, the census of the cutting state names it,
// and nothing else of what a running job reads again; the button, pressed
// there, is named for the setting it changed.
TEST_F(ScratchCensus, NamesTheSettingsARunningJobReadsLeftToChange)
{
    drawing();
    ASSERT_TRUE(enter(0)) << "the plain machine";
    QVector<Control> controls = census::take(doc(QStringLiteral("rightPanel")), QStringLiteral("rightPanel"));
    for (const QString &document : {QStringLiteral("VisionDialog.qml"), QStringLiteral("HSParaSet.qml")})
        controls += census::take(m_dialogs.value(document), document);
    QObject *box = findNamed(m_dialogs.value(QStringLiteral("VisionDialog.qml")), QStringLiteral("visionUseAutoResult"));
    ASSERT_NE(box, nullptr);
    const auto enabling = [box](const char *binding) {
        QQmlExpression e(qmlContext(box), box, QStringLiteral("enabled = Qt.binding(function () { return %1 })").arg(QLatin1String(binding)));
        e.evaluate();
        EXPECT_FALSE(e.hasError()) << qPrintable(e.error().toString());
    };
    enabling(R"(cutter.isRunning || dialog.settingFree("useAutoResult"))");
    const BusyWay cutting = busyWay(Cutting, 0);
    ASSERT_TRUE(cutting.enter());
    stillHeld = cutting.holds;
    const QStringList named = jobReadsEnabled(Cutting, controls);
    stillHeld = nullptr;

    KVisionView *vision = KVisionView::ins();
    const QVariant autoResult = vision->property("useAutoResult");
    const std::unique_ptr<QObject> button = beside(R"qml(
import QtQuick 2.15
import QtQuick.Controls 2.15
Button {
    text: "自动结果"
    onClicked: visionView.useAutoResult = !visionView.useAutoResult
}
)qml",
                                                   "ScratchAutoResult.qml");
    ASSERT_TRUE(button);
    const Control changer = census::take(button.get(), QStringLiteral("scratch")).value(0);
    learnNoise();
    QString why;
    const QString pressed = judgeBusy(Cutting, changer, press(changer), nullptr, &why);
    vision->setProperty("useAutoResult", autoResult);
    cutting.leave();
    stopMachine();
    enabling(R"(dialog.settingFree("useAutoResult"))");
    leave(0);
    ASSERT_EQ(named.size(), 1) << qPrintable(named.join('\n'));
    EXPECT_EQ(named[0], QStringLiteral("cutting | VisionDialog.qml/定位设置  应用自动结果: enabled while a job runs, though the job reads 应用自动结果"));
    EXPECT_EQ(pressed, QStringLiteral("cutting | scratch  自动结果: acted: changes visionView.useAutoResult, which the running job reads (应用自动结果)"));
}

// Fault: a stopped job that leaves output 15 on. On the machine with the
// extension board, the test switches output 15 on again once the stop's
// sequence and the job's closing have ended; the way out names that output,
// and nothing else.
TEST_F(ScratchCensus, NamesTheOutputAStoppedJobLeavesOn)
{
    KCutter *cutter = KCutter::ins();
    drawing();
    ASSERT_TRUE(enter(1)) << "the extended machine";
    keepOutputs();
    learnJobEnd(1);
    EXPECT_TRUE(m_jobEnd.mask.general & (1u << 15)) << "the job's end switches output 15 off here";
    const BusyWay cutting = busyWay(Cutting, 1);
    ASSERT_TRUE(cutting.enter());
    bool switched = false;
    const auto fault = [cutter, &switched] {
        if (switched || cutter->isCutStoping() || cutter->isRunning())
            return;
        switched = true;
        KMotionManager::ins()->setOutputPinState(15, true);
    };
    const QMetaObject::Connection faults[] = {
        QObject::connect(cutter, &KCutterBase::isCutStopingChanged, qApp, fault, Qt::QueuedConnection),
        QObject::connect(cutter, &KCutterBase::isRunningChanged, qApp, fault, Qt::QueuedConnection),
    };
    const QStringList left = endByStop(cutting, PanelStop);
    for (const QMetaObject::Connection &c : faults)
        QObject::disconnect(c);
    KMotionManager::ins()->setOutputPinState(15, false);
    m_jobEnd = {};
    leave(1);
    EXPECT_TRUE(switched);
    EXPECT_EQ(left, QStringList {QStringLiteral("output 15 on")});
}
