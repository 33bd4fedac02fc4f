#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

struct CapturedMessage;

// Records the messages the system logs while it is alive, so that a test can
// assert the operator texts ("补偿失败", ...). Messages still reach stderr.
// Captures nest: every live one records every message.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages() const;
    QStringList messages(QtMsgType type) const;
    // Those logged by a thread other than the application's.
    QStringList messagesFromOtherThreads() const;
    // True when some message contains text.
    bool contains(const QString &text) const;
    int count(const QString &text) const;
    void clear();

private:
    QVector<CapturedMessage> *m_messages;
};

// Installed once by the test main; forwards to the active LogCapture, if any.
void installTestMessageHandler();
