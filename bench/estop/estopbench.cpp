// A timed tool: the safety reaction of the machine inputs. The simulated card
// runs on the wall clock; the main motion manager polls it and the 20 ms input
// tick runs on this (GUI) thread. Printed per case: the time from input 7
// rising to the first "#0K" the card received, beside three poll periods
// measured in the same run.
#include "cutting/kcutter.h"
#include "motion/kiochangedell.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "platform/mccdll/mccsim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

long long firstRecordAfter(const char *text, long long afterUs)
{
    const int total = mccsim_record_count(1, MCCSIM_REC_CMD);
    for (int i = total - 1; i >= 0; --i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
        if (r.wall_us < afterUs)
            break;
        if (qstrcmp(r.text, text) == 0) {
            long long found = r.wall_us;
            // The earliest one after the mark.
            for (int j = i - 1; j >= 0; --j) {
                mccsim_record q {};
                mccsim_record_get(1, MCCSIM_REC_CMD, j, &q);
                if (q.wall_us < afterUs)
                    break;
                if (qstrcmp(q.text, text) == 0)
                    found = q.wall_us;
            }
            return found;
        }
    }
    return -1;
}

// The last three poll periods (ms), from the card's "#1MI" records.
QString pollPeriods()
{
    QList<long long> starts;
    const int total = mccsim_record_count(1, MCCSIM_REC_CMD);
    for (int i = total - 1; i >= 0 && starts.size() < 4; --i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
        if (qstrcmp(r.text, "#1MI") == 0)
            starts.prepend(r.wall_us);
    }
    QStringList out;
    for (int i = 1; i < starts.size(); ++i)
        out << QString::number((starts[i] - starts[i - 1]) / 1000.0, 'f', 1);
    return out.join(QLatin1Char(' '));
}

long long wallUs()
{
    mccsim_record r {};
    // The recorder's clock: the wall time of a fresh query.
    KMotionManager::ins()->getResponse(QStringLiteral("PR"));
    const int total = mccsim_record_count(1, MCCSIM_REC_CMD);
    mccsim_record_get(1, MCCSIM_REC_CMD, total - 1, &r);
    return r.wall_us;
}

// Raises input 7, then waits (in an event loop, as the GUI thread does) for the kill.
double reaction(bool insideLocalLoop)
{
    KIoChangeDell *io = KIoChangeDell::ins();
    mccsim_set_input_bit(1, MCCSIM_WORD_GP, 7, 0);
    QThread::msleep(300);
    QCoreApplication::processEvents();
    while (KCutter::ins()->stopFlag()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    const long long mark = wallUs();
    mccsim_set_input_bit(1, MCCSIM_WORD_GP, 7, 1);
    long long killed = -1;
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        killed = firstRecordAfter("#0K", mark);
        if (killed >= 0 && !insideLocalLoop)
            loop.quit();
    });
    watch.start(1);
    // A network wait of 5 s in a local event loop on the GUI thread.
    QTimer::singleShot(insideLocalLoop ? 5000 : 3000, &loop, &QEventLoop::quit);
    loop.exec();
    watch.stop();
    Q_UNUSED(io);
    return killed >= 0 ? (killed - mark) / 1000.0 : -1.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    mccsim_clock_mode(MCCSIM_CLOCK_REAL, 1);
    mccsim_reset();
    KWarning::ins();
    KMotionManager::ins()->startThread();
    QThread::msleep(500);
    KIoChangeDell::ins()->startTick();

    std::printf("case                     input7->#0K_ms  poll_periods_ms\n");
    for (int round = 0; round < 3; ++round) {
        const double idle = reaction(false);
        std::printf("idle                     %13.1f  %s\n", idle, qPrintable(pollPeriods()));
        const double busy = reaction(true);
        std::printf("5 s local event loop     %13.1f  %s\n", busy, qPrintable(pollPeriods()));
    }
    KIoChangeDell::ins()->stopTick();
    KWarning::ins()->endTasks();
    KMotionManager::ins()->closeDevice();
    KMotionManager::ins()->wait();
    return 0;
}
