// The facade's start-up and exit steps, the operator manual and the camera
// switch, against the simulated card and a program folder of the test's own.
#include "facadetesting.h"
#include "logcapture.h"
#include "openedurls.h"

#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "facade/startexit.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kdeviceconfig.h"
#include "settings/koperatornotice.h"
#include "settings/kusersetting.h"
#include "vision/kvisionview.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

// Writes a small file and gives it the modification time.
void touch(const QString &path, const QDateTime &modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Every file gets the same bytes, so the tests can tell files apart only by name and time.
    file.write("%PDF");
    // Written out first, so that closing does not touch the time again.
    ASSERT_TRUE(file.flush());
    // Qt sets a file time only on an open file, so this has to come before the file closes at the
    // end of the function.
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

unsigned cardOutputWord(int word)
{
    // Read from the simulator and not from KMotionManager, so that the tests see what really
    // reached the card.
    unsigned value = 0;
    mccsim_get_output(1, word, &value);
    return value;
}

// Takes the place of the operator's dialogs. Information and question texts go into one list in
// the order they come, warnings are dropped, and a question is answered at once with the whole
// button value it was given.
class Boxes : public KOperatorNotice
{
public:
    QStringList texts;
    void informationBox(const QString &, const QString &text) override { texts << text; }
    void warning(const QString &, int) override { }
    int questionBox(const QString &title, const QString &text, int buttons) override
    {
        EXPECT_TRUE(title.isEmpty());
        texts << text;
        return buttons;
    }
};

class StartExit : public FacadeTest
{
protected:
    void SetUp() override
    {
        FacadeTest::SetUp();
        // The settings are singletons that outlive a test, so each test starts from their
        // defaults. This comes before the card is opened and before a test sets its own values.
        KCutter::ins()->restoreDefaults();
        KDualPlatform::ins()->restoreDefaults();
        KDeviceConfig::ins()->restoreDefaults();
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        mccsim_reset();
        ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
        folder = QDir::current().absoluteFilePath(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(folder));
        startexit::setProgramFolder(folder);
        KOperatorNotice::install(&boxes);
    }
    void TearDown() override
    {
        // The installed pointer leads to a member of this fixture, so it has to be withdrawn
        // before the fixture is destroyed.
        KOperatorNotice::install(nullptr);
        startexit::setProgramFolder(QString());
        KMotionManager::ins()->closeCard();
        KCutter::ins()->restoreDefaults();
        KDualPlatform::ins()->restoreDefaults();
        FacadeTest::TearDown();
    }

    QString folder;
    Boxes boxes;
};

} // namespace

TEST(CardVersionText, FieldsEndAtTheirBlank)
{
    struct Case
    {
        const char *reply;
        const char *rom;
        const char *mcc;
    };
    // A value counts only when a blank follows it. Without the last blank the MEM value is not
    // found and its label stands in its place, giving "MEMMEM:"; a missing SN field gives "SN:SN:"
    // in the same way.
    const Case cases[] = {
        {"ROM:R1 HW:3 FPGA:7 MCC:C5 SN:99 MEM:64 ", "R1 HW:3 FPGA:7", "C5 SN:99 MEM64"},
        {"ROM:R1 HW:3 FPGA:7 MCC:C5 SN:99 MEM:64", "R1 HW:3 FPGA:7", "C5 SN:99 MEMMEM:"},
        {"ROM:R1 HW:3 FPGA:7 MCC:C5 MEM:64 ", "R1 HW:3 FPGA:7", "C5 SN:SN: MEM64"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const startexit::CardVersions versions = startexit::parseVer(QString::fromLatin1(c.reply));
        EXPECT_EQ(versions.rom, QString::fromLatin1(c.rom));
        EXPECT_EQ(versions.mcc, QString::fromLatin1(c.mcc));
    }
}

TEST_F(StartExit, StartUpBringsTheMachineSideInLine)
{
    touch(QDir(folder).filePath(QLatin1String(startexit::cardLibraryFile)),
          QDateTime(QDate(2024, 3, 9), QTime(12, 0)));
    // Same reply as the first case of the parser test, here on its whole way from the card to the
    // settings.
    mccsim_set_text(1, "VER", "ROM:R1 HW:3 FPGA:7 MCC:C5 SN:99 MEM:64 ");
    mccsim_set_text(1, "GuestInfo", "guest-7");
    KCutter *cutter = KCutter::ins();
    cutter->set_customerName(QStringLiteral("bex_ra"));
    cutter->set_gantry_dual_driver(true);
    QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    // The fraction .9 separates truncating from rounding: the command must carry 1234, not 1235.
    counts[2] = 1234.9;
    KDeviceConfig::ins()->set_countPerUnit(counts);
    KDualPlatform *table = KDualPlatform::ins();
    // The range and zero point of the second table are given values of their own, so that finding
    // them later in the device and user settings proves they were copied from here.
    table->set_isPlatform2(true);
    table->set_cutRangeLeft2(-5);
    table->set_cutRangeTop2(6);
    table->set_cutRangeRight2(700);
    table->set_cutRangeBottom2(800);
    table->set_relZeroX2(11);
    table->set_relZeroY2(12);
    QList<double> positions = KMotionManager::ins()->axisPos();
    // Start-up is expected to hand this entry on as the current Y position.
    positions[4] = 33.5;
    KMotionManager::ins()->set_axisPos(positions);
    int permissionAsked = 0;
    const auto connection =
        QObject::connect(cutter, &KCutter::notifyUserPermission, [&permissionAsked] { ++permissionAsked; });
    // Drops the commands sent while the card was opened, so that only those of the start-up step
    // are counted below.
    mccsim_record_clear();

    facade()->openExeDoSomething();
    // The lambda holds a reference to a local counter while the sender is a singleton, so the
    // connection must not outlive this test.
    QObject::disconnect(connection);

    EXPECT_EQ(cutter->verVision(), "20230731");
    // Year, month and day of the file's modification time are joined without leading zeros: 2024,
    // 3 and 9 give "202439".
    EXPECT_EQ(cutter->mccdllDate(), "202439");
    EXPECT_EQ(cutter->orvTolvanedllDate(), "000") << "the drilling library is missing";
    EXPECT_EQ(cutter->guestInfo(), "guest-7");
    EXPECT_EQ(cutter->verROM(), "R1 HW:3 FPGA:7");
    EXPECT_EQ(cutter->verMCC(), "C5 SN:99 MEM64");
    KDeviceConfig *device = KDeviceConfig::ins();
    EXPECT_EQ(QRectF(QPointF(device->cutRangeLeft(), device->cutRangeTop()),
                     QPointF(device->cutRangeRight(), device->cutRangeBottom())),
              QRectF(QPointF(-5, 6), QPointF(700, 800)));
    EXPECT_EQ(KUserSetting::ins()->currentRelativeZero(), QPointF(11, 12));
    EXPECT_EQ(KMotionManager::ins()->currentY(), 33.5);
    EXPECT_EQ(permissionAsked, 1);
    EXPECT_TRUE((cardOutputWord(MCCSIM_WORD_GP) >> 10) & 1u) << "bex_ra's output 10";
    unsigned commands = 0;
    for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_CMD); ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
        // The comparison adds 1 for a match and 0 otherwise, so the sum is the number of times
        // this exact command was sent.
        commands += QString::fromUtf8(r.text) == QStringLiteral("#4->1234J");
    }
    EXPECT_EQ(commands, 1u) << "the gantry's second motor, counts truncated";

    // A card that answers nothing leaves the versions as they were.
    KMotionManager::ins()->closeCard();
    facade()->openExeDoSomething();
    // Unlike the versions, the guest text is overwritten even without an answer and ends up empty.
    EXPECT_TRUE(cutter->guestInfo().isEmpty());
    EXPECT_EQ(cutter->verROM(), "R1 HW:3 FPGA:7");
    EXPECT_EQ(cutter->verMCC(), "C5 SN:99 MEM64");
}

// Regression: the customer's outputs were left on at exit.
TEST_F(StartExit, ExitSwitchesBexRasOutputsOff)
{
    KMotionManager *mm = KMotionManager::ins();
    // Outputs outside the customer's list must survive. With bits 3 and 7 (136) and the listed
    // ones (1888) the word starts at 2024 and has to end at 136.
    const unsigned others = 1u << 3 | 1u << 7;
    const unsigned listed = 1u << 5 | 1u << 6 | 1u << 8 | 1u << 9 | 1u << 10;
    const unsigned extended = 1u << 5 | 1u << 11;
    // The empty name is the counter-check: without this customer both words must stay exactly as
    // they were set.
    for (const char *customer : {"", "bex_ra"}) {
        SCOPED_TRACE(customer);
        // Both words are set anew in each pass, so the result of one customer does not carry over
        // to the next.
        mm->setOutputState(int(others | listed));
        mm->setExOutputState(int(extended | 1u << 2));
        KCutter::ins()->set_customerName(QString::fromLatin1(customer));
        facade()->finishExeDoSomething();
        const bool bexRa = *customer != 0;
        EXPECT_EQ(cardOutputWord(MCCSIM_WORD_GP), bexRa ? others : others | listed);
        EXPECT_EQ(cardOutputWord(MCCSIM_WORD_L32), bexRa ? 1u << 2 : extended | 1u << 2);
    }
}

TEST_F(StartExit, TheNewerManualOpens)
{
    OpenedUrls opened;
    // Catches file addresses in the test object instead of starting a viewer on the machine that
    // runs the tests.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    // None in the folder: the operator is told.
    facade()->openManual();
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_EQ(boxes.texts, QStringList {"没有找到使用手册"});

    const QDateTime noon(QDate(2025, 1, 10), QTime(12, 0));
    touch(QDir(folder).filePath(QStringLiteral("手册 新.pdf")), noon);
    touch(QDir(folder).filePath(QStringLiteral("old.pdf")), noon.addDays(-30));
    // The newest file of the three but not a PDF, so time alone must not decide. Of the two PDFs
    // the one changed 30 days later has to win.
    touch(QDir(folder).filePath(QStringLiteral("newest.txt")), noon.addDays(1));
    LogCapture log;
    facade()->openManual();
    // The handler refers to a local object and has to be removed before that object goes out of
    // scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("手册 新.pdf"))));
    EXPECT_TRUE(log.contains(QStringLiteral("手册 新.pdf")));
    // Still the one text from the empty folder; a manual that opens shows no box.
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST_F(StartExit, TheCameraSwitchIsStoredAndTheOperatorToldToRestart)
{
    KVisionView *view = KVisionView::ins();
    QStringList asked;
    // Being the context of the connection, this object ends it when it is destroyed. It is
    // declared after the list that the lambda fills, so it goes first.
    QObject context;
    QObject::connect(KWarning::ins(), &KWarning::notifyBoxYes, &context, [&asked](const QString &text) {
        asked << text;
        KWarning::ins()->set_btRet(1024);
        KWarning::ins()->set_btIsEnter(true);
    });
    struct Case
    {
        bool state;
        bool useSGvision;
    };
    for (const Case c : {Case {true, true}, Case {false, false}}) {
        SCOPED_TRACE(c.state);
        // Each pass starts with the vision flag on and the camera flag opposite to the state. The
        // stored value therefore has to change, and only the false state may clear the vision
        // flag.
        view->set_useSGvision(true);
        view->set_noUseCamera(!c.state);
        facade()->noticeRestart(c.state);
        EXPECT_EQ(view->noUseCamera(), c.state);
        EXPECT_EQ(view->useSGvision(), c.useSGvision);
    }
    const QString restart = QStringLiteral("请重启软件，才能切换相机模块");
    EXPECT_EQ(asked, QStringList({restart, restart}));
    // The view is a singleton too, so the flags are put back for the tests that follow.
    view->set_useSGvision(false);
    view->set_noUseCamera(false);
}
