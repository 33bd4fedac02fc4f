#pragma once

#include "waitfor.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// A device on a pseudo-terminal pair: the service opens the slave path as its
// serial port; the peer reads the master side on a thread of its own, records
// every chunk that arrives and answers each query it knows (a laser's
// "STA\r" unless told otherwise) with that query's script.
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
    void setStatusReply(const QList<Chunk> &script) { setReply("STA\r", script); }
    void setStatusReply(const QByteArray &reply) { setStatusReply(QList<Chunk>{{reply, 0}}); }
    // The answer to every query; an empty script answers nothing.
    void setReply(const QByteArray &query, const QList<Chunk> &script);
    void setReply(const QByteArray &query, const QByteArray &reply) { setReply(query, QList<Chunk>{{reply, 0}}); }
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
    struct Query
    {
        QByteArray text;
        QList<Chunk> script;
        int scanned = 0; // received bytes already searched for it
    };
    QList<Query> m_queries;
    std::atomic<bool> m_stop {false};
    std::thread m_reader;
};

