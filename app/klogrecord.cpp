/*
 * Collects the program's Qt messages and spreads them over a text file, an SQLite table and two
 * signals. The installed handler forwards each message to handle(), which writes the text line at
 * once but keeps the row in memory until a batch is due. One mutex guards rows, file and database;
 * methods ending in Locked expect it to be held. init() must run before messages arrive here, and
 * deInit() writes the remaining rows.
 */
#include "klogrecord.h"

#include "platform/win/messagebox.h"
#include "settings/applicationthread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <cstdio>

const char *const KLogRecord::databaseFileName = "PranixLogRecord.db";
const char *const KLogRecord::connectionName = "PranixLogRecord";
const char *const KLogRecord::logFolderName = "log";

namespace {

// The instance whose handler is installed; messages go to it.
std::atomic<KLogRecord *> g_installed {nullptr};

const char *const createTable =
    "create table if not exists PranixLog ( dateTime varchar(25), level int, category varchar(12), message "
    "varchar(100) )";
const char *const insertRow = "insert into PranixLog values(?, ?, ?, ?)";

} // namespace

KLogRecord::KLogRecord(QObject *parent)
    : QObject(parent)
{ }

KLogRecord::~KLogRecord()
{
    if (m_handlerInstalled) {
        KLogRecord *self = this;
        // The previous handler comes back only if this instance is still the installed one. A
        // failed exchange overwrites its first argument, hence the local copy of this.
        if (g_installed.compare_exchange_strong(self, nullptr))
            qInstallMessageHandler(m_previousHandler);
    }
    // Called before the lock is taken below, because deInit locks the same non-recursive mutex. It
    // also closes the connection before removeDatabase drops it.
    deInit();
    QMutexLocker locker(&m_lock);
    m_textFile.close();
    if (m_initialised)
        QSqlDatabase::removeDatabase(QString::fromLatin1(connectionName));
}

KLogRecord *KLogRecord::ins()
{
    static KLogRecord *instance = onApplicationThread(new KLogRecord);
    return instance;
}

void KLogRecord::init()
{
    {
        QMutexLocker locker(&m_lock);
        if (m_initialised)
            return;
        // Set before the database is opened, so a failed open is not tried again by a later
        // init().
        m_initialised = true;

        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(connectionName));
        db.setDatabaseName(QString::fromLatin1(databaseFileName));
        m_databaseOpen = db.open();
        if (m_databaseOpen) {
            QSqlQuery(db).exec(QString::fromLatin1(createTable));
        }
        // The folder belongs to the working folder, so that no line is lost for
        // want of it wherever the program was started from.
        QDir here(QDir::currentPath());
        here.mkpath(QString::fromLatin1(logFolderName));
        m_logFolder = here.absoluteFilePath(QString::fromLatin1(logFolderName));
        openTextFileLocked(QDate::currentDate());

        // Installed after the database and file steps: a message they raise goes to the earlier
        // handler, not into handle(), which would wait for the lock held here.
        m_previousHandler = qInstallMessageHandler(&KLogRecord::messageHandler);
        m_handlerInstalled = true;
        g_installed.store(this);
    }
    // Shown after the lock is released, since a message logged on this thread while the box is
    // open needs that lock.
    if (!m_databaseOpen)
        pranixwin::messageBox(pranixwin::BoxIcon::Warning, QString(), QStringLiteral("日志数据库打开失败."));
}

void KLogRecord::deInit()
{
    QMutexLocker locker(&m_lock);
    closeLocked();
}

bool KLogRecord::emergencyDeInit(int timeoutMs)
{
    if (!m_lock.tryLock(timeoutMs))
        return false;
    closeLocked();
    m_lock.unlock();
    return true;
}

void KLogRecord::closeLocked()
{
    // A second close, such as the destructor's after deInit, ends here.
    if (!m_initialised || !m_databaseOpen)
        return;
    // Must come before m_databaseOpen is cleared, or flushLocked would return without writing the
    // rows. The text file stays open.
    flushLocked();
    QSqlDatabase::database(QString::fromLatin1(connectionName), false).close();
    m_databaseOpen = false;
}

int KLogRecord::pendingCount() const
{
    QMutexLocker locker(&m_lock);
    return m_pending.size();
}

void KLogRecord::flush()
{
    // Cleared before the rows are written, so a message passing the threshold from now on can
    // queue another flush. At worst that one finds nothing to write.
    m_flushQueued = false;
    QMutexLocker locker(&m_lock);
    flushLocked();
}

void KLogRecord::flushLocked()
{
    // With the database closed the rows stay in m_pending.
    if (!m_databaseOpen || m_pending.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(connectionName), false);
    db.transaction();
    // One prepared statement with bound values: a logged text is data, never SQL.
    QSqlQuery query(db);
    query.prepare(QString::fromLatin1(insertRow));
    for (const Row &row : qAsConst(m_pending)) {
        query.bindValue(0, row.dateTime);
        query.bindValue(1, row.level);
        query.bindValue(2, row.category);
        query.bindValue(3, row.message);
        query.exec();
    }
    db.commit();
    m_pending.clear();
}

QString KLogRecord::dailyFileName(const QDate &date)
{
    return QStringLiteral("%1-%2-%3_log.txt").arg(date.year()).arg(date.month()).arg(date.day());
}

QString KLogRecord::linePrefix(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return QStringLiteral("%1-%2-%3-%4:%5:%6")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

QString KLogRecord::rowDateTime(const QDateTime &time)
{
    // Zero-padded with the year first, so the rows sort by time as text: 7 June 2025, 9:05:03.040
    // gives "2025-06-07  09:05:03.040".
    return time.toString(QStringLiteral("yyyy-MM-dd  hh:mm:ss.zzz"));
}

bool KLogRecord::openTextFileLocked(const QDate &date)
{
    // QFile needs to be closed before its name changes.
    m_textFile.close();
    // Noted even if the open fails, so writeLineLocked does not retry for every line of that day.
    m_textFileDate = date;
    m_textFile.setFileName(QDir(m_logFolder).filePath(dailyFileName(date)));
    // Append keeps the lines of earlier runs on the same day.
    return m_textFile.open(QIODevice::ReadWrite | QIODevice::Append);
}

void KLogRecord::writeLineLocked(const QDateTime &now, const QString &text)
{
    if (m_logFolder.isEmpty())
        return;
    // A run that goes past midnight continues in the new day's file.
    if (now.date() != m_textFileDate)
        openTextFileLocked(now.date());
    if (!m_textFile.isOpen())
        return;
    QByteArray line = linePrefix(now).toLocal8Bit();
    line += " >> ";
    line += text.toUtf8();
    line += "\r\n";
    m_textFile.write(line);
    // Hands each line to the system at once, so it does not sit in the program's buffer if the
    // process dies.
    m_textFile.flush();
}

void KLogRecord::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (KLogRecord *log = g_installed.load())
        log->handle(type, context, text);
}

void KLogRecord::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QDateTime now = QDateTime::currentDateTime();
    bool queueFlush = false;
    {
        QMutexLocker locker(&m_lock);
        Row row;
        row.dateTime = rowDateTime(now);
        row.level = int(type);
        row.category = QString::fromLatin1(context.category ? context.category : "default");
        row.message = text;
        m_pending.append(row);
        writeLineLocked(now, text);
        // The connection belongs to the thread that opened it; other threads
        // hand the batch to it. A fatal message is written at once, since the
        // process ends after this call.
        const bool ownThread = QThread::currentThread() == thread();
        // With a threshold of 1000, the 1001st pending row starts the batch.
        if (type == QtFatalMsg || (m_pending.size() > flushThreshold && ownThread)) {
            flushLocked();
        } else if (m_pending.size() > flushThreshold && !m_flushQueued.exchange(true)) {
            queueFlush = true;
        }
    }
    if (queueFlush)
        QMetaObject::invokeMethod(this, "flush", Qt::QueuedConnection);

    // The signals go out after the lock is released, so a directly connected slot may itself log
    // or call pendingCount without blocking on it.
    switch (type) {
    case QtInfoMsg:
        emit notifyMessage(text);
        break;
    case QtWarningMsg:
    case QtCriticalMsg:
    case QtFatalMsg:
        emit notifyQmlWarning(text);
        break;
    case QtDebugMsg:
        std::fprintf(stdout, "%s\n", qUtf8Printable(text));
        std::fflush(stdout);
        break;
    }
}
