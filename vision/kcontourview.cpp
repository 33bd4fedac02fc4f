/*
 * Stores contour models in two SQLite tables and serves them from memory. openStore opens the
 * connection and has readStore load both tables; after that loadContour and the preview read only
 * m_cache. storeModel and removeModel work in a fixed order: commit to the database, then cache,
 * name list and current name, so that a listener to a name signal finds the matching points. The
 * helpers at the top return errors as text, with an empty string for success, which lets
 * statements be chained until one fails.
 */
#include "vision/kcontourview.h"

#include "settings/applicationthread.h"
#include "settings/koperatornotice.h"
#include "vision/modelfiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTransform>
#include <QVariant>

#include <algorithm>
#include <functional>

namespace {

const QString connectionName = QStringLiteral("PranixVision");
const QString storeFile = QStringLiteral("PranixVision.db");

QSqlDatabase store()
{
    // The false keeps Qt from opening a closed connection here, so callers have to check isOpen
    // themselves, as transact does.
    return QSqlDatabase::database(connectionName, false);
}

// Runs one prepared statement with its bound values; the error text, or empty.
QString run(QSqlQuery &query, const QVariantList &values)
{
    // Values go to the question marks by position, counted from 0, so the list must follow the
    // order in the statement.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (query.exec())
        return QString();
    const QString error = query.lastError().text();
    // A driver can fail without giving a text. Returning that empty text would read as success,
    // and transact would commit.
    return error.trimmed().isEmpty() ? QStringLiteral("语句执行失败") : error;
}

QString prepared(QSqlQuery &query, const QString &statement)
{
    if (query.prepare(statement))
        return QString();
    const QString error = query.lastError().text();
    return error.trimmed().isEmpty() ? QStringLiteral("语句准备失败") : error;
}

// One statement with its bound values; the error text, or empty.
QString execute(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    const QString error = prepared(query, statement);
    return error.isEmpty() ? run(query, values) : error;
}

// Runs the statements of one change in a transaction, rolled back when any of
// them fails; the error text, or empty.
QString transact(const std::function<QString(QSqlQuery &)> &statements)
{
    QSqlDatabase db = store();
    if (!db.isOpen())
        return QStringLiteral("轮廓模型数据库未打开");
    if (!db.transaction())
        return db.lastError().text();
    QString error;
    {
        // The query lives only in this block, so none of its statements is still active when the
        // transaction is committed or rolled back.
        QSqlQuery query(db);
        error = statements(query);
    }
    // A failed commit also fills error and so takes the rollback below, which leaves the
    // connection free for the next transaction.
    if (error.isEmpty() && !db.commit())
        error = db.lastError().text();
    if (!error.isEmpty())
        db.rollback();
    return error;
}

// Replaces the model as a whole. The tables have no unique key, so without the two deletes a
// second save under the same name would give a second name row and mix old points with new ones.
QString writeModel(const QString &name, const QPolygon &points)
{
    return transact([&](QSqlQuery &query) {
        QString error = execute(query, QStringLiteral("delete from model where name = ?"), {name});
        if (error.isEmpty())
            error = execute(query, QStringLiteral("insert into model values( ? )"), {name});
        if (error.isEmpty())
            error = execute(query, QStringLiteral("delete from contour where name = ?"), {name});
        // Prepared once and run for each point with fresh values. The loop ends at the first
        // error, and transact then undoes the rows already written.
        if (error.isEmpty())
            error = prepared(query, QStringLiteral("insert into contour values( ?, ?, ? )"));
        for (int i = 0; error.isEmpty() && i < points.size(); ++i)
            error = run(query, {name, points.at(i).x(), points.at(i).y()});
        return error;
    });
}

// A name without rows is no error, because a delete that matches nothing still succeeds.
QString deleteModel(const QString &name)
{
    return transact([&](QSqlQuery &query) {
        QString error = execute(query, QStringLiteral("delete from model where name = ?"), {name});
        if (error.isEmpty())
            error = execute(query, QStringLiteral("delete from contour where name = ?"), {name});
        return error;
    });
}

void tell(const QString &text)
{
    KOperatorNotice::current()->questionBox(QString(), text, QMessageBox::Ok);
}

} // namespace

KContourView *KContourView::ins()
{
    // Lives to the end of the process, like the vision view it sits beside.
    static KContourView *instance = onApplicationThread(new KContourView);
    return instance;
}

KContourView::KContourView()
{
    // A newly chosen model shows at once.
    connect(this, &KContourView::currentNameChanged, this, [this] { update(); });
}

void KContourView::set_contourNames(const QStringList &value)
{
    if (settingsstore::replaceIfChanged(m_contourNamesMutex, m_contourNames, value))
        settingsstore::notifyOnOwnThread(this, &KContourView::contourNamesChanged);
}

void KContourView::set_currentName(const QString &value)
{
    if (settingsstore::replaceIfChanged(m_currentNameMutex, m_currentName, value))
        settingsstore::notifyOnOwnThread(this, &KContourView::currentNameChanged);
}

void KContourView::set_modelUpdated(bool value)
{
    // The exchange hands back the old value in the same atomic step, so of two threads setting the
    // same new value only one notifies.
    if (m_modelUpdated.exchange(value) != value)
        settingsstore::notifyOnOwnThread(this, &KContourView::modelUpdatedChanged);
}

QString KContourView::nameProblem(const QString &name)
{
    // Counts code points, not UTF-16 units: a character outside the basic plane takes two QChars
    // but counts as one here.
    const int length = name.toUcs4().size();
    if (length < 1 || length > maxNameLength)
        return QStringLiteral("模型名称须为1到%1个字符").arg(maxNameLength);
    for (const uint c : name.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Control)
            return QStringLiteral("模型名称不能含控制字符");
    }
    return QString();
}

void KContourView::openStore()
{
    if (m_open)
        return;
    // Set before the attempt, so after a failed open later calls return at once until closeStore
    // clears the flag.
    m_open = true;
    if (QCoreApplication::instance())
        QDir(QCoreApplication::applicationDirPath()).mkpath(QStringLiteral("vision"));

    {
        // An existing connection is reused, since adding a second one under the same name would
        // replace it while handles may still refer to it.
        QSqlDatabase db = QSqlDatabase::contains(connectionName)
                              ? store()
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(storeFile);
        if (!db.open()) {
            qWarning().noquote() << QStringLiteral("轮廓模型数据库打开失败 ") + db.lastError().text();
            return;
        }
        // They fail where the tables exist.
        QSqlQuery query(db);
        query.exec(QStringLiteral("create table model ( name varchar(50) )"));
        query.exec(QStringLiteral("create table contour ( name varchar(50), x int, y int )"));
    }
    // The cache is filled before the names are announced, so a handler of either signal can
    // already load the points.
    const QStringList names = readStore();
    set_contourNames(names);
    // On an empty list value(0) gives an empty string, which means that no model is current.
    set_currentName(names.value(0));
    update();
}

void KContourView::closeStore()
{
    if (QSqlDatabase::contains(connectionName)) {
        // The handle from store() is a temporary that is gone at the end of this statement. Qt
        // expects no handle to be left when removeDatabase runs.
        store().close();
        QSqlDatabase::removeDatabase(connectionName);
    }
    m_open = false;
    {
        // The lock ends with this block, before the setters below notify; a handler that calls
        // loadContour needs the same mutex.
        settingsstore::Lock lock(m_cacheMutex);
        m_cache.clear();
    }
    set_contourNames({});
    set_currentName(QString());
    update();
}

QStringList KContourView::readStore()
{
    QStringList names;
    QHash<QString, QPolygon> models;
    QSqlQuery query(store());
    if (query.exec(QStringLiteral("select * from model"))) {
        // Columns are looked up by name, so the reading does not depend on their order in the
        // table.
        const int column = query.record().indexOf(QStringLiteral("name"));
        while (query.next())
            names << query.value(column).toString();
    } else {
        qWarning().noquote() << QStringLiteral("轮廓模型读取失败 ") + query.lastError().text();
    }
    if (query.exec(QStringLiteral("select * from contour"))) {
        const QSqlRecord record = query.record();
        const int name = record.indexOf(QStringLiteral("name"));
        const int x = record.indexOf(QStringLiteral("x"));
        const int y = record.indexOf(QStringLiteral("y"));
        while (query.next())
            models[query.value(name).toString()] << QPoint(query.value(x).toInt(), query.value(y).toInt());
    } else {
        qWarning().noquote() << QStringLiteral("轮廓点读取失败 ") + query.lastError().text();
    }
    // The models are collected without the lock and put in place in one step, so a reader on
    // another thread gets the old set or the new one, never a half-filled one.
    settingsstore::Lock lock(m_cacheMutex);
    m_cache = models;
    return names;
}

// An empty polygon removes the entry, so a deleted model and an unknown name look the same to
// loadContour.
void KContourView::setCached(const QString &name, const QPolygon &points)
{
    settingsstore::Lock lock(m_cacheMutex);
    if (points.isEmpty())
        m_cache.remove(name);
    else
        m_cache.insert(name, points);
}

QPolygon KContourView::loadContour(const QString &name) const
{
    settingsstore::Lock lock(m_cacheMutex);
    // The copy is made under the lock and shares its data until one side changes, so the caller
    // may keep it while the GUI thread replaces the entry.
    return m_cache.value(name);
}

bool KContourView::storeModel(const QPolygon &points, const QString &defaultName)
{
    const QString name = KOperatorNotice::current()->textInput(QString(), QStringLiteral("模型名称"), defaultName);
    if (name.isEmpty())
        return false;
    const QString problem = nameProblem(name);
    if (!problem.isEmpty()) {
        tell(problem);
        return false;
    }
    if (contourNames().contains(name)
        && KOperatorNotice::current()->questionBox(QString(), QStringLiteral("将覆盖已经存在该名字的模型哦 "),
                                                   QMessageBox::Ok | QMessageBox::Cancel)
               != QMessageBox::Ok)
        return false;

    // Nothing in memory has changed yet, so a failed write leaves cache, names and current model
    // as they were.
    const QString error = writeModel(name, points);
    if (!error.isEmpty()) {
        qWarning().noquote() << QStringLiteral("轮廓模型保存失败: ") + error;
        tell(QStringLiteral("模型保存失败: ") + error);
        return false;
    }
    setCached(name, points);
    // The name moves to the end because writeModel has deleted its row and inserted it anew.
    // Overwriting A in A, B, C gives B, C, A.
    QStringList names = contourNames();
    names.removeAll(name);
    names.append(name);
    set_contourNames(names);
    set_currentName(name);
    // Needed when the current model is overwritten: its name stays the same, currentNameChanged is
    // not emitted, and the preview would keep the old points.
    update();
    return true;
}

bool KContourView::removeModel(const QString &name)
{
    const QString error = deleteModel(name);
    if (!error.isEmpty()) {
        qWarning().noquote() << QStringLiteral("轮廓模型删除失败: ") + error;
        tell(QStringLiteral("模型删除失败: ") + error);
        return false;
    }
    setCached(name, QPolygon());
    QStringList names = contourNames();
    names.removeAll(name);
    set_contourNames(names);
    // The first remaining name is chosen even if another model was current. When the last model
    // goes, this sets an empty name.
    set_currentName(names.value(0));

    // The locator's model database of the same name, when there is one; a
    // name that could reach outside the vision folder deletes nothing.
    const QString file = modelfiles::modelFile(name);
    if (file.isEmpty())
        qWarning().noquote() << QStringLiteral("模型文件名不合法，未删除文件: ") + name;
    else if (QFileInfo(file).isFile())
        QFile::remove(file);
    update();
    return true;
}

void KContourView::paint(QPainter *painter)
{
    paintPreview(painter, size());
}

void KContourView::paintPreview(QPainter *painter, const QSizeF &size)
{
    // Set before the early return, so the flag also goes up when the current model has no points.
    set_modelUpdated(true);
    const QPolygon points = loadContour(currentName());
    if (points.isEmpty() || size.width() <= 0 || size.height() <= 0)
        return;
    // The integer box counts both end pixels, so a single point gives 1 by 1 and the ratio below
    // cannot be 0.
    const QRect box = points.boundingRect();
    // The tighter side decides the scale, and 0.8 leaves a margin. A box of 200 by 100 in an item
    // of 400 by 400 gives ratios 0.5 and 0.25, so s is 0.8 / 0.5 = 1.6. The outline becomes 320 by
    // 160 and is shifted by 40 and 120 to the middle.
    const double ratio = std::max(box.width() / size.width(), box.height() / size.height());
    const double s = 0.8 / ratio;
    // The shift centres the outline only because stored points start at 0, 0; other points would
    // first need their own corner subtracted.
    const QTransform map(s, 0, 0, s, (size.width() - box.width() * s) * 0.5, (size.height() - box.height() * s) * 0.5);
    const QPolygon mapped = map.map(points);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(Qt::green, 0));
    painter->drawPoints(mapped);
    // The cross leaves its centre pixel, so that the identify point itself stays green.
    const QPoint c = mapped.last();
    painter->setPen(QPen(Qt::red, 0));
    painter->drawLine(c.x(), c.y() - 5, c.x(), c.y() - 1);
    painter->drawLine(c.x(), c.y() + 1, c.x(), c.y() + 5);
    painter->drawLine(c.x() - 5, c.y(), c.x() - 1, c.y());
    painter->drawLine(c.x() + 1, c.y(), c.x() + 5, c.y());
    painter->restore();
}
