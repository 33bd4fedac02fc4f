// Runs the card library's loader in a folder a parent test prepared and prints
// what happened. "inflight" unloads the library while a call is in flight.
#include "motion/kmccentrypoints.h"
#include "motion/kmcclibrary.h"
#include "testsupport/waitfor.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <thread>

namespace {

int boxes = 0;

void countBox(const QString &title, const QString &text)
{
    ++boxes;
    std::printf("box title=[%s] text=[%s]\n", title.toUtf8().constData(), text.toUtf8().constData());
}

int unloadDuringCall()
{
    auto binding = std::make_unique<KMccLibrary>();
    if (!binding->open(1, QStringLiteral("192.6.6.6"), 5000))
        return 1;
    void *library = mccEntryPoints().handle.load();
    using Latency = int (*)(int, int, long long, long long, unsigned int);
    using InFlight = int (*)(int);
    auto latency = reinterpret_cast<Latency>(dlsym(library, "mccsim_fault_latency"));
    auto inFlight = reinterpret_cast<InFlight>(dlsym(library, "mccsim_in_flight"));
    if (!latency || !inFlight)
        return 1;
    // Long enough that the call is still on the card when this thread sees it
    // there, however late it gets to look.
    latency(1, 1 /* queries */, 1000000, 0, 1);
    QString reply;
    std::atomic<bool> returned {false};
    std::thread call([&]() {
        reply = binding->getResponse(1, QStringLiteral("PR"));
        returned = true;
    });
    // The unload begins once the call is on the card; the card's report,
    // written as the library goes, tells whether the call had ended by then.
    waitFor([&] { return inFlight(1) > 0 || returned; });
    const int before = inFlight(1);
    // The library goes while a call is still on the card; the binding itself
    // stays alive until its call has returned.
    unloadMccLibrary();
    call.join();
    std::printf("reply=[%s] in_flight_at_unload=%d\n", reply.toUtf8().constData(), before);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setMccMessageBox(&countBox);
    if (argc > 1 && QByteArray(argv[1]) == "inflight")
        return unloadDuringCall();
    const int first = loadMccLibrary();
    std::printf("load=%d boxes=%d\n", first, boxes);
    return 0;
}
