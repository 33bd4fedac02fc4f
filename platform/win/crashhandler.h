#pragma once

#include <csignal>

namespace pranixwin {

// The shutdown steps that still make sense in a dying process. They run after
// the dump is written, under a watchdog, and must not wait on locks that the
// crashing thread may hold (try-locks with a time-out only).
using EmergencyStep = void (*)();

// Name of the dump, resolved against the working folder when the crash happens.
constexpr const char *crashDumpName = "log.dmp";
constexpr const char *crashNotice = "程序异常，请重新启动下吧！";
// s; the emergency steps get this long before the process is ended anyway.
constexpr unsigned emergencyLimitS = 20;

// Catches the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS,
// SIGTRAP): writes crashDumpName (signal, fault address, thread, backtrace and
// memory map; readable by the owner only), runs emergency (may be null),
// tells the operator, then ends the process with the same signal. Installing
// again replaces the emergency step.
void installCrashHandler(EmergencyStep emergency);

// Writes the dump text of a fatal signal to fd; only async-signal-safe calls.
void writeCrashDump(int fd, int signal, const siginfo_t *info);

} // namespace pranixwin
