#pragma once

#include "drilling/include/orvtolvane.h"
#include "motion/cfly2dmcc.h"
#include "motion/chostworkthread.h"

#include <atomic>

// One flying-scan manager: a library object with its parameter block, error
// stack, card device, worker and status record. The cutting execution plans
// a layer's drills with startFly (0) and flies them with startFly (1), both on
// the worker, polls isRunning every 50 ms and reads the outcome from the job
// controller's flyAndPlanSuccess. Drills and parameters are not touched while
// the worker runs: those calls are refused then.
class CTolvaneMgr : public NS_ORV_OTV2::IThreadCallback
{
public:
    enum RunMode { Plan = 0, Fly = 1 };

    CTolvaneMgr();
    // Stops a running worker and waits for it before the library object goes.
    ~CTolvaneMgr() override;
    CTolvaneMgr(const CTolvaneMgr &) = delete;
    CTolvaneMgr &operator=(const CTolvaneMgr &) = delete;

    // Takes ownership of a drill the caller built.
    void addDrill(NS_ORV_OTV2::CDrill *drill);
    void clearDrills();
    // Copies the three blocks into the manager's parameter block (its host
    // pointers stay as they are) and hands that to the library.
    void setInitPara(const NS_ORV_OTV2::TSkarvelPara &skarvel, const NS_ORV_OTV2::TLayersPara &layers,
                     const NS_ORV_OTV2::TDevicePara &device);
    // Plans on the calling thread; nonzero on success, the failure logged.
    int prepare();
    // The worker's body: plan or fly by the run mode, then flyAndPlanSuccess.
    int run(NS_ORV_OTV2::CWorkThread *thread) override;
    // Clears flyAndPlanSuccess, then plans (0) or flies (1) on the worker;
    // 1 when the worker started, 0 (logged) when not.
    int startFly(int runMode);
    // Way 1 ends a running flight at the library's next test; a plan runs to its end.
    void stop(int way);
    void pause();
    void resume();
    void setScannerOffset1(double x, double y);

    int addDrillsFromFile(const char *path);
    int loadParasFromFile(const char *path);
    int saveDrillsToFile(const char *path);
    int saveParasToFile(const char *path);
    int setCsltCallback(NS_ORV_OTV2::ICoordTrans *trans);
    void enableUserCoordTrans(bool on);
    void setAffinity(int processor);

    bool isRunning() const { return m_worker.isRunning(); }
    int workerState() const { return m_worker.state(); }

    // What the bridge sets up at start-up.
    NS_ORV_OTV2::CFly2DMcc &device() { return m_device; }
    NS_ORV_OTV2::CHostWorkThread &worker() { return m_worker; }
    NS_ORV_OTV2::COrvTolvane &library() { return m_library; }
    const NS_ORV_OTV2::TFlyPara &para() const { return m_para; }
    // setInitPara, with the host pointers set to this manager's worker,
    // status record and device first.
    void setHostPara(const NS_ORV_OTV2::TSkarvelPara &skarvel, const NS_ORV_OTV2::TLayersPara &layers,
                     const NS_ORV_OTV2::TDevicePara &device);

private:
    // False (logged) while the worker runs: drills and parameters are its own then.
    bool idle(const char *what) const;

    NS_ORV_OTV2::CHostWorkThread m_worker;
    NS_ORV_OTV2::TFlyStatus m_status; // written by the library, read by no one
    NS_ORV_OTV2::CErrInfoStack m_errors;
    NS_ORV_OTV2::CFly2DMcc m_device;
    NS_ORV_OTV2::COrvTolvane m_library;
    NS_ORV_OTV2::TFlyPara m_para;
    std::atomic<int> m_runMode {Plan};
};
