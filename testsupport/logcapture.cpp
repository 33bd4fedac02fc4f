#include "logcapture.h"

#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <cstdio>

namespace {

struct Captured
{
    QtMsgType type;
    QString text;
};

QMutex captureMutex;
QVector<Captured> *active = nullptr;

void testMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    {
        QMutexLocker lock(&captureMutex);
        if (active)
            active->append({type, msg});
    }
    static const char *const names[] = {"debug", "warning", "critical", "fatal", "info"};
    const int index = type >= 0 && type <= 4 ? int(type) : 0;
    std::fprintf(stderr, "[%s] %s\n", names[index], msg.toLocal8Bit().constData());
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&captureMutex);
    active = new QVector<Captured>;
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&captureMutex);
    delete active;
    active = nullptr;
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&captureMutex);
    QStringList out;
    for (const Captured &c : *active)
        out << c.text;
    return out;
}

QStringList LogCapture::messages(QtMsgType type) const
{
    QMutexLocker lock(&captureMutex);
    QStringList out;
    for (const Captured &c : *active)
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
    for (const Captured &c : *active)
        if (c.text.contains(text))
            ++n;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&captureMutex);
    active->clear();
}

void installTestMessageHandler()
{
    qInstallMessageHandler(testMessageHandler);
}
