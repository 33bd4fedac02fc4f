#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace NS_ORV_OTV2 {

// Receives the log's texts when the callback switch is on.
class ILogSink
{
public:
    virtual ~ILogSink() = default;
    virtual void OnLogText(const std::string &text, int level) = 0;
};

// The process-wide log of the library. Every line is "[time][LEVEL]message";
// by default it goes to standard output only.
class CLogWriter
{
public:
    enum Level { LevelInfo = 1, LevelWarning = 2, LevelError = 3, LevelFatal = 4 };
    enum Switch { SwitchOff = 1, SwitchStdout = 2, SwitchFile = 4, SwitchCallback = 8 };

    static CLogWriter &Instance();

    void Log(int level, const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;

    void SetMinLevel(int level);
    // 1 turns all output off; otherwise a combination of the switch flags.
    void SetSwitches(int switches);
    // Appends to this file while the file switch is on; empty closes it.
    bool SetFile(const char *path);
    // Not owned; null removes it.
    void SetSink(ILogSink *sink);

    static const char *LevelName(int level);

private:
    CLogWriter() = default;
    ~CLogWriter();

    std::mutex m_mutex; // the planning thread logs while the host may reconfigure
    int m_minLevel = 0;
    int m_switches = SwitchStdout;
    std::string m_name;
    std::FILE *m_file = nullptr;
    ILogSink *m_sink = nullptr;
};

} // namespace NS_ORV_OTV2
