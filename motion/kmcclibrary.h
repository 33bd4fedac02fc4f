#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

// The text channel of one motion manager to its card: the card's lock that
// keeps a command and its reply together, a linked flag, three tries 2 ms apart for
// commands with a reply, and a link-lost latch that silences this binding once
// its card stopped answering. KCutter::noLinkSuccess shows the latches of all
// bindings together, so a silent card never silences the other one's stops.
class KMccLibrary
{
public:
    KMccLibrary();
    ~KMccLibrary();
    KMccLibrary(const KMccLibrary &) = delete;
    KMccLibrary &operator=(const KMccLibrary &) = delete;

    bool open(int card, const QString &ip, int timeoutMs);
    void close(int card);
    bool linked() const { return m_linked.load(); }

    // This card stopped answering; set after three failed tries, or by the
    // manager when its card did not open at start-up.
    bool linkLost() const { return m_linkLost.load(); }
    void setLinkLost(bool lost);

    // The card's reply, or "" when nothing was sent or nothing came back.
    // With lockTimeoutMs >= 0 a lock still held after that long (a thread that
    // died inside a command) gives "" rather than waiting for ever.
    // mayWrite, when given, is asked with the card in hand right before the
    // command is written: false sends nothing.
    QString getResponse(int card, const QString &command, int lockTimeoutMs = -1,
                        const std::function<bool()> &mayWrite = {});
    void sendLine(int card, const QString &line);
    // One try of a command that switches the laser off, also while the latch
    // is set: a card whose replies fail may still hear it. Waits at most
    // doorLockMs for a command in progress.
    void laserOffDoor(int card, const QString &command);
    void fileDownload(int card, const QString &fileName);
    void fileUpload(int card, const QString &fileName, int mode);
    // A copy of the card's data block of the given kind; false when none came.
    bool dataUpload(int card, QByteArray &data, int kind);

    // The lock of a card number: every binding and every direct user of that
    // card (the height controller on card 2) holds it around its library
    // call, so that no two exchanges with one card interleave.
    static QMutex &cardMutex(int card);

private:
    std::atomic<bool> m_linked {false};
    std::atomic<bool> m_linkLost {false};
};
