#pragma once

#include "drilling/include/orvtolvane.h"
#include "motion/ctolvanemgr.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <vector>

// The bridge to the flying-scan library: twelve managers, one per layer index
// 0 to 11, built by init (500 ms after the main view has loaded) and destroyed
// by denit (at exit and by the crash handler). Editor layer L (1 to 11) plans
// and flies on manager L with record 1 of its laser block; manager 0 carries
// the job controller's pause, resume and stop. The library's INI sections
// "Layer01" to "Layer13" are unrelated to editor layers.
//
// The library's operator messages go to the log and, while the bridge is up,
// to a box on the GUI thread that the asking thread waits for.
class UseCTolvaneMgr : public QObject
{
    Q_OBJECT

public:
    static constexpr int Managers = 12;
    // ms a normal exit waits for running workers, all together.
    static constexpr int denitWaitMs = 5000;

    static UseCTolvaneMgr *ins();

    // The manager of a layer index; null outside 0 to 11 or outside
    // init .. denit. Every caller checks.
    CTolvaneMgr *manager(int layer) const;

    // The fixed log text of a plan that failed without the library's own.
    static QString planFailureText();

public slots:
    // Builds, configures and hands their parameters to the twelve managers;
    // a second call while they exist does nothing.
    void init();
    // Destroys every manager whose worker has ended, after asking running
    // workers to stop and waiting for them at most waitMs in all. A worker
    // still running is logged and its manager is kept alive (never freed
    // under it); a later denit frees it once it has ended.
    void denit(int waitMs = denitWaitMs);
    // Fills the three blocks in place from the settings of layer index nMgr,
    // then switches the user coordinate transform of manager nMgr on. An
    // index outside 0 to 11 is logged and fills nothing.
    void set2DSkarvelPara(NS_ORV_OTV2::TSkarvelPara &fsp, NS_ORV_OTV2::TLayersPara &lp,
                          NS_ORV_OTV2::TDevicePara &dp, int nMgr);

public:
    // Managers whose worker did not end at denit and are kept alive.
    int lingering() const { return int(m_lingering.size()); }
    // The library's message: logged, then a box the calling thread waits for
    // unless nobody can answer it or the bridge is going down.
    void libraryMessage(const QString &caption, const QString &text, int icon);

private:
    UseCTolvaneMgr();
    void freeEnded();

    std::array<std::atomic<CTolvaneMgr *>, Managers> m_managers {};
    std::vector<CTolvaneMgr *> m_lingering; // GUI thread only
    std::atomic<bool> m_up {false}; // boxes are shown between init and denit
};
