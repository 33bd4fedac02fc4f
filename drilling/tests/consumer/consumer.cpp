// A host in miniature: it sees nothing of the library but its public header.
#include "simmcc.h"

#include <orvtolvane.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace NS_ORV_OTV2;

namespace {

// Raised by check and read once at the end of main, where zero becomes EXIT_SUCCESS. A failed
// check is reported and the run goes on, so one run can list several failures.
int failures = 0;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

// Five straight elements, the last repeating the first so that the path is closed. square(10, 0,
// 2) runs (10,0), (12,0), (12,2), (10,2) and back to (10,0).
shared_ptr<CDrill> square(double x, double y, double size)
{
    shared_ptr<CDrill> drill(new CDrill);
    drill->AddElem(x, y, 0, 0, 0);
    drill->AddElem(x + size, y, 0, 0, 0);
    drill->AddElem(x + size, y + size, 0, 0, 0);
    drill->AddElem(x, y + size, 0, 0, 0);
    drill->AddElem(x, y, 0, 0, 0);
    return drill;
}

// Two half circles of type 2 about one centre, both counter-clockwise. circle(41, 1, 1) starts at
// (42,1), passes through (40,1) and ends at (42,1).
shared_ptr<CDrill> circle(double cx, double cy, double r)
{
    shared_ptr<CDrill> drill(new CDrill);
    drill->AddElem(cx + r, cy, 0, 0, 0);
    drill->AddElem(cx - r, cy, 2, cx, cy);
    drill->AddElem(cx + r, cy, 2, cx, cy);
    return drill;
}

// A work-mode-1 job on the simulated card, flown through a card device of our
// own; what the card heard must equal the reviewed transcript.
void flySplitJob(const char *golden)
{
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    mccsim_reset();
    mccsim_set_option("strict_unknown", 1);
    mccsim_record_clear();

    CSimMcc mcc;
    // The && keeps connect from running when configure has failed.
    check(mcc.configure() && mcc.connect(), "card device links");
    mcc.sendCommandWithReply("a");

    // para carries plain pointers to worker, status and mcc. These locals are declared before
    // tolvane, so they are destroyed after it and the pointers hold for its whole life.
    CWorkThread worker;
    TFlyStatus status;
    TFlyPara para;
    para.tSkarvel.nWorkMode = 1;
    para.tSkarvel.fBlockSizeX = 20;
    para.tSkarvel.fBlockSizeY = 20;
    para.tSkarvel.nGalvoFollowTimeUs = 500;
    para.tDevice.nCaliFactor = 1000;
    para.tDevice.fLinearTransM11 = para.tDevice.fLinearTransM22 = 1;
    para.tDevice.f2LinearTransM11 = para.tDevice.f2LinearTransM22 = 1;
    para.tDevice.fLinearTransXO = 0.5;
    // A reference into para, not a copy: the settings below land in the structure that SetInitPara
    // receives.
    TLayerPara &layer = para.tLayers.aLayer[0];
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

    COrvTolvane tolvane;
    tolvane.SetInitPara(para);
    CErrInfoStack errors;
    // Squares start at x = 0, 10, 20 and 30, and the circle spans 40 to 42. The job is thus 42
    // wide, more than two blocks of 20.
    for (int i = 0; i < 4; ++i)
        tolvane.AddDrill(square(10.0 * i, 0, 2), errors);
    tolvane.AddDrill(circle(41, 1, 1), errors);
    // Drops what linking and setup put on record, so the transcript starts with Prepare.
    mccsim_record_clear();
    const int prepared = tolvane.Prepare(errors);
    // Fly runs only after a successful Prepare; otherwise flown is 0 and its check fails as well.
    const int flown = prepared ? tolvane.Fly(errors) : 0;
    std::string why;
    errors.GetErrString(why);
    if (!why.empty())
        std::fprintf(stderr, "library says: %s", why.c_str());
    check(prepared == 1, "Prepare of a mode-1 job");
    check(flown == 1, "Fly of a mode-1 job");
    check(status.nFlyStarted == 1 && status.bFlying == 0 && status.nDone1 == status.nTotal1, "status record");
    check(mccsim_anomaly_count(1, 0) == 0, "the card found nothing wrong");

    const std::string transcript = SimTranscript();
    // Binary mode keeps line ends as they are, since the comparison is byte for byte. A file that
    // cannot be opened reads as empty text.
    std::ifstream in(golden, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (transcript != expected) {
        std::ofstream out("consumer_transcript.txt", std::ios::binary);
        out << transcript;
        std::fprintf(stderr, "transcript differs from %s; written to consumer_transcript.txt\n", golden);
    }
    check(transcript == expected, "transcript of the mode-1 job");

    // The library downloads its card program through the card library it
    // links; the host's card device sees it on the same card, and runs it.
    para.tSkarvel.nWorkMode = 10;
    // Only the parameters change. The five drills added above stay in tolvane and are prepared
    // again under the new mode.
    para.tLayers.aLayer[0].nRepeatCnt = 1;
    tolvane.SetInitPara(para);
    // Without this, records left from the mode-1 job could satisfy the searches below.
    mccsim_record_clear();
    check(tolvane.Prepare(errors) == 1, "Prepare of a mode-10 job");
    // The line end is part of the search text, so a longer number such as 37210 would not match.
    check(SimTranscript().find("line program 3721\n") != std::string::npos, "program 3721 reached the host's card");
    check(tolvane.Fly(errors) == 1, "Fly of a mode-10 job");
    errors.GetErrString(why);
    if (!why.empty())
        std::fprintf(stderr, "library says: %s", why.c_str());
    check(SimTranscript().find("cmd plb start 3,") != std::string::npos, "the card program started");
    check(mccsim_anomaly_count(1, 0) == 0, "the card found nothing wrong in mode 10");
}

} // namespace

int main(int argc, char **argv)
{
    // Drills are built and released by the host, bounds come from the library.
    shared_ptr<CDrill> drill(new CDrill);
    drill->AddElem(0, 0, 0, 0, 0);
    drill->AddElem(10, 0, 0, 0, 0);
    drill->AddElem(10, 8, 0, 0, 0);
    drill->AddElem(0, 0, 0, 0, 0);
    const TOutsideRect box = drill->GetBounds(false);
    check(box.fMaxX == 10 && box.fMaxY == 8 && box.fMinX == 0 && box.fMinY == 0, "GetBounds");
    check(drill->IsClosed(), "IsClosed");

    shared_ptr<CDrill> twin(new CDrill);
    // Copies the container but not the points: both drills now refer to the same elements. Reverse
    // therefore has to leave those elements unaltered.
    twin->dqElems = drill->dqElems;
    drill->Reverse();
    // Index 1 tells the two paths apart: reversed it would be (10,8), while the twin must still
    // have (10,0).
    check(twin->dqElems[1]->fX == 10 && twin->dqElems[1]->fY == 0, "Reverse leaves the twin");

    shared_ptr<CDrill> none;
    bool thrown = false;
    try {
        none->AddElem(0, 0, 0, 0, 0);
    } catch (const std::runtime_error &) {
        thrown = true;
    }
    check(thrown, "empty pointer dereference");

    CErrInfoStack errors;
    errors.PushErr("Tolvane::A", "x");
    errors.PushErr("Tolvane::B", "y");
    std::string text;
    errors.GetErrString(text);
    // The newest error comes first, each on its own line as [source]-[text].
    check(text == "[Tolvane::B]-[y]\n[Tolvane::A]-[x]\n", "GetErrString");

    TFlyPara para;
    para.tSkarvel.nWorkMode = 7;
    para.tLayers.aLayer[12].nFreq = 20000;
    const char *bin = "consumer_para.bin";
    const char *ini = "consumer_para.ini";
    check(para.Save(bin, false) == 1 && para.Save(ini, true) == 1, "Save");
    TFlyPara fromBin, fromIni;
    check(fromBin.Load(bin, false) == 1 && fromIni.Load(ini, true) == 1, "Load");
    // Each format is checked through a different field: the binary file through a plain setting,
    // the text file through an entry deep in the layer array.
    check(fromBin.tSkarvel.nWorkMode == 7 && fromIni.tLayers.aLayer[12].nFreq == 20000, "values read back");
    std::remove(bin);
    std::remove(ini);

    CHostMessages::SetMessageBoxHandler(nullptr, nullptr);

    if (argc > 1)
        flySplitJob(argv[1]);
    else
        check(false, "the transcript file is named on the command line");

    if (failures == 0)
        std::printf("consumer: all checks passed\n");
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
