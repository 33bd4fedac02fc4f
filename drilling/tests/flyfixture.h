#pragma once

#include "flyengine.h"
#include "otvtesthelpers.h"
#include "simmcc.h"
#include "sourcetree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The simulated card on the fast clock, linked through a card device of the
// tests' own; operator boxes are collected as "caption|text".
class FlyCard : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1), 0);
        ASSERT_EQ(mccsim_reset(), 0);
        mccsim_set_option("strict_unknown", 1);
        ASSERT_TRUE(mcc.configure() && mcc.connect());
        mcc.sendCommandWithReply("a");
        mccsim_record_clear();
        NS_ORV_OTV2::CHostMessages::SetMessageBoxHandler(&FlyCard::onBox, this);
    }
    void TearDown() override
    {
        NS_ORV_OTV2::CHostMessages::SetMessageBoxHandler(nullptr, nullptr);
        mccsim_fault_clear(1);
        mccsim_hold(1, MCCSIM_BUFFER_GALVO, 0);
    }

    static void onBox(void *context, const char *caption, const char *text, int)
    {
        static_cast<FlyCard *>(context)->boxes.push_back(std::string(caption) + "|" + text);
    }

    // Texts of the card's records of one kind; for lines, of one channel
    // (0 program line, 1 out of a packet) or of all (-1).
    static std::vector<std::string> recorded(int kind, int channel = -1)
    {
        std::vector<std::string> out;
        const int n = mccsim_record_count(1, kind);
        for (int i = 0; i < n; ++i) {
            mccsim_record r {};
            mccsim_record_get(1, kind, i, &r);
            if (channel < 0 || r.code == channel)
                out.push_back(r.text);
        }
        return out;
    }

    // How often a text occurs among the texts.
    static int count(const std::vector<std::string> &texts, const std::string &what)
    {
        return int(std::count(texts.begin(), texts.end(), what));
    }

    // The parameters of a small work-mode-1 job with one laser record.
    NS_ORV_OTV2::TFlyPara jobPara()
    {
        NS_ORV_OTV2::TFlyPara para;
        para.tSkarvel.nWorkMode = 1;
        para.tSkarvel.fBlockSizeX = 20;
        para.tSkarvel.fBlockSizeY = 20;
        para.tDevice.nCaliFactor = 1000;
        NS_ORV_OTV2::TLayerPara &layer = para.tLayers.aLayer[0];
        layer.fPower = 50;
        layer.nFreq = 20000;
        layer.fMarkSpeed = 500;
        layer.fJumpSpeed = 2000;
        layer.nMarkDelay = 100;
        layer.nJumpDelay = 200;
        layer.nLaserOnDelay = 10;
        layer.nLaserOffDelay = 20;
        para.pWorkThread = &worker;
        para.pFlyStatus = &status;
        para.pMcc = &mcc;
        return para;
    }

    // The texts of the scanner's open packet.
    static std::vector<std::string> packetTexts(const NS_ORV_OTV2::MCC_ORV_SCANSDG &scanner)
    {
        std::vector<std::string> out;
        const std::string &p = scanner.Packet();
        size_t start = 6;
        while (start < p.size()) {
            const size_t bar = p.find('|', start);
            out.push_back(p.substr(start, bar - start));
            start = bar + 1;
        }
        return out;
    }

    LibraryLog log; // the library's log lines stay out of the test output
    CSimMcc mcc;
    NS_ORV_OTV2::CWorkThread worker;
    NS_ORV_OTV2::TFlyStatus status;
    std::vector<std::string> boxes;
};

// One engine on the card with the small job's parameters in a work mode.
class EngineCard : public FlyCard
{
protected:
    void SetUp() override
    {
        FlyCard::SetUp();
        para = jobPara();
        para.tLayers.aLayer[0].nRepeatCnt = 1;
        para.tLayers.aLayer[0].fPower2 = 20;
        para.tLayers.aLayer[0].nFreq2 = 10000;
        setMode(3);
    }
    void setMode(int mode)
    {
        para.tSkarvel.nWorkMode = mode;
        engine.SetInitPara(para);
    }
    std::string errorText()
    {
        std::string text;
        errors.GetErrString(text);
        return text;
    }

    NS_ORV_OTV2::TFlyPara para;
    NS_ORV_OTV2::CFlyEngine engine;
    NS_ORV_OTV2::CErrInfoStack errors;
};

inline NS_ORV_OTV2::shared_ptr<NS_ORV_OTV2::CDrill> lineDrill(double x0, double y0, double x1, double y1)
{
    NS_ORV_OTV2::shared_ptr<NS_ORV_OTV2::CDrill> drill(new NS_ORV_OTV2::CDrill);
    drill->AddElem(x0, y0, 0, 0, 0);
    drill->AddElem(x1, y1, 0, 0, 0);
    return drill;
}

// What the card heard equals the reviewed transcript tests/transcripts/<name>.
// With PRANIX_UPDATE_TRANSCRIPTS set the file is written instead.
inline void expectTranscript(const std::string &name)
{
    const std::string path = sourceTreePath(QStringLiteral("drilling/tests/transcripts/")).toStdString() + name;
    const std::string actual = SimTranscript();
    if (std::getenv("PRANIX_UPDATE_TRANSCRIPTS")) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(actual, expected) << "transcript " << name;
}
