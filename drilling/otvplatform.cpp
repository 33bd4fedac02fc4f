/*
 * Wraps the few system services the library needs and passes operator messages on. A message goes
 * first to the log and then to a handler set by the host; handler and context share one mutex, so
 * a reader gets them as a matching pair. The path helpers turn the running executable's path into
 * the path of a file beside it.
 */
#include "otvplatform.h"

#include "logwriter.h"
#include "otvhost.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include <climits>
#include <unistd.h>

namespace NS_ORV_OTV2 {

namespace {

// The handler is set by the host's GUI thread and read by the flying thread.
std::mutex handlerMutex;
TMessageBoxHandler messageHandler = nullptr;
void *messageContext = nullptr;

int logLevelOfIcon(int icon)
{
    switch (icon) {
    case MsgIconError:
        return CLogWriter::LevelError;
    case MsgIconWarning:
        return CLogWriter::LevelWarning;
    default:
        return CLogWriter::LevelInfo;
    }
}

} // namespace

void CHostMessages::SetMessageBoxHandler(TMessageBoxHandler handler, void *context)
{
    std::lock_guard<std::mutex> lock(handlerMutex);
    messageHandler = handler;
    messageContext = context;
}

std::string ExecutablePath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. An
    // error or an empty result gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    return std::string(buffer, size_t(n));
}

TLocalTime LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    ::localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

uint32_t TickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Narrowing to 32 bits makes the count wrap after about 49.7 days; the unsigned difference of
    // two ticks stays right across one wrap.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void SleepMs(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int ShowMessageBox(const char *caption, const char *text, int icon)
{
    CLogWriter::Instance().Log(logLevelOfIcon(icon), "[%s]%s", caption ? caption : "", text ? text : "");
    TMessageBoxHandler handler;
    void *context;
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        handler = messageHandler;
        context = messageContext;
    }
    // Called outside the lock: the host may block here until the operator answers.
    if (handler)
        handler(context, caption ? caption : "", text ? text : "", icon);
    return 1;
}

std::string ProgramPathFor(const std::string &executable, const char *name)
{
    // Accepts both separators and keeps the one it finds: /opt/app/run with a.ini gives
    // /opt/app/a.ini.
    const size_t cut = executable.find_last_of("/\\");
    if (cut == std::string::npos)
        return std::string("/") + name;
    return executable.substr(0, cut + 1) + name;
}

std::string MakeProgramPath(const char *name)
{
    return ProgramPathFor(ExecutablePath(), name);
}

} // namespace NS_ORV_OTV2
