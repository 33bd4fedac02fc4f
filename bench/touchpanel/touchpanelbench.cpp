// Runs the touch panel's send loop on a port opened on a pseudo-terminal and
// counts what reaches the peer over a measured time (10 s unless given in
// seconds as the first argument), once with no drawing loaded and once with
// the longest name the frame carries. Each rate is set beside the capacity of
// the usual baud rates at 8N1 (ten bits a byte).
#include "cutting/kcutter.h"
#include "devices/kserialport.h"
#include "devices/kserialports.h"
#include "devices/ktouchscreenprocess.h"
#include "bench/quietrun.h"
#include "ptypeer.h"
#include "settings/kmachinesetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Bytes per second the panel's frames take with fileUrl loaded.
double measure(const QString &fileUrl, int seconds)
{
    PtyPeer peer;
    if (!peer.isOpen())
        return -1;
    const QString path = peer.slavePath();
    serialports::setEnumerator([path] { return QStringList{path}; });
    KCutter::ins()->set_fileUrl(fileUrl);
    KTouchScreenProcess panel;
    KSerialPort port;
    KTouchScreenProcess::link(&port, &panel);
    port.init();
    port.set_sendUseASCII(false);
    port.set_sendUseHex(true);
    port.set_reciveUseASCII(false);
    port.set_reciveUseHex(true);
    port.set_autoReConnect(true);
    port.scanPorts();
    runFor(KSerialPort::openPauseMs + 300);
    if (!port.connectSucc())
        return -1;
    runFor(500);
    peer.clear();
    QElapsedTimer t;
    t.start();
    runFor(seconds * 1000);
    const double rate = peer.received().size() / (t.nsecsElapsed() / 1e9);
    port.portDisconnect();
    runFor(200);
    serialports::setEnumerator({});
    return rate;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QuietRun quiet;
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    KMachineSetting::ins(); // it sets the flag from the machine file when it is made
    KCutter::ins()->set_existTouchScreen(true);

    struct Load
    {
        const char *what;
        QString fileUrl;
    } loads[] = {
        {"no drawing", QString()},
        {"ab.dxf", QStringLiteral("D:/cut/ab.dxf")},
        {"252-byte name", QStringLiteral("D:/cut/") + QString(248, QLatin1Char('n')) + QStringLiteral(".dxf")},
    };
    const int bauds[] = {9600, 19200, 38400, 115200};
    std::printf("%-16s %10s", "drawing", "bytes/s");
    for (int baud : bauds)
        std::printf(" %14d", baud);
    std::printf("\n");
    for (const Load &l : loads) {
        const double rate = measure(l.fileUrl, seconds);
        if (rate < 0) {
            std::fprintf(stderr, "the port did not open on a pseudo-terminal\n");
            return 1;
        }
        std::printf("%-16s %10.0f", l.what, rate);
        for (int baud : bauds) {
            const double capacity = baud / 10.0;
            std::printf(" %6.0f%% %-7s", 100 * rate / capacity, rate <= capacity ? "keeps" : "behind");
        }
        std::printf("\n");
    }
    return 0;
}
