/*
 * Exercises the contour store through its public calls and checks both the lists in memory and the
 * SQLite file behind them. The fixture gives each test an open store in a working folder of its
 * own, which is why the relative name PranixVision.db reaches the right file. Tests store models
 * with storeAs(), often call reopen() to see what really reached the disk, and read points back
 * with loadContour(). Where a test swaps or rewrites the file itself, it closes the store first
 * and opens it again afterwards.
 */
#include "contourfixture.h"

#include "testsupport/logcapture.h"
#include "testsupport/waitfor.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>

#include <atomic>
#include <iterator>
#include <chrono>
#include <thread>

namespace {

// The four corners come first and the identify point last, the order in which the store keeps a
// model. square(10, (5, 0)) gives (0,0), (10,0), (10,10), (0,10), (5,0).
QPolygon square(int side, QPoint identify)
{
    return QPolygon({QPoint(0, 0), QPoint(side, 0), QPoint(side, side), QPoint(0, side), identify});
}

// Runs statements on the store file through a connection of the test's own.
bool sideStatement(const QString &statement)
{
    bool ok = false;
    {
        // A connection name of its own keeps this apart from the store's connection. The result
        // stays false if either the open or the statement fails.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        db.setDatabaseName(QStringLiteral("PranixVision.db"));
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(statement);
            db.close();
        }
    }
    // The inner block has ended by now, so no handle or query still uses the connection; Qt warns
    // when one does.
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    return ok;
}

void touch(const QString &path)
{
    // QFile does not create missing folders, and names such as "a/b" need one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("model");
}

} // namespace

TEST_F(ContourStoreTest, FirstStartMakesBothTablesAndAnEmptyList)
{
    EXPECT_TRUE(store->contourNames().isEmpty());
    EXPECT_TRUE(store->currentName().isEmpty());
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("PranixVision.db")));
    QStringList tables;
    {
        // Looks at the file through a second connection, so the check does not rely on the store's
        // own view of it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(QStringLiteral("PranixVision.db"));
        ASSERT_TRUE(db.open());
        tables = db.tables();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    // The order in which the driver lists tables is not something to rely on.
    tables.sort();
    EXPECT_EQ(tables, QStringList({"contour", "model"}));
}

// Names reach the store as bound values: quotes and the longest name store and load.
TEST_F(ContourStoreTest, ModelsStoreAndLoadAcrossStartsWhateverTheirNames)
{
    // The last name has exactly 50 characters, each taking three bytes in UTF-8, so a limit
    // counted in bytes would refuse it.
    const QStringList names = {"custom1", "it's", "a\"b", "'; drop table model; --", "标记 一", QString(50, QChar(0x6a21))};
    // Each model gets a different side and identify point, so points loaded under the wrong name
    // show up: i = 1 gives side 11 and (5, 1).
    for (int i = 0; i < names.size(); ++i)
        ASSERT_TRUE(storeAs(names[i], square(10 + i, QPoint(5, i)))) << names[i].toStdString();
    EXPECT_EQ(answers.labels.value(0), QStringLiteral("模型名称"));
    EXPECT_EQ(answers.proposed, names);
    // Storing makes the new model current, whereas reopening below goes back to the first.
    EXPECT_EQ(store->currentName(), names.last());

    reopen();
    EXPECT_EQ(store->contourNames(), names);
    EXPECT_EQ(store->currentName(), names.first()) << "each start selects the first name";
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(store->loadContour(names[i]), square(10 + i, QPoint(5, i))) << names[i].toStdString();
    // An unknown name gives an empty polygon.
    EXPECT_TRUE(store->loadContour(QStringLiteral("missing")).isEmpty());
}

TEST_F(ContourStoreTest, ReplacingAModelAsksFirstAndMovesItsNameToTheEnd)
{
    ASSERT_TRUE(storeAs("a", square(4, QPoint(2, 2))));
    ASSERT_TRUE(storeAs("b", square(6, QPoint(3, 3))));
    ASSERT_TRUE(answers.boxes.isEmpty());

    // Both ways of declining must leave the list, the current name and the old points alone. The
    // sides differ, 4 stored against 8 offered, so an overwrite would be seen.
    for (const int declined : {int(QMessageBox::Cancel), int(QMessageBox::No)}) {
        answers.answer = declined;
        EXPECT_FALSE(storeAs("a", square(8, QPoint(1, 1))));
        EXPECT_EQ(store->contourNames(), QStringList({"a", "b"}));
        EXPECT_EQ(store->currentName(), QStringLiteral("b"));
        EXPECT_EQ(store->loadContour("a"), square(4, QPoint(2, 2)));
    }
    EXPECT_EQ(answers.boxes.value(0), QStringLiteral("将覆盖已经存在该名字的模型哦 "));

    answers.answer = QMessageBox::Ok;
    ASSERT_TRUE(storeAs("a", square(8, QPoint(1, 1))));
    // The replaced model is taken out and appended, so a, b becomes b, a, and the reopened store
    // below must give the same order.
    EXPECT_EQ(store->contourNames(), QStringList({"b", "a"}));
    EXPECT_EQ(store->currentName(), QStringLiteral("a"));
    reopen();
    EXPECT_EQ(store->contourNames(), QStringList({"b", "a"}));
    EXPECT_EQ(store->loadContour("a"), square(8, QPoint(1, 1))) << "the old points are gone";
}

TEST_F(ContourStoreTest, NamesThatCannotBeStoredStoreNothing)
{
    ASSERT_TRUE(storeAs("kept", square(4, QPoint(2, 2))));
    struct Case
    {
        const char *what;
        QString name;
        bool message;
    };
    // An empty answer counts as cancelling and stays silent; the other names are refused with one
    // message each. 51 characters is one past the longest name that can be stored.
    const Case cases[] = {
        {"cancelled", QString(), false},
        {"51 characters", QString(51, QLatin1Char('n')), true},
        {"a tab", QStringLiteral("a\tb"), true},
        {"a line break", QStringLiteral("a\nb"), true},
        {"a NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), true},
        {"an escape", QStringLiteral("\x1b[0m"), true},
    };
    for (const Case &c : cases) {
        answers.boxes.clear();
        // The input now answers with the case's name instead of the proposed one. The proposed
        // "custom1" would be valid, so the refusal must come from what was typed.
        answers.keepProposed = false;
        answers.name = c.name;
        EXPECT_FALSE(store->storeModel(square(9, QPoint(1, 1)), QStringLiteral("custom1"))) << c.what;
        EXPECT_EQ(answers.boxes.size(), c.message ? 1 : 0) << c.what;
        EXPECT_EQ(store->contourNames(), QStringList({"kept"})) << c.what;
        EXPECT_EQ(store->currentName(), QStringLiteral("kept")) << c.what;
    }
    // Nobody there to answer the name input: nothing is stored.
    KOperatorNotice::install(nullptr);
    EXPECT_FALSE(store->storeModel(square(9, QPoint(1, 1)), QStringLiteral("custom1")));
    KOperatorNotice::install(&answers);
    reopen();
    EXPECT_EQ(store->contourNames(), QStringList({"kept"}));
}

// A statement that fails half-way leaves the store and the lists as they were.
TEST_F(ContourStoreTest, AFailingStatementRollsTheModelBack)
{
    ASSERT_TRUE(storeAs("kept", square(4, QPoint(2, 2))));
    // The trigger lets the first corner of square(7, ...) through, since its x is 0, and aborts on
    // the second at (7, 0). SQLite's abort undoes only the failing statement, so rows written
    // earlier disappear only if the store rolls its transaction back.
    ASSERT_TRUE(sideStatement(QStringLiteral(
        "create trigger refuse before insert on contour when new.x = 7 begin select raise(abort, 'refused'); end")));

    QSignalSpy names(store, &KContourView::contourNamesChanged);
    answers.boxes.clear();
    EXPECT_FALSE(storeAs("fresh", square(7, QPoint(3, 3))));
    // The default answer is Ok, so this overwrite goes ahead and fails after the question.
    EXPECT_FALSE(storeAs("kept", square(7, QPoint(3, 3))));
    EXPECT_EQ(names.count(), 0);
    EXPECT_EQ(store->contourNames(), QStringList({"kept"}));
    EXPECT_EQ(store->currentName(), QStringLiteral("kept"));
    // This and the checks around it look at the running store; the reopened one below shows what
    // the file holds.
    EXPECT_EQ(store->loadContour("kept"), square(4, QPoint(2, 2)));
    EXPECT_TRUE(store->loadContour("fresh").isEmpty());
    // One message for "fresh", then the overwrite question and one message for "kept".
    ASSERT_EQ(answers.boxes.size(), 3) << "a message per failure, after the overwrite question";
    EXPECT_TRUE(answers.boxes.last().contains(QStringLiteral("refused"))) << answers.boxes.last().toStdString();

    reopen();
    EXPECT_EQ(store->contourNames(), QStringList({"kept"})) << "the model row of the failed store is rolled back";
    EXPECT_EQ(store->loadContour("kept"), square(4, QPoint(2, 2))) << "the deleted rows are back";
}

// A store that cannot be opened or read stores nothing, says so, and a
// damaged file stays as it was.
TEST_F(ContourStoreTest, AStoreThatCannotBeUsedStoresNothing)
{
    struct Case
    {
        const char *what;
        bool folder; // a folder where the file should be; else a file of other content
        const char *log;
    };
    const Case cases[] = {
        {"a folder in its place", true, "轮廓模型数据库打开失败 "},
        {"a damaged file", false, "轮廓模型读取失败 "},
    };
    const QByteArray damaged(4096, 'x');
    for (const Case &c : cases) {
        store->closeStore();
        // The path may hold a file from the fixture or the folder left by the previous case. Each
        // of the two calls clears one kind and does nothing to the other.
        QDir(QStringLiteral("PranixVision.db")).removeRecursively();
        QFile::remove(QStringLiteral("PranixVision.db"));
        if (c.folder) {
            ASSERT_TRUE(QDir::current().mkdir(QStringLiteral("PranixVision.db")));
        } else {
            QFile file(QStringLiteral("PranixVision.db"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        LogCapture log;
        answers.boxes.clear();
        store->openStore();
        // The two cases fail at different points. A folder cannot be opened as a database, while
        // SQLite opens a damaged file without complaint and notices the content only when it first
        // reads it.
        EXPECT_EQ(log.count(QString::fromUtf8(c.log)), 1) << c.what;
        EXPECT_FALSE(storeAs("a", square(4, QPoint(2, 2)))) << c.what;
        // The name list is empty, so no overwrite question adds to the count.
        EXPECT_EQ(answers.boxes.size(), 1) << c.what << ": the operator hears of it";
        EXPECT_TRUE(store->contourNames().isEmpty()) << c.what;
        EXPECT_TRUE(store->currentName().isEmpty()) << c.what;
        EXPECT_TRUE(store->loadContour("a").isEmpty()) << c.what;
        EXPECT_FALSE(store->removeModel("a")) << c.what;
        // Neither the open nor the failed store and removal may have rewritten a byte.
        if (!c.folder) {
            QFile file(QStringLiteral("PranixVision.db"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), damaged) << "the damaged file is left alone";
        }
    }
}

TEST_F(ContourStoreTest, RemovingAModelMakesTheFirstRemainingOneCurrent)
{
    for (const char *name : {"a", "b", "c"})
        ASSERT_TRUE(storeAs(name, square(4, QPoint(2, 2))));
    // A model file of the same name, to show that removal takes it along with the rows.
    touch(modelfiles::visionFolder() + "/c");
    ASSERT_EQ(store->currentName(), QStringLiteral("c"));

    EXPECT_TRUE(store->removeModel("c"));
    EXPECT_EQ(store->contourNames(), QStringList({"a", "b"}));
    EXPECT_EQ(store->currentName(), QStringLiteral("a"));
    EXPECT_TRUE(store->loadContour("c").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(modelfiles::visionFolder() + "/c")) << "the model file of the name goes too";

    // Removing the current model again and again must end in an empty list with no current name,
    // in memory and after a reopen.
    EXPECT_TRUE(store->removeModel("a"));
    EXPECT_TRUE(store->removeModel("b"));
    EXPECT_TRUE(store->contourNames().isEmpty());
    EXPECT_TRUE(store->currentName().isEmpty());
    reopen();
    EXPECT_TRUE(store->contourNames().isEmpty());
    EXPECT_TRUE(store->loadContour("a").isEmpty());
}

// Names from the operator or from a store written elsewhere never delete a
// file outside the vision folder.
TEST_F(ContourStoreTest, RemovalDeletesNoFileOutsideTheVisionFolder)
{
    const QString vision = modelfiles::visionFolder();
    struct Case
    {
        const char *what;
        QString name;
        QString file; // what a careless path join would delete
    };
    // Each file is where simple joining of folder and name would lead. The NUL case names "x"
    // because C file calls stop reading at the NUL.
    const Case cases[] = {
        {"a parent", QStringLiteral("../x"), vision + "/../x"},
        {"a sub-folder", QStringLiteral("a/b"), vision + "/a/b"},
        {"a back-slash", QStringLiteral("a\\b"), vision + "/a\\b"},
        {"a drive letter", QStringLiteral("C:x"), vision + "/C:x"},
        {"a NUL", QStringLiteral("x") + QChar(0) + QStringLiteral("y"), vision + "/x"},
        {"the folder itself", QStringLiteral(".."), vision + "/../vision"},
    };
    for (const Case &c : cases) {
        // The last case points at the vision folder itself, which the fixture has already made and
        // which cannot be opened as a file.
        if (!c.file.endsWith(QLatin1String("/../vision")))
            touch(c.file);
    }
    LogCapture log;
    for (const Case &c : cases) {
        // None of these names is stored, yet removal reports success; the refused file name only
        // shows in the log.
        EXPECT_TRUE(store->removeModel(c.name)) << c.what;
        EXPECT_TRUE(QFileInfo::exists(c.file)) << c.what;
        EXPECT_TRUE(modelfiles::modelFile(c.name).isEmpty()) << c.what;
        EXPECT_FALSE(modelfiles::fileNameProblem(c.name).isEmpty()) << c.what;
    }
    // One message per case in total, six here, although each name also goes through modelFile()
    // and fileNameProblem() directly.
    EXPECT_EQ(log.count(QStringLiteral("模型文件名不合法")), int(std::size(cases)));
    EXPECT_EQ(modelfiles::modelFile("plain"), vision + "/plain");
    // A dot inside a name is allowed; only names that could lead elsewhere are refused.
    EXPECT_EQ(modelfiles::modelFile("a.b"), vision + "/a.b");
}

// The program reads a store that the sqlite3 tool wrote, quotes, several
// models and interleaved rows included.
TEST_F(ContourStoreTest, AStoreWrittenOutsideTheProgramLoads)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    ASSERT_FALSE(tool.isEmpty()) << "sqlite3 is installed by scripts/setup.sh";
    // The store lets go of the file before it is deleted and written anew by the tool.
    store->closeStore();
    QFile::remove(QStringLiteral("PranixVision.db"));
    QProcess sqlite;
    // With no statement on the command line, sqlite3 reads them from its standard input.
    sqlite.start(tool, {QStringLiteral("PranixVision.db")});
    ASSERT_TRUE(sqlite.waitForStarted());
    sqlite.write("create table model ( name varchar(50) );\n"
                 "create table contour ( name varchar(50), x int, y int );\n"
                 "insert into model values( 'o''neil' );\n"
                 "insert into model values( 'two' );\n"
                 "insert into contour values( 'o''neil', 0, 0 );\n"
                 "insert into contour values( 'two', 5, 6 );\n"
                 "insert into contour values( 'o''neil', 9, 0 );\n"
                 "insert into contour values( 'two', 0, 0 );\n"
                 "insert into contour values( 'o''neil', 4, 2 );\n");
    // The end of input makes the tool finish; without it the wait below would run into its limit.
    sqlite.closeWriteChannel();
    ASSERT_TRUE(sqlite.waitForFinished(hangGuardMs));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();

    store->openStore();
    EXPECT_EQ(store->contourNames(), QStringList({"o'neil", "two"}));
    EXPECT_EQ(store->currentName(), QStringLiteral("o'neil"));
    // The rows of the two models alternate in the file, so loading must pick by name and keep
    // insertion order within each.
    EXPECT_EQ(store->loadContour("o'neil"), QPolygon({QPoint(0, 0), QPoint(9, 0), QPoint(4, 2)}));
    // Two bare points in braces could also mean the corners of a QRect, so the vector is spelled
    // out.
    EXPECT_EQ(store->loadContour("two"), QPolygon(QVector<QPoint>{QPoint(5, 6), QPoint(0, 0)}));
}

// The preview loop reads models on its own thread while the GUI thread
// stores: it sees the model missing, then whole, and never reaches the
// GUI thread's connection.
TEST_F(ContourStoreTest, ModelsAreServedToAnotherThreadWhileTheGuiThreadStores)
{
    // A large model gives a reader more chance to catch it half stored. Index 100, for example,
    // becomes (3, 1).
    QPolygon points;
    for (int i = 0; i < 2000; ++i)
        points << QPoint(i % 97, i / 97);
    points << QPoint(40, 10);

    LogCapture log;
    std::atomic<bool> started {false};
    bool sawMissing = false;
    bool sawWhole = false;
    int torn = 0;
    std::thread reader([&] {
        // The first read finishes before started is set, and the GUI thread stores only after
        // that, so the model is certain to be missing here.
        sawMissing = store->loadContour("m").isEmpty();
        started = true;
        // The time limit turns a model that never arrives into a failed check instead of a hang.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!sawWhole && std::chrono::steady_clock::now() < end) {
            const QPolygon seen = store->loadContour("m");
            // Anything that is neither empty nor the complete polygon counts as torn.
            if (seen == points)
                sawWhole = true;
            else if (!seen.isEmpty())
                ++torn;
        }
    });
    while (!started)
        std::this_thread::yield();
    // The result is kept and checked after the join: an ASSERT that returned here would destroy a
    // joinable std::thread, which ends the program.
    const bool stored = storeAs("m", points);
    // The plain flags and the counter are written by the reader, so they may be read only once it
    // has joined.
    reader.join();
    EXPECT_TRUE(stored);
    EXPECT_TRUE(sawMissing);
    EXPECT_TRUE(sawWhole);
    EXPECT_EQ(torn, 0);
    // Qt logs this text when a database connection is used from a thread other than the one that
    // made it.
    EXPECT_EQ(log.count(QStringLiteral("does not belong to the calling thread")), 0);
}

TEST_F(ContourStoreTest, APreviewShowsTheModelsPointsAndItsIdentifyCross)
{
    struct Case
    {
        const char *what;
        QPolygon points;
        int green;
    };
    // Every point, the identify point included, is one green pixel with no lines between them: 1
    // for the lone point, 4 corners + 1 = 5 for the square.
    const Case cases[] = {
        {"identify point alone", QPolygon(QVector<QPoint>{QPoint(0, 0)}), 1},
        {"outline and identify point", square(20, QPoint(10, 10)), 5},
    };
    for (const Case &c : cases) {
        // Storing also makes the model current, and the current model is the one the preview
        // paints.
        ASSERT_TRUE(storeAs(c.what, c.points));
        // Cleared first, because painting must set it, and a flag that was already true would give
        // no change signal.
        store->set_modelUpdated(false);
        QSignalSpy updated(store, &KContourView::modelUpdatedChanged);
        QImage image(120, 100, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            store->paintPreview(&painter, image.size());
        }
        EXPECT_TRUE(store->modelUpdated()) << c.what;
        EXPECT_EQ(updated.count(), 1) << c.what;
        int green = 0;
        int red = 0;
        QPoint greenAt;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (p == qRgb(0, 255, 0)) {
                    ++green;
                    greenAt = QPoint(x, y);
                } else if (p == qRgb(255, 0, 0)) {
                    ++red;
                }
            }
        EXPECT_EQ(green, c.green) << c.what;
        EXPECT_EQ(red, 20) << c.what << ": four arms of five pixels";
        // greenAt holds the last green pixel found, so it is sure to be the identify point only
        // when there is just one.
        if (c.green == 1) {
            // The arms cover offsets 1 to 5 in each direction, so 5 below and 5 to the left are
            // tips, and 4 x 5 gives the 20 red pixels.
            EXPECT_EQ(image.pixel(greenAt + QPoint(0, 5)), qRgb(255, 0, 0)) << "the cross centres on the point";
            EXPECT_EQ(image.pixel(greenAt + QPoint(-5, 0)), qRgb(255, 0, 0));
        }
    }

    // No current model: a blank preview.
    ASSERT_TRUE(store->removeModel(store->currentName()));
    // Two cases stored two models; the first removal made the other one current, and this one
    // empties the store.
    ASSERT_TRUE(store->removeModel(store->currentName()));
    QImage blank(120, 100, QImage::Format_RGB32);
    blank.fill(Qt::black);
    {
        QPainter painter(&blank);
        store->paintPreview(&painter, blank.size());
    }
    QImage black(120, 100, QImage::Format_RGB32);
    black.fill(Qt::black);
    // Whole images are compared, so a single painted pixel would fail the test.
    EXPECT_EQ(blank, black);
}
