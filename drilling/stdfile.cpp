/*
 * Reads and writes files through C streams, with write mode going to a temporary file that is
 * renamed over the target at the end. Opening again, closing, discarding and destroying all finish
 * through Commit, which renames or deletes that file. The failure flag set by writes and by
 * Discard decides which.
 */
#include "stdfile.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NS_ORV_OTV2 {

CStdFile::CStdFile(const std::string &name, int mode)
    : m_name(name)
    , m_mode(mode)
{ }

CStdFile::~CStdFile()
{
    Close();
}

int CStdFile::Open()
{
    Close();
    m_failed = false;
    m_ended = false;
    if (m_mode == ModeRead) {
        m_file = std::fopen(m_name.c_str(), "rb");
    } else if (m_mode == ModeAppend) {
        m_file = std::fopen(m_name.c_str(), "ab");
    } else {
        if (m_name.empty())
            return 0;
        std::vector<char> pattern(m_name.begin(), m_name.end());
        const char suffix[] = ".XXXXXX";
        // The array size counts the closing zero byte, which mkstemp needs to find the end of the
        // pattern.
        pattern.insert(pattern.end(), suffix, suffix + sizeof suffix);
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return 0;
        m_tempName = pattern.data();
        // mkstemp makes the file private; give it the usual permissions.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        m_file = ::fdopen(fd, "wb");
        if (!m_file) {
            ::close(fd);
            ::unlink(m_tempName.c_str());
            m_tempName.clear();
        }
    }
    return m_file ? 1 : 0;
}

bool CStdFile::ReadLine(std::string &line)
{
    if (!m_file)
        return false;
    std::FILE *file = m_file;
    // The end flag lives in the object, so after a zero byte further calls return false until the
    // file is opened again.
    return ReadLineWith([file] { return std::getc(file); }, line, m_ended);
}

int CStdFile::WriteText(const char *text)
{
    if (!m_file || !text)
        return 0;
    const size_t length = std::strlen(text);
    const size_t written = std::fwrite(text, 1, length, m_file);
    if (written != length)
        m_failed = true;
    // Returns 0 for an empty text without marking a failure, and 1 for a partial write, which only
    // Commit reports.
    return written > 0 ? 1 : 0;
}

int CStdFile::WriteBytes(const char *data, unsigned length)
{
    if (!m_file)
        return 0;
    // With a length of 0 fwrite returns 0 as well, hence the second condition.
    if (std::fwrite(data, length, 1, m_file) != 1 && length > 0) {
        m_failed = true;
        return 0;
    }
    return 1;
}

size_t CStdFile::ReadBytes(char *data, size_t length)
{
    return m_file ? std::fread(data, 1, length, m_file) : 0;
}

bool CStdFile::Commit()
{
    if (!m_file)
        return false;
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file) && !m_failed;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (!m_tempName.empty() && ok)
        ok = ::fsync(::fileno(m_file)) == 0;
    // fclose stands first so that the stream is closed even after an earlier failure.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (m_tempName.empty())
        return ok;
    if (ok)
        ok = std::rename(m_tempName.c_str(), m_name.c_str()) == 0;
    if (!ok)
        ::unlink(m_tempName.c_str());
    m_tempName.clear();
    return ok;
}

void CStdFile::Close()
{
    Commit();
}

void CStdFile::Discard()
{
    // The flag makes Commit delete the temporary file instead of renaming it.
    m_failed = true;
    Commit();
}

} // namespace NS_ORV_OTV2
