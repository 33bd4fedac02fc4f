/*
 * Guards one flying-scan library object by the state of its worker. Calls that add, clear, load or
 * save drills or parameters pass through idle() and are dropped while the worker runs, whereas
 * stop, pause and resume go straight to the library. startFly stores the mode and starts the
 * worker, which enters run(), calls the library's Prepare or Fly and leaves the outcome in the
 * shared cutter settings.
 */
#include "ctolvanemgr.h"

#include "motion/usectolvanemgr.h"
#include "settings/cuttersettings.h"

#include <QDebug>
#include <QString>

#include <string>

using namespace NS_ORV_OTV2;

namespace {

QString stackText(const CErrInfoStack &errors)
{
    std::string text;
    errors.GetErrString(text);
    return QString::fromUtf8(text.c_str()).trimmed();
}

} // namespace

CTolvaneMgr::CTolvaneMgr()
    : m_worker(this)
{
}

CTolvaneMgr::~CTolvaneMgr()
{
    // This call gives up after about 5000 ms; its result can be ignored because the next one waits
    // without limit.
    m_worker.stop();
    // Until the worker has ended, the library object below is still in use.
    m_worker.waitEnded(-1);
}

bool CTolvaneMgr::idle(const char *what) const
{
    // The test takes no lock, so callers must keep startFly from overlapping the call it guards.
    if (!m_worker.isRunning())
        return true;
    qWarning("二维飞行线程运行中，%s 被拒绝", what);
    return false;
}

void CTolvaneMgr::addDrill(CDrill *drill)
{
    if (!drill)
        return;
    // The pointer owns the drill from here on, also when it is refused below.
    shared_ptr<CDrill> owned(drill);
    if (!idle("addDrill"))
        return;
    CErrInfoStack errors;
    m_library.AddDrill(owned, errors);
    if (errors.Count() > 0)
        qInfo().noquote() << stackText(errors);
}

void CTolvaneMgr::clearDrills()
{
    if (idle("clearDrills"))
        m_library.ClearDrills();
}

void CTolvaneMgr::setInitPara(const TSkarvelPara &skarvel, const TLayersPara &layers, const TDevicePara &device)
{
    if (!idle("setInitPara"))
        return;
    m_para.tSkarvel = skarvel;
    m_para.tLayers = layers;
    m_para.tDevice = device;
    m_library.SetInitPara(m_para);
}

void CTolvaneMgr::setHostPara(const TSkarvelPara &skarvel, const TLayersPara &layers, const TDevicePara &device)
{
    // The pointers lead to members of this object, so they stay valid as long as the manager,
    // which cannot be copied.
    m_para.pWorkThread = &m_worker;
    m_para.pFlyStatus = &m_status;
    m_para.pMcc = &m_device;
    setInitPara(skarvel, layers, device);
}

int CTolvaneMgr::prepare()
{
    m_errors.Clear();
    const int result = m_library.Prepare(m_errors);
    if (!result) {
        // A failed plan may leave no text on the error stack; the fallback keeps the log from
        // getting an empty line.
        QString text = stackText(m_errors);
        if (text.isEmpty())
            text = UseCTolvaneMgr::planFailureText();
        qInfo().noquote() << text;
    }
    return result;
}

int CTolvaneMgr::run(CWorkThread *)
{
    int result = 0;
    switch (m_runMode.load()) {
    case Fly: {
        m_errors.Clear();
        result = m_library.Fly(m_errors);
        if (!result) {
            const QString text = stackText(m_errors);
            if (!text.isEmpty())
                qInfo().noquote() << text;
        }
        break;
    }
    case Plan:
        result = prepare();
        break;
    // An unknown mode, such as startFly(2), still starts a worker, but result stays 0 and the run
    // counts as failed.
    default:
        break;
    }
    // Set before the worker's state becomes Finished, so whoever polls isRunning() until it is
    // false reads the outcome of this run.
    cutterSettings().set_flyAndPlanSuccess(result != 0);
    return result;
}

int CTolvaneMgr::startFly(int runMode)
{
    // The caller reads the outcome once the worker has ended: a worker that
    // never ran must not leave the previous outcome there.
    cutterSettings().set_flyAndPlanSuccess(false);
    double x = 0, y = 0;
    m_device.readOffsets(x, y);
    // The run mode belongs to a running worker until it ends.
    if (!m_worker.isRunning())
        m_runMode = runMode;
    if (!m_worker.start()) {
        qInfo("启动二维飞行切割失败");
        return 0;
    }
    return 1;
}

void CTolvaneMgr::stop(int way)
{
    // Only 1 asks for the immediate way; 0, 2 or another value stops normally. There is no idle()
    // test, since the request has to reach a running worker.
    m_library.Stop(way == 1 ? StopWayImmediate : StopWayNormal);
}

void CTolvaneMgr::pause()
{
    m_library.Pause();
}

void CTolvaneMgr::resume()
{
    m_library.Resume();
}

void CTolvaneMgr::setScannerOffset1(double x, double y)
{
    m_device.setOffsets1(x, y);
}

int CTolvaneMgr::addDrillsFromFile(const char *path)
{
    if (!idle("addDrillsFromFile"))
        return 0;
    CErrInfoStack errors;
    return m_library.AddDrillsFromFile(path, errors);
}

int CTolvaneMgr::loadParasFromFile(const char *path)
{
    // A refused call returns 0 without reaching the library; the warning from idle() tells the
    // reason.
    return idle("loadParasFromFile") ? m_library.LoadParasFromFile(path) : 0;
}

int CTolvaneMgr::saveDrillsToFile(const char *path)
{
    if (!idle("saveDrillsToFile"))
        return 0;
    CErrInfoStack errors;
    return m_library.SaveDrillsToFile(path, errors);
}

int CTolvaneMgr::saveParasToFile(const char *path)
{
    return idle("saveParasToFile") ? m_library.SaveParasToFile(path) : 0;
}

int CTolvaneMgr::setCsltCallback(ICoordTrans *trans)
{
    return m_library.SetCsltCallback(trans);
}

void CTolvaneMgr::enableUserCoordTrans(bool on)
{
    if (idle("enableUserCoordTrans"))
        m_library.EnableUserCoordTrans(on);
}

void CTolvaneMgr::setAffinity(int processor)
{
    m_worker.setAffinity(processor);
}
