// The galvo correction table from a calibration file, the card's log files
// and the layer functions.
#include "axestesting.h"

#include "platform/win/modulepath.h"
#include "settings/kmachinesetting.h"
#include "settings/koperatornotice.h"
#include "testsupport/logcapture.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Answers the file and folder dialogs with the names set, and counts them.
class Dialogs : public KOperatorNotice
{
public:
    // Notices and warnings are dropped, so a test checks messages through the log instead.
    void informationBox(const QString &, const QString &) override { }
    void warning(const QString &, int) override { }
    QString openFileName(const QString &, const QString &filter, const QString &) override
    {
        // Counted even when the answer is empty, so a test can tell a cancelled dialog from one
        // that was not opened.
        ++asked;
        lastFilter = filter;
        return file;
    }
    QString existingFolder(const QString &, const QString &) override
    {
        ++asked;
        return folder;
    }
    // Left empty, file and folder act as a cancelled dialog.
    QString file;
    QString folder;
    QString lastFilter;
    int asked = 0;
};

QByteArray pointLine(double dx, double dy)
{
    return QString::asprintf("0,%g,%g,0,0\n", dx, dy).toLatin1();
}

class GalvoTable : public AxesTest
{
protected:
    void SetUp() override
    {
        AxesTest::SetUp();
        KOperatorNotice::install(&dialogs);
        cutter()->set_userPermission(1);
        // The table lies beside the executable, not in the temporary folder, so one left by an
        // earlier run would pass for this test's result.
        QFile::remove(tablePath());
    }
    void TearDown() override
    {
        // The notice object is a member of the fixture and must be uninstalled before it is
        // destroyed.
        KOperatorNotice::install(nullptr);
        QFile::remove(tablePath());
        AxesTest::TearDown();
    }
    static QString tablePath() { return QDir(pranixwin::executableFolder()).filePath(QStringLiteral("CorTable.txt")); }
    static QByteArray table()
    {
        // A missing table reads as empty bytes, which the tests take as "no table written".
        QFile f(tablePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The operator picks a calibration file of these bytes.
    void import(const QByteArray &bytes)
    {
        QFile f(dir.filePath(QStringLiteral("calibration.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing writes the buffered bytes out before the cutter opens the file by name.
        f.close();
        dialogs.file = f.fileName();
        cutter()->downLoadMirrorPa();
    }
    static int calls(const char *function)
    {
        int n = 0;
        for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_CALL); ++i) {
            mccsim_record r {};
            mccsim_record_get(1, MCCSIM_REC_CALL, i, &r);
            // Counts only calls with result 0. The QByteArray makes this a comparison of text; two
            // plain char pointers would be compared by address.
            n += QByteArray(r.text) == function && r.result == 0;
        }
        return n;
    }

    Dialogs dialogs;
    QTemporaryDir dir;
};

// Header S 100, K 10, R 2, C 3, then six grid points and two ignored lines.
QByteArray example()
{
    QByteArray text = "100,10,2,3,ignored\n";
    // With K = 10 the offsets scale to 0.5, -0.5, 0.4, 0, 12.6 and -12.5, which puts values on
    // both sides of the rounding limit and exactly on it. Y gets the opposite sign, so swapped
    // axes would show.
    const double dx[] = {0.05, -0.05, 0.04, 0, 1.26, -1.25};
    for (int i = 0; i < 6; ++i)
        text += pointLine(dx[i], -dx[i]);
    text += "9,9,9,9\n9,9,9,9\n";
    return text;
}

} // namespace

TEST_F(GalvoTable, TheExampleBecomesTheTableTheCardKeeps)
{
    import(example());
    EXPECT_EQ(dialogs.lastFilter, QStringLiteral("*.txt"));
    // Halves round away from zero: 0.5 becomes 1 and -12.5 becomes -13, while 0.4 becomes 0. The
    // six points fill two rows of three. In the header, 1000 is S x K = 100 x 10 and -500 is minus
    // half of that.
    EXPECT_EQ(table(), QByteArray("T:D2,1,3,2,-500,-500,1000,1000\r\n"
                                  "[X]\r\n1,-1,0\r\n0,13,-13\r\n"
                                  "[Y]\r\n-1,1,0\r\n0,-13,13\r\n"));
    EXPECT_EQ(calls("mcc_file_download"), 1);
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_MALFORMED), 0) << "the card reads the table";
    EXPECT_EQ(commands().last(), QStringLiteral("save"));
}

TEST_F(GalvoTable, AFileThatCannotMakeATableLeavesTheOldOne)
{
    import(example());
    // A good table comes first, so each bad file below has something it could wrongly overwrite.
    const QByteArray good = table();
    ASSERT_FALSE(good.isEmpty());
    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *logged;
    };
    // A 1 x 1 grid needs just one point line, so the grid is complete and only the total of eight
    // lines is too few. The example has nine.
    QByteArray eight = "100,10,1,1\n" + pointLine(0, 0);
    for (int i = 0; i < 6; ++i)
        eight += "1,1,1,1\n";
    // The same third grid line is spoiled in three ways. Four fields are enough for the trailing
    // lines but not for a grid line.
    QByteArray shortPoint = example();
    shortPoint.replace("0,0.04,-0.04,0,0\n", "0,0.04,-0.04,0\n");
    QByteArray notANumber = example();
    // Qt's number conversion accepts "nan", so a successful conversion alone does not make a value
    // usable.
    notANumber.replace("0,0.04,-0.04,0,0\n", "0,nan,1,0,0\n");
    QByteArray word = example();
    word.replace("0,0.04,-0.04,0,0\n", "0,x,1,0,0\n");
    // mid(19) cuts off the example's header line with its newline. The empty line replaces a
    // trailing one, so the count stays at nine and the format is what fails. A 3 x 3 grid needs
    // nine point lines, but only eight lines follow the header.
    const QList<Case> cases {
        {"8 lines", eight, "校准数据太少"},
        {"a line of three fields", "100,10,2,3\n1,2,3\n" + example().mid(19), "导入文件数据格式不对，请检查"},
        {"an empty line", example().replace("9,9,9,9\n9,9,9,9\n", "\n9,9,9,9\n"), "导入文件数据格式不对，请检查"},
        {"a grid line of four fields", shortPoint, "导入文件数据格式不对，请检查"},
        {"not a finite number", notANumber, "导入文件数据格式不对，请检查"},
        {"not a number", word, "导入文件数据格式不对，请检查"},
        {"no rows", example().replace("100,10,2,3", "100,10,0,3"), "导入文件数据格式不对，请检查"},
        {"fewer grid lines than R x C", example().replace("100,10,2,3", "100,10,3,3"), "导入文件数据格式不对，请检查"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the records of the good import and of earlier cases, so that the zero counts below
        // concern this file alone.
        mccsim_record_clear();
        LogCapture log;
        import(c.bytes);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged)));
        EXPECT_EQ(table(), good);
        EXPECT_EQ(calls("mcc_file_download"), 0);
        EXPECT_TRUE(commands().isEmpty());
    }
}

TEST_F(GalvoTable, ACancelledDialogOrALowLevelDoesNothing)
{
    LogCapture log;
    dialogs.file.clear();
    cutter()->downLoadMirrorPa();
    EXPECT_TRUE(log.contains(QStringLiteral("文件打开失败")));
    // The import now offers a valid file, so the permission is all that can stop it. The dialog
    // count staying at 1 shows that the refusal comes before the dialog.
    cutter()->set_userPermission(0);
    import(example());
    EXPECT_TRUE(log.contains(QStringLiteral("导入校准数据表被拒绝（需要权限）")));
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_TRUE(table().isEmpty());
    EXPECT_TRUE(commands().isEmpty());
}

TEST_F(GalvoTable, CardLogsArriveInTheChosenFolder)
{
    cutter()->getMccLog();
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(calls("mcc_file_upload"), 0) << "a cancelled folder dialog fetches nothing";

    dialogs.folder = dir.path();
    // Gives the card a setting that can be recognised in the fetched configuration.
    KMotionManager::ins()->getResponse(QStringLiteral("I130=7"));
    cutter()->getMccLog();
    EXPECT_EQ(calls("mcc_file_upload"), 4);
    for (const char *name : {"config.txt", "lastCnc.txt", "dbgLog.txt", "lastCmd.txt"})
        EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromLatin1(name)))) << name;
    QFile config(dir.filePath(QStringLiteral("config.txt")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_TRUE(config.readAll().contains("I130=7")) << "mode 1 is the card's configuration";
}

TEST_F(GalvoTable, LayerFunctionsFollowTheFittedOptions)
{
    KMachineSetting *machine = KMachineSetting::ins();
    int changes = 0;
    const auto connection = QObject::connect(cutter(), &KCutter::functionNameChanged, [&] { ++changes; });
    // The option settings are shared by the whole program, hence the restoreDefaults at the end.
    machine->set_existCracks(false);
    machine->set_existInkRemoval(true);
    cutter()->functionNameChangeS();
    EXPECT_EQ(cutter()->functionName(), QStringList({"切割", "除墨"}));
    cutter()->functionNameChangeS();
    // The second call builds the same list, so the signal comes once for two calls.
    EXPECT_EQ(changes, 1);
    machine->set_existCracks(true);
    cutter()->functionNameChangeS();
    // The new function goes between the other two, not at the end, so the index of 除墨 moves from 1
    // to 2.
    EXPECT_EQ(cutter()->functionName(), QStringList({"切割", "裂片", "除墨"}));
    // The lambda holds a reference to the local counter and must not outlive this test.
    QObject::disconnect(connection);
    machine->restoreDefaults();
}
