// Runs the card library's loader in a folder a parent test prepared and prints
// what happened. "inflight" unloads the library while a call is in flight.
#include "motion/kmccentrypoints.h"
#include "motion/kmcclibrary.h"

#include <QCoreApplication>

#include <chrono>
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
    using Latency = int (*)(int, int, long long, long long, unsigned int);
    auto latency = reinterpret_cast<Latency>(dlsym(mccEntryPoints().handle.load(), "mccsim_fault_latency"));
    if (!latency)
        return 1;
    latency(1, 1 /* queries */, 200000, 0, 1);
    QString reply;
    std::thread call([&]() { reply = binding->getResponse(1, QStringLiteral("PR")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto start = std::chrono::steady_clock::now();
    // The library goes while a call is still on the card; the binding itself
    // stays alive until its call has returned.
    unloadMccLibrary();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    call.join();
    std::printf("reply=[%s] unload_waited_ms=%lld\n", reply.toUtf8().constData(),
                static_cast<long long>(waited.count()));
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
