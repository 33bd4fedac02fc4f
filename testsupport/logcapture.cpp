/*
 * Hands each Qt log message to the buffers of all live captures, then prints it to stderr. A
 * capture's constructor adds its buffer to a shared list and its destructor takes it out. The
 * handler appends and the queries read under one mutex, so other threads may log while a test
 * reads. Nothing is recorded before installTestMessageHandler() has run.
 */
#include "logcapture.h"

#include <QCoreApplication>
#include <QThread>
#include <QVector>

#include <cstdio>
#include <mutex>

struct CapturedMessage
{
    QtMsgType type;
    QString text;
    bool fromMainThread;
};

namespace {

using Captured = CapturedMessage;

// A std::mutex, which ThreadSanitizer sees whole: handlers run on every thread.
std::mutex captureMutex;
QVector<QVector<Captured> *> live; // the buffers of the live captures

void testMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // Without an application object there is no thread to compare with; the message then counts as
    // the main thread's, and messagesFromOtherThreads() leaves it out.
    const QCoreApplication *app = QCoreApplication::instance();
    const bool mainThread = !app || QThread::currentThread() == app->thread();
    {
        std::lock_guard<std::mutex> lock(captureMutex);
        // A copy of its own: a shared one would be freed by the test's
        // thread through a reference count that Qt drops out of the sight of
        // ThreadSanitizer.
        for (QVector<Captured> *messages : live)
            messages->append({type, QString(msg.constData(), msg.size()), mainThread});
    }
    // Indexed by QtMsgType's numbers, in which info (4) comes after fatal (3); a type outside 0 to
    // 4 prints as debug.
    static const char *const names[] = {"debug", "warning", "critical", "fatal", "info"};
    const int index = type >= 0 && type <= 4 ? int(type) : 0;
    std::fprintf(stderr, "[%s] %s\n", names[index], msg.toLocal8Bit().constData());
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

LogCapture::LogCapture() : m_messages(new QVector<Captured>)
{
    std::lock_guard<std::mutex> lock(captureMutex);
    live.append(m_messages);
}

LogCapture::~LogCapture()
{
    std::lock_guard<std::mutex> lock(captureMutex);
    // Taken off the list before the delete, under one lock: a handler on another thread would
    // otherwise append to a freed buffer.
    live.removeOne(m_messages);
    delete m_messages;
}

QStringList LogCapture::messages() const
{
    std::lock_guard<std::mutex> lock(captureMutex);
    QStringList out;
    for (const Captured &c : *m_messages)
        out << c.text;
    return out;
}

QStringList LogCapture::messagesFromOtherThreads() const
{
    std::lock_guard<std::mutex> lock(captureMutex);
    QStringList out;
    for (const Captured &c : *m_messages)
        if (!c.fromMainThread)
            out << c.text;
    return out;
}

QStringList LogCapture::messages(QtMsgType type) const
{
    std::lock_guard<std::mutex> lock(captureMutex);
    QStringList out;
    for (const Captured &c : *m_messages)
        if (c.type == type)
            out << c.text;
    return out;
}

bool LogCapture::contains(const QString &text) const
{
    return count(text) > 0;
}

// Counts messages, not occurrences: "abab" and "ab" give 2 for "ab".
int LogCapture::count(const QString &text) const
{
    std::lock_guard<std::mutex> lock(captureMutex);
    int n = 0;
    for (const Captured &c : *m_messages)
        if (c.text.contains(text))
            ++n;
    return n;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(captureMutex);
    m_messages->clear();
}

void installTestMessageHandler()
{
    qInstallMessageHandler(testMessageHandler);
}
