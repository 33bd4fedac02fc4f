// Messages through the installed log (batched rows, text file line per
// message) against inserting each row in a transaction of its own.
#include "app/klogrecord.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

namespace {

// Times two ways of storing a message, each in a temporary directory of its own. The first sends
// qInfo through the log between init and deInit; the second executes one prepared insert per
// message on an SQLite file. Set-up and shutdown lie outside both timed loops, so the figures
// cover only the work done per message.
void BM_LoggedMessages(benchmark::State &state)
{
    QTemporaryDir dir;
    // Any file opened by a relative path from here on lands in the temporary directory.
    QDir::setCurrent(dir.path());
    {
        KLogRecord log;
        log.init();
        int n = 0;
        for (auto _ : state)
            qInfo("message %d with a few words of text", ++n);
        log.deInit();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoggedMessages)->Unit(benchmark::kMicrosecond);

// The reference: the same row, committed on its own.
void BM_OneTransactionPerRow(benchmark::State &state)
{
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reference"));
        db.setDatabaseName(dir.filePath(QStringLiteral("reference.db")));
        db.open();
        QSqlQuery(db).exec(QStringLiteral("create table PranixLog ( dateTime varchar(25), level int, "
                                          "category varchar(12), message varchar(100) )"));
        QSqlQuery insert(db);
        // Prepared once, so parsing the SQL is not part of the time per row.
        insert.prepare(QStringLiteral("insert into PranixLog values(?, ?, ?, ?)"));
        int n = 0;
        for (auto _ : state) {
            insert.bindValue(0, QStringLiteral("2025-06-07  09:05:03.007"));
            insert.bindValue(1, 4);
            insert.bindValue(2, QStringLiteral("default"));
            insert.bindValue(3, QStringLiteral("message %1 with a few words of text").arg(++n));
            // With no transaction open, SQLite commits each insert by itself, and that commit
            // falls inside the timed loop.
            insert.exec();
        }
    }
    // Qt wants no open query or database handle on a connection being removed, hence the block
    // that ends db and insert first.
    QSqlDatabase::removeDatabase(QStringLiteral("reference"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneTransactionPerRow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
