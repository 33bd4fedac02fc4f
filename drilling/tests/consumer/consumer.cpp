// A host in miniature: it sees nothing of the library but its public header.
#include <orvtolvane.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace NS_ORV_OTV2;

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

} // namespace

int main()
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
    twin->dqElems = drill->dqElems;
    drill->Reverse();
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
    check(text == "[Tolvane::B]-[y]\n[Tolvane::A]-[x]\n", "GetErrString");

    TFlyPara para;
    para.tSkarvel.nWorkMode = 7;
    para.tLayers.aLayer[12].nFreq = 20000;
    const char *bin = "consumer_para.bin";
    const char *ini = "consumer_para.ini";
    check(para.Save(bin, false) == 1 && para.Save(ini, true) == 1, "Save");
    TFlyPara fromBin, fromIni;
    check(fromBin.Load(bin, false) == 1 && fromIni.Load(ini, true) == 1, "Load");
    check(fromBin.tSkarvel.nWorkMode == 7 && fromIni.tLayers.aLayer[12].nFreq == 20000, "values read back");
    std::remove(bin);
    std::remove(ini);

    CHostMessages::SetMessageBoxHandler(nullptr, nullptr);

    if (failures == 0)
        std::printf("consumer: all checks passed\n");
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
