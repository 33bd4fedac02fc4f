#include "kmcclibrary.h"

#include "kmccentrypoints.h"
#include "settings/cuttersettings.h"
#include "settings/propertystore.h"

#include <QDebug>
#include <QFile>
#include <QList>
#include <QMutexLocker>
#include <QTextCodec>
#include <QThread>

#include <mutex>

namespace {

constexpr int kTries = 3;
constexpr int kRetryPauseMs = 2;

QFile &cmdFile()
{
    static QFile file(QStringLiteral("cmd.txt"));
    return file;
}

QFile &cncFile()
{
    static QFile file(QStringLiteral("cnc.txt"));
    return file;
}

QMutex &filesMutex()
{
    static QMutex mutex;
    return mutex;
}

// Bindings alive: the library stays loaded until the last one goes, so that
// no manager's thread calls into an unloaded library.
std::atomic<int> bindings {0};

// Every live binding, for the job controller's view of all latches.
settingsstore::Mutex &registryMutex()
{
    static settingsstore::Mutex mutex;
    return mutex;
}

QList<const KMccLibrary *> &registry()
{
    static QList<const KMccLibrary *> list;
    return list;
}

// noLinkSuccess is the OR of the live bindings' latches. Worked out and written
// under the registry's lock, so that two cards latching at once leave it true.
void publishLatches()
{
    settingsstore::Lock lock(registryMutex());
    bool any = false;
    for (const KMccLibrary *binding : qAsConst(registry()))
        any = any || binding->linkLost();
    cutterSettings().set_noLinkSuccess(any);
}

constexpr int kCardLocks = 16; // card numbers above share the last lock

QByteArray gb18030(const QString &text)
{
    QTextCodec *codec = QTextCodec::codecForName("GB18030");
    return codec ? codec->fromUnicode(text) : text.toLocal8Bit();
}

} // namespace

KMccLibrary::KMccLibrary()
{
    {
        QMutexLocker lock(&filesMutex());
        // Created, or truncated to empty; nothing is written to them.
        for (QFile *f : {&cmdFile(), &cncFile()}) {
            if (f->isOpen())
                f->close();
            f->open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
    }
    ++bindings;
    {
        settingsstore::Lock lock(registryMutex());
        registry().append(this);
    }
    loadMccLibrary();
}

KMccLibrary::~KMccLibrary()
{
    {
        settingsstore::Lock lock(registryMutex());
        registry().removeAll(this);
    }
    {
        QMutexLocker lock(&filesMutex());
        cmdFile().close();
        cncFile().close();
    }
    if (--bindings == 0)
        unloadMccLibrary();
}

QMutex &KMccLibrary::cardMutex(int card)
{
    static QMutex locks[kCardLocks];
    return locks[qBound(0, card, kCardLocks - 1)];
}

bool KMccLibrary::open(int card, const QString &ip, int timeoutMs)
{
    const QByteArray address = ip.toLatin1();
    QMutexLocker lock(&cardMutex(card));
    mccCall(&KMccEntryPoints::mcc_close, card);
    mccCall(&KMccEntryPoints::mcc_config, card, 1, timeoutMs, address.constData());
    m_linked = mccCall(&KMccEntryPoints::mcc_open, card) != -1;
    return m_linked;
}

void KMccLibrary::close(int card)
{
    QMutexLocker lock(&cardMutex(card));
    mccCall(&KMccEntryPoints::mcc_close, card);
    m_linked = false;
}

void KMccLibrary::setLinkLost(bool lost)
{
    m_linkLost = lost;
    publishLatches();
}

QString KMccLibrary::getResponse(int card, const QString &command, int lockTimeoutMs,
                                 const std::function<bool()> &mayWrite)
{
    if (m_linkLost || !m_linked || command.isEmpty())
        return QString();
    QMutex &mutex = cardMutex(card);
    std::unique_lock<QMutex> lock(mutex, std::defer_lock);
    if (lockTimeoutMs < 0) {
        lock.lock();
    } else if (mutex.tryLock(lockTimeoutMs)) {
        lock = std::unique_lock<QMutex>(mutex, std::adopt_lock);
    } else {
        qWarning().noquote() << QStringLiteral("板卡 %1 忙，未发送：%2").arg(card).arg(command);
        return QString();
    }
    if (m_linkLost || (mayWrite && !mayWrite()))
        return QString();
    const QByteArray text = command.toUtf8();
    for (int attempt = 0; attempt < kTries; ++attempt) {
        char reply[MccReplySize] = {};
        if (mccCall(&KMccEntryPoints::mcc_get_response, card, text.constData(), reply, MccReplySize) == 0) {
            // A reply that filled the buffer without its NUL is read up to the end.
            return QString::fromUtf8(reply, int(qstrnlen(reply, MccReplySize)));
        }
        if (attempt + 1 < kTries)
            QThread::msleep(kRetryPauseMs);
    }
    setLinkLost(true);
    qInfo().noquote() << QStringLiteral("板卡 %1 连接不上").arg(card);
    return QString();
}

void KMccLibrary::laserOffDoor(int card, const QString &command)
{
    constexpr int doorLockMs = 100;
    QMutex &mutex = cardMutex(card);
    if (!m_linked || !mutex.tryLock(doorLockMs))
        return;
    const QByteArray text = command.toUtf8();
    char reply[MccReplySize] = {};
    mccCall(&KMccEntryPoints::mcc_get_response, card, text.constData(), reply, MccReplySize);
    mutex.unlock();
}

void KMccLibrary::sendLine(int card, const QString &line)
{
    if (m_linkLost || !m_linked || line.isEmpty())
        return;
    QMutexLocker lock(&cardMutex(card));
    const QByteArray text = line.toUtf8();
    mccCall(&KMccEntryPoints::mcc_send_line, card, text.constData());
}

void KMccLibrary::fileDownload(int card, const QString &fileName)
{
    if (m_linkLost)
        return;
    const QByteArray name = gb18030(fileName);
    mccCall(&KMccEntryPoints::mcc_file_download, card, name.constData(), 0, 0);
}

void KMccLibrary::fileUpload(int card, const QString &fileName, int mode)
{
    if (m_linkLost)
        return;
    const QByteArray name = gb18030(fileName);
    mccCall(&KMccEntryPoints::mcc_file_upload, card, name.constData(), mode, 0, 0);
}

bool KMccLibrary::dataUpload(int card, QByteArray &data, int kind)
{
    // The card's block lives until its next upload: copy it under the lock
    // rather than keep a pointer into it.
    QMutexLocker lock(&cardMutex(card));
    const char *block = nullptr;
    int length = 0;
    if (mccCall(&KMccEntryPoints::mcc_data_upload, card, &block, &length, kind, 0, 0) != 0 || length < 0 ||
        (length > 0 && !block)) {
        data.clear();
        return false;
    }
    data = QByteArray(block, length);
    return true;
}
