/*
 * Builds the twelve managers with their layer settings and card parameters, tears them down within
 * a bounded wait, and carries library messages to the log and the operator. init fills the slots
 * of m_managers, which manager() then serves; denit empties the slots first and stops the workers
 * afterwards. A manager whose worker outlasts the wait moves to m_lingering, which freeEnded
 * sweeps at the next init or denit. m_up ties the two sides together: it permits message boxes
 * and, once cleared, releases threads that wait for one.
 */
#include "motion/usectolvanemgr.h"

#include "motion/flyingparameters.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/koperatornotice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace NS_ORV_OTV2;

namespace {

constexpr int kBoxWaitStepMs = 50;

// Plain function for the library's callback: context is the this pointer that init registers, and
// both texts are read as UTF-8.
void onLibraryMessage(void *context, const char *caption, const char *text, int icon)
{
    static_cast<UseCTolvaneMgr *>(context)->libraryMessage(QString::fromUtf8(caption), QString::fromUtf8(text),
                                                           icon);
}

// The card of the flying devices, as the bridge configures it.
TTestMccPara cardPara(const TDevicePara &device)
{
    TTestMccPara para;
    para.nKind = 2;
    para.pLog = nullptr;
    para.nAxisMode = 0;
    para.aScales[0] = device.fAxisScaleX;
    para.aScales[1] = device.fAxisScaleY;
    para.aScales[2] = device.fAxisScaleZ;
    para.nCheck = 15;
    para.nTimeoutMs = 5000;
    qstrncpy(para.szIp, "192.6.6.6", sizeof para.szIp);
    return para;
}

} // namespace

UseCTolvaneMgr::UseCTolvaneMgr() = default;

UseCTolvaneMgr *UseCTolvaneMgr::ins()
{
    static UseCTolvaneMgr *instance = onApplicationThread(new UseCTolvaneMgr);
    return instance;
}

QString UseCTolvaneMgr::planFailureText()
{
    return tr("数据规划失败,请降低'飞行加工速度'\n或增加'平台最大速度'！");
}

CTolvaneMgr *UseCTolvaneMgr::manager(int layer) const
{
    // The range is tested before the cast, because a negative layer would become a huge index. The
    // slot is atomic since denit may empty it while another thread asks.
    return layer >= 0 && layer < Managers ? m_managers[size_t(layer)].load() : nullptr;
}

void UseCTolvaneMgr::init()
{
    freeEnded();
    // Set before the loop, so that a message raised while a card is being configured can already
    // show its box.
    m_up = true;
    CHostMessages::SetMessageBoxHandler(&onLibraryMessage, this);
    for (int n = 0; n < Managers; ++n) {
        if (m_managers[size_t(n)].load())
            continue;
        CTolvaneMgr *mgr = new CTolvaneMgr;
        // Stored before set2DSkarvelPara runs, because that method looks the manager up by index
        // to switch its coordinate transform on.
        m_managers[size_t(n)] = mgr;

        TSkarvelPara skarvel;
        skarvel.Init();
        TLayersPara layers;
        TDevicePara device;
        set2DSkarvelPara(skarvel, layers, device, n);

        CFly2DMcc &mcc = mgr->device();
        // A continue from here on ends the set-up of this layer only: its manager stays in the
        // slot without setHostPara, and the next layer follows.
        if (!mcc.setPara(cardPara(device))) {
            qWarning("二维飞行管理器 %d：板卡参数无效", n);
            continue;
        }
        // A card that did not open at start-up: the library gets the device
        // all the same, and the unlinked device refuses every command.
        if (!cutterSettings().noLinkSuccess()) {
            if (!mcc.nEnabled)
                continue;
            if (!mcc.nConfigured && !mcc.configure()) {
                qWarning("二维飞行管理器 %d：板卡配置失败", n);
                continue;
            }
            if (!mcc.nLinked && !mcc.connect()) {
                qWarning("二维飞行管理器 %d：读不到板卡偏移 P110/P210/P120/P220", n);
                continue;
            }
        }
        mgr->setHostPara(skarvel, layers, device);
    }
}

void UseCTolvaneMgr::denit(int waitMs)
{
    // From here on the library's messages are only logged: the GUI thread
    // waits here and cannot show a box.
    m_up = false;
    // Taking each pointer out with exchange makes manager() return null at once, before any worker
    // is stopped or any manager deleted.
    std::vector<CTolvaneMgr *> going;
    for (std::atomic<CTolvaneMgr *> &entry : m_managers) {
        if (CTolvaneMgr *mgr = entry.exchange(nullptr))
            going.push_back(mgr);
    }
    // Every worker is asked first, so that they end together within the wait.
    for (CTolvaneMgr *mgr : going)
        mgr->worker().requestStop();
    for (CTolvaneMgr *mgr : m_lingering)
        mgr->worker().requestStop();
    // One deadline serves all workers: with 5000 ms, a first worker that takes 3000 leaves 2000
    // for the others. Past the deadline the remainder is clamped to 0, and a negative waitMs also
    // counts as 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    for (CTolvaneMgr *mgr : going) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        mgr->worker().waitEnded(int(std::max<long long>(left.count(), 0)));
        // Ended or not, each manager goes to the list; freeEnded then deletes those whose worker
        // has stopped.
        m_lingering.push_back(mgr);
    }
    freeEnded();
    if (!m_lingering.empty())
        qWarning("%d 个二维飞行线程未结束，其管理器保留", int(m_lingering.size()));
}

void UseCTolvaneMgr::freeEnded()
{
    std::vector<CTolvaneMgr *> still;
    for (CTolvaneMgr *mgr : m_lingering) {
        if (mgr->isRunning())
            still.push_back(mgr);
        else
            delete mgr;
    }
    m_lingering.swap(still);
}

void UseCTolvaneMgr::set2DSkarvelPara(TSkarvelPara &fsp, TLayersPara &lp, TDevicePara &dp, int nMgr)
{
    if (nMgr < 0 || nMgr >= Managers) {
        qWarning("二维飞行参数：图层序号 %d 没有管理器", nMgr);
        return;
    }
    fillFlyingParameters(fsp, lp, dp, nMgr);
    if (CTolvaneMgr *mgr = manager(nMgr))
        mgr->enableUserCoordTrans(true);
}

void UseCTolvaneMgr::libraryMessage(const QString &caption, const QString &text, int icon)
{
    const QString line = QStringLiteral("[%1]%2").arg(caption, text);
    if (icon == MsgIconInfo)
        qInfo().noquote() << line;
    else
        qWarning().noquote() << line;

    QCoreApplication *app = QCoreApplication::instance();
    if (!m_up.load() || !app || QCoreApplication::closingDown())
        return;
    // The GUI thread shows the box directly: queued, it would wait for an event that only it can
    // process.
    if (QThread::currentThread() == app->thread()) {
        KOperatorNotice::current()->informationBox(caption, text);
        return;
    }
    // The asking thread waits in 50 ms steps until the box is closed, the
    // bridge goes down or its worker is asked to stop.
    const CWorkThread *worker = CHostWorkThread::current();
    // Shared with the queued call, because this thread may leave the loop before the box is shown
    // or closed; the lambda therefore holds copies and no reference to this stack.
    auto closed = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        app,
        [closed, caption, text] {
            KOperatorNotice::current()->informationBox(caption, text);
            *closed = true;
        },
        Qt::QueuedConnection);
    while (!closed->load() && m_up.load() && !(worker && worker->nStopRequest.load()))
        std::this_thread::sleep_for(std::chrono::milliseconds(kBoxWaitStepMs));
}
