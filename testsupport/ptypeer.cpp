/*
 * Plays a serial device on the master side of a pseudo-terminal. The constructor starts a reader
 * thread that stores each chunk with its arrival time and answers status queries from a script; a
 * mutex guards what that thread shares with the test's calls. unplug() ends the thread before it
 * closes the descriptors.
 */
#include "ptypeer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A terminal starts in line mode, with echo and carriage returns turned into newlines; raw mode
// passes a query's "\r" through unchanged.
void makeRaw(int fd)
{
    termios t {};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

} // namespace

PtyPeer::PtyPeer()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return;
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLatin1(ptsname(m_master));
    m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY);
    makeRaw(m_slave);
    makeRaw(m_master);
    m_reader = std::thread([this] { readLoop(); });
}

PtyPeer::~PtyPeer()
{
    unplug();
}

void PtyPeer::unplug()
{
    m_stop = true;
    // Not joinable when the pair never opened or unplug() has already run, as when the destructor
    // follows a test's own call.
    if (m_reader.joinable())
        m_reader.join();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
}

void PtyPeer::setStatusReply(const QList<Chunk> &script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = script;
}

void PtyPeer::send(const QByteArray &bytes)
{
    if (m_master >= 0 && ::write(m_master, bytes.constData(), size_t(bytes.size())) < 0)
        return;
}

QByteArray PtyPeer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

QList<PtyPeer::Frame> PtyPeer::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

void PtyPeer::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
    m_frames.clear();
    m_scanned = 0;
}

void PtyPeer::readLoop()
{
    static const QByteArray query("STA\r");
    while (!m_stop) {
        pollfd p {m_master, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        char buffer[512];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        int queries = 0;
        QList<Chunk> script;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(buffer, int(n));
            m_frames.append({QByteArray(buffer, int(n)), std::chrono::steady_clock::now()});
            // The search resumes behind the last query found, not at the new chunk, so a query
            // split over two reads still counts: "ST" and then "A\r" give one.
            for (int at; (at = m_received.indexOf(query, m_scanned)) >= 0; m_scanned = at + query.size())
                ++queries;
            script = m_script;
        }
        // Answered from a copy with the lock released, so that the script's delays do not block
        // received() or frames().
        for (int q = 0; q < queries; ++q) {
            for (const Chunk &c : script) {
                if (c.delayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
                send(c.bytes);
            }
        }
    }
}
