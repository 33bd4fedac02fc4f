/*
 * Shared helpers for the tests: a sink that captures the library's log, byte-exact file access and
 * a flat copy of a drill's path. LibraryLog hooks itself into the process-wide log writer for as
 * long as it lives.
 */
#pragma once

#include "logwriter.h"
#include "otvdrill.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Collects what the library logs while it is alive; nothing reaches stdout.
class LibraryLog : public NS_ORV_OTV2::ILogSink
{
public:
    // There is one sink for the whole process, so these objects must not overlap: the end of one
    // unhooks the other.
    LibraryLog()
    {
        auto &log = NS_ORV_OTV2::CLogWriter::Instance();
        log.SetSink(this);
        log.SetSwitches(NS_ORV_OTV2::CLogWriter::SwitchCallback);
    }
    ~LibraryLog() override
    {
        auto &log = NS_ORV_OTV2::CLogWriter::Instance();
        log.SetSink(nullptr);
        log.SetSwitches(NS_ORV_OTV2::CLogWriter::SwitchStdout);
    }
    void OnLogText(const std::string &text, int level) override
    {
        // Both vectors grow together, so levels[i] belongs to texts[i].
        texts.push_back(text);
        levels.push_back(level);
    }
    bool contains(const std::string &part) const
    {
        for (const std::string &t : texts)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> texts;
    std::vector<int> levels;
};

inline void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file that cannot be opened reads as an empty string.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One path point as plain values, for comparing paths.
struct Pt
{
    double x, y;
    int type;
    double cx, cy;
};

inline std::vector<Pt> pathOf(const NS_ORV_OTV2::CDrill &drill)
{
    std::vector<Pt> out;
    for (const auto &e : drill.dqElems)
        out.push_back({e->fX, e->fY, e->nType, e->fCx, e->fCy});
    return out;
}
