#include "kquitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int quitSignals[] = {SIGTERM, SIGINT};
// Set by the handler (lock-free, so safe there); read by start-up steps that
// run no event loop.
std::atomic<bool> g_quitSignalled {false};
static_assert(std::atomic<bool>::is_always_lock_free, "written in a signal handler");

void onQuitSignal(int signal)
{
    g_quitSignalled.store(true);
    const char byte = char(signal);
    const int saved = errno;
    if (::write(g_pipe[0], &byte, 1) < 0) {
        // Nothing to do in a signal handler; the pipe is full, so a quit is pending.
    }
    errno = saved;
}

} // namespace

void KQuitSignals::catchEarly()
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[0], F_SETFL, O_NONBLOCK);

    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

KQuitSignals::KQuitSignals(QObject *parent)
    : QObject(parent)
{
    catchEarly();
    if (g_pipe[1] < 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KQuitSignals::onSignal);
}

KQuitSignals::~KQuitSignals()
{
    if (!m_notifier)
        return;
    for (int signal : quitSignals)
        ::signal(signal, SIG_DFL);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

bool KQuitSignals::quitRequested() const
{
    return g_quitSignalled.load();
}

void KQuitSignals::onSignal()
{
    char byte = 0;
    if (::read(g_pipe[1], &byte, 1) == 1)
        QCoreApplication::exit(0);
}
