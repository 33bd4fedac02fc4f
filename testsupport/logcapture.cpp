#include "logcapture.h"

#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <cstdio>

struct CapturedMessage
{
    QtMsgType type;
    QString text;
};

namespace {

using Captured = CapturedMessage;

QMutex captureMutex;
QVector<QVector<Captured> *> live; // the buffers of the live captures

void testMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    {
        QMutexLocker lock(&captureMutex);
        for (QVector<Captured> *messages : live)
            messages->append({type, msg});
    }
    static const char *const names[] = {"debug", "warning", "critical", "fatal", "info"};
    const int index = type >= 0 && type <= 4 ? int(type) : 0;
    std::fprintf(stderr, "[%s] %s\n", names[index], msg.toLocal8Bit().constData());
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

LogCapture::LogCapture() : m_messages(new QVector<Captured>)
{
    QMutexLocker lock(&captureMutex);
    live.append(m_messages);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&captureMutex);
    live.removeOne(m_messages);
    delete m_messages;
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&captureMutex);
    QStringList out;
    for (const Captured &c : *m_messages)
        out << c.text;
    return out;
}

QStringList LogCapture::messages(QtMsgType type) const
{
    QMutexLocker lock(&captureMutex);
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

int LogCapture::count(const QString &text) const
{
    QMutexLocker lock(&captureMutex);
    int n = 0;
    for (const Captured &c : *m_messages)
        if (c.text.contains(text))
            ++n;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&captureMutex);
    m_messages->clear();
}

void installTestMessageHandler()
{
    qInstallMessageHandler(testMessageHandler);
}
