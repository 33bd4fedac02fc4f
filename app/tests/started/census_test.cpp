// The census of the started program: every control of the ribbon, the
// panels, the status bar and the dialogs is enabled in the idle state or
// explained by its rule, and every enabled command of the ribbon and the
// panels answers when pressed, on the real services and the simulated card.
#include "census.h"
#include "startedwindow.h"

#include "app/klogrecord.h"

#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kentity.h"
#include "document/klineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "motion/kmotionmanager.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"

#include <QQmlComponent>
#include <QRegularExpression>

#include <cstdio>
#include <mutex>

using namespace started;
using census::Control;
using census::Rule;

namespace {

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
        {"TestPatternDialog.qml", "by no control: nothing defines the control that opens it"},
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
        }
        KDrawingView::ins()->refreshCounters();
        settle(10);
    }

    // The application window's own content, where its loaders stand.
    QQuickItem *windowContent() const { return m_window->property("contentItem").value<QQuickItem *>(); }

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
        for (QQuickItem *child : windowContent()->childItems()) {
            const QString name = child->objectName();
            if (!name.startsWith(QLatin1String("dialog:")))
                continue;
            auto *w = child->property("item").value<QObject *>();
            EXPECT_NE(w, nullptr) << qPrintable(name) << " is not loaded";
            all += census::take(w, name.mid(7));
            ++dialogs;
        }
        return all;
    }

    // Waits until no job, homing or move runs, stopping what does.
    void stopMachine()
    {
        KCutter *cutter = KCutter::ins();
        KMotionManager *motion = KMotionManager::ins();
        if (cutter->isRunning())
            cutter->stop();
        if (motion->homing())
            cutter->stopSearchHome();
        EXPECT_TRUE(waitFor([&] { return !cutter->isRunning() && !motion->homing(); }, 10000));
        for (int axis = 1; axis <= 4; ++axis)
            motion->stopMoving(axis);
        settle(20);
    }

    // What the card did with its axes, laser, outputs and height controller
    // (its status polls left out).
    static int machineRecords()
    {
        return mccsim_record_count(1, MCCSIM_REC_LINE | MCCSIM_REC_MOTOR | MCCSIM_REC_LASER | MCCSIM_REC_IO
                                          | MCCSIM_REC_HC);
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

    // Presses a control of the ribbon or the panels as the operator does;
    // what it did. What it should have done and did not goes to faults.
    QString press(const Control &c)
    {
        const QString who = c.page + QStringLiteral("  ") + c.name + QStringLiteral(": ");
        if (!offered(c.target))
            faults << who + c.target + QStringLiteral(" is offered by no published service");
        QObject *o = c.object;
        const int cardBefore = machineRecords();
        const int noticesBefore = notice.texts.size();
        takeLogged();
        if (c.kind == QLatin1String("check") || c.kind == QLatin1String("switch")) {
            for (int twice = 0; twice < 2; ++twice) {
                o->setProperty("checked", !o->property("checked").toBool());
                QMetaObject::invokeMethod(o, "toggled");
                settle(10);
            }
        } else if (c.kind == QLatin1String("menu entry")) {
            const int times = o->property("checkable").toBool() ? 2 : 1;
            for (int i = 0; i < times; ++i) {
                if (o->property("checkable").toBool())
                    o->setProperty("checked", !o->property("checked").toBool());
                QMetaObject::invokeMethod(o, "triggered");
                settle(10);
            }
        } else if (c.kind == QLatin1String("combo")) {
            QMetaObject::invokeMethod(o, "activated", Q_ARG(int, 0));
        } else if (findNamed(o, QStringLiteral("hold"))) {
            // Acts while held: pressed, then let go.
            QMetaObject::invokeMethod(o, "pressed");
            settle(30);
            QMetaObject::invokeMethod(o, "released");
        } else {
            QMetaObject::invokeMethod(o, "clicked");
        }
        settle(30);

        QString effect;
        for (const QString &m : takeLogged())
            if (scriptFault(m))
                faults << who + m;
        QString document = c.target.endsWith(QLatin1String(".qml")) ? c.target : QString();
        if (document.isEmpty())
            for (QQuickItem *child : windowContent()->childItems()) {
                auto *w = qobject_cast<QQuickWindow *>(child->property("item").value<QObject *>());
                if (w && w->isVisible() && child->objectName().startsWith(QLatin1String("dialog:")))
                    document = child->objectName().mid(7);
            }
        if (!document.isEmpty()) {
            QQuickWindow *w = dialog(document.toLatin1().constData());
            if (w && w->isVisible()) {
                effect = QStringLiteral("opens ") + document;
                if (w->metaObject()->indexOfMethod("closeWindow()") >= 0)
                    QMetaObject::invokeMethod(w, "closeWindow");
                else
                    w->close();
            } else {
                faults << who + document + QStringLiteral(" did not open");
            }
        }
        stopMachine();
        QMetaObject::invokeMethod(KActionDispatch::ins(), "reset");
        const int card = machineRecords() - cardBefore;
        if (card > 0)
            effect += QStringLiteral(" moves the card (%1 records)").arg(card);
        if (notice.texts.size() > noticesBefore)
            effect += QStringLiteral(" asks \"%1\"").arg(notice.texts.mid(noticesBefore).join(QStringLiteral("\", \"")));
        return effect.trimmed();
    }

    // The page of the ribbon a control stands on, chosen as the operator does.
    void showPage(const Control &c)
    {
        static const QStringList tabs = {"常用", "绘图", "优化", "设备", "视图", "高级", "帮助"};
        const QStringList parts = c.page.split(QLatin1Char('/'));
        if (parts.size() > 1 && parts[0] == QLatin1String("ribbon"))
            loaded(QStringLiteral("ribbon"))->setProperty("currentTab", tabs.indexOf(parts[1]));
    }

    RecordingNotice notice;
    QStringList faults;
    std::mutex m_logMutex;
    QStringList m_logLines;
    QList<QMetaObject::Connection> m_logged;
    KOperatorNotice *m_shellNotice = nullptr;
    int dialogs = 0;
};

// The commands whose press starts the machine: the simulated card hears them.
const QStringList moving = {"开始", "空走", "回零", "走边框", "模拟", "X+", "X-", "Y+", "Y-", "Z+", "Z-",
                            "移到零点", "移到下料", "移到上料", "移到定点", "开红光", "关红光"};

} // namespace

TEST_F(Census, EveryControlIsEnabledOrExplainedAndEveryCommandAnswers)
{
    drawing();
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
                if (c.shown && c.enabled && c.kind != QLatin1String("field"))
                    opened << press(c);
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
    QSet<QString> tabs, groups;
    for (const Control &c : all) {
        const QStringList parts = c.page.split(QLatin1Char('/'));
        if (parts[0] == QLatin1String("ribbon") && parts.size() > 1)
            tabs << parts[1];
        else if (!c.page.contains(QLatin1String(".qml")))
            groups << c.page;
    }
    const QStringList dead = census::unexplained(all, table);
    EXPECT_TRUE(dead.isEmpty()) << "disabled or hidden with no rule:\n" << qPrintable(dead.join('\n'));

    // Every enabled command of the ribbon and the panels, pressed.
    for (Control &c : all) {
        const bool panel = !c.page.contains(QLatin1String(".qml")) && c.page != QLatin1String("ribbon")
            && !c.page.startsWith(QLatin1String("messageArea"));
        const bool pressable = c.kind != QLatin1String("field") && c.kind != QLatin1String("slider")
            && c.kind != QLatin1String("tab");
        if (!panel || !pressable || !c.shown || !c.enabled || !c.object)
            continue;
        drawing();
        showPage(c);
        if (!c.object->property("enabled").toBool()) {
            // Undo and redo follow what the presses before did.
            EXPECT_TRUE(census::ruleFor(table, c)) << qPrintable(c.page) << "  " << qPrintable(c.name)
                                                   << " no longer enabled";
            continue;
        }
        const QString effect = press(c);
        c.effect = effect;
        opened << effect;
        if (moving.contains(c.name)) {
            EXPECT_TRUE(effect.contains(QLatin1String("moves the card")) || effect.contains(QLatin1String("asks")))
                << qPrintable(c.page) << "  " << qPrintable(c.name) << " reached neither the card nor the operator";
        }
    }
    loaded(QStringLiteral("ribbon"))->setProperty("currentTab", 0);
    EXPECT_TRUE(faults.isEmpty()) << "pressed, did not answer:\n" << qPrintable(faults.join('\n'));

    // Every dialog the window loads is opened by a control, or reached as
    // the table says.
    const QString reached = opened.join(QLatin1Char(' '));
    for (QQuickItem *child : windowContent()->childItems()) {
        const QString name = child->objectName();
        if (!name.startsWith(QLatin1String("dialog:")))
            continue;
        const QString document = name.mid(7);
        if (reached.contains(QStringLiteral("opens ") + document))
            continue;
        EXPECT_TRUE(reachedOtherwise().contains(document)) << qPrintable(document) << " is opened by no control";
    }
    for (auto it = reachedOtherwise().cbegin(); it != reachedOtherwise().cend(); ++it)
        std::printf("%s | reached %s\n", qPrintable(it.key()), qPrintable(it.value()));

    QString printed = census::table(all, table);
    std::printf("%s", qPrintable(printed));
    std::printf("census: %d tabs, %d panel groups, %d dialogs, %d controls\n", int(tabs.size()),
                int(groups.size()), dialogs, int(all.size()));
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
