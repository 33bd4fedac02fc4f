#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>

// The text channel of one motion manager to its card: a lock that keeps a
// command and its reply together, a linked flag, three tries 2 ms apart for
// commands with a reply, and the link-lost latch KCutter::noLinkSuccess that
// silences every binding once a card stopped answering.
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

    // The card's reply, or "" when nothing was sent or nothing came back.
    QString getResponse(int card, const QString &command);
    void sendLine(int card, const QString &line);
    void fileDownload(int card, const QString &fileName);
    void fileUpload(int card, const QString &fileName, int mode);
    // A copy of the card's data block of the given kind; false when none came.
    bool dataUpload(int card, QByteArray &data, int kind);

private:
    QMutex m_mutex;
    std::atomic<bool> m_linked {false};
};
