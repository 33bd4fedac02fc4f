#pragma once

#include "phb02interface.h"

#include <QLibrary>
#include <QList>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <mutex>

// The pendant: binds its driver (libPHBX.so beside the program), polls the keys
// on this thread and turns key changes into released, pressed and held calls
// on the installed handler, in that order per poll. A failed read and an
// unplugged pendant count as no keys, so every held key is released.
class PHB02Adaptor : public QThread
{
    Q_OBJECT

public:
    static constexpr int PollPeriodMs = 50;
    static constexpr int IdlePeriodMs = 200; // without a handler
    static constexpr unsigned long StopWaitMs = 3000; // the longest stop waits for a read in flight

    static PHB02Adaptor *ins();
    ~PHB02Adaptor() override;

    // The driver beside the program, by absolute path (never the search path).
    static QString libraryPath();

    // Loads the driver, resolves its five names, initialises it and starts
    // polling. False, silently, when the file or any name is missing.
    bool open();
    bool open(const QString &path);
    // Not owned; the handler must outlive the adaptor's polling.
    void setHandler(PHB02Interface *handler);
    // Ends polling: waits for the poller to leave its loop (bounded), which
    // releases every key still down, then closes and unloads the driver and
    // forgets the handler. Nothing is dispatched afterwards. Safe from any
    // thread, before open and twice.
    void stop();
    // A fresh read of the keys, as one poll does: true when code is down.
    bool isKeyDown(int code);

protected:
    void run() override;

private:
    PHB02Adaptor();

    using XinitFn = int (*)();
    using XOpenFn = int (*)(void *);
    using XCloseFn = int (*)();
    using XSendOutputFn = int (*)(const unsigned char *, unsigned char);
    using XGetInputFn = int (*)(unsigned char *, unsigned char *);
    using KeyCall = void (PHB02Interface::*)();

    // The codes down now (at most two, each 1 .. 31); empty on a failed read.
    QList<int> readKeys();
    void dispatch(const std::array<KeyCall, 32> &table, int code);
    void forgetEntryPoints();

    // Held by every driver call and by the unload, so the driver is never
    // released under a read.
    std::mutex m_driverMutex;
    std::mutex m_stopMutex; // one stop at a time
    QLibrary m_library;
    std::atomic<XinitFn> m_xinit {nullptr};
    std::atomic<XOpenFn> m_xopen {nullptr};
    std::atomic<XCloseFn> m_xclose {nullptr};
    std::atomic<XSendOutputFn> m_xsendOutput {nullptr};
    std::atomic<XGetInputFn> m_xgetInput {nullptr};

    std::atomic<bool> m_runFlag {true};
    std::atomic<bool> m_isOpened {false};
    std::atomic<PHB02Interface *> m_handler {nullptr};
    QList<int> m_lastKeys; // the poller's own

    std::array<KeyCall, 32> m_pressTable {};
    std::array<KeyCall, 32> m_releaseTable {};
    std::array<KeyCall, 32> m_heldTable {};
};
