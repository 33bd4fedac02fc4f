/*
 * Keeps, for each thread, the ticket, flow and pass flag that its sends are judged by. Carry and
 * Passes set that state for a scope and put the former value back, so scopes nest, and carrying()
 * takes the state across to another thread inside a closure. The last flow seen outlives its
 * scope, which lets reportUntagged name a likely origin for a send that carries nothing.
 */
#include "settings/flowticket.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <set>

// Defined by the tests' main alone: there an untagged send fails the running test.
extern "C" __attribute__((weak)) void pranix_test_untagged_send(const char *command, const char *thread,
                                                                const char *flow);

namespace flowticket {

namespace {

thread_local Carried t_carried;
thread_local Flow t_lastFlow = Flow::None;

} // namespace

const std::vector<FlowEntry> &flows()
{
    static const std::vector<FlowEntry> list = {
        {Flow::Job, "加工"},
        {Flow::JobPositioning, "加工定位"},
        {Flow::Homing, "回零"},
        {Flow::AuxiliaryHoming, "辅助回零"},
        {Flow::LoadTravel, "上下料移动"},
        {Flow::ExchangeRun, "交换台运行"},
        {Flow::ExchangeFlow, "交换台流程"},
        {Flow::RollPull, "拉料"},
        {Flow::RollFeed, "送料"},
        {Flow::Identification, "识别"},
        {Flow::CameraHeight, "相机高度"},
        {Flow::LaserOn, "出光"},
        {Flow::FocusTest, "焦点测试"},
        {Flow::OperatorMove, "移动"},
        {Flow::HandedStart, "开始"},
        {Flow::MarkingOutputs, "打标"},
        {Flow::PendantKey, "手持盒按键"},
        {Flow::TouchPanelKey, "触摸屏按键"},
    };
    return list;
}

const char *flowName(Flow flow)
{
    for (const FlowEntry &entry : flows())
        if (entry.flow == flow)
            return entry.name;
    return "无";
}

Carried carried()
{
    return t_carried;
}

Flow lastFlowSeen()
{
    return t_lastFlow;
}

// The former state is saved in the initializer, before the body overwrites it. A flow of None
// leaves t_lastFlow alone, so the report still names the last real flow.
Carry::Carry(const Carried &c)
    : m_previous(t_carried)
{
    t_carried = c;
    if (c.flow != Flow::None)
        t_lastFlow = c.flow;
}

// Keeps the pass flag already in force: a ticket taken inside a Passes scope still passes.
Carry::Carry(quint64 ticket, Flow flow)
    : Carry(Carried {ticket, flow, t_carried.passes})
{ }

Carry::~Carry()
{
    t_carried = m_previous;
}

Passes::Passes()
    : m_previous(t_carried.passes)
{
    t_carried.passes = true;
}

Passes::~Passes()
{
    t_carried.passes = m_previous;
}

// The poster's state is copied now, on the calling thread. With neither ticket nor pass flag the
// work comes back unwrapped, so it runs under whatever its thread carries then, and a flow without
// a ticket is not handed on.
std::function<void()> carrying(std::function<void()> work)
{
    const Carried poster = t_carried;
    if (poster.ticket == 0 && !poster.passes)
        return work;
    return [poster, work = std::move(work)] {
        Carry carry(poster);
        work();
    };
}

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void reportUntagged(const QString &command)
{
    QThread *thread = QThread::currentThread();
    const QString name = thread->objectName().isEmpty()
        ? QString::fromLatin1(thread->metaObject()->className())
        : thread->objectName();
    const char *last = flowName(t_lastFlow);
    // A weak symbol that nothing defines has a null address, so this holds only where the hook is
    // linked in.
    if (pranix_test_untagged_send) {
        pranix_test_untagged_send(command.toUtf8().constData(), name.toUtf8().constData(), last);
        return;
    }
    static std::mutex loggedMutex;
    static std::set<Flow> logged;
    {
        // Several threads may report at once. The set is keyed by flow alone, so a second command
        // under the same last flow is not logged, whatever its name or thread.
        std::lock_guard<std::mutex> lock(loggedMutex);
        if (!logged.insert(t_lastFlow).second)
            return;
    }
    qWarning("未带票的命令已发送：%s（线程 %s，最后的流程 %s）", qUtf8Printable(command), qUtf8Printable(name), last);
}

} // namespace flowticket
