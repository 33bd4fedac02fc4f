#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// A laser on a pseudo-terminal pair: the service opens the slave path as its
// serial port; the peer reads the master side on a thread of its own, records
// every chunk that arrives and answers each "STA\r" with its script.
class PtyPeer
{
public:
    struct Chunk
    {
        QByteArray bytes;
        int delayMs; // before this chunk is written
    };
    struct Frame
    {
        QByteArray bytes;
        std::chrono::steady_clock::time_point at;
    };

    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    bool isOpen() const { return m_master >= 0; }
    // The path the serial port opens, "/dev/pts/N".
    QString slavePath() const { return m_slavePath; }

    // The answer to every "STA\r"; an empty script keeps the laser silent.
    void setStatusReply(const QList<Chunk> &script);
    void setStatusReply(const QByteArray &reply) { setStatusReply(QList<Chunk>{{reply, 0}}); }
    // Writes bytes to the port at once.
    void send(const QByteArray &bytes);

    // Everything received so far, and the chunks as they came.
    QByteArray received() const;
    QList<Frame> frames() const;
    int count(const QByteArray &text) const { return received().count(text); }
    void clear();

    // Pulls the plug: both sides of the pair close under the open port.
    void unplug();

private:
    void readLoop();

    int m_master = -1;
    int m_slave = -1; // held, so that the master never sees a hang-up between opens
    QString m_slavePath;
    mutable std::mutex m_mutex;
    QByteArray m_received;
    QList<Frame> m_frames;
    QList<Chunk> m_script;
    int m_scanned = 0; // received bytes already searched for queries
    std::atomic<bool> m_stop {false};
    std::thread m_reader;
};

// Waits, running the event loop, until condition() holds or timeoutMs passes.
template<typename F> bool waitFor(F condition, int timeoutMs = 5000);

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template<typename F> bool waitFor(F condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}
