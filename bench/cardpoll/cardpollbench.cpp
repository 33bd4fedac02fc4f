// A timed tool: the main motion manager's poll on the simulated card with an
// injected reply latency. Every figure of a row is measured in the same run,
// so the ratios compare on a loaded machine.
#include "cutting/kcutter.h"
#include "motion/kmotionmanager.h"
#include "platform/mccdll/mccsim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <ctime>

namespace {

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Wall times (us) of the card's "#1MI" records from index `from` on.
QList<long long> pollStarts(int from)
{
    QList<long long> out;
    const int total = mccsim_record_count(1, MCCSIM_REC_CMD);
    for (int i = from; i < total; ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
        if (qstrcmp(r.text, "#1MI") == 0)
            out << r.wall_us;
    }
    return out;
}

const char *const cycleCommands[18] = {
    "#1MI",  "#2MI",  "#3MI",  "#4MI",    "#5MI",    "#6MI",       "#7MI",       "#8MI",       "#9MI",
    "#10MI", "#11MI", "#12MI", "*GPRIN1", "*GPOUT1", "*L32EXOUT1", "*L32EXRIN1", "*H24EXOUT1", "*H24EXRIN1"};

// Program lines sent for `ms`; lines per second.
double linesPerSecond(int ms)
{
    KMotionManager *m = KMotionManager::ins();
    QElapsedTimer timer;
    timer.start();
    long long lines = 0;
    while (timer.elapsed() < ms) {
        m->sendLine(QStringLiteral("G04D0"));
        ++lines;
    }
    return lines * 1000.0 / timer.elapsed();
}

void row(long long latencyUs)
{
    KMotionManager *m = KMotionManager::ins();
    mccsim_reset();
    KCutter::ins()->set_noLinkSuccess(false);

    // 18 exchanges alone.
    m->openCard(QString::fromLatin1(KMotionManager::Address), 5000);
    m->getResponse(QStringLiteral("open buffer"));
    mccsim_fault_latency(1, MCCSIM_CLASS_ALL, latencyUs, 0, 1);
    QElapsedTimer timer;
    const int rounds = 20;
    timer.start();
    for (int r = 0; r < rounds; ++r)
        for (const char *c : cycleCommands)
            m->getResponse(QString::fromLatin1(c));
    const double exchangesMs = timer.nsecsElapsed() / 1e6 / rounds;
    const double linesAlone = linesPerSecond(1000);
    m->closeCard();

    // The poll: its period, lines beside it, CPU at rest.
    mccsim_reset();
    mccsim_fault_latency(1, MCCSIM_CLASS_ALL, latencyUs, 0, 1);
    m->startThread();
    QThread::msleep(500);
    m->getResponse(QStringLiteral("open buffer"));
    const int from = mccsim_record_count(1, MCCSIM_REC_CMD);
    const double cpu0 = threadCpuSeconds();
    timer.restart();
    QThread::msleep(2000);
    const double cpuPercent = (threadCpuSeconds() - cpu0) / (timer.elapsed() / 1000.0) * 100.0;
    const QList<long long> starts = pollStarts(from);
    const double periodMs =
        starts.size() > 1 ? (starts.last() - starts.first()) / 1000.0 / (starts.size() - 1) : 0.0;
    const double linesPolling = linesPerSecond(1000);

    // A card that falls silent: time to its latch.
    mccsim_fault_link_drop(1, 0, MCCSIM_LINK_DROP_FOREVER);
    timer.restart();
    while (!m->linkLost() && timer.elapsed() < 10000)
        QThread::usleep(50);
    const double latchMs = timer.nsecsElapsed() / 1e6;
    m->closeDevice();
    m->wait();

    std::printf("%8.1f %10.2f %10.2f %8.3f %12.0f %12.0f %7.2f %9.1f %10.2f\n", latencyUs / 1000.0, periodMs,
                20.0 + exchangesMs, periodMs / (20.0 + exchangesMs), linesAlone, linesPolling,
                linesPolling / linesAlone, cpuPercent, latchMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    std::printf("latency_ms period_ms 20+18x_ms ratio lines/s_alone lines/s_polling ratio cpu_%%_rest "
                "latch_ms\n");
    for (long long us : {100LL, 500LL, 2000LL})
        row(us);
    return 0;
}
