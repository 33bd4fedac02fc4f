// The marking edition's steps of one table: load, locate and send the
// offsets, mark. One pass of a step checks isRunning, executes its inner
// step once and sleeps one step period.
#include "devices/exchangeflow.h"
#include "devices/exchangelegs.h"
#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "devices/ktcpclient.h"
#include "motion/kiochangedell.h"
#include "motion/marklocator.h"
#include "motion/kwarning.h"
#include "settings/facadesettings.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"

#include <QThread>

#include <iterator>
#include <mutex>

namespace {

constexpr int adsorptionWarnMs = 2000; // the missing-vacuum warning repeats this often
constexpr int locateSettleMs = 500; // after the location was started
constexpr int markingXMotor = 3;
constexpr int markingDoneInput = 5;
constexpr int markingOutput = 13; // on while the controller is asked to mark
constexpr int failureOutput = 14;

const QString commFailureText = QStringLiteral("未通信成功，停止打标，停止自动化");

struct TableIo
{
    int motor; // Y
    double load; // mm
    int output1, output2; // off at the load position, on at the start signal
    int startInput;
    int adsorptionInput;
    double markX, markY; // mm
};

TableIo tableIo(int table)
{
    const KDualPlatform *t = KDualPlatform::ins();
    if (table == 1)
        return {2, t->double_loadPosY1(), 0, 5, 3, 8, t->plat1_punchP_x(), t->plat1_punchP_y()};
    return {4, t->double_loadPosY2(), 1, 6, 4, 10, t->plat2_punchP_x(), t->plat2_punchP_y()};
}

// The operator holds the table's start input.
bool startHeld(int table)
{
    KIoChangeDell *inputs = KIoChangeDell::ins();
    return table == 1 ? inputs->pin3_longEnter() : inputs->pin4_longEnter();
}

QString yName(int table)
{
    return QStringLiteral("Y%1").arg(table);
}

void yLog(int table, const QString &text)
{
    ExchangeFlow::log(yName(table) + text);
}

void x2Log(int table, const QString &text)
{
    ExchangeFlow::log(QStringLiteral("X2平台%1").arg(table) + text);
}

void sleepStep()
{
    QThread::msleep(KDualPlatFormFunction::stepPeriodMs);
}

// The controller is lost or silent: the automation ends with output 14 on
// (output 13 off first when marking was asked for).
void commFailure(int table, bool marking)
{
    yLog(table, commFailureText);
    if (marking)
        ExchangeFlow::output(markingOutput, false);
    ExchangeFlow::output(failureOutput, true);
    KDualPlatform::ins()->set_isRunning(false);
}

// A send that did not go out: a lost link, unless the automation was
// stopped while the send waited for its turn.
void sendFailed(int table, bool marking)
{
    if (ExchangeFlow::running())
        commFailure(table, marking);
    else if (marking)
        ExchangeFlow::output(markingOutput, false);
}

// One command to the marking controller and the wait for its reply, pass by
// pass. The link is held from the send to the end of the wait, so the other
// table neither sends meanwhile nor reads this reply. Replies are read as
// everything that arrived since the send: it holds the echo, or one of the
// error replies, or neither yet.
class ControllerExchange
{
public:
    enum class Reply { Pending, Echo, Refused, Lost };

    ControllerExchange()
        : m_link(KTcpClient::ins())
        , m_hold(m_link->linkMutex(), std::defer_lock)
    {
    }

    // Takes the link unless the other table holds it.
    bool take() { return m_hold.owns_lock() || m_hold.try_lock(); }
    // Sends text over the taken link; false when it could not go out.
    bool send(const QString &text)
    {
        m_expected = text;
        m_passes = 0;
        // "E[]" marks: it passes its door where it is written.
        if (m_link->sendFromThread(text, &ExchangeFlow::running, text == QLatin1String("E[]")))
            return true;
        done(Reply::Lost);
        return false;
    }

    // One pass of the wait. An error reply counts as refused only once the
    // reply time-out ran out, so that a later echo is still taken; any other
    // reply, or none, is a lost link at the time-out, or at once when the
    // link closed, since then no reply can come. *refusal names the error reply.
    Reply pass(std::initializer_list<const char *> errors, QString *refusal = nullptr)
    {
        const QString reply = m_link->tcp_receveBuf();
        if (reply.contains(m_expected))
            return done(Reply::Echo);
        ++m_passes;
        const bool timedOut = m_passes * KDualPlatFormFunction::stepPeriodMs > KDualPlatform::ins()->receveCMDWaitT();
        if (!m_link->severConnSecusse())
            return done(Reply::Lost);
        for (const char *error : errors) {
            if (reply.contains(QLatin1String(error))) {
                if (!timedOut)
                    return Reply::Pending;
                if (refusal)
                    *refusal = QLatin1String(error);
                return done(Reply::Refused);
            }
        }
        return timedOut ? done(Reply::Lost) : Reply::Pending;
    }

    QString buffer() const { return m_link->tcp_receveBuf(); }

private:
    Reply done(Reply reply)
    {
        if (m_hold.owns_lock())
            m_hold.unlock();
        return reply;
    }

    KTcpClient *m_link;
    std::unique_lock<settingsstore::Mutex> m_hold;
    QString m_expected;
    int m_passes = 0;
};

// One value of the location for the controller, and its reply.
struct OffsetCommand
{
    const char *logText; // "发送旋转角度"
    const char *format; // "G_ANGLE[%.4f]"
    double (MarkLocator::*value)() const;
    const char *error; // "NG[026]"
};

const OffsetCommand offsetCommands[] = {
    {"发送旋转角度", "G_ANGLE[%.4f]", &MarkLocator::twoPointAngle, "NG[026]"},
    {"发送X偏移", "G_OFFSET_X[%.4f]", &MarkLocator::twoPointOffsetX, "NG[024]"},
    {"发送Y偏移", "G_OFFSET_Y[%.4f]", &MarkLocator::twoPointOffsetY, "NG[025]"},
};

} // namespace

void KDualPlatFormFunction::loadWithAdsorption(int table, int &state)
{
    const flowticket::Carry marking(KDualPlatform::ins()->runTicket(), flowticket::Flow::MarkingOutputs);
    const TableIo io = tableIo(table);
    ExchangeFlow flow;
    flow.watchLightCurtain(table);
    LegSteps leg(flow, yName(table), {io.motor});
    const Leg toLoad {"上料位", true, -1, -1, ""};
    enum class Step { Move, StartSignal, Adsorption };
    Step step = Step::Move;
    int passes = 1;
    while (ExchangeFlow::running()) {
        updateGratingPause(table);
        switch (step) {
        case Step::Move:
            if (leg.pass(toLoad, [&] { flow.moveTo(io.motor, io.load); })) {
                ExchangeFlow::output(io.output1, false);
                ExchangeFlow::output(io.output2, false);
                step = Step::StartSignal;
            }
            break;
        case Step::StartSignal:
            if (ExchangeFlow::input(io.startInput) && !startHeld(table)) {
                yLog(table, QStringLiteral("接收到开始信号"));
                ExchangeFlow::output(io.output1, true);
                ExchangeFlow::output(io.output2, true);
                step = Step::Adsorption;
            }
            break;
        case Step::Adsorption:
            if (ExchangeFlow::input(io.adsorptionInput)) {
                yLog(table, QStringLiteral("检测到吸附信号"));
                state = 2;
                return;
            }
            if (++passes * stepPeriodMs > adsorptionWarnMs) {
                KWarning::ins()->showWarningDelay(QStringLiteral("Y%1未检测到吸附").arg(table), true);
                passes = 1;
            }
            break;
        }
        sleepStep();
    }
}

void KDualPlatFormFunction::positionAndSendOffsets(int table, int &state)
{
    const flowticket::Carry marking(KDualPlatform::ins()->runTicket(), flowticket::Flow::MarkingOutputs);
    const TableIo io = tableIo(table);
    ExchangeFlow flow;
    flow.watchLightCurtain(table);
    LegSteps leg(flow, yName(table), {io.motor});
    const Leg toCamera {"定位位置", false, -1, -1, ""};
    const double cameraY = MarkLocator::ins().cameraOffsetY() + facadeSettings().theoryNew().value(0).y(); // mm
    MarkLocator &location = MarkLocator::ins();
    ControllerExchange controller;
    enum class Step { Move, Locate, Located, Send, Reply, ToMarking, Arriving };
    Step step = Step::Move;
    size_t command = 0; // of offsetCommands
    while (ExchangeFlow::running()) {
        updateGratingPause(table);
        switch (step) {
        case Step::Move:
            if (leg.pass(toCamera, [&] { flow.moveTo(io.motor, cameraY); }))
                step = Step::Locate;
            break;
        case Step::Locate:
            yLog(table, QStringLiteral("开始定位"));
            location.startLocation();
            QThread::msleep(locateSettleMs);
            step = Step::Located;
            break;
        case Step::Located:
            if (location.locationRunning())
                break;
            if (!location.locationFailed()) {
                yLog(table, QStringLiteral("定位成功"));
                command = 0;
                step = Step::Send;
                break;
            }
            yLog(table, QStringLiteral("定位失败"));
            // The operator holds the start input: the table is loaded again.
            if (startHeld(table)) {
                state = 0;
                return;
            }
            break;
        case Step::Send: {
            // The other table's exchange first; this one waits its turn.
            if (!controller.take())
                break;
            const OffsetCommand &c = offsetCommands[command];
            yLog(table, QString::fromUtf8(c.logText));
            if (!controller.send(QString::asprintf(c.format, (location.*c.value)()))) {
                sendFailed(table, false);
                return;
            }
            step = Step::Reply;
            break;
        }
        case Step::Reply: {
            if (command == 0)
                ExchangeFlow::log(QStringLiteral("tcp_receveBuf==") + controller.buffer());
            switch (controller.pass({offsetCommands[command].error})) {
            case ControllerExchange::Reply::Pending:
                break;
            case ControllerExchange::Reply::Echo:
                ++command;
                step = command < std::size(offsetCommands) ? Step::Send : Step::ToMarking;
                break;
            case ControllerExchange::Reply::Refused:
                KWarning::ins()->showWarningDelay(QStringLiteral("参数错误或值超出设定范围"), true);
                state = 0;
                return;
            case ControllerExchange::Reply::Lost:
                commFailure(table, false);
                return;
            }
            break;
        }
        case Step::ToMarking:
            flow.moveTo(io.motor, io.markY);
            yLog(table, QStringLiteral("开始移到钻孔位"));
            step = Step::Arriving;
            break;
        case Step::Arriving:
            if (flow.arrived(io.motor)) {
                ExchangeFlow::log(QStringLiteral("X2%1已经移到钻孔位").arg(table));
                state = 3;
                return;
            }
            break;
        }
        sleepStep();
    }
}

void KDualPlatFormFunction::startEngraving(int table, int &state)
{
    const flowticket::Carry marking(KDualPlatform::ins()->runTicket(), flowticket::Flow::MarkingOutputs);
    const TableIo io = tableIo(table);
    ExchangeFlow flow;
    ControllerExchange controller;
    enum class Step { Move, Arriving, Start, Reply, Done };
    Step step = Step::Move;
    // The controller's refusals and what the operator is told.
    const std::pair<const char *, const char *> refusals[] = {{"NG[001]", "路径档案不存在"},
                                                              {"NG[040]", "超出工作范围"}};
    while (ExchangeFlow::running()) {
        switch (step) {
        case Step::Move:
            flow.moveTo(markingXMotor, io.markX);
            x2Log(table, QStringLiteral("开始移到钻孔位"));
            step = Step::Arriving;
            break;
        case Step::Arriving:
            if (flow.arrived(markingXMotor)) {
                x2Log(table, QStringLiteral("已经移到钻孔位"));
                step = Step::Start;
            }
            break;
        case Step::Start: {
            if (!controller.take())
                break;
            yLog(table, QStringLiteral("发送开始雕刻"));
            ExchangeFlow::output(markingOutput, true);
            if (!controller.send(QStringLiteral("E[]"))) {
                // A stop since the flow's acceptance kept it back: the stop ends the flow.
                if (!ExchangeFlow::running())
                    return;
                sendFailed(table, true);
                return;
            }
            step = Step::Reply;
            break;
        }
        case Step::Reply: {
            QString refusal;
            switch (controller.pass({refusals[0].first, refusals[1].first}, &refusal)) {
            case ControllerExchange::Reply::Pending:
                break;
            case ControllerExchange::Reply::Echo:
                step = Step::Done;
                break;
            case ControllerExchange::Reply::Refused:
                ExchangeFlow::output(markingOutput, false);
                for (const auto &r : refusals) {
                    if (refusal == QLatin1String(r.first))
                        KWarning::ins()->showWarningDelay(QString::fromUtf8(r.second), true);
                }
                state = 0;
                return;
            case ControllerExchange::Reply::Lost:
                commFailure(table, true);
                return;
            }
            break;
        }
        case Step::Done:
            if (ExchangeFlow::input(markingDoneInput)) {
                yLog(table, QStringLiteral("打标完成"));
                ExchangeFlow::output(markingOutput, false);
                state = 0;
                return;
            }
            break;
        }
        sleepStep();
    }
}
