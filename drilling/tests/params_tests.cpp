/*
 * Checks the machine parameter blocks: their defaults, their INI form and their binary image. The
 * usual pattern is to fill a TFlyPara, save it, load it into another one and compare the blocks
 * byte by byte. That comparison includes padding, so it relies on the blocks being zeroed when
 * they are constructed. The INI form goes through single precision text and merges into an
 * existing file, whereas the binary form is the exact memory image and is loaded completely or not
 * at all.
 */
#include "inifile.h"
#include "otvparams.h"
#include "otvtesthelpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace NS_ORV_OTV2;

namespace {

// Clears padding along with the members, so the block can later be compared with sameBytes.
template<class T> void zero(T &block)
{
    std::memset(static_cast<void *>(&block), 0, sizeof block);
}

// Stricter than comparing members: gaps between them count as well, and 0.0 differs from -0.0.
template<class T> bool sameBytes(const T &a, const T &b)
{
    return std::memcmp(static_cast<const void *>(&a), static_cast<const void *>(&b), sizeof a) == 0;
}

TFlyPara filledPara()
{
    TFlyPara p;
    p.tSkarvel.nWorkMode = 11;
    p.tSkarvel.fFlyStartPosX = -12.5;
    p.tDevice.nCaliFactor = 65536;
    p.tDevice.fLinearTransM11 = 1.25;
    std::strcpy(p.tDevice.szCorFile, "D:\\cor\\table 1.ctb");
    // Each layer gets values of its own, layer index 2 for instance a power of 12, a frequency of
    // 3000 and a delay of -2, so layers stored in the wrong place show up.
    for (int k = 0; k < TLayersPara::kLayerCount; ++k) {
        p.tLayers.aLayer[k].fPower = 10 + k;
        p.tLayers.aLayer[k].nFreq = 1000 * (k + 1);
        p.tLayers.aLayer[k].nLaserOffDelay = -k;
    }
    return p;
}

} // namespace

TEST(ParameterBlocks, DefaultsAndZeroedPadding)
{
    const TSkarvelPara s;
    EXPECT_EQ(s.nWorkMode, 0);
    EXPECT_EQ(s.fBlockSizeX, 255);
    EXPECT_EQ(s.fBlockSizeY, 255);
    EXPECT_EQ(s.fScannerSizeX, 30);
    EXPECT_EQ(s.fFlyJumpDesVel, 300);
    EXPECT_EQ(s.fFlyProcDesVel, 150);
    EXPECT_EQ(s.fFlyMaxInterpAcc, 2000);
    EXPECT_EQ(s.fFillDist, 1);
    EXPECT_EQ(s.nGalvoFollowTimeUs, 120);
    // This is 0.95 in single precision, widened to double. The INI text "0.95" read as a float
    // gives exactly this value again.
    EXPECT_EQ(s.fXYRatio, 0.949999988079071);
    EXPECT_EQ(s.fClusterDistance, 2.5);
    EXPECT_EQ(s.bFillOpt3, 1);
    // The gaps are looked at as raw bytes because they end up in the binary file; left unset, they
    // would make equal parameters give different files.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&s);
    for (size_t padding : {4, 5, 6, 7, 84, 87, 108, 111, 155})
        EXPECT_EQ(bytes[padding], 0) << padding;
    const TDevicePara d;
    const TLayersPara l;
    for (size_t i = 0; i < sizeof d; ++i)
        ASSERT_EQ(reinterpret_cast<const unsigned char *>(&d)[i], 0) << i;
    for (size_t i = 0; i < sizeof l; ++i)
        ASSERT_EQ(reinterpret_cast<const unsigned char *>(&l)[i], 0) << i;
}

TEST(ParameterBlocks, InitClearsTheHostPointersOnly)
{
    TFlyPara p = filledPara();
    // Only its address is used, as a pointer value that is not null; nothing is read through the
    // three pointers.
    int host = 0;
    p.pWorkThread = reinterpret_cast<CWorkThread *>(&host);
    p.pFlyStatus = reinterpret_cast<TFlyStatus *>(&host);
    p.pMcc = reinterpret_cast<HIMCC *>(&host);
    const TFlyPara before = p;
    EXPECT_EQ(before.pMcc, p.pMcc);
    p.Init();
    EXPECT_EQ(p.pWorkThread, nullptr);
    EXPECT_EQ(p.pFlyStatus, nullptr);
    EXPECT_EQ(p.pMcc, nullptr);
    EXPECT_TRUE(sameBytes(p.tSkarvel, before.tSkarvel));
    EXPECT_TRUE(sameBytes(p.tDevice, before.tDevice));
    EXPECT_TRUE(sameBytes(p.tLayers, before.tLayers));
}

TEST(ParameterIni, DefaultsRoundTripIntoZeroedBlocks)
{
    const TFlyPara defaults;
    ASSERT_TRUE(defaults.SaveToIni("para.ini"));
    TFlyPara read;
    // Without this the constructor would already have set the defaults, and a key missing from the
    // file would go unnoticed.
    zero(read.tSkarvel);
    ASSERT_TRUE(read.LoadFromIni("para.ini"));
    TSkarvelPara expected;
    expected.bFillOpt3 = 0; // no key: stays as the zeroed block had it
    EXPECT_TRUE(sameBytes(read.tSkarvel, expected));
    EXPECT_EQ(read.tSkarvel.fXYRatio, 0.949999988079071);
    EXPECT_TRUE(sameBytes(read.tDevice, defaults.tDevice));
    EXPECT_TRUE(sameBytes(read.tLayers, defaults.tLayers));

    const std::string text = readFile("para.ini");
    EXPECT_NE(text.find("[DevicePara]\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Layer13]\r\n"), std::string::npos);
    EXPECT_NE(text.find("fXYRatio=0.95\r\n"), std::string::npos);
    // Sections are written in sorted order, so DevicePara comes first and SkarvelPara follows the
    // last layer.
    EXPECT_LT(text.find("[DevicePara]"), text.find("[Layer01]"));
    EXPECT_LT(text.find("[Layer13]"), text.find("[SkarvelPara]"));
}

TEST(ParameterIni, FilledBlocksRoundTripToSinglePrecision)
{
    TFlyPara p = filledPara();
    p.tSkarvel.fFlyProcDesVel = 1234.5678;
    p.tSkarvel.fFillPara = 3; // no key: never written
    ASSERT_EQ(p.Save("f.ini", true), 1);
    TFlyPara read;
    ASSERT_EQ(read.Load("f.ini", true), 1);
    // The file holds "1234.57", which is read as a float and widened. The expected value takes the
    // same route, as the double 1234.57 would differ in its last digits.
    EXPECT_DOUBLE_EQ(read.tSkarvel.fFlyProcDesVel, double(1234.57f));
    EXPECT_EQ(read.tSkarvel.fFillPara, 0);
    EXPECT_EQ(read.tSkarvel.nWorkMode, 11);
    EXPECT_EQ(read.tSkarvel.fFlyStartPosX, -12.5);
    EXPECT_EQ(read.tDevice.nCaliFactor, 65536);
    EXPECT_STREQ(read.tDevice.szCorFile, "D:\\cor\\table 1.ctb");
    // The layers can match to the byte because their filled values need no more than six digits.
    EXPECT_TRUE(sameBytes(read.tLayers, p.tLayers));
}

TEST(ParameterIni, SaveKeepsForeignSectionsAndKeys)
{
    writeFile("mixed.ini", "[zeta]\r\nmine=1\r\n[SkarvelPara]\r\nforeign=2\r\nnWorkMode=5\r\n");
    TSkarvelPara s;
    s.nWorkMode = 3;
    // Saving merges into the file already there: keys of the block are replaced, nWorkMode from 5
    // to 3, and the rest stays.
    ASSERT_TRUE(s.SaveToIni("mixed.ini"));
    CIniFile ini;
    ASSERT_TRUE(ini.Load("mixed.ini"));
    EXPECT_EQ(ini.GetInt("zeta", "mine", 0), 1);
    EXPECT_EQ(ini.GetInt("SkarvelPara", "foreign", 0), 2);
    EXPECT_EQ(ini.GetInt("SkarvelPara", "nWorkMode", 0), 3);
    const std::string text = readFile("mixed.ini");
    // The merge sorts the sections, so zeta moves from the front to the end.
    EXPECT_LT(text.find("[SkarvelPara]"), text.find("[zeta]"));
}

// An unreadable file was once replaced by one holding the block's keys alone.
TEST(ParameterIni, UnreadableFileIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    writeFile("locked.ini", "[zeta]\nmine=1\n");
    ::chmod("locked.ini", 0);
    const TSkarvelPara s;
    // The save has to fail when the old content cannot be read, since merging into nothing would
    // lose the zeta section.
    EXPECT_FALSE(s.SaveToIni("locked.ini"));
    ::chmod("locked.ini", 0644);
    EXPECT_EQ(readFile("locked.ini"), "[zeta]\nmine=1\n");
}

TEST(ParameterIni, OnlyTheSectionsPresentChange)
{
    writeFile("l3.ini", "[Layer03]\nfPower=55.5\nnFreq=\nnRepeatCnt=x\nnTurnCnt=4\n");
    TFlyPara p = filledPara();
    const TFlyPara before = p;
    EXPECT_TRUE(p.LoadFromIni("l3.ini"));
    // Section names count the layers from 1 and the array from 0, so Layer03 is aLayer[2].
    EXPECT_EQ(p.tLayers.aLayer[2].fPower, 55.5);
    EXPECT_EQ(p.tLayers.aLayer[2].nFreq, before.tLayers.aLayer[2].nFreq); // empty value
    EXPECT_EQ(p.tLayers.aLayer[2].nRepeatCnt, before.tLayers.aLayer[2].nRepeatCnt); // not a number
    EXPECT_EQ(p.tLayers.aLayer[2].nTurnCnt, 4);
    // With the one layer named in the file put back, equality shows that no other layer was
    // touched.
    p.tLayers.aLayer[2] = before.tLayers.aLayer[2];
    EXPECT_TRUE(sameBytes(p.tLayers, before.tLayers));
    EXPECT_TRUE(sameBytes(p.tSkarvel, before.tSkarvel));
    EXPECT_TRUE(sameBytes(p.tDevice, before.tDevice));

    EXPECT_FALSE(p.LoadFromIni("missing.ini"));
    EXPECT_FALSE(p.SaveToIni("no/such/folder/p.ini"));
}

TEST(ParameterIni, LongCorrectionFileNamesAreCut)
{
    writeFile("long.ini", "[DevicePara]\nszCorFile=" + std::string(300, 'c') + "\n");
    TDevicePara d;
    ASSERT_TRUE(d.LoadFromIni("long.ini"));
    // The name is cut to 260 characters and still ends with a zero, otherwise strlen would run
    // past it.
    EXPECT_EQ(std::strlen(d.szCorFile), 260u);
}

TEST(ParameterBin, RoundTripsTheExactImage)
{
    const TFlyPara p = filledPara();
    ASSERT_EQ(p.Save("p.bin", false), 1);
    const std::string image = readFile("p.bin");
    // The first 160 bytes are tSkarvel and the next 680 tDevice, which leaves 1040 for the layers.
    // Moving a member or changing a size breaks files written earlier.
    ASSERT_EQ(image.size(), 1880u);
    EXPECT_EQ(std::memcmp(image.data(), &p.tSkarvel, 160), 0);
    EXPECT_EQ(std::memcmp(image.data() + 160, &p.tDevice, 680), 0);

    TFlyPara read;
    ASSERT_EQ(read.Load("p.bin", false), 1);
    EXPECT_TRUE(sameBytes(read.tSkarvel, p.tSkarvel));
    EXPECT_TRUE(sameBytes(read.tDevice, p.tDevice));
    EXPECT_TRUE(sameBytes(read.tLayers, p.tLayers));

    writeFile("longer.bin", image + "trailing bytes");
    TFlyPara fromLonger;
    // Bytes beyond the image are ignored, so only a file that is too short is refused.
    EXPECT_EQ(fromLonger.LoadFromBin("longer.bin"), 1);
    EXPECT_TRUE(sameBytes(fromLonger.tLayers, p.tLayers));
}

// A short file once replaced the blocks it did hold before failing.
TEST(ParameterBin, ShortFileChangesNothing)
{
    const TFlyPara p = filledPara();
    ASSERT_EQ(p.SaveToBin("p.bin"), 1);
    // One byte less than the image, so the blocks at the front are complete and only the end is
    // missing.
    writeFile("short.bin", readFile("p.bin").substr(0, 1879));
    TFlyPara defaults;
    const TFlyPara before = defaults;
    EXPECT_EQ(defaults.LoadFromBin("short.bin"), 0);
    EXPECT_TRUE(sameBytes(defaults.tSkarvel, before.tSkarvel));
    EXPECT_TRUE(sameBytes(defaults.tDevice, before.tDevice));
    EXPECT_TRUE(sameBytes(defaults.tLayers, before.tLayers));
    EXPECT_EQ(defaults.LoadFromBin("missing.bin"), 0);
    EXPECT_EQ(defaults.SaveToBin("no/such/folder/p.bin"), 0);
}
