#pragma once

#include <cstdio>
#include <string>

namespace NS_ORV_OTV2 {

// The line rule of the library's text readers: carriage returns and line feeds
// before the first character are skipped, one after it ends the line, and a
// zero byte ends the line and the reading. Every other byte, 0xFF included, is
// text. next() gives the next byte (0 ... 255) or -1 at the real end.
// Returns true when characters were appended; ended is set at a zero byte.
template<class NextByte> bool ReadLineWith(NextByte next, std::string &line, bool &ended)
{
    bool any = false;
    while (!ended) {
        const int c = next();
        if (c < 0)
            break;
        if (c == 0) {
            ended = true;
            break;
        }
        if (c == '\r' || c == '\n') {
            if (any)
                break;
            continue;
        }
        line += char(c);
        any = true;
    }
    return any;
}

class CVirtualFile
{
public:
    virtual ~CVirtualFile() = default;
    virtual int Open() = 0;
    virtual bool ReadLine(std::string &line) = 0;
    virtual int WriteText(const char *text) = 0;
    virtual void Close() = 0;
    virtual std::string GetName() const = 0;
};

// A file over the C runtime's streams, binary (no line-end translation).
// Written files appear whole or not at all: writing goes to a temporary file
// beside the target, which Close puts in place only when every write succeeded.
class CStdFile : public CVirtualFile
{
public:
    enum Mode { ModeRead = 0, ModeWrite = 1, ModeAppend = 2 };

    CStdFile(const std::string &name, int mode);
    ~CStdFile() override;
    CStdFile(const CStdFile &) = delete;
    CStdFile &operator=(const CStdFile &) = delete;

    int Open() override;
    bool ReadLine(std::string &line) override;
    int WriteText(const char *text) override;
    void Close() override;
    std::string GetName() const override { return m_name; }

    int WriteBytes(const char *data, unsigned length);
    // Reads up to length bytes; the count read.
    size_t ReadBytes(char *data, size_t length);
    // Close with its outcome: for a written file, whether it is now in place.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Discard();
    bool IsOpen() const { return m_file != nullptr; }

private:
    std::FILE *m_file = nullptr;
    std::string m_name;
    int m_mode;
    std::string m_tempName; // write mode: where the text goes until Commit
    bool m_failed = false; // a write was incomplete
    bool m_ended = false; // a zero byte ended the reading
};

} // namespace NS_ORV_OTV2
