#pragma once

#include "otvexport.h"
#include "otvhostif.h"

#include <cstdint>

namespace NS_ORV_OTV2 {

// The parameter blocks are plain byte images: the layout below is also the
// layout of the raw parameter file, padding included, so construction zeroes
// every byte and copying copies every byte.

// Job and motion parameters (160 bytes), INI section "SkarvelPara".
class ORV_EXPORT TSkarvelPara
{
public:
    TSkarvelPara();
    TSkarvelPara(const TSkarvelPara &other);
    TSkarvelPara &operator=(const TSkarvelPara &other);
    void Init();
    bool LoadFromIni(const char *path);
    bool SaveToIni(const char *path) const;

    int32_t nWorkMode; // 0 ... 12
    int32_t nPad0;
    double fBlockSizeX; // mm, ordering grid block
    double fBlockSizeY; // mm
    double fScannerSizeX; // mm, scanner field
    double fScannerSizeY; // mm
    double fFlyJumpDesVel; // mm/s
    double fFlyProcDesVel; // mm/s
    double fFlyMaxInterpAcc; // mm/s², platform
    double fFillDist; // mm
    double fFillAngle;
    int32_t nFillAngleType;
    int32_t nPad1;
    double fFillPara;
    double fCompensate; // mm
    int32_t nLaserType;
    int32_t nPad2;
    double fFlyStartPosX; // mm, where the ordering starts
    double fFlyStartPosY; // mm
    int32_t nGalvoFollowTimeUs; // µs
    int32_t bWriteDebugData;
    double fXYRatio; // weight of x differences in the ordering cost
    double fClusterDistance; // mm
    uint8_t bFillOpt1;
    uint8_t bFillOpt2;
    uint8_t bFillOpt3;
    uint8_t nPad3;
    int32_t nFillOpt;
};

// Machine and scanner calibration (680 bytes), INI section "DevicePara".
class ORV_EXPORT TDevicePara
{
public:
    TDevicePara();
    TDevicePara(const TDevicePara &other);
    TDevicePara &operator=(const TDevicePara &other);
    void Init();
    bool LoadFromIni(const char *path);
    bool SaveToIni(const char *path) const;

    double fMaxBlockWidth; // mm
    double fMaxBlockHeight; // mm
    double fAxisScaleX;
    double fAxisScaleY;
    double fAxisScaleZ;
    double fHeadHeight; // mm
    double fLinearTransM11; // first scanner transform
    double fLinearTransM12;
    double fLinearTransM21;
    double fLinearTransM22;
    double fLinearTransXO; // mm
    double fLinearTransYO; // mm
    double f2LinearTransM11; // second scanner transform
    double f2LinearTransM12;
    double f2LinearTransM21;
    double f2LinearTransM22;
    double f2LinearTransXO; // mm
    double f2LinearTransYO; // mm
    int32_t nCaliFactor; // scanner counts per unit
    char szCorFile[261]; // zero-terminated
    char szCorFile2[261]; // zero-terminated
    char nPad0[2];
    double fInPosTol; // mm
};

// One laser record (80 bytes).
struct TLayerPara
{
    double fPower; // %
    int32_t nFreq; // Hz
    int32_t nPad0;
    double fMarkSpeed; // mm/s
    int32_t nRepeatCnt;
    int32_t nTurnCnt;
    int32_t nMarkDelay; // µs
    int32_t nPad1;
    double fJumpSpeed; // mm/s
    int32_t nJumpDelay; // µs
    int32_t nPolygonDelay; // µs
    int32_t nLaserOnDelay; // µs
    int32_t nLaserOffDelay; // µs
    double fPower2; // %, second power command
    int32_t nFreq2; // Hz
    int32_t nPad2;
};

// 13 laser records (1040 bytes), INI sections "Layer01" ... "Layer13".
class ORV_EXPORT TLayersPara
{
public:
    static constexpr int kLayerCount = 13;

    TLayersPara();
    TLayersPara(const TLayersPara &other);
    TLayersPara &operator=(const TLayersPara &other);
    void Init();
    bool LoadFromIni(const char *path);
    bool SaveToIni(const char *path) const;

    TLayerPara aLayer[kLayerCount];
};

// Everything the library needs about the job, the machine and the laser. The
// three host pointers are lent by the host, never owned, never stored in a file.
class ORV_EXPORT TFlyPara
{
public:
    static constexpr unsigned kBinarySize = 1880; // bytes of the raw parameter file

    TFlyPara();
    TFlyPara(const TFlyPara &other);
    TFlyPara &operator=(const TFlyPara &other);
    // Clears the host pointers only.
    void Init();

    bool LoadFromIni(const char *path);
    bool SaveToIni(const char *path) const;
    // The raw file is read whole before any block changes.
    int LoadFromBin(const char *path);
    int SaveToBin(const char *path) const;
    int Load(const char *path, bool ini);
    int Save(const char *path, bool ini) const;

    TSkarvelPara tSkarvel;
    TDevicePara tDevice;
    TLayersPara tLayers;
    CWorkThread *pWorkThread;
    TFlyStatus *pFlyStatus;
    HIMCC *pMcc;
};

} // namespace NS_ORV_OTV2
