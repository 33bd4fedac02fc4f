// Times the building of program texts for many entities of four kinds (long
// polylines of short segments, arc-heavy paths, ring cuts, smoothed paths)
// beside the time the simulated card needs to run the same texts at the
// layer speed, measured in the same run; then the idle time motor cutting
// leaves between small circles on the real clock (the buffer drained after
// every pass) against their motion time.
//   motionlines_bench [entities per kind, default 100000] [circles, default 10000]
#include "cutting/kcutter.h"
#include "cutting/motionlines.h"
#include "document/kcircleentity.h"
#include "document/kpolylineentity.h"
#include "document/ringcuts.h"
#include "bench/quietrun.h"
#include "bench/simulatedcard.h"
#include "motion/kmotionmanager.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace motionlines;

namespace {

constexpr double speed = 200; // mm/s, the layer speed the card runs at

// Counts what the builder sends; the card is never full.
class CountingSink : public LineSink
{
public:
    CountingSink()
        : LineSink(stop)
    {
    }
    void sendLine(const QString &line) override { keep(line); }
    void sendCommand(const QString &text) override { keep(text); }
    int pendingLines() override { return 0; }
    bool ending() const override { return false; }
    void sleepMs(int) override {}
    void keep(const QString &text)
    {
        ++lines;
        if (sample.size() < 200)
            sample.append(text);
    }

    std::atomic<bool> stop {false};
    long long lines = 0;
    QStringList sample; // the first texts, for the card
};

KCutPath shortSegments(int i)
{
    KCutPath p;
    const double y = (i % 100) * 2.0;
    for (int k = 0; k < 40; ++k)
        p.segments.push_back(KCutSegment(QPointF(k * 0.5, y + (k % 2) * 0.2), QPointF(k * 0.5 + 0.5, y + ((k + 1) % 2) * 0.2)));
    return p;
}

KCutPath arcs(int i)
{
    KCutPath p;
    const double y = (i % 100) * 5.0;
    for (int k = 0; k < 20; ++k)
        p.segments.push_back(KCutSegment(QPointF(k * 4.0 + 2, y), 2, M_PI, (k % 2 ? 1 : -1) * M_PI));
    return p;
}

KCutPath ringCuts(int i)
{
    KCutPath p;
    const double x = (i % 100) * 30.0;
    const QPointF c[] = {{x, 0}, {x + 20, 0}, {x + 20, 20}, {x, 20}, {x, 0}};
    for (int k = 0; k < 4; ++k)
        p.segments.push_back(KCutSegment(c[k], c[k + 1]));
    p.closed = true;
    addRingCuts(p, false, 2, 120);
    return p;
}

struct Kind
{
    const char *name;
    std::function<KCutPath(int)> make;
    bool smoothed;
};

// Virtual seconds the card needs to run the texts at the layer speed.
double cardSeconds(const QStringList &texts)
{
    mccsim_record_clear();
    KMotionManager *mm = KMotionManager::ins();
    mm->sendLine(QString::asprintf("G06D%f", speed));
    const long long start = mccsim_now_us();
    for (const QString &t : texts)
        mm->sendLine(t);
    mccsim_wait_quiescent(60000);
    return (mccsim_now_us() - start) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QuietRun quiet;
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int circles = argc > 2 ? std::max(0, atoi(argv[2])) : 10000;

    QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    counts[1] = counts[2] = counts[3] = 1000;
    KDeviceConfig::ins()->set_countPerUnit(counts);
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    mccsim_reset();
    openSimulatedCard();

    PathStyle style;
    style.laser.onDelay = 0.2;
    style.laser.offDelay = 0.3;
    const KInterpolationParams params(speed, 3000, 0.05, 0.05, 6, 0.001);
    const Kind kinds[] = {
        {"short segments", shortSegments, false},
        {"arcs", arcs, false},
        {"ring cuts", ringCuts, false},
        {"smoothed", shortSegments, true},
    };
    std::printf("%-15s %9s %14s %12s %14s %10s\n", "kind", "entities", "segments/s", "lines/s", "card lines/s",
                "ahead");
    for (const Kind &kind : kinds) {
        // The smoothed paths interpolate every millisecond of motion: fewer of them.
        const int n = kind.smoothed ? std::max(1, count / 100) : count;
        std::vector<KCutPath> paths;
        paths.reserve(size_t(n));
        long long segments = 0;
        for (int i = 0; i < n; ++i) {
            paths.push_back(kind.make(i));
            segments += paths.back().segments.size();
        }
        CountingSink sink;
        Builder builder(style, sink);
        QElapsedTimer t;
        t.start();
        for (const KCutPath &p : paths) {
            QString text = QStringLiteral("$");
            if (kind.smoothed)
                builder.appendSmoothed(p, params, text);
            else
                builder.appendPath(p, text);
            sink.sendLine(text);
        }
        const double seconds = t.nsecsElapsed() / 1e9;
        const double linesPerSecond = sink.lines / seconds;
        const double card = sink.sample.size() / cardSeconds(sink.sample);
        std::printf("%-15s %9d %14.0f %12.0f %14.1f %9.0fx\n", kind.name, n, segments / seconds, linesPerSecond, card,
                    linesPerSecond / card);
    }

    if (circles > 0) {
        // Motor cutting of 1 mm circles on the real clock: the buffer is
        // drained after every pass, so each circle adds the polls' idle time.
        KProcessParameter *process = KProcessParameter::ins();
        QList<double> speeds = process->lineSpeed();
        speeds[1] = speed;
        process->set_lineSpeed(speeds);
        KUserSetting::ins()->set_useMicroStep(false);
        KLayerParameter::ins()->set_layerJumpSpeed(speed);
        KEntityList list;
        for (int i = 0; i < circles; ++i) {
            KEntityPtr c(new KEntityCircle((i % 100) * 2.0, (i / 100) * 2.0, 0.5, 0, false));
            c->setLayer(1);
            list.append(c);
        }
        KMotionManager::ins()->closeCard();
        mccsim_clock_mode(MCCSIM_CLOCK_REAL, 1);
        mccsim_reset();
        openSimulatedCard();
        mccsim_record_clear();
        QElapsedTimer t;
        t.start();
        KCutter::ins()->cuttingProcess().runMotorCutting(list, -1);
        const double wall = t.nsecsElapsed() / 1e9;
        // Motion: what the card's executor spent running elements.
        double busy = 0;
        const int elems = mccsim_record_count(1, MCCSIM_REC_ELEM | MCCSIM_REC_DWELL);
        for (int i = 0; i < elems; ++i) {
            mccsim_record r {};
            if (mccsim_record_get(1, MCCSIM_REC_ELEM | MCCSIM_REC_DWELL, i, &r) != 0)
                continue; // dropped by the record limit
            busy += (r.v[1] - r.v[0]) / 1e6;
        }
        std::printf("\n%d circles of 1 mm at %.0f mm/s, real clock: %.3f s in all, motion %.3f s; "
                    "idle per circle %.2f ms against %.2f ms of motion%s\n",
                    circles, speed, wall, busy, (wall - busy) / circles * 1e3, busy / circles * 1e3,
                    mccsim_record_dropped(1) > 0 ? " (records dropped: motion undercounted)" : "");
    }
    KMotionManager::ins()->closeCard();
    return 0;
}
