/*
 * Maps layer, process and machine settings onto the library's three blocks, mixing configured
 * values with fixed constants. List entries pass through take(), which checks the index and then
 * widens the entry to double or truncates it to int32. The axis scales come from a list indexed by
 * motor, not by layer.
 */
#include "flyingparameters.h"

#include "devices/klaseralltyep.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"

#include <algorithm>
#include <cmath>

using namespace NS_ORV_OTV2;

int truncatedToInt(double value)
{
    // Without this test NaN would come out as 2147483647, because std::min keeps its first
    // argument when the comparison is false.
    if (std::isnan(value))
        return 0;
    // The clamp has to precede the cast, since converting an out-of-range double to int is
    // undefined. 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
    return int(std::max(-2147483647.0, std::min(2147483647.0, std::trunc(value))));
}

namespace {

template<class T> void take(const QList<T> &list, int index, double &field)
{
    if (index >= 0 && index < list.size())
        field = double(list.at(index));
}

// The field's type picks the overload: an entry of 19999.7 lands here as 19999, while a double
// field keeps the fraction.
template<class T> void take(const QList<T> &list, int index, int32_t &field)
{
    if (index >= 0 && index < list.size())
        field = truncatedToInt(double(list.at(index)));
}

} // namespace

void fillFlyingParameters(TSkarvelPara &fsp, TLayersPara &lp, TDevicePara &dp, int layer)
{
    KLayerParameter *layers = KLayerParameter::ins();
    KProcessParameter *process = KProcessParameter::ins();

    const QList<double> effective = layers->mirrorEffectiveRegion(); // mm
    const QList<double> flight = layers->mirrorFlightRegion(); // mm
    const QList<double> galvoSpeed = layers->mM_lineSpeed(); // mm/s

    fsp.nWorkMode = 3;
    // One entry feeds both sides, so the block is square: 5 gives 5 by 5 mm.
    take(effective, layer, fsp.fBlockSizeX);
    take(effective, layer, fsp.fBlockSizeY);
    take(flight, layer, fsp.fScannerSizeX);
    take(flight, layer, fsp.fScannerSizeY);
    take(process->lineSpeed(), layer, fsp.fFlyJumpDesVel);
    take(galvoSpeed, layer, fsp.fFlyProcDesVel);
    take(process->lineAccelerate(), layer, fsp.fFlyMaxInterpAcc);
    fsp.fFillDist = 1.0;
    fsp.fFillAngle = 0;
    fsp.fFillPara = 1.0;
    fsp.nLaserType = KLaserAllTyep::ins()->laserTypeInde() == KLaserAllTyep::Mopa ? 1 : 0;
    fsp.fFlyStartPosX = 0;
    fsp.fFlyStartPosY = 0;
    take(layers->mirrorFollowTime(), layer, fsp.nGalvoFollowTimeUs);
    fsp.bWriteDebugData = 0;
    fsp.fXYRatio = 1.0;
    fsp.fClusterDistance = 1.0;
    take(layers->mirrorPathType(), layer, fsp.nFillOpt);

    TLayerPara &first = lp.aLayer[0];
    take(layers->mM_laserDuty(), layer, first.fPower);
    take(layers->mM_laserFreq(), layer, first.nFreq);
    take(galvoSpeed, layer, first.fMarkSpeed);
    take(layers->mM_allCutNumb(), layer, first.nRepeatCnt);
    first.nTurnCnt = 1;
    first.nMarkDelay = 0;
    first.fJumpSpeed = 100.0;
    first.nJumpDelay = 0;
    first.nPolygonDelay = 0;
    take(layers->mM_layerLaserOpenDelay(), layer, first.nLaserOnDelay);
    take(layers->mM_laserOffDelay(), layer, first.nLaserOffDelay);

    take(flight, layer, dp.fMaxBlockWidth);
    take(flight, layer, dp.fMaxBlockHeight);
    const QList<double> counts = KDeviceConfig::ins()->countPerUnit(); // count/mm by motor
    take(counts, 1, dp.fAxisScaleX);
    take(counts, 2, dp.fAxisScaleY);
    take(counts, 3, dp.fAxisScaleZ);
    dp.fHeadHeight = 0;
    // Both transforms are the identity with zero offset, so they leave coordinates unchanged.
    dp.fLinearTransM11 = 1;
    dp.fLinearTransM12 = 0;
    dp.fLinearTransM21 = 0;
    dp.fLinearTransM22 = 1;
    dp.fLinearTransXO = 0;
    dp.fLinearTransYO = 0;
    dp.f2LinearTransM11 = 1;
    dp.f2LinearTransM12 = 0;
    dp.f2LinearTransM21 = 0;
    dp.f2LinearTransM22 = 1;
    dp.f2LinearTransXO = 0;
    dp.f2LinearTransYO = 0;
    // Needs at least ten entries in the list; with fewer the field keeps the caller's value.
    take(counts, 9, dp.nCaliFactor);
}
