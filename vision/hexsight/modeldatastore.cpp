/*
 * Keeps contour point counts in an SQLite file and reads them back as two lists split by the Exist
 * column. Both public functions get their connection from store, which opens it on demand, and put
 * the quoted model name into the SQL text. Writing replaces a table's rows within one transaction.
 */
#include "vision/hexsight/modeldatastore.h"

#include "vision/modelfiles.h"

#include <QDir>

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace modeldatastore {
namespace {

const QString connectionName = QStringLiteral("Source");

// The connection stays open for the rest of the process once made; it
// follows the vision folder should the working folder change (tests do).
QSqlDatabase store()
{
    const QString folder = modelfiles::visionFolder();
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/ModelData.db");
    // The false fetches the connection without opening it, so its file name can be compared first.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // A new database name has no effect on an open connection, hence the close before it.
    if (db.databaseName() != file) {
        db.close();
        db.setDatabaseName(file);
    }
    if (!db.isOpen() && !db.open())
        qInfo("Open db failed!");
    return db;
}

QString table(const QSqlDatabase &db, const QString &model)
{
    // A placeholder can stand for a value but not for a table name, so the name is quoted into the
    // text.
    return db.driver()->escapeIdentifier(model, QSqlDriver::TableName);
}

bool counts(QSqlDatabase &db, const QString &model, bool exist, QList<int> &out)
{
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("select PCount from %1 where Exist = ?").arg(table(db, model))))
        return false;
    query.addBindValue(exist);
    if (!query.exec())
        return false;
    while (query.next())
        if (!query.value(0).isNull())
            out.append(query.value(0).toInt());
    return true;
}

} // namespace

bool readCounts(const QString &model, QList<int> &kept, QList<int> &dropped)
{
    kept.clear();
    dropped.clear();
    QSqlDatabase db = store();
    if (!db.isOpen() || !counts(db, model, false, dropped) || !counts(db, model, true, kept)) {
        // The dropped list may already be filled when the second query fails.
        kept.clear();
        dropped.clear();
        return false;
    }
    return true;
}

bool writeCounts(const QString &model, const QList<int> &kept, const QList<int> &dropped)
{
    QSqlDatabase db = store();
    if (!db.isOpen() || !db.transaction())
        return false;
    const QString name = table(db, model);
    QSqlQuery query(db);
    bool ok = query.exec(QStringLiteral("create table if not exists %1 (CIndex integer primary key,PCount integer,Exist boolean)").arg(name))
              && query.exec(QStringLiteral("delete from %1").arg(name))
              && query.prepare(QStringLiteral("insert into %1 (CIndex,PCount,Exist) values (?,?,?)").arg(name));
    int index = 0;
    for (int i = 0; ok && i < kept.size() + dropped.size(); ++i) {
        // One index runs over both lists: with 3 kept and 2 dropped, i = 3 takes dropped.at(0) and
        // is stored as row 3.
        const bool exist = i < kept.size();
        query.addBindValue(index++);
        query.addBindValue(exist ? kept.at(i) : dropped.at(i - kept.size()));
        query.addBindValue(exist);
        ok = query.exec();
    }
    if (ok && db.commit())
        return true;
    qWarning().noquote() << QStringLiteral("模型数据写入失败: ") + query.lastError().text();
    // Brings back the rows deleted above when a later step failed.
    db.rollback();
    return false;
}

} // namespace modeldatastore
