/*
 * Gives the parameter blocks their defaults, copies them, and loads or saves them as INI text or
 * as one raw binary file. The binary file is the memory of the skarvel, device and layer blocks in
 * that order, 160 + 680 + 1040 = 1880 bytes, so the struct layout is the file format. TFlyPara
 * joins the three blocks with three host pointers, which are neither saved nor loaded. Load and
 * Save choose the format and turn the outcome into 1 or 0.
 */
#include "otvparams.h"

#include "stdfile.h"

#include <cstddef>
#include <cstring>

namespace NS_ORV_OTV2 {

// A changed field stops the build here instead of making existing binary files unreadable. The
// layer table is 13 records of 80 bytes.
static_assert(sizeof(TSkarvelPara) == 160, "raw file layout");
static_assert(sizeof(TDevicePara) == 680, "raw file layout");
static_assert(sizeof(TLayerPara) == 80, "raw file layout");
static_assert(sizeof(TLayersPara) == 1040, "raw file layout");
// Offsets are checked besides the sizes, because fields that trade places can leave the total size
// unchanged.
static_assert(offsetof(TSkarvelPara, fFillPara) == 88 && offsetof(TSkarvelPara, fXYRatio) == 136 &&
                  offsetof(TSkarvelPara, bFillOpt1) == 152 && offsetof(TSkarvelPara, nFillOpt) == 156,
              "raw file layout");
static_assert(offsetof(TDevicePara, szCorFile) == 148 && offsetof(TDevicePara, szCorFile2) == 409 &&
                  offsetof(TDevicePara, fInPosTol) == 672,
              "raw file layout");
static_assert(offsetof(TLayerPara, fPower2) == 64 && offsetof(TLayerPara, nFreq2) == 72, "raw file layout");

namespace {

// Clears padding bytes along with the fields, so a raw file does not pick up leftover memory.
// Suits only blocks of plain data without owning members.
template<class T> void zeroBytes(T *block)
{
    std::memset(static_cast<void *>(block), 0, sizeof(T));
}

// Copies the whole image, padding included. Self-assignment is skipped because memcpy must not be
// given overlapping memory.
template<class T> void copyBytes(T *to, const T *from)
{
    if (to != from)
        std::memcpy(static_cast<void *>(to), static_cast<const void *>(from), sizeof(T));
}

} // namespace

TSkarvelPara::TSkarvelPara()
{
    Init();
}

TSkarvelPara::TSkarvelPara(const TSkarvelPara &other)
{
    copyBytes(this, &other);
}

TSkarvelPara &TSkarvelPara::operator=(const TSkarvelPara &other)
{
    copyBytes(this, &other);
    return *this;
}

void TSkarvelPara::Init()
{
    // Has to come first, as it would wipe the defaults set below; fields not named there stay 0.
    zeroBytes(this);
    fBlockSizeX = 255;
    fBlockSizeY = 255;
    fScannerSizeX = 30;
    fScannerSizeY = 30;
    fFlyJumpDesVel = 300;
    fFlyProcDesVel = 150;
    fFlyMaxInterpAcc = 2000;
    fFillDist = 1;
    nGalvoFollowTimeUs = 120;
    // The stored value is about 0.949999988, so comparing it with the double 0.95 fails.
    fXYRatio = double(0.95f); // the files keep single precision
    fClusterDistance = 2.5;
    bFillOpt3 = 1;
}

TDevicePara::TDevicePara()
{
    Init();
}

TDevicePara::TDevicePara(const TDevicePara &other)
{
    copyBytes(this, &other);
}

TDevicePara &TDevicePara::operator=(const TDevicePara &other)
{
    copyBytes(this, &other);
    return *this;
}

void TDevicePara::Init()
{
    zeroBytes(this);
}

TLayersPara::TLayersPara()
{
    Init();
}

TLayersPara::TLayersPara(const TLayersPara &other)
{
    copyBytes(this, &other);
}

TLayersPara &TLayersPara::operator=(const TLayersPara &other)
{
    copyBytes(this, &other);
    return *this;
}

void TLayersPara::Init()
{
    zeroBytes(this);
}

// The three blocks set their own defaults in their constructors; only the pointers need a value
// here.
TFlyPara::TFlyPara()
    : pWorkThread(nullptr)
    , pFlyStatus(nullptr)
    , pMcc(nullptr)
{ }

TFlyPara::TFlyPara(const TFlyPara &other)
    : tSkarvel(other.tSkarvel)
    , tDevice(other.tDevice)
    , tLayers(other.tLayers)
    , pWorkThread(other.pWorkThread)
    , pFlyStatus(other.pFlyStatus)
    , pMcc(other.pMcc)
{ }

// The pointers are shared with the source and not owned, so both copies refer to the same worker
// record, status record and card.
TFlyPara &TFlyPara::operator=(const TFlyPara &other)
{
    tSkarvel = other.tSkarvel;
    tDevice = other.tDevice;
    tLayers = other.tLayers;
    pWorkThread = other.pWorkThread;
    pFlyStatus = other.pFlyStatus;
    pMcc = other.pMcc;
    return *this;
}

// Resets the pointers only; the three parameter blocks keep their values.
void TFlyPara::Init()
{
    pWorkThread = nullptr;
    pFlyStatus = nullptr;
    pMcc = nullptr;
}

// Each block is loaded even if an earlier one failed, so after false some blocks may already hold
// new values. LoadFromBin, in contrast, changes all or nothing.
bool TFlyPara::LoadFromIni(const char *path)
{
    const bool device = tDevice.LoadFromIni(path);
    const bool layers = tLayers.LoadFromIni(path);
    const bool skarvel = tSkarvel.LoadFromIni(path);
    return device && layers && skarvel;
}

bool TFlyPara::SaveToIni(const char *path) const
{
    // The three results are gathered before they are combined; a single && chain would skip the
    // later blocks after a failure.
    const bool device = tDevice.SaveToIni(path);
    const bool layers = tLayers.SaveToIni(path);
    const bool skarvel = tSkarvel.SaveToIni(path);
    return device && layers && skarvel;
}

int TFlyPara::LoadFromBin(const char *path)
{
    if (!path)
        return 0;
    CStdFile file(path, CStdFile::ModeRead);
    if (!file.Open())
        return 0;
    // All three images are read before any block changes: a short file leaves
    // the parameters as they were.
    char image[kBinarySize];
    // Only a short read is refused; bytes beyond the 1880 are not looked at.
    if (file.ReadBytes(image, sizeof image) != sizeof image)
        return 0;
    // The device block starts at byte 160 and the layers at 160 + 680 = 840. This order must match
    // the writes in SaveToBin.
    std::memcpy(static_cast<void *>(&tSkarvel), image, sizeof tSkarvel);
    std::memcpy(static_cast<void *>(&tDevice), image + sizeof tSkarvel, sizeof tDevice);
    std::memcpy(static_cast<void *>(&tLayers), image + sizeof tSkarvel + sizeof tDevice, sizeof tLayers);
    return 1;
}

int TFlyPara::SaveToBin(const char *path) const
{
    if (!path)
        return 0;
    CStdFile file(path, CStdFile::ModeWrite);
    if (!file.Open())
        return 0;
    // The chain stops at the first failed write, and the file is then discarded rather than
    // committed with part of the data.
    const bool written = file.WriteBytes(reinterpret_cast<const char *>(&tSkarvel), sizeof tSkarvel) &&
        file.WriteBytes(reinterpret_cast<const char *>(&tDevice), sizeof tDevice) &&
        file.WriteBytes(reinterpret_cast<const char *>(&tLayers), sizeof tLayers);
    if (!written) {
        file.Discard();
        return 0;
    }
    // A failed commit counts as a failed save, even though the writes succeeded.
    return file.Commit() ? 1 : 0;
}

int TFlyPara::Load(const char *path, bool ini)
{
    return ini ? (LoadFromIni(path) ? 1 : 0) : LoadFromBin(path);
}

int TFlyPara::Save(const char *path, bool ini) const
{
    return ini ? (SaveToIni(path) ? 1 : 0) : SaveToBin(path);
}

// LoadFromBin sizes its buffer by kBinarySize but copies by the block sizes; this keeps the copies
// inside the buffer.
static_assert(sizeof(TSkarvelPara) + sizeof(TDevicePara) + sizeof(TLayersPara) == TFlyPara::kBinarySize,
              "raw file layout");

} // namespace NS_ORV_OTV2
