#pragma once

#include <cstdint>
#include <string>

namespace NS_ORV_OTV2 {

// What the library takes from the operating system, in one place.

struct TLocalTime
{
    int nYear;
    int nMonth; // 1 ... 12
    int nDay;
    int nHour;
    int nMinute;
    int nSecond;
};

// Full path of the running program's executable; empty when unknown.
std::string ExecutablePath();
TLocalTime LocalTimeNow();
// ms since an arbitrary start, wrapping at 2^32 like the status ticks expect.
uint32_t TickCount();
void SleepMs(unsigned ms);

// Shows an operator message: to the log and to the host's handler, if any.
// Returns 1, the "OK" answer.
int ShowMessageBox(const char *caption, const char *text, int icon);

// The file name beside the executable: the executable's folder, a separator and
// the name. Without a known folder: a separator and the name.
std::string MakeProgramPath(const char *name);
// The same for a given executable path; the separator is the one the path uses.
std::string ProgramPathFor(const std::string &executable, const char *name);

} // namespace NS_ORV_OTV2
