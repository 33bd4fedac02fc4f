// Times laserSendCmd per laser family on a worker thread (as the cutting
// thread calls it) while this thread owns the port, against the same fixed
// pauses slept alone, so that time lost beyond the pauses shows.
#include "devices/klaseralltyep.h"
#include "devices/kserialports.h"
#include "bench/quietrun.h"
#include "ptypeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

struct Family
{
    const char *name;
    int type;
    bool onlySendModel;
    int pausesMs; // the set-up's fixed pauses
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeOnWorker(KLaserAllTyep &laser)
{
    std::atomic<bool> done {false};
    QElapsedTimer t;
    t.start();
    QThread *worker = QThread::create([&] {
        // A set-up that did not reach the laser timed nothing worth printing.
        if (laser.laserSendCmd(0, 30000, 50, 100, 0.05, 50, 0, 0, 1) != LaserSetupResult::Sent)
            std::fprintf(stderr, "set-up did not reach the laser\n");
        done = true;
    });
    worker->start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = t.nsecsElapsed() / 1e6;
    worker->wait();
    delete worker;
    return ms;
}

double timePauses(int ms)
{
    QElapsedTimer t;
    t.start();
    // The same pauses as the set-up takes them: in 100 ms or shorter steps.
    for (int left = ms; left > 0; left -= 100)
        QThread::msleep(unsigned(std::min(left, 100)));
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QuietRun quiet;
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    const Family families[] = {
        {"IPG, work mode only", KLaserAllTyep::Ipg, true, 2 * KLaserAllTyep::ipgPauseMs},
        {"IPG, full", KLaserAllTyep::Ipg, false, 5 * KLaserAllTyep::ipgPauseMs},
        {"HCHD", KLaserAllTyep::Hchd, true, 5 * KLaserAllTyep::framePauseMs},
        {"BLAZER", KLaserAllTyep::Blazer, true, 2 * 120},
    };
    std::printf("%-22s %12s %12s %12s\n", "laser", "set-up ms", "pauses ms", "lost ms");
    for (const Family &f : families) {
        PtyPeer peer;
        if (!peer.isOpen()) {
            std::fprintf(stderr, "no pseudo-terminal\n");
            return 1;
        }
        const QString path = peer.slavePath();
        serialports::setEnumerator([path] { return QStringList{path}; });
        KLaserAllTyep laser;
        laser.set_laserTypeInde(f.type);
        laser.set_onlySendModel(f.onlySendModel);
        laser.set_currentPortName(path);
        laser.init();
        laser.updateAvailablePorts();
        laser.set_noCheckState(true);
        std::vector<double> setup, pauses;
        for (int i = 0; i < runs; ++i) {
            setup.push_back(timeOnWorker(laser));
            pauses.push_back(timePauses(f.pausesMs));
        }
        const double s = median(setup), p = median(pauses);
        std::printf("%-22s %12.1f %12.1f %12.1f\n", f.name, s, p, s - p);
    }
    serialports::setEnumerator({});
    return 0;
}
