#pragma once

#include <QString>

// One layer's main process values, taken by "copy" and written into another
// layer by "paste". Kept in memory only; copiedLayer 0 means nothing copied.
// Each field holds the entry of the property of the same name.
struct KLayerClipboard
{
    int copiedLayer = 0;
    // The optional groups that the last copy took. Paste writes no other group,
    // so values left from an earlier copy never reach a layer.
    bool galvoTaken = false;
    bool splittingTaken = false;
    bool galvoSplittingTaken = false;

    // Always taken.
    double lineSpeed = 0.0;
    double lineAccelerate = 0.0;
    double arcAccelerate = 0.0;
    double focusHeight = 0.0;
    double plat2_focusHeight = 0.0;
    double layerLaserOpenDelay = 0.0;
    int allCutNumb = 0;
    bool uselayerHeightChange = false;
    QString layerHasCutN;
    QString layerDescendValue;
    bool microporeModle = false;
    double apertureMax = 0.0;
    double openLightTime = 0.0;
    int modleCutPSO = 0;
    bool isEnablePowerCurse = false;
    bool usePSO = false;
    bool useSoftPSO = false;
    double laserPower = 0.0;
    double airPressure = 0.0;
    double laserDuty = 0.0;
    double dotPitch = 0.0;
    double repetLaserFreq = 0.0;
    double pulseWidth = 0.0;
    double l_moPapower = 0.0;
    double laserFreq = 0.0;
    int l_workModleIndex = 0;
    double powerCoefficient = 0.0;
    double speedCoefficient = 0.0;
    bool useFPS = false;
    double initialPulseW = 0.0;
    double stepPlusW = 0.0;
    bool usePointFunction = false;
    double holeSize = 0.0;
    int pointLightTime = 0;

    // Taken when a galvo scanner is fitted.
    double mM_lineSpeed = 0.0;
    int mM_allCutNumb = 0;
    double mM_laserPower = 0.0;
    double mM_laserDuty = 0.0;
    double mM_laserFreq = 0.0;
    double mM_layerLaserOpenDelay = 0.0;
    double mM_laserOffDelay = 0.0;
    double isEnableFreqCurse = 0.0; // 1.0 for true

    // Taken when the machine splits.
    int modleSeasmaPSO = 0;
    double lineSpeed1 = 0.0;
    double seasmaLineAccelerate = 0.0;
    double seasmaArcAccelerate = 0.0;
    double sliveHeight = 0.0;
    double s_layerLaserOpenDelay = 0.0;
    int laserCutNumb = 0;
    bool seasmaPSO = false;
    bool seasmaSoftPSO = false;
    double seasmaDotPitch = 0.0;
    double s_repetLaserFreq = 0.0;
    double laserDuty1 = 0.0;
    double laserFreq1 = 0.0;

    // Taken when the machine splits with a galvo scanner.
    double s_mM_lineSpeed = 0.0;
    int s_mM_allCutNumb = 0;
    double s_mM_laserPower = 0.0;
    double s_mM_laserDuty = 0.0;
    double s_mM_laserFreq = 0.0;
    double s_mM_layerLaserOpenDelay = 0.0;
    double s_mM_laserOffDelay = 0.0;
};
