/*
 * Exercises the log recorder through ordinary Qt logging calls: once init() has run, they reach it
 * without being handed the object. A message goes to the daily text file and to a list of pending
 * rows, which move to the SQLite table when the batch overflows or the log is closed. The tests
 * read both stores back from the working folder. Their exact row counts hold only if that folder
 * has no log from an earlier test.
 */
#include "app/klogrecord.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

namespace {

struct StoredRow
{
    QString dateTime;
    int level;
    QString category;
    QString message;
};

// Reads the table through a connection of its own, as another program would.
QVector<StoredRow> storedRows()
{
    QVector<StoredRow> rows;
    {
        // The inner block destroys the query and the database handle before removeDatabase() runs;
        // Qt warns about a connection still in use otherwise. If opening fails, the result is
        // simply empty.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QString::fromLatin1(KLogRecord::databaseFileName));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("select dateTime, level, category, message from PranixLog"), db);
            while (query.next())
                rows.append({query.value(0).toString(), query.value(1).toInt(), query.value(2).toString(),
                             query.value(3).toString()});
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

QByteArray todaysTextLog()
{
    QFile file(QDir(QString::fromLatin1(KLogRecord::logFolderName))
                   .filePath(KLogRecord::dailyFileName(QDate::currentDate())));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(LogRecord, The1001stMessageWritesAllPendingRowsInOneBatch)
{
    KLogRecord log;
    log.init();
    // Messages 0 to 999 fill the list to the threshold of 1000 without a write. Message 1000
    // exceeds it, and all 1001 rows are then written together.
    for (int i = 0; i < KLogRecord::flushThreshold; ++i)
        qInfo("message %d", i);
    EXPECT_EQ(log.pendingCount(), 1000);
    EXPECT_TRUE(storedRows().isEmpty()) << "no row is written before the batch is full";
    qInfo("message %d", 1000);
    EXPECT_EQ(log.pendingCount(), 0);
    const QVector<StoredRow> rows = storedRows();
    ASSERT_EQ(rows.size(), 1001);
    EXPECT_EQ(rows.first().message, QStringLiteral("message 0"));
    EXPECT_EQ(rows.last().message, QStringLiteral("message 1000"));
}

// Regression: rows were inserted as SQL text, so a quote lost the row and a
// logged text could run its own SQL.
TEST(LogRecord, TextsWithQuotesAndSqlAreStoredUnchanged)
{
    // The third text would close a quoted SQL literal and drop the table if it were pasted into a
    // statement.
    const QStringList texts = {
        QStringLiteral("it's the operator's file"),
        QStringLiteral("\"double\" and 'single'"),
        QStringLiteral("x'); drop table PranixLog; --"),
        QStringLiteral("中文 '引号' 文本"),
        QStringLiteral("back\\slash %s %d"),
    };
    {
        KLogRecord log;
        log.init();
        for (const QString &text : texts)
            qWarning().noquote() << text;
        log.deInit();
    }
    const QVector<StoredRow> rows = storedRows();
    ASSERT_EQ(rows.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(rows[i].message, texts[i]);
}

TEST(LogRecord, RowsCarryLevelCategoryAndTime)
{
    {
        KLogRecord log;
        log.init();
        testing::internal::CaptureStdout();
        qDebug("debug text");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "debug text\n")
            << "debug messages go to standard output";
        qWarning("warning text");
        qCritical("critical text");
        qInfo("info text");
        log.deInit();
    }
    const QVector<StoredRow> rows = storedRows();
    ASSERT_EQ(rows.size(), 4);
    // These are Qt's QtMsgType values in the order logged above: debug 0, warning 1, critical 2,
    // info 4. Fatal holds 3, so the numbers skip it.
    const int levels[] = {0, 1, 2, 4};
    // Two spaces separate the date from the time, and the milliseconds have three digits.
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].level, levels[i]);
        EXPECT_EQ(rows[i].category, QStringLiteral("default"));
        EXPECT_TRUE(time.match(rows[i].dateTime).hasMatch()) << qPrintable(rows[i].dateTime);
    }
}

TEST(LogRecord, DailyFileNameAndLinePrefixHaveNoLeadingZeros)
{
    EXPECT_EQ(KLogRecord::dailyFileName(QDate(2025, 6, 7)), QStringLiteral("2025-6-7_log.txt"));
    EXPECT_EQ(KLogRecord::dailyFileName(QDate(2025, 12, 31)), QStringLiteral("2025-12-31_log.txt"));
    EXPECT_EQ(KLogRecord::linePrefix(QDateTime(QDate(2025, 6, 7), QTime(9, 5, 3))),
              QStringLiteral("2025-6-7-9:5:3"));
    EXPECT_EQ(KLogRecord::linePrefix(QDateTime(QDate(2025, 11, 17), QTime(23, 59, 58, 999))),
              QStringLiteral("2025-11-17-23:59:58"));
    // Unlike the text log's prefix, the row's time is padded: 7 ms becomes .007, so sorting the
    // column as text follows time.
    EXPECT_EQ(KLogRecord::rowDateTime(QDateTime(QDate(2025, 6, 7), QTime(9, 5, 3, 7))),
              QStringLiteral("2025-06-07  09:05:03.007"));
}

TEST(LogRecord, TextLogIsCreatedInTheWorkingFolderAndAppendedAcrossRuns)
{
    // A leftover folder would add earlier lines to the comparison at the end, so the test stops
    // here if there is one.
    ASSERT_FALSE(QDir(QString::fromLatin1(KLogRecord::logFolderName)).exists());
    for (const char *text : {"first run", "second run"}) {
        // The recorder is destroyed at the end of each pass, so the second one must append to the
        // existing file rather than replace it.
        KLogRecord log;
        log.init();
        qInfo("%s", text);
    }
    const QByteArray content = todaysTextLog();
    // Lines end in CR LF; splitting at the LF leaves the CR, which the pattern must match before
    // the end.
    const QRegularExpression line(
        QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}-\\d{1,2}:\\d{1,2}:\\d{1,2} >> (.*)\r$"));
    QStringList texts;
    for (const QString &l : QString::fromUtf8(content).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(l);
        EXPECT_TRUE(m.hasMatch()) << qPrintable(l);
        texts << m.captured(1);
    }
    EXPECT_EQ(texts, QStringList({QStringLiteral("first run"), QStringLiteral("second run")}));
}

TEST(LogRecord, InformationAndWarningsReachTheMessageLines)
{
    KLogRecord log;
    log.init();
    QStringList messages;
    QStringList warnings;
    // Connected before anything is logged, since signals are not replayed. Critical messages share
    // the warning signal, and debug messages raise neither.
    QObject::connect(&log, &KLogRecord::notifyMessage, [&](const QString &text) { messages << text; });
    QObject::connect(&log, &KLogRecord::notifyQmlWarning, [&](const QString &text) { warnings << text; });
    qInfo("shown");
    qWarning("warned");
    qCritical("critical");
    testing::internal::CaptureStdout();
    qDebug("only logged");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(messages, QStringList({QStringLiteral("shown")}));
    EXPECT_EQ(warnings, QStringList({QStringLiteral("warned"), QStringLiteral("critical")}));
}

TEST(LogRecord, DeInitBeforeInitAndTwiceIsHarmless)
{
    KLogRecord log;
    log.deInit();
    // Closing a log that was never opened must not create the database file.
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(KLogRecord::databaseFileName)));
    log.init();
    qInfo("one");
    log.deInit();
    log.deInit();
    qInfo("after the close"); // reaches the text file, not the database
    EXPECT_EQ(storedRows().size(), 1);
    EXPECT_TRUE(todaysTextLog().contains("after the close"));
}

// The database connection belongs to the thread that opened it; a full batch
// logged on a worker is written by that thread's event loop.
TEST(LogRecord, BatchFilledOnAWorkerIsWrittenByTheOwnerThread)
{
    KLogRecord log;
    log.init();
    QThread *worker = QThread::create([] {
        for (int i = 0; i <= KLogRecord::flushThreshold; ++i)
            qInfo("worker %d", i);
    });
    worker->start();
    // This thread blocks here and runs no events, so the full batch stays pending although 1001
    // messages exceed the threshold. The write happens only in processEvents() below.
    worker->wait();
    delete worker;
    EXPECT_EQ(log.pendingCount(), 1001);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.pendingCount(), 0);
    EXPECT_EQ(storedRows().size(), 1001);
}

TEST(LogRecord, EmergencyCloseWritesPendingRowsWhenTheLockIsFree)
{
    KLogRecord log;
    log.init();
    qInfo("before the crash");
    // One row is far below the batch threshold, so finding it in the table shows that the
    // emergency close wrote it.
    EXPECT_TRUE(log.emergencyDeInit(100));
    EXPECT_EQ(storedRows().size(), 1);
}
