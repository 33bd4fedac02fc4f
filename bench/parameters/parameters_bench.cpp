// What the cutting thread pays to read a layer list while the GUI thread writes
// whole lists: the locked copy (one lock, one reference count) against a deep
// copy under the same lock, the cost that implicit sharing avoids.
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes whole lineSpeed lists, alternating two values of layer 5, until stopped.
class Writer
{
public:
    Writer()
        : m_thread([this] {
            QList<double> a = KProcessParameter::ins()->lineSpeed();
            QList<double> b = a;
            b[5] += 1.0;
            while (!m_stop.load(std::memory_order_relaxed)) {
                KProcessParameter::ins()->set_lineSpeed((m_writes & 1) ? a : b);
                ++m_writes;
            }
        })
    { }
    ~Writer()
    {
        m_stop = true;
        m_thread.join();
    }
    long writes() const { return m_writes; }

private:
    std::atomic<bool> m_stop {false};
    std::atomic<long> m_writes {0};
    std::thread m_thread;
};

void lockedRead(benchmark::State &state)
{
    KProcessParameter *parameters = KProcessParameter::ins();
    double sum = 0;
    int layer = 0;
    for (auto _ : state) {
        const QList<double> speeds = parameters->lineSpeed();
        sum += speeds[layer];
        layer = (layer + 1) % LAYER_COUNT;
    }
    benchmark::DoNotOptimize(sum);
}

// The reference: the same read as a deep copy into a std::vector.
QMutex referenceMutex;
std::vector<double> referenceList(LAYER_COUNT, 200.0);

void deepCopyRead(benchmark::State &state)
{
    double sum = 0;
    int layer = 0;
    for (auto _ : state) {
        std::vector<double> speeds;
        {
            QMutexLocker lock(&referenceMutex);
            speeds = referenceList;
        }
        sum += speeds[layer];
        layer = (layer + 1) % LAYER_COUNT;
    }
    benchmark::DoNotOptimize(sum);
}

void BM_LockedRead(benchmark::State &state)
{
    lockedRead(state);
}
BENCHMARK(BM_LockedRead);

void BM_LockedReadWhileWriting(benchmark::State &state)
{
    Writer writer;
    lockedRead(state);
    state.counters["writes"] = benchmark::Counter(double(writer.writes()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LockedReadWhileWriting)->UseRealTime();

void BM_DeepCopyRead(benchmark::State &state)
{
    deepCopyRead(state);
}
BENCHMARK(BM_DeepCopyRead);

void BM_DeepCopyReadWhileWriting(benchmark::State &state)
{
    std::atomic<bool> stop {false};
    long writes = 0;
    std::thread writer([&] {
        std::vector<double> a(LAYER_COUNT, 200.0), b = a;
        b[5] += 1.0;
        while (!stop.load(std::memory_order_relaxed)) {
            const std::vector<double> &next = (writes & 1) ? a : b;
            {
                QMutexLocker lock(&referenceMutex);
                if (referenceList != next)
                    referenceList = next;
            }
            ++writes;
        }
    });
    deepCopyRead(state);
    stop = true;
    writer.join();
    state.counters["writes"] = benchmark::Counter(double(writes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeepCopyReadWhileWriting)->UseRealTime();

// What the cutting thread does per entity: copies of ten lists of both classes,
// indexed through at() so that the copy is never detached.
double readTenLists()
{
    KProcessParameter *base = KProcessParameter::ins();
    KLayerParameter *layer = KLayerParameter::ins();
    return base->lineSpeed().at(3) + base->lineAccelerate().at(3) + base->arcAccelerate().at(3) +
        base->laserPower().at(3) + base->laserFreq().at(3) + base->laserDuty().at(3) +
        base->dotPitch().at(3) + layer->powerCoefficient().at(3) + layer->speedCoefficient().at(3) +
        layer->allCutNumb().at(3);
}

void BM_EntityReadOfTenLists(benchmark::State &state)
{
    double sum = 0;
    for (auto _ : state)
        sum += readTenLists();
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_EntityReadOfTenLists);

void BM_EntityReadOfTenListsWhileWriting(benchmark::State &state)
{
    Writer writer;
    double sum = 0;
    for (auto _ : state)
        sum += readTenLists();
    benchmark::DoNotOptimize(sum);
    state.counters["writes"] = benchmark::Counter(double(writer.writes()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EntityReadOfTenListsWhileWriting)->UseRealTime();

// Keeps each run's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder; // no main settings file: defaults
    QDir::setCurrent(folder.path());
    KLayerParameter::ins();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char *a, const char *b) {
        const auto x = reporter.times.find(a), y = reporter.times.find(b);
        if (x != reporter.times.end() && y != reporter.times.end() && y->second > 0)
            std::printf("%-28s / %-30s = %.2f\n", a, b, x->second / y->second);
    };
    ratio("BM_LockedRead", "BM_DeepCopyRead");
    ratio("BM_LockedReadWhileWriting/real_time", "BM_DeepCopyReadWhileWriting/real_time");
    ratio("BM_LockedReadWhileWriting/real_time", "BM_LockedRead");
    ratio("BM_EntityReadOfTenListsWhileWriting/real_time", "BM_EntityReadOfTenLists");
    return 0;
}
