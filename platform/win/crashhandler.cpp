#include "crashhandler.h"

#include "messagebox.h"

#include <QString>

#include <atomic>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pranixwin {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
constexpr int maxFrames = 64;
constexpr size_t altStackBytes = 64 * 1024;

std::atomic<EmergencyStep> g_emergency {nullptr};
std::atomic<bool> g_entered {false};

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGSYS:
        return "SIGSYS";
    case SIGTRAP:
        return "SIGTRAP";
    default:
        return "?";
    }
}

// write() until done or failed; the dump is best effort.
void put(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= size_t(n);
    }
}

void put(int fd, const char *text)
{
    put(fd, text, std::strlen(text));
}

void putNumber(int fd, unsigned long long value, unsigned base)
{
    char digits[32];
    int i = int(sizeof(digits));
    do {
        digits[--i] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && i > 0);
    if (base == 16)
        put(fd, "0x");
    put(fd, digits + i, sizeof(digits) - size_t(i));
}

void copyFile(int fd, const char *path)
{
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        put(fd, "(unavailable)\n");
        return;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(in, buffer, sizeof(buffer))) > 0)
        put(fd, buffer, size_t(n));
    ::close(in);
}

void writeDumpFile(int signal, const siginfo_t *info)
{
    const int fd =
        ::open(crashDumpName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    // An older dump may have been made readable by others; this one holds memory.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    writeCrashDump(fd, signal, info);
    ::fsync(fd);
    ::close(fd);
}

void tellOperator()
{
    put(STDERR_FILENO, crashNotice);
    put(STDERR_FILENO, "\n");
    // Only the GUI thread may show a box; elsewhere the line above must do.
    if (boxesCanBeShown())
        messageBox(BoxIcon::Critical, QString(), QString::fromUtf8(crashNotice));
}

void onFatalSignal(int signal, siginfo_t *info, void *)
{
    // A second fatal signal while handling the first (another thread, or a
    // fault inside the emergency steps) ends the process at once.
    if (g_entered.exchange(true)) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    writeDumpFile(signal, info);

    // A hung emergency step must not keep the process alive: SIGALRM's
    // default action ends it.
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(emergencyLimitS);
    if (EmergencyStep step = g_emergency.load())
        step();
    ::alarm(0);

    tellOperator();

    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

} // namespace

void writeCrashDump(int fd, int signal, const siginfo_t *info)
{
    put(fd, "Pranix crash dump\nsignal: ");
    putNumber(fd, unsigned(signal), 10);
    put(fd, " (");
    put(fd, signalName(signal));
    put(fd, ")\n");
    if (info) {
        put(fd, "code: ");
        putNumber(fd, (unsigned long long)(long long)info->si_code, 10);
        put(fd, "\naddress: ");
        putNumber(fd, (unsigned long long)(uintptr_t)info->si_addr, 16);
        put(fd, "\n");
    }
    put(fd, "process: ");
    putNumber(fd, unsigned(::getpid()), 10);
    put(fd, "\nthread: ");
    putNumber(fd, (unsigned long long)::syscall(SYS_gettid), 10);
    put(fd, "\ntime: ");
    putNumber(fd, (unsigned long long)::time(nullptr), 10);
    put(fd, " s since 1970\n\nbacktrace:\n");
    void *frames[maxFrames];
    const int count = ::backtrace(frames, maxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    put(fd, "\nmemory map:\n");
    copyFile(fd, "/proc/self/maps");
    put(fd, "\nend of dump\n");
}

void installCrashHandler(EmergencyStep emergency)
{
    g_emergency.store(emergency);

    static bool installed = false;
    if (installed)
        return;
    installed = true;

    // backtrace() loads its unwinder on first use, which is not safe inside a
    // signal handler; use it once now.
    void *frames[2];
    ::backtrace(frames, 2);

    // A stack overflow leaves no stack for the handler; give it its own.
    static char *altStack = new char[altStackBytes];
    stack_t stack {};
    stack.ss_sp = altStack;
    stack.ss_size = altStackBytes;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action
    {
    };
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : fatalSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace pranixwin
