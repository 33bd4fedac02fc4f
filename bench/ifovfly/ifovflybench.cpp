// The point plans of the flying modes:
// - the sampled path planner (work mode 0) on 10^3 to 10^5 drills of 2 mm in
//   rows: time per sample at each size and the largest over the smallest,
//   near 1 when the time grows linearly with the samples;
// - the fill planner's preparation (work mode 3) on 100 and 400 small squares:
//   the planner beside the whole preparation, whose rest is the input
//   polylines, the conversion into plan points and the platform trajectory;
// - card program 3721 of 480 000 plan points: building its text and its
//   download into the simulated card, with the bytes sent.
//   ifovfly_bench [repeats, 3 by default]

#include "flyengine.h"
#include "ifovplan.h"
#include "sampledpath.h"

#include <mccdll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace NS_ORV_OTV2;

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

shared_ptr<CDrill> lineDrill(double x, double y, double length)
{
    shared_ptr<CDrill> d(new CDrill);
    d->AddElem(x, y, 0, 0, 0);
    d->AddElem(x + length, y, 0, 0, 0);
    return d;
}

// Best time per sample of the sampled path planner on n drills.
double sampledPerSample(int n, int repeats, size_t &samples)
{
    std::vector<shared_ptr<CDrill>> drills;
    for (int i = 0; i < n; ++i)
        drills.push_back(lineDrill(3.0 * (i % 100), 3.0 * (i / 100), 2));
    TSampledPathPara p;
    p.nPeriodUs = 1000;
    p.fStep = 0.15;
    p.fScannerSize = 30;
    p.fAcc = 2000;
    double best = 1e300;
    std::vector<TPlanPoint> plan;
    std::string warning;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        PlanSampledPath(drills, p, plan, warning);
        best = std::min(best, seconds(start) / double(plan.size()));
    }
    samples = plan.size();
    return best;
}

void fillPreparation(int squares, int repeats)
{
    CFlyEngine engine;
    engine.para.tSkarvel.nWorkMode = 3;
    CErrInfoStack errors;
    for (int i = 0; i < squares; ++i) {
        shared_ptr<CDrill> d(new CDrill);
        const double x = 4.0 * (i % 20), y = 4.0 * (i / 20);
        for (auto c : {std::pair<double, double> {0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}})
            d->AddElem(x + c.first, y + c.second, 0, 0, 0);
        engine.drills.AddDrill(d, errors);
    }
    TIfovPlanPara pp;
    pp.fPeriod = 1e-3;
    pp.fHalfScan = 15;
    pp.fHalfBlock = 127.5;
    pp.fProcVel = 150;
    pp.fJumpVel = 300;
    pp.fFillDist = 1;
    pp.fTimeConst = 0.0002;
    double input = 1e300, planner = 1e300, conversion = 1e300;
    size_t points = 0;
    for (int r = 0; r < repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        const std::vector<PlanPolyline> lines = engine.ifovInput();
        input = std::min(input, seconds(start));
        start = std::chrono::steady_clock::now();
        TIfovPlanPara record = pp;
        const IfovPlan out = PlanIFOVFill(record, lines);
        planner = std::min(planner, seconds(start));
        start = std::chrono::steady_clock::now();
        engine.plan.clear();
        engine.convertIfovPlan(out, record.vOrder, errors);
        engine.samplePlatformTrajectory();
        conversion = std::min(conversion, seconds(start));
        points = engine.plan.size();
    }
    const double whole = input + planner + conversion;
    std::printf("mode 3, %4d squares: %8zu plan points, planner %8.2f ms of %8.2f ms (input and conversion %.1f%%)\n",
                squares, points, planner * 1e3, whole * 1e3, 100 * (input + conversion) / whole);
}

void program3721(int repeats)
{
    CFlyEngine engine;
    engine.para.tSkarvel.nWorkMode = 10;
    engine.para.tSkarvel.fFlyProcDesVel = 150;
    engine.para.tLayers.aLayer[0].fPower = 50;
    engine.para.tLayers.aLayer[0].nFreq = 20000;
    engine.plan.resize(480000);
    for (size_t i = 0; i < engine.plan.size(); ++i) {
        engine.plan[i].fGalvoX = 10 * std::sin(double(i) * 1e-3);
        engine.plan[i].fGalvoY = 10 * std::cos(double(i) * 1e-3);
        engine.plan[i].nEvent = i % 1000 == 0 ? 1 : i % 1000 == 500 ? 2 : 0;
    }
    mcc_config(1, 1, 5000, "192.6.6.6");
    mcc_open(1);
    double build = 1e300, download = 1e300;
    size_t bytes = 0;
    int result = 0;
    for (int r = 0; r < repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        int lines = 0;
        const std::string text = engine.program3721Text(engine.plan.size(), lines);
        build = std::min(build, seconds(start));
        start = std::chrono::steady_clock::now();
        result = mcc_data_download(1, text.c_str(), int(text.size()), 0, 0);
        download = std::min(download, seconds(start));
        bytes = text.size();
    }
    std::printf("program 3721, 480000 points: %zu bytes, built in %.1f ms, downloaded in %.1f ms (result %d)\n", bytes,
                build * 1e3, download * 1e3, result);
}

} // namespace

int main(int argc, char **argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    double first = 0, last = 0;
    for (int n : {1000, 10000, 100000}) {
        size_t samples = 0;
        const double t = sampledPerSample(n, repeats, samples);
        std::printf("mode 0, %6d drills: %9zu samples %8.1f ns/sample\n", n, samples, t * 1e9);
        if (n == 1000)
            first = t;
        last = t;
    }
    std::printf("10^5 over 10^3 drills: %.2f per sample (near 1: linear)\n", last / first);
    for (int squares : {100, 400})
        fillPreparation(squares, repeats);
    program3721(repeats);
    return 0;
}
