/*
 * Drives the cutter settings through Cutter.json and compares the getters, the file bytes, the
 * set-aside copies and the log with what is expected. The cutter and the layer settings are single
 * shared objects, so each test starts from the defaults that SetUp restores, and loops over tables
 * of cases call SetUp again themselves. The load tests write raw bytes first and then call
 * loadSetup or init, while the save tests read the file back as JSON. Two tests fork a child
 * process, one to hold the lock and one to be killed in the middle of saving.
 */
#include "cuttertesting.h"

#include "settings/klayerparameter.h"
#include "settings/tests/settingstesting.h"
#include "testsupport/logcapture.h"

#include <QJsonArray>
#include <QLockFile>
#include <QMetaProperty>
#include <QRandomGenerator>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Thirteen equal entries, the length the per-motor lists have after a load.
QList<double> motorList(double value)
{
    return QList<double>() << value << value << value << value << value << value << value << value << value
                           << value << value << value << value;
}

// The property names the file stores, as a save of the defaults writes them.
QStringList storedKeys(QJsonObject object)
{
    // The object is taken by value, so removing the key leaves the caller's copy whole. Both
    // counts of 57 in the tests below are therefore without this key.
    object.remove(QStringLiteral("passward"));
    return object.keys();
}

} // namespace

TEST_F(CutterTest, LoadingAppliesThePresentKeysAndCorrectsTwo)
{
    struct Case
    {
        const char *what;
        // Null and empty differ here: a null array leaves the folder without a file, while "{}"
        // would be a file with no keys.
        QByteArray file; // null: no file
        std::function<void(KCutter *)> check;
    };
    const std::vector<Case> cases {
        {"no file", QByteArray(),
         [](KCutter *c) {
             EXPECT_FALSE(c->flyCut());
             EXPECT_EQ(c->circulateNumber(), 2);
             // With no file the values are those of restoreDefaults; the later cases rely on them
             // to tell a kept default from a value that was read.
             EXPECT_EQ(c->jogRunSpeed(), motorList(50.0));
             EXPECT_EQ(c->jogHandleSpeed(), motorList(100.0));
             EXPECT_EQ(c->generalIoNegation().size(), 16);
             EXPECT_DOUBLE_EQ(c->closeLineTol(), 0.05);
             EXPECT_EQ(c->oneLineNumber(), 3);
             EXPECT_TRUE(c->useBowType());
             EXPECT_TRUE(c->allowSelectMark());
             EXPECT_EQ(c->delayCloseCylinderTime(), 500);
             EXPECT_EQ(c->overtimeTime(), 3000);
             EXPECT_DOUBLE_EQ(c->test_plusFreq(), 3000.0);
         }},
        {"circulateNumber 1", R"({"circulateNumber": 1})",
         [](KCutter *c) { EXPECT_EQ(c->circulateNumber(), 2); }},
        {"circulateNumber 5", R"({"circulateNumber": 5})",
         [](KCutter *c) { EXPECT_EQ(c->circulateNumber(), 5); }},
        {"flyCut true", R"({"flyCut": true, "flyCutType": 2})",
         [](KCutter *c) {
             // flyCut is one of the two corrected keys: a stored true still loads as false, while
             // flyCutType beside it is taken as written. The other is circulateNumber, where 1
             // becomes 2 and 5 stays 5.
             EXPECT_FALSE(c->flyCut());
             EXPECT_EQ(c->flyCutType(), 2);
         }},
        {"short array", R"({"jogRunSpeed": [1, 2, 3]})",
         [](KCutter *c) {
             // A short array replaces entries from the front and leaves the rest: [1, 2, 3] gives
             // 1, 2, 3 and then ten times 50.
             QList<double> expected = motorList(50.0);
             expected[0] = 1;
             expected[1] = 2;
             expected[2] = 3;
             EXPECT_EQ(c->jogRunSpeed(), expected);
         }},
        {"selectModel as text", R"({"selectModel": "2"})",
         [](KCutter *c) { EXPECT_EQ(c->selectModel(), 0); }},
        {"int key with a fraction", R"({"oneLineNumber": 2.5, "overtimeTime": 7})",
         [](KCutter *c) {
             // A fraction in an int key gives 0, neither 2 nor the default 3. The key after it is
             // still read, so one odd value does not end the load.
             EXPECT_EQ(c->oneLineNumber(), 0);
             EXPECT_EQ(c->overtimeTime(), 7);
         }},
        {"double key", R"({"supportOffsetX": 2.5})",
         [](KCutter *c) { EXPECT_DOUBLE_EQ(c->supportOffsetX(), 2.5); }},
        {"bool key of another type", R"({"useBowType": 1, "gantry_dual_driver": true})",
         [](KCutter *c) {
             // The number 1 does not count as true, and the default does not survive either:
             // useBowType is true by default and ends as false.
             EXPECT_FALSE(c->useBowType());
             EXPECT_TRUE(c->gantry_dual_driver());
         }},
        {"bool list", R"({"generalIoNegation": [false, true], "forwardSoftLimitS": "no"})",
         [](KCutter *c) {
             // Lists keep their full length whatever the file holds: two entries leave 16, and
             // text in place of an array leaves 13.
             EXPECT_EQ(c->generalIoNegation().size(), 16);
             EXPECT_TRUE(c->generalIoNegation().at(1));
             EXPECT_FALSE(c->generalIoNegation().at(2));
             EXPECT_EQ(c->forwardSoftLimitS().size(), 13);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture runs SetUp once per test, not per case, so without this call a key absent
        // from one file would still show the value of the case before.
        SetUp();
        // SetUp does not touch the folder, and the "no file" case needs the file gone.
        QFile::remove(QString::fromLatin1(KCutter::fileName));
        if (!c.file.isNull())
            writeCutterFile(c.file);
        cutter()->loadSetup();
        c.check(cutter());
        // Values of a wrong type do not make a file broken: it parses, so no copy is set aside.
        EXPECT_TRUE(asideFiles().isEmpty());
        if (!c.file.isNull()) {
            EXPECT_EQ(cutterFileBytes(), c.file) << "loading never rewrites the file";
        }
    }
}

TEST_F(CutterTest, ExtraArrayEntriesAreIgnoredWithAWarning)
{
    // The values 1 to 20 make each entry tell its position, so a last speed of 13 shows that the
    // first thirteen were kept in order.
    QJsonArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(i + 1);
    writeCutterFile(QJsonDocument(QJsonObject {{"jogHandleSpeed", twenty}}).toJson());
    LogCapture log;
    cutter()->loadSetup();
    const QList<double> speeds = cutter()->jogHandleSpeed();
    ASSERT_EQ(speeds.size(), 13);
    EXPECT_EQ(speeds.last(), 13.0);
    EXPECT_TRUE(log.contains("jogHandleSpeed"));
}

// Regression: a damaged file was lost at the next save.
TEST_F(CutterTest, ABrokenFileGivesTheDefaultsAndIsKeptAside)
{
    // The text breaks off inside an array, after a complete circulateNumber of 9. That 9 must not
    // be applied, since a broken file counts as a whole.
    const QByteArray broken = R"({"circulateNumber": 9, "jogRunSpeed": [1, )";
    writeCutterFile(broken);
    // Moved off its default, so that the 2 expected below can come only from the load putting the
    // defaults back.
    cutter()->set_circulateNumber(0);
    LogCapture log;
    cutter()->loadSetup();
    EXPECT_EQ(cutter()->circulateNumber(), 2);
    EXPECT_EQ(cutter()->jogRunSpeed(), motorList(50.0));
    const QStringList aside = asideFiles();
    // Stops the test here, since first() on an empty list is not allowed.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), broken);
    EXPECT_TRUE(log.contains(aside.first()));

    // The save replaces the broken file with the defaults, and the copy must outlive it without a
    // second one appearing.
    ASSERT_TRUE(cutter()->saveSetup());
    EXPECT_EQ(cutterFileObject().value("circulateNumber").toInt(), 2);
    EXPECT_EQ(asideFiles(), aside);
}

TEST_F(CutterTest, SaveThenLoadReproducesEveryStoredProperty)
{
    ASSERT_TRUE(cutter()->saveSetup());
    // The list comes from the file itself, so a newly stored property joins the round trip without
    // being named here; only the count needs changing.
    const QStringList keys = storedKeys(cutterFileObject());
    EXPECT_EQ(keys.size(), 57) << "and passward";
    EXPECT_FALSE(cutterFileObject().contains("verType")) << "the ordinary machine writes no variant";

    // Every stored property away from its default.
    const QMetaObject *meta = cutter()->metaObject();
    QVariantMap changed;
    // Goes into each changed number, so that neighbouring keys get different offsets and a value
    // stored under the wrong key is more likely to show.
    int step = 0;
    for (const QString &key : keys) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(qPrintable(key)));
        ASSERT_TRUE(property.isValid()) << qPrintable(key);
        const QVariant value = property.read(cutter());
        QVariant next;
        ++step;
        if (value.userType() == QMetaType::Bool) {
            // flyCut stays false because loading forces it to false; a stored true could never
            // come back.
            next = key == QLatin1String("flyCut") ? false : !value.toBool();
        } else if (value.userType() == QMetaType::Int) {
            // The offset is at least 8, which also keeps circulateNumber clear of the 1 that
            // loading corrects: its default 2 becomes 10 or more.
            next = value.toInt() + 7 + step;
        } else if (value.userType() == QMetaType::Double) {
            next = value.toDouble() + 0.25 * step;
        } else if (value.userType() == qMetaTypeId<QList<double>>()) {
            // Entries change by different amounts, so a shifted or reordered list is noticed: at
            // step 1 a list of 50s becomes 50.5, 51, 51.5 and so on.
            QList<double> list = value.value<QList<double>>();
            for (int i = 0; i < list.size(); ++i)
                list[i] += 0.5 * (i + step);
            next = QVariant::fromValue(list);
        } else if (value.userType() == qMetaTypeId<QList<bool>>()) {
            QList<bool> list = value.value<QList<bool>>();
            for (int i = 0; i < list.size(); ++i)
                list[i] = (i + step) % 2 == 0;
            next = QVariant::fromValue(list);
        } else {
            // A stored property of a new type fails here rather than passing untested; it needs a
            // branch of its own above.
            FAIL() << "no change for " << qPrintable(key);
        }
        ASSERT_TRUE(property.write(cutter(), next)) << qPrintable(key);
        changed.insert(key, next);
    }
    ASSERT_TRUE(cutter()->saveSetup());
    // Clears the changed values from memory, so that what is compared afterwards must have come
    // from the file.
    cutter()->restoreDefaults();
    cutter()->loadSetup();
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it)
        EXPECT_TRUE(sameValue(cutter()->property(qPrintable(it.key())), it.value())) << qPrintable(it.key());
}

TEST_F(CutterTest, ASaveWhileAnotherProcessHoldsTheLockWritesNothing)
{
    writeCutterFile(R"({"circulateNumber": 4})");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The relative name points into the same folder as the parent's, because a forked child
        // inherits the working directory.
        QLockFile lock(QStringLiteral("Cutter.lock"));
        const char answer = lock.tryLock(0) ? 'y' : 'n';
        (void)::write(ready[1], &answer, 1);
        ::sleep(30);
        ::_exit(0);
    }
    char answer = 0;
    // Blocks until the child has tried the lock, so the save below cannot run before the lock is
    // held.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(answer, 'y');

    cutter()->set_circulateNumber(8);
    LogCapture log;
    EXPECT_FALSE(cutter()->saveSetup());
    EXPECT_EQ(cutterFileBytes(), QByteArray(R"({"circulateNumber": 4})"));
    EXPECT_FALSE(log.messages(QtWarningMsg).isEmpty());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A save killed at any moment leaves the old or the new file, never a torn one.
TEST_F(CutterTest, SaveKilledAtRandomMomentsLeavesAWholeFile)
{
    // PRANIX_SEED=<seed> repeats a run.
    const quint32 seed = qEnvironmentVariableIsSet("PRANIX_SEED")
        ? qEnvironmentVariable("PRANIX_SEED").toUInt()
        : QRandomGenerator::global()->generate();
    std::printf("seed %u (PRANIX_SEED to repeat)\n", seed);
    QRandomGenerator random(seed);
    // Makes the two compared keys equal before the first save, so the check also holds when a
    // child is killed before it has saved anything.
    cutter()->set_oneLineNumber(cutter()->flyCutType());
    ASSERT_TRUE(cutter()->saveSetup());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Each generation writes its number into two keys, far apart in the file.
            for (int generation = 1;; ++generation) {
                // The child works on its own copy of the cutter, so the parent's values never
                // change and each round starts again at generation 1. The loop has no exit; only
                // the kill ends it.
                cutter()->set_autoNear(generation % 2);
                cutter()->set_flyCutType(generation);
                cutter()->set_oneLineNumber(generation);
                cutter()->saveSetup();
            }
        }
        ::usleep(useconds_t(random.bounded(1000, 60000))); // 1 to 60 ms
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(cutterFileBytes(), &error);
        // Ends the test at the first file that does not parse, as the checks below would otherwise
        // read an empty object.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
        const QJsonObject object = document.object();
        EXPECT_EQ(storedKeys(object).size(), 57);
        // Both keys are set before each save, so a whole file holds one number twice; 8 beside 7
        // would mean parts of two saves.
        EXPECT_EQ(object.value("flyCutType").toInt(), object.value("oneLineNumber").toInt());
        EXPECT_TRUE(asideFiles().isEmpty());
    }
}

TEST_F(CutterTest, VariantKeysDecideCardsAuxiliaryAxisAndHeightControl)
{
    struct Case
    {
        const char *what;
        QByteArray file;
        CustomerVariant customer;
        int cards;
        int auxiliaryMotor;
        bool heightControl;
    };
    const Case cases[] = {
        {"absent", R"({})", CustomerVariant::Ordinary, 1, 4, false},
        {"TGQ", R"({"verType": "TGQ"})", CustomerVariant::Ordinary, 1, 4, true},
        {"sarquelin", R"({"customerName": "sarquelin"})", CustomerVariant::Sarquelin, 2, 1, false},
        {"near miss", R"({"customerName": "Sarquelin", "verType": "tgq"})", CustomerVariant::Ordinary, 1, 4,
         false},
        {"dolvemar on TGQ", R"({"customerName": "dolvemar", "verType": "TGQ"})", CustomerVariant::Dolvemar, 1,
         4, true},
    };
    for (const Case &c : cases) {
      for (const bool savedAxisZ : {false, true}) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Must follow SetUp, which resets the layers, and precede init, which decides whether the
        // flag is kept.
        KLayerParameter::ins()->set_useAxisZ(savedAxisZ);
        writeCutterFile(c.file);
        cutter()->init();
        EXPECT_EQ(cutter()->customer(), c.customer);
        EXPECT_EQ(cutter()->boardCardNumb(), c.cards);
        EXPECT_EQ(cutter()->otherAxsiNumb(), c.auxiliaryMotor);
        EXPECT_EQ(cutter()->existHeightControl(), c.heightControl);
        EXPECT_EQ(KLayerParameter::ins()->useHeightContry(), c.heightControl);
        // The operator's "使用Z轴" stays while the variant stays; a new variant
        // sets it anew, and Z never moves as an axis on "TGQ".
        const bool newVariant = QJsonDocument::fromJson(c.file).object().contains("verType");
        EXPECT_EQ(KLayerParameter::ins()->useAxisZ(), newVariant ? !c.heightControl : savedAxisZ) << savedAxisZ;

        // Written back as read; absent keys stay absent.
        ASSERT_TRUE(cutter()->saveSetup());
        const QJsonObject before = QJsonDocument::fromJson(c.file).object();
        const QJsonObject after = cutterFileObject();
        // An absent key reads as undefined on both sides, so the comparison also fails if the save
        // adds a key the file did not have.
        for (const char *key : {"verType", "customerName"})
            EXPECT_EQ(after.value(key), before.value(key)) << key;
      }
    }
}

TEST_F(CutterTest, CustomerNamesCompareExactly)
{
    const std::pair<const char *, CustomerVariant> cases[] = {
        {"", CustomerVariant::Ordinary},
        {"bex_ra", CustomerVariant::BexRa},
        {"bex_ra_glassCutting", CustomerVariant::BexRaGlassCutting},
        {"bex_ra_punch", CustomerVariant::BexRaPunch},
        {"sarquelin", CustomerVariant::Sarquelin},
        {"dolvemar", CustomerVariant::Dolvemar},
        {"velmarosk", CustomerVariant::Velmarosk},
        {"bex_ra ", CustomerVariant::Ordinary},
        {"BEX_RA", CustomerVariant::Ordinary},
        {"bex_ra_glasscutting", CustomerVariant::Ordinary},
        {"TGQ", CustomerVariant::Ordinary},
    };
    for (const auto &c : cases) {
        cutter()->set_customerName(QString::fromLatin1(c.first));
        EXPECT_EQ(cutter()->customer(), c.second) << c.first;
        EXPECT_EQ(customerVariantOf(QString::fromLatin1(c.first)), c.second) << c.first;
        // Ordinary is left out of the way back because many names lead to it, so it has no single
        // name to return.
        if (c.second != CustomerVariant::Ordinary) {
            EXPECT_EQ(customerVariantName(c.second), QString::fromLatin1(c.first));
        }
    }
}
