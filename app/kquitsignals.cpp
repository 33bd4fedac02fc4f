#include "kquitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int quitSignals[] = {SIGTERM, SIGINT};

void onQuitSignal(int signal)
{
    const char byte = char(signal);
    const int saved = errno;
    if (::write(g_pipe[0], &byte, 1) < 0) {
        // Nothing to do in a signal handler; the pipe is full, so a quit is pending.
    }
    errno = saved;
}

} // namespace

KQuitSignals::KQuitSignals(QObject *parent)
    : QObject(parent)
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[0], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KQuitSignals::onSignal);

    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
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

void KQuitSignals::onSignal()
{
    char byte = 0;
    if (::read(g_pipe[1], &byte, 1) == 1)
        QCoreApplication::exit(0);
}
