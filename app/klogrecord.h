#pragma once

#include <QDate>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

// The log of every message of the program: rows of the table "PranixLog" in
// "PranixLogRecord.db", lines of the daily text file in the folder "log", and
// the operator's message lines (information messages through notifyMessage,
// warnings and worse through notifyQmlWarning). Messages come from any thread;
// rows are written in batches, one transaction per batch, so that logging does
// not cost a transaction per message. Published to QML as "logRecord".
class KLogRecord : public QObject
{
    Q_OBJECT

public:
    static constexpr int flushThreshold = 1000; // rows pending before a batch is written
    static const char *const databaseFileName; // "PranixLogRecord.db"
    static const char *const connectionName; // "PranixLogRecord"
    static const char *const logFolderName; // "log"

    // One pending row.
    struct Row
    {
        QString dateTime; // "yyyy-MM-dd  hh:mm:ss.zzz", local time
        int level = 0; // 0 debug, 1 warning, 2 critical, 3 fatal, 4 information
        QString category;
        QString message;
    };

    explicit KLogRecord(QObject *parent = nullptr);
    ~KLogRecord() override;
    static KLogRecord *ins();

    // Opens the database in the working folder (creating the table), opens the
    // day's text file in "log" there (creating the folder) and installs the
    // message handler. Runs once; later calls do nothing.
    void init();
    // Writes the pending rows and closes the database; the handler stays, so
    // later messages still reach the text file and the message lines.
    void deInit();
    // deInit for a dying process: gives up when the log's lock is not had
    // within timeoutMs (the crashing thread may hold it). True when done.
    bool emergencyDeInit(int timeoutMs);

    int pendingCount() const;

    // Name of the daily text file: "2025-6-7_log.txt".
    static QString dailyFileName(const QDate &date);
    // Start of a line of the text file: "2025-6-7-9:5:3".
    static QString linePrefix(const QDateTime &time);
    static QString rowDateTime(const QDateTime &time);

    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);

public slots:
    // Writes the pending rows in one transaction.
    void flush();

signals:
    void notifyMessage(const QString &text);
    void notifyQmlWarning(const QString &text);

private:
    void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);
    // The caller holds m_lock.
    void flushLocked();
    void closeLocked();
    void writeLineLocked(const QDateTime &now, const QString &text);
    bool openTextFileLocked(const QDate &date);

    mutable QMutex m_lock; // the pending rows, the text file, the database
    bool m_initialised = false;
    bool m_databaseOpen = false;
    std::atomic<bool> m_flushQueued {false};
    QVector<Row> m_pending;
    QFile m_textFile;
    QDate m_textFileDate;
    QString m_logFolder; // absolute; empty until init
    QtMessageHandler m_previousHandler = nullptr;
    bool m_handlerInstalled = false;
};
