/*
 * Formats each message once and hands it to the sink, the file and standard output as the switches
 * allow. One mutex covers the settings and the whole of Log, so a setter waits until a message in
 * progress is out everywhere.
 */
#include "logwriter.h"

#include "otvplatform.h"

#include <cstdarg>

namespace NS_ORV_OTV2 {

namespace {

constexpr size_t kTextBuffer = 2048; // bytes, as the callback expects

} // namespace

CLogWriter &CLogWriter::Instance()
{
    // Built on the first call, which the language makes safe between threads, and destroyed at
    // process exit.
    static CLogWriter writer;
    return writer;
}

CLogWriter::~CLogWriter()
{
    if (m_file)
        std::fclose(m_file);
}

const char *CLogWriter::LevelName(int level)
{
    switch (level) {
    case LevelInfo:
        return "INFO";
    case LevelWarning:
        return "WARNING";
    case LevelError:
        return "ERROR";
    case LevelFatal:
        return "FATAL";
    default:
        return "TEST";
    }
}

void CLogWriter::Log(int level, const char *format, ...)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool toSink = (m_switches & SwitchCallback) && m_sink;
    // Only the exact value 1 means off; 3 still writes to standard output.
    const bool off = m_switches == SwitchOff;
    const bool belowMin = level < m_minLevel;
    // The minimum level does not hold for the sink: with minimum 3, a level 1 message reaches the
    // sink but neither file nor standard output.
    if (off || (belowMin && !(m_switches & SwitchCallback)))
        return;
    const bool toOthers = !belowMin;

    const TLocalTime t = LocalTimeNow();
    char header[kTextBuffer];
    std::snprintf(header, sizeof header, "[%04d/%02d/%02d %02d:%02d:%02d][%s]", t.nYear, t.nMonth, t.nDay,
                  t.nHour, t.nMinute, t.nSecond, LevelName(level));

    char text[kTextBuffer];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 2047 characters, while length still reports the full size.
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0)
        text[0] = '\0';

    if (toSink) {
        // Runs with m_mutex held, so the sink must not call back into the log.
        m_sink->OnLogText(header, level);
        std::string message(text);
        // The newline is added only if text, newline and terminating zero fit 2048 bytes, so up to
        // a length of 2046.
        if (length >= 0 && size_t(length) + 1 < kTextBuffer)
            message += '\n';
        m_sink->OnLogText(message, level);
    }
    if (toOthers && (m_switches & SwitchFile) && m_file) {
        std::fprintf(m_file, "%s%s\n", header, text);
        std::fflush(m_file);
    }
    if (toOthers && (m_switches & SwitchStdout)) {
        std::fprintf(stdout, "%s%s\n", header, text);
        std::fflush(stdout);
    }
}

void CLogWriter::SetMinLevel(int level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_minLevel = level;
}

void CLogWriter::SetSwitches(int switches)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches = switches;
}

bool CLogWriter::SetFile(const char *path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The old file is closed even if the new one then fails to open.
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_name = path ? path : "";
    if (m_name.empty())
        return true;
    m_file = std::fopen(m_name.c_str(), "ab");
    return m_file != nullptr;
}

void CLogWriter::SetSink(ILogSink *sink)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = sink;
}

} // namespace NS_ORV_OTV2
