#pragma once

// A small flying job on the simulated card for the bridge's tests: three
// squares flown in work mode 1 (window by window) on a layer's manager.
#include "cutting/kcutter.h"
#include "motion/tests/cardtesting.h"
#include "motion/usectolvanemgr.h"

namespace flyjobtesting {

inline NS_ORV_OTV2::CDrill *square(double x, double y, double size)
{
    auto *drill = new NS_ORV_OTV2::CDrill;
    drill->AddElem(x, y, 0, 0, 0);
    drill->AddElem(x + size, y, 0, 0, 0);
    drill->AddElem(x + size, y + size, 0, 0, 0);
    drill->AddElem(x, y + size, 0, 0, 0);
    drill->AddElem(x, y, 0, 0, 0);
    return drill;
}

// Squares of 2 mm at x = 0, 10 and 20.
inline void addSquares(CTolvaneMgr *mgr)
{
    mgr->clearDrills();
    for (int i = 0; i < 3; ++i)
        mgr->addDrill(square(10.0 * i, 0, 2));
}

// The layer's own blocks, switched to work mode 1.
inline void splitJob(CTolvaneMgr *mgr, int layer)
{
    NS_ORV_OTV2::TSkarvelPara s;
    s.Init();
    NS_ORV_OTV2::TLayersPara l;
    NS_ORV_OTV2::TDevicePara d;
    UseCTolvaneMgr::ins()->set2DSkarvelPara(s, l, d, layer);
    s.nWorkMode = 1;
    s.fBlockSizeX = s.fBlockSizeY = 20;
    d.nCaliFactor = 1000;
    l.aLayer[0].fMarkSpeed = 500;
    l.aLayer[0].fJumpSpeed = 2000;
    mgr->setInitPara(s, l, d);
}

inline bool ends(CTolvaneMgr *mgr)
{
    return cardtesting::waitFor([&] { return !mgr->isRunning(); });
}

// A planned flight that runs on: the card keeps its program waiting, so the
// flight waits for the buffer.
inline bool holdAFlight(CTolvaneMgr *mgr, int layer)
{
    addSquares(mgr);
    splitJob(mgr, layer);
    if (mgr->startFly(CTolvaneMgr::Plan) != 1 || !ends(mgr) || !KCutter::ins()->flyAndPlanSuccess())
        return false;
    mccsim_hold(1, MCCSIM_BUFFER_MOTION, 1);
    return mgr->startFly(CTolvaneMgr::Fly) == 1 &&
        cardtesting::waitFor([] { return mccsim_pending(1, MCCSIM_BUFFER_MOTION) > 0; });
}

} // namespace flyjobtesting
