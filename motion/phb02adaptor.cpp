#include "phb02adaptor.h"

#include "kmccentrypoints.h"
#include "settings/applicationthread.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <chrono>

namespace {

// The handle the driver takes to own its device: one fixed object stands for
// the desktop window, which this platform lacks.
void *desktopWindowHandle()
{
    static char desktop;
    return &desktop;
}

template<class Fn> bool resolve(QLibrary &library, std::atomic<Fn> &slot, const char *name)
{
    const auto symbol = reinterpret_cast<Fn>(library.resolve(name));
    slot.store(symbol);
    return symbol != nullptr;
}

} // namespace

PHB02Adaptor *PHB02Adaptor::ins()
{
    static PHB02Adaptor *instance = onApplicationThread(new PHB02Adaptor);
    return instance;
}

PHB02Adaptor::PHB02Adaptor()
{
#define PHB02_ENTRY(n)                                                                                       \
    m_pressTable[n] = &PHB02Interface::key##n##Pressed;                                                      \
    m_releaseTable[n] = &PHB02Interface::key##n##Released;                                                   \
    m_heldTable[n] = &PHB02Interface::key##n##Held;
    PHB02_ENTRY(1) PHB02_ENTRY(2) PHB02_ENTRY(3) PHB02_ENTRY(4) PHB02_ENTRY(5) PHB02_ENTRY(6)
    PHB02_ENTRY(7) PHB02_ENTRY(8) PHB02_ENTRY(9) PHB02_ENTRY(10) PHB02_ENTRY(11) PHB02_ENTRY(12)
    PHB02_ENTRY(13) PHB02_ENTRY(14) PHB02_ENTRY(15) PHB02_ENTRY(16) PHB02_ENTRY(17) PHB02_ENTRY(18)
    PHB02_ENTRY(19) PHB02_ENTRY(20) PHB02_ENTRY(21) PHB02_ENTRY(22) PHB02_ENTRY(23) PHB02_ENTRY(24)
    PHB02_ENTRY(25) PHB02_ENTRY(26) PHB02_ENTRY(27) PHB02_ENTRY(28) PHB02_ENTRY(29) PHB02_ENTRY(30)
    PHB02_ENTRY(31)
#undef PHB02_ENTRY
}

PHB02Adaptor::~PHB02Adaptor()
{
    stop();
    // The thread must have ended before the object goes.
    if (isRunning() && QThread::currentThread() != this)
        wait();
}

QString PHB02Adaptor::libraryPath()
{
    // Beside the card library: both live in the program's own folder.
    return QFileInfo(mccLibraryPath()).absolutePath() + QStringLiteral("/libPHBX.so");
}

bool PHB02Adaptor::open()
{
    return open(libraryPath());
}

bool PHB02Adaptor::open(const QString &path)
{
    std::lock_guard<std::mutex> stopGuard(m_stopMutex);
    if (isRunning())
        return false;
    m_runFlag.store(true);
    {
        std::lock_guard<std::mutex> guard(m_driverMutex);
        // An absolute path: QLibrary then loads exactly this file.
        m_library.setFileName(QFileInfo(path).absoluteFilePath());
        if (!m_library.load())
            return false;
        // Tried in order; a missing name leaves the library loaded and open fails.
        if (!resolve(m_library, m_xinit, "Xinit") || !resolve(m_library, m_xopen, "XOpen")
            || !resolve(m_library, m_xclose, "XClose") || !resolve(m_library, m_xsendOutput, "XSendOutput")
            || !resolve(m_library, m_xgetInput, "XGetInput")) {
            forgetEntryPoints();
            return false;
        }
        m_xinit.load()();
    }
    start();
    return true;
}

void PHB02Adaptor::setHandler(PHB02Interface *handler)
{
    m_handler.store(handler);
}

void PHB02Adaptor::stop()
{
    std::lock_guard<std::mutex> stopGuard(m_stopMutex);
    if (!isRunning())
        return;
    m_runFlag.store(false);
    // The crash handler may run on the poller itself: it cannot wait for
    // itself, and a driver call may be under way below it.
    if (QThread::currentThread() == this)
        return;
    if (!wait(StopWaitMs)) {
        // A read that never returns: closing or unloading under it would
        // crash, so the driver stays as it is.
        qWarning("手持盒读键未在 %lu ms 内结束", StopWaitMs);
        return;
    }
    std::lock_guard<std::mutex> guard(m_driverMutex);
    if (const XCloseFn xclose = m_xclose.load())
        xclose();
    forgetEntryPoints();
    m_handler.store(nullptr);
    m_isOpened.store(false);
    if (m_library.isLoaded())
        m_library.unload();
}

void PHB02Adaptor::forgetEntryPoints()
{
    m_xinit.store(nullptr);
    m_xopen.store(nullptr);
    m_xclose.store(nullptr);
    m_xsendOutput.store(nullptr);
    m_xgetInput.store(nullptr);
}

bool PHB02Adaptor::isKeyDown(int code)
{
    if (!m_runFlag.load())
        return false;
    return readKeys().contains(code);
}

QList<int> PHB02Adaptor::readKeys()
{
    std::lock_guard<std::mutex> guard(m_driverMutex);
    const XGetInputFn xgetInput = m_xgetInput.load();
    if (!xgetInput)
        return {};
    if (!m_isOpened.load()) {
        if (const XOpenFn xopen = m_xopen.load())
            m_isOpened.store(xopen(desktopWindowHandle()) == 0);
        // A pendant that did not open has no keys to read: the cycle counts
        // as a failed read and the open is tried again at the next one.
        if (!m_isOpened.load())
            return {};
    }
    unsigned char buffer[32] = {};
    unsigned char capacity = sizeof buffer;
    if (xgetInput(buffer, &capacity) != 0) {
        m_isOpened.store(false);
        return {};
    }
    QList<int> keys;
    for (int i = 0; i < 2; ++i) {
        // Codes arrive as signed bytes: those above 127 are negative and,
        // like every code outside 1 .. 31, have no key.
        const int code = static_cast<signed char>(buffer[i]);
        if (code >= 1 && code <= 31 && !keys.contains(code))
            keys.append(code);
    }
    return keys;
}

void PHB02Adaptor::dispatch(const std::array<KeyCall, 32> &table, int code)
{
    PHB02Interface *handler = m_handler.load();
    if (!handler || code < 1 || code > 31 || !table[code])
        return;
    // A key is judged when this thread reads it: what it sends carries the
    // ticket of this moment (a flow it begins takes its own with its look).
    flowticket::Carry key(JobControl::ins().stopCount() + 1, flowticket::Flow::PendantKey);
    (handler->*table[code])();
}

void PHB02Adaptor::run()
{
    const auto pause = [this](int ms) {
        // Short slices, so that stop does not wait out a whole period.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_runFlag.load() && std::chrono::steady_clock::now() < end)
            msleep(5);
        QCoreApplication::processEvents();
    };
    while (m_runFlag.load()) {
        if (!m_handler.load()) {
            pause(IdlePeriodMs);
            continue;
        }
        const QList<int> current = readKeys();
        if (!m_runFlag.load())
            break;
        QList<int> held, released, pressed;
        for (int code : current)
            if (m_lastKeys.contains(code))
                held.append(code);
        for (int code : m_lastKeys)
            if (!held.contains(code))
                released.append(code);
        for (int code : current)
            if (!held.contains(code))
                pressed.append(code);
        for (int code : released)
            dispatch(m_releaseTable, code);
        for (int code : pressed)
            dispatch(m_pressTable, code);
        for (int code : held)
            dispatch(m_heldTable, code);
        m_lastKeys = current;
        pause(PollPeriodMs);
    }
    // Leaving: every key still down comes up, so that a continuous jog it
    // started stops. Nothing is dispatched after this.
    const QList<int> down = m_lastKeys;
    m_lastKeys.clear();
    for (int code : down)
        dispatch(m_releaseTable, code);
}
