// A timed tool: a flying cut of many small circles (one program line each)
// on the simulated card's real clock, with latency injected into every
// command. Prints the builder's time per circle beside the card's motion time
// per circle, and the idle time the card spends between circles (gaps
// between its motion elements while the job runs). The builder must stay far
// ahead of the card and the gaps must stay near zero: lines of a group are
// sent without waiting.
//   flycutjob_bench [circles, default 10000] [latency us, default 200]
#include "bench/quietrun.h"
#include "bench/simulatedcard.h"
#include "cutting/flycut.h"
#include "cutting/kcutter.h"
#include "document/kcircleentity.h"
#include "motion/kmotionmanager.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double speed = 200; // mm/s

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QuietRun quiet;
    const int circles = argc > 1 ? std::max(2, atoi(argv[1])) : 10000;
    const long long latencyUs = argc > 2 ? std::max(0, atoi(argv[2])) : 200;

    QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    counts[1] = counts[2] = counts[3] = 1000;
    KDeviceConfig::ins()->set_countPerUnit(counts);
    KDeviceConfig::ins()->set_cutRangeLeft(-10);
    KDeviceConfig::ins()->set_cutRangeTop(-10);
    KDeviceConfig::ins()->set_cutRangeRight(10000);
    KDeviceConfig::ins()->set_cutRangeBottom(10000);
    QList<double> speeds = KProcessParameter::ins()->lineSpeed();
    speeds[1] = speed;
    KProcessParameter::ins()->set_lineSpeed(speeds);
    KLayerParameter::ins()->set_layerJumpSpeed(speed);

    // Rows of 1 mm circles 2 mm apart: each row one chain of tangents.
    KEntityList list;
    for (int i = 0; i < circles; ++i) {
        KEntityPtr c(new KEntityCircle((i % 100) * 2.0, (i / 100) * 2.0, 0.5, 0, false));
        c->setLayer(1);
        list.append(c);
    }

    QElapsedTimer t;
    t.start();
    const QList<flycut::CircleFlyGroup> groups =
        flycut::buildCircleFlyGroups(list, KUserSetting::ins()->splineToPolylineTol(), 200);
    const double buildSeconds = t.nsecsElapsed() / 1e9;

    mccsim_clock_mode(MCCSIM_CLOCK_REAL, 1);
    mccsim_reset();
    openSimulatedCard();
    mccsim_fault_latency(1, 0xffff, latencyUs, latencyUs / 4, 1);
    KCutter *cutter = KCutter::ins();
    cutter->set_flyCut(true);
    cutter->set_flyCutType(flycut::Circle);
    KCuttingProcess &process = cutter->cuttingProcess();
    process.jobEntities = list;
    process.stopRequest = false;
    mccsim_record_clear();
    t.restart();
    process.runFlyingCut();
    const double wall = t.nsecsElapsed() / 1e9;

    // Motion and the gaps between the elements after the first circle.
    const int elems = mccsim_record_count(1, MCCSIM_REC_ELEM);
    double busy = 0, gaps = 0;
    long long previousEnd = -1;
    for (int i = 0; i < elems; ++i) {
        mccsim_record r {};
        if (mccsim_record_get(1, MCCSIM_REC_ELEM, i, &r) != 0)
            continue; // dropped by the record limit
        busy += (r.v[1] - r.v[0]) / 1e6;
        if (previousEnd >= 0 && r.v[0] > previousEnd)
            gaps += (r.v[0] - previousEnd) / 1e6;
        previousEnd = r.v[1];
    }
    std::printf("%d circles of 1 mm in %d groups at %.0f mm/s, latency %lld us\n", circles, int(groups.size()), speed,
                latencyUs);
    std::printf("builder %.3f us per circle; card motion %.3f ms per circle (%.0fx ahead)\n",
                buildSeconds / circles * 1e6, busy / circles * 1e3, busy / std::max(buildSeconds, 1e-9));
    std::printf("job %.3f s in all; idle between elements %.3f s (%.3f ms per circle)%s\n", wall, gaps,
                gaps / circles * 1e3,
                mccsim_record_dropped(1) > 0 ? " (records dropped: motion undercounted)" : "");
    KMotionManager::ins()->closeCard();
    return 0;
}
