// The exchange table: its settings file, the table change, the exchange-table
// functions and the load, cut and unload flows on the simulated card.
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "devices/klaseralltyep.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "exchangetesting.h"
#include "motion/kiochangedell.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "motion/tests/cardtesting.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kdeviceconfig.h"
#include "settings/kmachinesetting.h"
#include "settings/koperatornotice.h"
#include "settings/propertystore.h"
#include "testsupport/jobstarts.h"
#include "testsupport/logcapture.h"
#include "testsupport/pausehook.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <tuple>
#include <thread>
#include <vector>

using cardtesting::waitFor;
using exchangetesting::position;

namespace kdualplatform_test {

namespace {

// Names a saved settings file must not contain. The save test checks each one against the written
// object, since a stray key would also change the count of 48 it asserts.
const QStringList neverStored {"receveCMDWaitT", "rollAxsi", "processMargin", "materialArea"};

// Shorthand for the one process-wide table object. Whatever a test sets on it outlives that test,
// so the fixture or the test itself has to put it back.
KDualPlatform *table()
{
    return KDualPlatform::ins();
}

QJsonObject readFile(const QString &name)
{
    QFile file(name);
    // A file that can't be opened gives an empty object, and so does one whose text doesn't parse.
    // A caller that loops over the keys must therefore check the size first, or the loop passes
    // without testing anything.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    // A failed ASSERT returns from this helper and not from the calling test. The test goes on,
    // already marked as failed, with whatever file was there before.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every property value of the table, by name.
QVariantMap snapshot()
{
    QVariantMap values;
    const QMetaObject *meta = table()->metaObject();
    // Starts at propertyOffset() so that properties inherited from the base classes, such as
    // objectName, stay out. Two snapshots then differ only where the table's own settings differ.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        values.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(table()));
    return values;
}

// What the table change asked of the editor, and on which thread.
struct ViewCalls
{
    // The counters are atomic because a test reads them while a flow's thread may still be causing
    // hook calls. The zero point and the box are plain values, so the hooks and fakeCut() take the
    // mutex for them.
    std::atomic<int> zero {0}, fit {0}, marks {0};
    std::atomic<bool> offGuiThread {false};
    std::mutex mutex;
    QPointF lastZero;
    QRectF box;
};

void onGui(ViewCalls &calls)
{
    // Latches: one call from a wrong thread keeps the flag set for the rest of the test, however
    // many correct calls follow. Each test gets a fresh ViewCalls with its fixture.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        calls.offGuiThread = true;
}

// One cut as the fake job controller saw it start.
struct CutStart
{
    bool platform2;
    // The zero the editor was last given through the setRelativeZero hook, not the one configured
    // for the table. Comparing it with the configured value shows that the table change reached
    // the editor before the cut started.
    QPointF zero;
};

// Puts the singletons into a known state and stands in for the editor and the job controller: the
// view hooks count their calls, and fakeCut() records each start and holds cuttingMode at "cut"
// until endCut(). Flows run on the table's own thread, so tests watch them through waitFor() and
// share data under calls.mutex.
class ExchangeTable : public testing::Test
{
protected:
    // The cutter, the inputs and the table outlive every test, so their state is reset by hand.
    // AlarmTextsJoinInOrder calls this again between its cases, so it must stay repeatable within
    // one test.
    void SetUp() override
    {
        KCutter *cutter = KCutter::ins();
        cutter->set_isRunning(false);
        cutter->set_stopFlag(false);
        cutter->set_mainThreadStop(false);
        cutter->set_customerName(QString());
        cutter->set_cuttingMode(QStringLiteral("idle"));
        cutter->cuttingProcess().stopRequest = false;
        exchangetesting::motionSettings();
        KMachineSetting::ins()->set_currentMachineType(0);
        KIoChangeDell *inputs = KIoChangeDell::ins();
        // All six pause flags go off. One left on by an earlier test would show up in the alarm
        // text, and the safety door's would pause a table move.
        inputs->set_safetyDoorIsPause(false);
        inputs->set_vacuumIsPause(false);
        inputs->set_gratingIsPause(false);
        inputs->set_coldWMIsPause(false);
        inputs->set_laserCheckIsPause(false);
        inputs->set_checkVacuumIsPause(false);
        KDualPlatform *t = table();
        t->set_isRunning(false);
        t->set_currentPlat(0);
        t->set_currentFlowPattern(0);
        t->set_useAutomation(false);
        t->set_usePullingMaterial(false);
        t->set_processMargin(0);
        // A run that ended in the middle of a cut could leave the cutting head claimed by its
        // table. Both claims are dropped so that the next two-table run doesn't wait for a cut
        // that is long over.
        t->releaseHead(1);
        t->releaseHead(2);
        KDualPlatform::ViewHooks hooks;
        // The hooks capture the fixture, which is destroyed after the test while the table lives
        // on. TearDown() has to replace them for that reason, and after the automation thread has
        // ended.
        hooks.setRelativeZero = [this](const QPointF &zero) {
            onGui(calls);
            std::lock_guard<std::mutex> lock(calls.mutex);
            calls.lastZero = zero;
            ++calls.zero;
        };
        hooks.fitCutRange = [this] {
            onGui(calls);
            ++calls.fit;
        };
        hooks.resetMarkDisplay = [this] {
            onGui(calls);
            ++calls.marks;
        };
        hooks.selectedBox = [this] {
            std::lock_guard<std::mutex> lock(calls.mutex);
            return calls.box;
        };
        t->setViewHooks(hooks);
        // A flow now starts its cuts through fakeCut(). A test that needs the job controller's
        // real start check sets an empty starter instead.
        t->setCutStarter([this] { return fakeCut(); });
    }

    void TearDown() override
    {
        // The order matters: first the running flag asks the flow to end, then its thread is
        // waited for, then a stop still in progress, and only then are the hooks and the card
        // taken away. Removing them earlier would pull them from under a running flow.
        table()->set_isRunning(false);
        EXPECT_TRUE(ended());
        // A stop the flow ran ends on its own task: the next test's start waits for it.
        EXPECT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
        table()->setViewHooks({});
        table()->setCutStarter({});
        exchangetesting::stopPolledCard();
        KWarning::ins()->set_isShowWarning(false);
    }

    // The automation thread ended; events run meanwhile, since a flow may be
    // waiting for the GUI thread.
    static bool ended()
    {
        // The qualified call asks QThread whether the thread still runs. The table's own
        // isRunning() is the automation flag, which can already be false while the thread is
        // finishing its last pass.
        return waitFor([] { return !table()->QThread::isRunning(); });
    }

    // The job controller's start as the flows see it: cuttingMode "cut"
    // until the test ends the cut.
    bool fakeCut()
    {
        // A refusal returns before anything is recorded: no entry in cuts, and cuttingMode stays
        // as it was. The flow has only the false result to go by.
        if (refuseCuts)
            return false;
        std::lock_guard<std::mutex> lock(calls.mutex);
        cuts.push_back({table()->isPlatform2(), calls.lastZero});
        // Any mode but "idle" here means the previous cut has not been ended by endCut(). The flag
        // is never cleared within a test, so one overlap anywhere in a long run is enough to fail
        // it.
        if (KCutter::ins()->cuttingMode() != QLatin1String("idle"))
            twoCuts = true;
        KCutter::ins()->set_cuttingMode(QStringLiteral("cut"));
        return true;
    }
    void endCut() { KCutter::ins()->set_cuttingMode(QStringLiteral("idle")); }

    // The general flow with the roll feed on a polled card: two cuts a load,
    // 10 mm fed after each.
    void rollFeedRun()
    {
        // Machine type 1, automation and material pulling are set together; the material-area test
        // shows a case failing for each one missing. With processNumber 2, a load is unloaded
        // after its second cut.
        polledCard();
        KMachineSetting::ins()->set_currentMachineType(1);
        table()->set_useAutomation(true);
        table()->set_usePullingMaterial(true);
        table()->set_materialWidth(10);
        table()->set_processNumber(2);
    }

    // Card 1 in real time (scaled), polled by the motion manager.
    void polledCard(double scale = 20) { exchangetesting::startPolledCard(scale); }
    static bool outputOn(int pin)
    {
        // Reads the output word back from the simulated card instead of the program's own record,
        // so a command that never reached the card counts as off. For pin 8, a word of 0x100
        // shifts down to 1 and gives true.
        unsigned int word = 0;
        mccsim_get_output(1, MCCSIM_WORD_GP, &word);
        return (word >> pin) & 1u;
    }
    // Sets the input as a sensor would. It stays until it is cleared, so an input left on answers
    // the next wait for it at once; the tests use that to skip waiting and switch it off at their
    // end.
    static void input(int pin, bool on) { mccsim_set_input_bit(1, MCCSIM_WORD_GP, pin, on ? 1 : 0); }

    // The cuts started, read by the test under the lock they are written under.
    std::size_t cutCount()
    {
        std::lock_guard<std::mutex> lock(calls.mutex);
        return cuts.size();
    }

    ViewCalls calls;
    std::vector<CutStart> cuts;
    bool twoCuts = false;
    // Read by fakeCut() before it takes the lock and not atomic, so it is set before the
    // automation thread starts.
    bool refuseCuts = false;
};

// Counts a signal's emissions while it lives.
class SignalCount
{
public:
    template<typename Signal> SignalCount(KDualPlatform *sender, Signal signal)
    {
        // A direct connection counts in the thread that emits, at the moment of the emission. With
        // a queued one, signals from the automation thread would be missed until the receiver's
        // event loop ran, and a check right after the run could read too low a number.
        m_connection = QObject::connect(
            sender, signal, sender, [this] { ++m_count; }, Qt::DirectConnection);
    }
    // The lambda holds this counter's address while the sender is a singleton that outlives it.
    // Without the disconnect, the next emission would write to a dead object.
    ~SignalCount() { QObject::disconnect(m_connection); }
    int count() const { return m_count; }

private:
    QMetaObject::Connection m_connection;
    std::atomic<int> m_count {0};
};

} // namespace

// A key missing from the file must leave its property as it is, not reset it to zero or a default.
// Every property but the one in the file is therefore compared with its value before the load.
TEST_F(ExchangeTable, FileWithOneKeyKeepsEveryOtherValue)
{
    const QVariantMap before = snapshot();
    writeFile(QString::fromLatin1(KDualPlatform::fileName), R"({"currentPlat": 2})");
    table()->loadSetup();
    const QVariantMap after = snapshot();
    EXPECT_EQ(table()->currentPlat(), 2);
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        // currentPlat is the one value the file changes, from 0 to 2, so it is checked on its own
        // above and skipped here.
        if (it.key() != QLatin1String("currentPlat")) {
            EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key());
        }
    }
    // Two of the names in neverStored. No file can supply them, so loading must leave the built-in
    // values standing.
    EXPECT_EQ(table()->receveCMDWaitT(), 50000);
    EXPECT_EQ(table()->rollAxsi(), 4);
}

TEST_F(ExchangeTable, SavesAndLoadsTheFortyEightKeys)
{
    // Distinct values for every stored key, then back through the file.
    const QMetaObject *meta = table()->metaObject();
    const QString file = QString::fromLatin1(KDualPlatform::fileName);
    QJsonObject probe;
    // The first save serves to learn the key names from the file itself, so the round trip below
    // covers whatever is really stored and not a list kept by hand.
    ASSERT_TRUE(table()->saveSetup());
    const QJsonObject keys = readFile(file);
    // Guards the loops below as well: with an unreadable file the object would be empty and they
    // would check nothing. A newly stored property changes this number.
    ASSERT_EQ(keys.size(), 48);
    for (const QString &key : neverStored)
        EXPECT_FALSE(keys.contains(key)) << qPrintable(key);
    int n = 0;
    for (const QString &key : keys.keys()) {
        const QMetaProperty p = meta->property(meta->indexOfProperty(qPrintable(key)));
        ASSERT_TRUE(p.isValid()) << qPrintable(key);
        ++n;
        // The value follows the property's type. The first key (n = 1) gets false, 2 or 1.25, the
        // second true, 3 or 2.25. A quarter is exact in binary, so the doubles can be compared for
        // equality after passing through JSON text.
        const QVariant value = p.type() == QVariant::Bool ? QVariant(n % 2 == 0)
            : p.type() == QVariant::Int                   ? QVariant(n + 1)
                                                          : QVariant(n + 0.25);
        probe.insert(key, QJsonValue::fromVariant(value));
        // The same value goes to the expected object and to the property, so the saved file can be
        // compared with probe as a whole.
        p.write(table(), value);
    }
    ASSERT_TRUE(table()->saveSetup());
    EXPECT_EQ(readFile(file), probe);
    // Wipes the numbers written above, so that a value found after loadSetup() came from the file
    // and is not simply still in memory.
    for (const QString &key : keys.keys())
        meta->property(meta->indexOfProperty(qPrintable(key))).write(table(), QVariant(0));
    table()->loadSetup();
    for (const QString &key : keys.keys())
        EXPECT_EQ(QJsonValue::fromVariant(table()->property(qPrintable(key))), probe.value(key))
            << qPrintable(key);
    // The probe values went into the live singleton. isPlatform2 in particular is not among the
    // things SetUp() resets, so a true left here would reach later tests.
    table()->set_isPlatform2(false);
    table()->set_currentPlat(0);
    table()->set_useAutomation(false);
    table()->set_usePullingMaterial(false);
}

// Fault: a damaged file was read as empty and overwritten by the next save.
TEST_F(ExchangeTable, DamagedFileIsMovedAsideAndDefaultsKept)
{
    const QVariantMap before = snapshot();
    // The text breaks off after the comma, so it isn't valid JSON although currentPlat can be read
    // in it. The unchanged snapshot below shows that no part of such a file is applied.
    writeFile(QString::fromLatin1(KDualPlatform::fileName), "{\"currentPlat\": 2,");
    LogCapture log;
    table()->loadSetup();
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(KDualPlatform::fileName)));
    // Looks in the working directory for the renamed copy. Exactly one is expected, so a copy left
    // by an earlier run in the same directory would fail the check too.
    EXPECT_EQ(QDir().entryList({"DualPlatform.json.bad-*"}).size(), 1);
    EXPECT_TRUE(log.messages(QtWarningMsg).join('\n').contains("DualPlatform.json"));
}

TEST_F(ExchangeTable, TableChangeNotifiesOnceButAlwaysRedraws)
{
    // Starts from table 1 so that the first platFormChange(true) is a real change and the second
    // one repeats it.
    table()->set_isPlatform2(false);
    table()->set_relZeroX2(12.5);
    table()->set_relZeroY2(-3);
    table()->set_cutRangeRight2(-1200);
    table()->set_cutRangeBottom2(900);
    // Not table 2's yet, whatever an earlier case left.
    table()->set_adsorNoticeIo(0);
    // The counters are created after the values are prepared, so that the preparing setters are
    // not counted as part of the change.
    SignalCount changed(table(), &KDualPlatform::isPlatform2Changed);
    SignalCount adsorb(table(), &KDualPlatform::adsorNoticeIoChanged);
    QElapsedTimer timer;
    timer.start();
    table()->platFormChange(true);
    table()->platFormChange(true);
    // The repeated call waits out the settle time as well, so two calls take at least twice
    // changeSettleMs.
    EXPECT_GE(timer.elapsed(), 2 * KDualPlatform::changeSettleMs);
    // The second call sets a value already held, so the property signals stay at one while the
    // three editor hooks run both times. A caller can thus use a repeated change to refresh the
    // view.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(adsorb.count(), 1);
    EXPECT_EQ(calls.zero, 2);
    EXPECT_EQ(calls.fit, 2);
    EXPECT_EQ(calls.marks, 2);
    EXPECT_EQ(calls.lastZero, QPointF(12.5, -3));
    EXPECT_EQ(KDeviceConfig::ins()->cutRangeRight(), -1200);
    EXPECT_EQ(table()->adsorNoticeIo(), 13);
    EXPECT_EQ(table()->airNoticeIo(), 12);
    // Table 1's range was never set: a point of a range would frame nothing
    // and put every job out of range, so the device keeps table 2's.
    for (auto set : {&KDualPlatform::set_cutRangeLeft1, &KDualPlatform::set_cutRangeTop1,
                     &KDualPlatform::set_cutRangeRight1, &KDualPlatform::set_cutRangeBottom1})
        (table()->*set)(0);
    // The unset range holds back the cutting range alone. The rest of the change goes through: the
    // two notice outputs go from table 2's 13 and 12 to table 1's 6 and 5.
    table()->platFormChange(false);
    EXPECT_EQ(table()->adsorNoticeIo(), 6);
    EXPECT_EQ(table()->airNoticeIo(), 5);
    EXPECT_EQ(KDeviceConfig::ins()->cutRangeRight(), -1200);
    EXPECT_EQ(KDeviceConfig::ins()->cutRangeBottom(), 900);
}

// Fault: a flow changed the table from its own thread and called the editor there.
TEST_F(ExchangeTable, TableChangeFromAFlowCallsTheEditorOnTheGuiThread)
{
    std::atomic<bool> done {false};
    std::thread flow([&] {
        table()->platFormChange(true);
        done = true;
    });
    // Events have to run on this thread until the flow is done, because its editor calls are
    // carried out here. Joining straight away would block this thread while the flow waits for it,
    // and neither would ever finish.
    EXPECT_TRUE(waitFor([&] { return done.load(); }));
    flow.join();
    EXPECT_EQ(calls.zero, 1);
    EXPECT_EQ(calls.fit, 1);
    EXPECT_EQ(calls.marks, 1);
    EXPECT_FALSE(calls.offGuiThread);
    // Back to table 1, since SetUp() does not reset which table is active.
    table()->platFormChange(false);
}

// The first case has all three conditions, and each of the others drops exactly one, so every
// condition is shown to be needed by itself.
TEST_F(ExchangeTable, MaterialAreaOnlyWithTheRollFeed)
{
    struct Case
    {
        int machineType;
        bool automation, roll;
        double expected;
    } cases[] = {
        {1, true, true, 0.3},
        {0, true, true, -1},
        {1, true, false, -1},
        {1, false, true, -1},
    };
    // The expected 0.3 agrees with 200 x 500 x 3 = 300000 divided by a million: the box's width,
    // the material width and the number of pieces. The box's height of 50 does not enter into it.
    calls.box = QRectF(10, 10, 200, 50);
    table()->set_materialWidth(500);
    table()->set_processNumber(3);
    for (const Case &c : cases) {
        // No computed area can be -1, so finding it afterwards means that checkMaterialArea() left
        // the property alone, and not that it stored a zero.
        table()->set_materialArea(-1);
        KMachineSetting::ins()->set_currentMachineType(c.machineType);
        table()->set_useAutomation(c.automation);
        table()->set_usePullingMaterial(c.roll);
        table()->checkMaterialArea();
        EXPECT_DOUBLE_EQ(table()->materialArea(), c.expected) << c.machineType << c.automation << c.roll;
    }
}

TEST_F(ExchangeTable, AlarmTextsJoinInOrder)
{
    KIoChangeDell *in = KIoChangeDell::ins();
    struct Case
    {
        std::function<void()> set;
        QString text;
    } cases[] = {
        {[] {}, ""},
        {[in] { in->set_safetyDoorIsPause(true), in->set_gratingIsPause(true); }, "安全门报警光栅检测报警"},
        {[in] { in->set_safetyDoorIsPause(true), in->set_vacuumIsPause(true); }, "安全门报警真空报警"},
        {[in] {
             in->set_coldWMIsPause(true), in->set_laserCheckIsPause(true), in->set_checkVacuumIsPause(true);
         },
         "冷水机检测报警激光器检测报警真空检测"},
    };
    // The texts are joined without a separator, so comparing the whole string fixes both which
    // alarms appear and their order. The door comes ahead of the light curtain and of the vacuum;
    // the chiller, the laser and the vacuum check follow in that order.
    for (const Case &c : cases) {
        // Clears the pause flags of the case before, which would otherwise add their texts to this
        // one.
        SetUp();
        c.set();
        // Starts with leftover text to show that it is replaced, not appended to. In the first
        // case nothing is active, so the result is false and the text must come back empty.
        QString text = QStringLiteral("old");
        EXPECT_EQ(KDualPlatFormFunction::ins()->collectAlarmText(text), !c.text.isEmpty());
        EXPECT_EQ(text, c.text);
    }
}

// setAutomationParam() copies one table's settings into the working set a flow reads. Choice 1 is
// table 2 alone; choice 2 is both tables, for which there is no single set to copy.
TEST_F(ExchangeTable, WorkingSetFollowsTheChosenTable)
{
    KDualPlatform *t = table();
    // Only table 2's fields get these values, so 11, 22 and 333 in the working set can't have come
    // from table 1. The axis number and the output numbers checked below come from the table
    // choice itself.
    t->set_double_loadPosX2(11);
    t->set_double_unloadPosY2(22);
    t->set_plat2_vacuum_Time(333);
    t->set_currentPlat(1);
    KDualPlatFormFunction::ins()->setAutomationParam();
    EXPECT_EQ(t->loadX(), 11);
    EXPECT_EQ(t->unLoadY(), 22);
    EXPECT_EQ(t->vacuum_Time(), 333);
    EXPECT_EQ(t->axisY(), 4);
    EXPECT_EQ(t->loadFinishIo(), 13);
    EXPECT_EQ(t->currentRunPlatIo(), 1);
    // Both tables: the working set stays as it was.
    const QVariantMap before = snapshot();
    t->set_currentPlat(2);
    KDualPlatFormFunction::ins()->setAutomationParam();
    QVariantMap after = snapshot();
    // The choice itself was changed on purpose, so it is put back in the copy. Any other
    // difference the loop finds was made by setAutomationParam().
    after.insert("currentPlat", 1);
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key());
    }
}

// The same input means different things by customer: 15 is an alarm for one and nothing for
// another, and without a customer name input 12 is ignored. An input outside the alarm set leaves
// the check passing.
TEST_F(ExchangeTable, CustomerAlarmInputs)
{
    struct Case
    {
        const char *customer;
        int input;
        bool ok;
        const char *log;
    } cases[] = {
        {"", 12, true, nullptr},
        {"dolvemar", 12, false, "激光器报警"},
        {"dolvemar", 15, false, "漏水报警"},
        {"dolvemar", 3, true, nullptr},
        {"bex_ra_glassCutting", 12, false, "PLC报警"},
        {"bex_ra_glassCutting", 15, true, nullptr},
    };
    for (const Case &c : cases) {
        KCutter::ins()->set_customerName(QString::fromLatin1(c.customer));
        // Input n is bit n of the state word, so input 12 is 4096. Setting the word directly makes
        // a card unnecessary here.
        KMotionManager::ins()->set_inputState(1 << c.input);
        LogCapture log;
        EXPECT_EQ(KDualPlatFormFunction::ins()->otherIoCheck(), c.ok) << c.customer << " " << c.input;
        if (c.log) {
            EXPECT_TRUE(log.messages().contains(QString::fromUtf8(c.log))) << c.customer;
        }
    }
    // SetUp() does not clear the input word, so a bit left on could reach later tests that check
    // alarms.
    KMotionManager::ins()->set_inputState(0);
}

// Switching off at rest must touch the chosen table's outputs and no others. With both tables
// chosen the two lists are joined, an unknown choice switches nothing off, and the punch customer
// has a list of its own.
TEST_F(ExchangeTable, OutputsToRestByTableChoice)
{
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    mccsim_reset();
    ASSERT_TRUE(KMotionManager::ins()->openCard(QString::fromLatin1(KMotionManager::Address), 5000));
    struct Case
    {
        const char *customer;
        int plat;
        std::vector<int> off;
    } cases[] = {
        {"", 0, {0, 5, 6, 8, 9}},
        {"", 1, {1, 10, 11, 12, 13}},
        {"", 2, {0, 5, 6, 8, 9, 1, 10, 11, 12, 13}},
        {"", 3, {}},
        {"bex_ra_punch", 2, {0, 1, 5, 6, 7, 13}},
    };
    for (const Case &c : cases) {
        KCutter::ins()->set_customerName(QString::fromLatin1(c.customer));
        table()->set_currentPlat(c.plat);
        // All sixteen outputs are switched on first, so that the ones cleared show up and the ones
        // that must be left alone can be seen to be still on.
        KMotionManager::ins()->setOutputState(0xffff);
        KDualPlatFormFunction::ins()->autmationInitIo();
        unsigned int expected = 0xffff;
        // Each listed pin takes its bit out of the full word. For table 1, pins 0, 5, 6, 8 and 9
        // add up to 0x361, which leaves 0xfc9e.
        for (int pin : c.off)
            expected &= ~(1u << pin);
        unsigned int word = 0;
        mccsim_get_output(1, MCCSIM_WORD_GP, &word);
        EXPECT_EQ(word & 0xffff, expected) << c.customer << " " << c.plat;
    }
}

// Fault: a stale arrived bit let the feed count a piece before it moved.
TEST_F(ExchangeTable, RollFeedCountsPiecesAndWaitsForRealArrival)
{
    polledCard(2);
    KMachineSetting::ins()->set_currentMachineType(1);
    table()->set_useAutomation(true);
    table()->set_usePullingMaterial(true);
    table()->set_materialWidth(20);
    table()->set_processNumber(3);
    KDualPlatFormFunction::ins()->initState();
    // With three pieces to a load, the first two feeds report that cutting goes on and the third
    // that the load is to be unloaded.
    for (bool expected : {false, false, true}) {
        // Set again before every feed, so that the card at first claims the roll axis has arrived.
        // A feed that believed it would return with the axis still short of 20, and the position
        // check below would catch that.
        mccsim_fault_stale_in_position(1, 4, 3);
        std::atomic<bool> done {false};
        std::atomic<bool> result {false};
        // Taken here, before the thread exists, and then carried by it, so that the feed counts as
        // part of the run that is current at this point.
        const quint64 run = JobControl::ins().taskTicket();
        std::thread feed([&] {
            // The automation's thread, carrying its run's ticket.
            flowticket::Carry automation(run, flowticket::Flow::ExchangeRun);
            result = KDualPlatFormFunction::ins()->rollFunction();
            done = true;
        });
        // Waits with events running before the join, as the feed works on its own thread against
        // the polled card.
        EXPECT_TRUE(waitFor([&] { return done.load(); }));
        feed.join();
        EXPECT_EQ(result.load(), expected);
        mccsim_motor_state motor {};
        mccsim_get_motor(1, 4, &motor);
        // The position is 20 after every feed, not 20, 40 and 60, because each feed counts from a
        // fresh zero. The distance of the latest piece can thus be read directly.
        EXPECT_NEAR(KMotionManager::ins()->axisPos().value(4), 20, 0.1)
            << "counted only once the piece was fed";
    }
    EXPECT_EQ(table()->processMargin(), 0) << "the load was unloaded: the next counts from 0";
    // Without the roll feed every cut unloads.
    table()->set_usePullingMaterial(false);
    EXPECT_TRUE(KDualPlatFormFunction::ins()->rollFunction());
}

TEST_F(ExchangeTable, UnknownTableChoiceStopsAtOnce)
{
    // The choices in use are 0, 1 and 2. With 3 there is no flow to run, so the thread should end
    // by itself without anyone stopping it.
    table()->set_currentPlat(3);
    SignalCount running(table(), &KDualPlatform::isRunningChanged);
    table()->start();
    ASSERT_TRUE(ended());
    EXPECT_EQ(running.count(), 2) << "set, then cleared by the stop";
    EXPECT_FALSE(table()->isRunning());
    EXPECT_TRUE(cutCount() == 0);
}

// The start button, with automation on, starts the exchange table's sequence instead of a cut.
TEST_F(ExchangeTable, StartRequestRunsTheAutomation)
{
    table()->set_useAutomation(true);
    // The unknown choice lets the automation end by itself, so no card or sensors are needed. The
    // two changes of the table's running flag are the evidence that the start button went to the
    // automation.
    table()->set_currentPlat(3);
    SignalCount running(table(), &KDualPlatform::isRunningChanged);
    KCutter::ins()->begineCut();
    ASSERT_TRUE(ended());
    EXPECT_EQ(running.count(), 2);
    EXPECT_TRUE(cutCount() == 0);
    // The cutter has its own running flag. It must stay off, or the start would have begun a job
    // besides the automation.
    EXPECT_FALSE(KCutter::ins()->isRunning());
}

// Fault: a cut the job controller refused left the flow waiting for ever.
TEST_F(ExchangeTable, RefusedCutEndsTheAutomation)
{
    polledCard();
    refuseCuts = true;
    input(3, true); // the load is done at once
    LogCapture log;
    table()->start();
    // Getting here is the point: a refused start leaves cuttingMode at "idle", so a flow that
    // waited for the cut to begin and end would still be waiting when the time runs out.
    EXPECT_TRUE(ended());
    EXPECT_FALSE(table()->isRunning());
    EXPECT_TRUE(log.messages(QtWarningMsg).join('\n').contains("切割未能开始"));
    input(3, false);
}

// A job that its start check refuses ends the run that started it: no roll
// feed, no unload move follows.
TEST_F(ExchangeTable, AJobRefusedAtItsStartEndsTheRun)
{
    rollFeedRun();
    table()->setCutStarter({}); // the job controller's own start
    // The table's cutting range, which the run makes the machine's.
    table()->set_cutRangeRight1(500);
    table()->set_cutRangeTop1(500);
    // The line lies well inside the 500 x 500 range set above, so the job is not refused for its
    // position and the laser's check is the one reached.
    auto line = KEntityPtr(new KEntityLine(10, 10, 60, 10));
    line->setMaskedFlags(KEntity::LayerMask, 1u);
    KDocument::ins()->addEntity(line);
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    // A laser type that is run over a serial port, with a port that is never opened here. The
    // job's start check is expected to refuse on that ground, and the log text below confirms it
    // was the reason.
    laser->set_laserTypeInde(KLaserAllTyep::Blazer);
    laser->set_currentPortName(QStringLiteral("COM3"));
    input(3, true); // the load is done at once
    // With the record emptied, commandsSince(1, 0) below covers this run alone, and no zeroing
    // from an earlier test can be taken for a feed.
    mccsim_record_clear();
    LogCapture log;
    KCutter::ins()->begineCut(); // "开始" with automation on runs the table
    ASSERT_TRUE(ended());
    // The job ends separately from the automation thread. Both must be over before the log and the
    // command record are final.
    ASSERT_TRUE(waitFor([] { return KCutter::ins()->cuttingProcess().isFinished(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("激光器串口 COM3 未连接"))) << "the job's own check refused it";
    EXPECT_FALSE(table()->isRunning());
    EXPECT_FALSE(log.contains(QStringLiteral("平台到达下料位")));
    EXPECT_FALSE(cardtesting::commandsSince(1, 0).contains(QStringLiteral("#%1hmz").arg(table()->rollAxsi())))
        << "no roll feed";
    // The laser type, the document and the cutting range live in singletons that SetUp() does not
    // reset, so they are put back by hand.
    laser->set_laserTypeInde(KLaserAllTyep::General);
    KDocument::ins()->clear();
    table()->set_cutRangeRight1(0);
    table()->set_cutRangeTop1(0);
    input(3, false);
}

// Fault: a stop given while a table changed (its settle) ended the run, yet
// the table's cut started right after it.
TEST_F(ExchangeTable, AStopDuringTheTableChangeStartsNoCut)
{
    polledCard();
    KDualPlatform *t = table();
    t->setCutStarter({}); // the job controller's own start
    // Both tables, with the pattern that drives the request outputs. Inputs 3 and 13 report the
    // loads of table 1 and table 2, so the run gets to its first table change without waiting.
    t->set_currentPlat(2);
    t->set_currentFlowPattern(1);
    for (int pin : {3, 13})
        input(pin, true); // both loads are done at once
    JobStarts starts;
    LogCapture log;
    // Marks the place in the command record before the start, so that the check for an opened
    // program looks at this run's commands only.
    const int from = cardtesting::commandCount(1);
    {
        // The hook acts when a pause of exactly the settle time begins, which places the stop
        // inside the table change. The block keeps the hook alive until the run has ended, since
        // the flow's thread may still reach it.
        PauseHook hook(KDualPlatform::changeSettleMs, [] { KCutter::ins()->stop(); });
        t->start();
        // Without this check the test could pass for the wrong reason, with a run that ended
        // before it ever reached a table change.
        ASSERT_TRUE(waitFor([&hook] { return hook.ran(); }));
        ASSERT_TRUE(ended());
    }
    EXPECT_EQ(starts.count, 0);
    EXPECT_FALSE(KCutter::ins()->jobThreadRunning());
    EXPECT_FALSE(cardtesting::commandsSince(1, from).contains(QStringLiteral("open buffer")));
    EXPECT_TRUE(log.contains(QStringLiteral("开始期间已停止，加工未开始")));
    EXPECT_FALSE(log.messages(QtWarningMsg).join('\n').contains("切割未能开始")) << "a stop is no failure";
    for (int pin : {3, 13})
        input(pin, false);
}

// Fully automatic: the request outputs drive a loader and an unloader that
// answer after seeded random times, and each cut lasts a random time.
TEST_F(ExchangeTable, DualFlowCutsOneTableAtATimeUnderStress)
{
    const unsigned seed = std::random_device {}();
    // Adds the seed to every failure message, so the same delays can be drawn again. Thread timing
    // still varies from run to run.
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    polledCard();
    KDualPlatform *t = table();
    t->set_currentPlat(2);
    t->set_currentFlowPattern(1);
    t->set_double_loadPosY1(0);
    t->set_plat1_waitWorkP(40);
    t->set_double_unloadPosY1(80);
    t->set_double_loadPosY2(0);
    t->set_plat2_waitWorkP(40);
    t->set_double_unloadPosY2(80);
    // Each table gets a zero of its own, so the zero recorded at a cut tells which table the
    // editor was showing at that moment.
    t->set_relZeroX1(1);
    t->set_relZeroY1(1);
    t->set_relZeroX2(2);
    t->set_relZeroY2(2);
    t->start();
    // The loader and the unloader: each request is answered after a random time.
    struct Station
    {
        int request, done;
        // -1 means no answer is pending; otherwise it is the time on the test's clock at which the
        // done input goes on.
        qint64 due = -1;
    };
    // The pairs are table 1's loading and unloading, then table 2's: the output that asks and the
    // input that reports it done.
    std::vector<Station> stations {{8, 3}, {9, 4}, {10, 13}, {11, 14}};
    QElapsedTimer clock;
    clock.start();
    qint64 cutEnds = -1;
    std::uniform_int_distribution<int> delay(0, 300);
    size_t cutsSeen = 0;
    const bool finished = waitFor(
        [&] {
            for (Station &s : stations) {
                // The delay is drawn once for each request. Seen at 1000 with a delay of 120, it
                // is due at 1120, and the input goes on at the first pass from then on.
                if (outputOn(s.request) && s.due < 0)
                    s.due = clock.elapsed() + delay(random);
                if (s.due >= 0 && clock.elapsed() >= s.due)
                    input(s.done, true);
                // The answer is withdrawn together with its request, and a pending one is dropped.
                // An input left on would report the table's next load or unload as done before it
                // was asked for.
                if (!outputOn(s.request)) {
                    input(s.done, false);
                    s.due = -1;
                }
            }
            if (KCutter::ins()->cuttingMode() == QLatin1String("cut")) {
                // The end is drawn on the first pass that sees the cut running and reset to -1
                // once it is over, so every cut gets a duration of its own.
                if (cutEnds < 0)
                    cutEnds = clock.elapsed() + delay(random);
                else if (clock.elapsed() >= cutEnds) {
                    cutEnds = -1;
                    endCut();
                }
            }
            // The automation's thread appends to cuts while this predicate runs, so the size is
            // read under the lock that fakeCut() writes under.
            std::lock_guard<std::mutex> lock(calls.mutex);
            cutsSeen = cuts.size();
            return cutsSeen >= 8;
        });
    t->set_isRunning(false);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(finished) << cutsSeen << " cuts";
    EXPECT_FALSE(twoCuts) << "a cut started while another ran";
    int table2Cuts = 0;
    // The thread has ended by now and nothing adds to the list any more, so it can be read without
    // the lock.
    for (const CutStart &c : cuts) {
        table2Cuts += c.platform2;
        EXPECT_EQ(c.zero, c.platform2 ? QPointF(2, 2) : QPointF(1, 1));
    }
    // Together with the next check this means that both tables were cut: more than none on table
    // 2, but not all of them.
    EXPECT_GT(table2Cuts, 0);
    EXPECT_LT(table2Cuts, int(cutCount()));
    // The safe state: the request outputs went off when the automation ended.
    for (int pin : {8, 9, 10, 11})
        EXPECT_FALSE(outputOn(pin)) << pin;
    for (int pin : {3, 4, 13, 14})
        input(pin, false);
    endCut();
}

namespace {

// Looks for a whole message, not a part of one: the list must hold an entry equal to the text. A
// longer message that merely contains it doesn't count.
bool logged(const LogCapture &log, const char *text)
{
    return log.messages().contains(QString::fromUtf8(text));
}

} // namespace

// Table 2 finishes loading while table 1 cuts: it waits at its waiting position.
TEST_F(ExchangeTable, DualFlowSecondTableWaitsAtItsWaitingPosition)
{
    polledCard();
    table()->set_currentPlat(2);
    table()->set_plat2_waitWorkP(40);
    table()->set_double_unloadPosY1(80);
    table()->set_double_unloadPosY2(80);
    // Only table 1 is reported loaded at first, which settles that it gets the head. Table 2
    // follows once that cut is running.
    input(3, true);
    LogCapture log;
    table()->start();
    ASSERT_TRUE(waitFor([&] { return KCutter::ins()->cuttingMode() == QLatin1String("cut"); }));
    ASSERT_EQ(cutCount(), 1u);
    EXPECT_FALSE(cuts[0].platform2);
    input(13, true);
    ASSERT_TRUE(waitFor([&] { return logged(log, "平台2到达待加工位"); }));
    // Motor 4 moves table 2, and 40 is its waiting position. It has left the load position but has
    // not gone on to the cut.
    EXPECT_NEAR(position(4), 40, 0.1);
    EXPECT_EQ(cutCount(), 1u) << "table 2 waits for the head";
    endCut();
    ASSERT_TRUE(waitFor([&] { return cutCount() == 2; }));
    EXPECT_TRUE(cuts[1].platform2);
    EXPECT_FALSE(twoCuts);
    input(3, false);
    input(13, false);
}

// Both tables loaded with the head free: one cuts, the other waits where it loaded.
TEST_F(ExchangeTable, DualFlowLoserWaitsAtItsLoadPosition)
{
    polledCard();
    table()->set_currentPlat(2);
    // The waiting position of 40 and the load position of 5 are far apart, so the loser's position
    // tells plainly which of the two it stayed at.
    table()->set_plat1_waitWorkP(40);
    table()->set_plat2_waitWorkP(40);
    table()->set_double_loadPosY1(5);
    table()->set_double_loadPosY2(5);
    input(3, true);
    input(13, true);
    LogCapture log;
    table()->start();
    ASSERT_TRUE(waitFor([&] { return KCutter::ins()->cuttingMode() == QLatin1String("cut"); }));
    // Which table gets the head first is not fixed, so the test reads it from the recorded cut and
    // derives the loser from it: motor 2 moves table 1, motor 4 table 2.
    const bool firstIs2 = cuts.at(0).platform2;
    const int loserMotor = firstIs2 ? 2 : 4;
    // A few passes: the loser neither moves to its waiting position nor cuts.
    ASSERT_TRUE(cardtesting::waitPolls(1, 10));
    EXPECT_EQ(cutCount(), 1u);
    EXPECT_NEAR(position(loserMotor), 5, 0.1);
    EXPECT_FALSE(logged(log, firstIs2 ? "平台1开始移到待加工位" : "平台2开始移到待加工位"));
    endCut();
    ASSERT_TRUE(waitFor([&] { return cutCount() == 2; }));
    EXPECT_NE(cuts[1].platform2, firstIs2);
    input(3, false);
    input(13, false);
}

// Semi-automatic, general machine: no request output; an alarm during the
// unload move stops the motors, warns with the buzzer, and the move is
// commanded again once it clears.
TEST_F(ExchangeTable, GeneralFlowPausesTheUnloadMoveOnAnAlarm)
{
    // A small time scale, so that the move from 0 to 150 lasts long enough to be caught on its
    // way.
    polledCard(2);
    table()->set_double_loadPosY1(0);
    table()->set_double_unloadPosY1(150);
    input(3, true);
    LogCapture log;
    table()->start();
    ASSERT_TRUE(waitFor([&] { return cutCount() > 0; }));
    endCut();
    ASSERT_TRUE(waitFor([&] { return position(2) > 10; }));
    KIoChangeDell::ins()->set_safetyDoorIsPause(true);
    ASSERT_TRUE(waitFor([&] { return logged(log, "平台移到下料位过程中暂停"); }));
    EXPECT_TRUE(waitFor([] { return KWarning::ins()->isShowWarning(); }));
    // The warning is raised before its alarm text is set.
    EXPECT_TRUE(waitFor([] { return KCutter::ins()->alarmInformation() == QStringLiteral("安全门报警"); }))
        << qPrintable(KCutter::ins()->alarmInformation());
    EXPECT_TRUE(waitFor([] { return outputOn(7); })) << "the buzzer";
    // Positions of polls begun after the stop.
    ASSERT_TRUE(cardtesting::waitPolls(1, 3));
    // Two readings five polls apart tell a standing motor from a moving one. That it is also below
    // 149 shows it was stopped on its way and had not simply arrived.
    const double stoppedAt = position(2);
    ASSERT_TRUE(cardtesting::waitPolls(1, 5));
    EXPECT_NEAR(position(2), stoppedAt, 0.5) << "the motor stopped";
    EXPECT_LT(position(2), 149);
    // Nothing else is done to resume: once the flag clears, the flow commands the move again by
    // itself and reaches the full 150.
    KIoChangeDell::ins()->set_safetyDoorIsPause(false);
    ASSERT_TRUE(waitFor([&] { return logged(log, "平台到达下料位"); }));
    EXPECT_NEAR(position(2), 150, 0.1);
    EXPECT_FALSE(KWarning::ins()->isShowWarning());
    for (int pin : {8, 9})
        EXPECT_FALSE(outputOn(pin)) << "semi-automatic drives no request output";
    input(3, false);
}

// Fault: from a run's second load on, the roll was fed for ever. The count is
// per load: each load is cut processNumber times, fed after each cut, unloaded.
TEST_F(ExchangeTable, GeneralFlowFeedsTheRollBetweenCuts)
{
    rollFeedRun();
    table()->set_double_unloadPosY1(30);
    const QString feed = QStringLiteral("#%1hmz").arg(table()->rollAxsi());
    auto feeds = [&feed] {
        // Every feed zeroes the roll axis first, so counting that command in the card's record
        // counts the feeds.
        int count = 0;
        for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_CMD); ++i) {
            mccsim_record r {};
            mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
            count += QString::fromUtf8(r.text) == feed ? 1 : 0;
        }
        return count;
    };
    mccsim_record_clear();
    input(3, true);
    LogCapture log;
    auto unloads = [&log] { return log.messages().count(QStringLiteral("平台到达下料位")); };
    table()->start();
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        for (int cut = 1; cut <= 2; ++cut) {
            // The cuts are numbered across loads: the first cut of load 2 is 2 x (2 - 1) + 1 = 3.
            // Input 3 stays on throughout, so the second load counts as done at once.
            ASSERT_TRUE(waitFor([&] { return cutCount() == size_t(2 * (load - 1) + cut); }));
            EXPECT_EQ(unloads(), load - 1);
            endCut();
        }
        ASSERT_TRUE(waitFor([&] { return unloads() == load; }));
        EXPECT_EQ(cutCount(), size_t(2 * load));
        EXPECT_EQ(feeds(), 2 * load) << "fed after each cut of the load";
        EXPECT_EQ(table()->processMargin(), 0) << "the next load counts from 0";
        input(4, true);
        ASSERT_TRUE(waitFor([&] { return log.messages().count(QStringLiteral("平台下料完成")) == load; }));
        // Cleared only after the flow has logged the finished unload. Left on, it would answer the
        // next unload too, and the wait in the second round would prove nothing.
        input(4, false);
    }
    input(3, false);
}

TEST_F(ExchangeTable, GlassFlowEndsOnTheVacuumAlarm)
{
    polledCard();
    KCutter::ins()->set_customerName(QStringLiteral("bex_ra_glassCutting"));
    input(10, true); // loaded at once; the vacuum (input 8) never comes
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    table()->start();
    ASSERT_TRUE(ended());
    // A lower bound only: the alarm must not be raised on the first pass without vacuum, but after
    // a hundred passes of cyclePeriodMs each.
    EXPECT_GE(timer.elapsed(), 100 * KDualPlatform::cyclePeriodMs) << "a hundred passes of waiting first";
    EXPECT_TRUE(cutCount() == 0);
    EXPECT_EQ(KCutter::ins()->alarmInformation(), QStringLiteral("真空监视报警"));
    EXPECT_FALSE(table()->isRunning());
    input(10, false);
}

TEST_F(ExchangeTable, BexRaFlowLeavesItsClosingOutputs)
{
    polledCard();
    KCutter::ins()->set_customerName(QStringLiteral("bex_ra"));
    table()->start();
    // Output 10 going on shows that the flow is under way. The command mark is taken after it, so
    // what is found later belongs to the closing steps.
    ASSERT_TRUE(waitFor([] { return outputOn(10); }));
    const int from = cardtesting::commandCount(1);
    table()->set_isRunning(false);
    ASSERT_TRUE(ended());
    unsigned int word = 0;
    mccsim_get_output(1, MCCSIM_WORD_GP, &word);
    // Of the sixteen outputs, 3 alone stays on, a word of 8. Unlike the other flows, this one ends
    // with an output on, so comparing the whole word matters.
    EXPECT_EQ(word & 0xffff, 1u << 3);
    EXPECT_TRUE(cardtesting::commandsSince(1, from).contains(QStringLiteral("I224=200.000000")));
}

// The safe state: a stop in mid-move ends the flow within a pass, stops the
// job controller and puts the table's outputs to rest.
TEST_F(ExchangeTable, StopInMidMoveLeavesTheSafeState)
{
    polledCard(2);
    table()->set_currentFlowPattern(1);
    table()->set_double_loadPosY1(150);
    LogCapture log;
    table()->start();
    ASSERT_TRUE(waitFor([] { return position(2) > 10; }));
    // The load request is not up yet in mid-move, so the test switches output 8 on itself.
    // Otherwise finding it off after the stop would say nothing about the stop.
    KMotionManager::ins()->setOutputPinState(8, true);
    table()->set_isRunning(false);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(logged(log, "stop停止"));
    EXPECT_EQ(KCutter::ins()->cuttingMode(), QStringLiteral("idle"));
    for (int pin : {0, 5, 6, 8, 9})
        EXPECT_FALSE(outputOn(pin)) << pin;
    // The missing arrival message shows that the flow gave up the move instead of finishing it
    // before ending.
    EXPECT_FALSE(logged(log, "平台到达上料位"));
}

namespace {

// The boxes the exchange-table functions put to the operator.
class QuestionRecorder : public KOperatorNotice
{
public:
    QList<std::tuple<QString, QString, int>> questions; // title, text, buttons
    void informationBox(const QString &, const QString &) override { }
    void warning(const QString &, int) override { }
    int questionBox(const QString &title, const QString &text, int buttons) override
    {
        questions.append({title, text, buttons});
        // Answers at once, so a function that asks the operator can run in a test without a box
        // waiting for a click.
        return QMessageBox::Ok;
    }
};

} // namespace

// Outside step mode the pulling axis runs a long move from a fresh zero until
// it is stopped; in step mode one millimetre.
TEST_F(ExchangeTable, RollJogRunsUntilStoppedOrStepsOneMillimetre)
{
    polledCard(2);
    KCutter::ins()->set_handleStepEneble(false);
    // The axis is first moved away from zero. A jog that did not set a new zero would then start
    // from 30, and the check for a position between 1 and 25 could tell.
    KMotionManager::ins()->moveTo(4, 30);
    ASSERT_TRUE(waitFor([] { return std::fabs(position(4) - 30) < 0.01; }));
    int from = cardtesting::commandCount(1);
    KDualPlatFormFunction::ins()->rollJog();
    QStringList sent = cardtesting::commandsSince(1, from);
    // A missing command has index -1, which any found one would exceed. The zeroing must therefore
    // be found before the order of the two is compared.
    ASSERT_GE(sent.indexOf(QStringLiteral("#4hmz")), 0);
    EXPECT_GT(sent.indexOf(QStringLiteral("#4j=1000000")), sent.indexOf(QStringLiteral("#4hmz")));
    // Below where it stood: counted from the new zero, and moving.
    ASSERT_TRUE(waitFor([] { return position(4) > 1 && position(4) < 25; })) << position(4);
    from = cardtesting::commandCount(1);
    KDualPlatFormFunction::ins()->rollJogStop();
    EXPECT_TRUE(cardtesting::commandsSince(1, from).contains(QStringLiteral("#4JS")));
    ASSERT_TRUE(cardtesting::waitPolls(1, 3));
    const double stoppedAt = position(4);
    ASSERT_TRUE(cardtesting::waitPolls(1, 5));
    EXPECT_NEAR(position(4), stoppedAt, 0.5);
    EXPECT_LT(stoppedAt, 900);

    KCutter::ins()->set_handleStepEneble(true);
    // The returned number identifies this press and is handed to endHeldTake() below. Without that
    // release the machine would stay held, and later starts would be refused.
    const int take = KDualPlatFormFunction::ins()->rollJog();
    // The position is 1, not one more than where the jog stopped, because the step counts from a
    // new zero as well.
    EXPECT_TRUE(waitFor([] { return std::fabs(position(4) - 1) < 0.01; })) << position(4);
    EXPECT_EQ(KCutter::ins()->heldAction(), KDualPlatFormFunction::pullHold) << "held until the press is let go";
    KCutter::ins()->endHeldTake(KDualPlatFormFunction::pullHold, take);
    KCutter::ins()->set_handleStepEneble(false);
}

// The continuous pull holds the machine until its release; during a job it
// does not start, and says why.
TEST_F(ExchangeTable, RollJogHoldsTheMachineAndWaitsForTheJob)
{
    polledCard(2);
    KCutter *cutter = KCutter::ins();
    cutter->set_handleStepEneble(false);
    KDualPlatFormFunction::ins()->rollJog();
    EXPECT_EQ(cutter->heldAction(), KDualPlatFormFunction::pullHold);
    LogCapture log;
    // A direct start while the pull is held: it must be refused with a reason in the log and leave
    // the running flag off.
    cutter->cut();
    EXPECT_FALSE(cutter->isRunning());
    EXPECT_TRUE(log.contains(QStringLiteral("拉料中，开始被拒绝")));
    KDualPlatFormFunction::ins()->rollJogStop();
    EXPECT_TRUE(cutter->heldAction().isEmpty());

    for (bool stepMode : {false, true}) {
        SCOPED_TRACE(stepMode);
        cutter->set_handleStepEneble(stepMode);
        // The running flag alone stands for a job here. Both modes are tried, because the step
        // move must be refused just like the continuous one.
        cutter->set_isRunning(true);
        const int from = cardtesting::commandCount(1);
        KDualPlatFormFunction::ins()->rollJog();
        const QStringList sent = cardtesting::commandsSince(1, from);
        // The card's polls go on meanwhile; neither the roll axis' zero nor its move joins them.
        EXPECT_TRUE(sent.filter(QRegularExpression(QStringLiteral("^#4(hmz|j)"))).isEmpty()) << qPrintable(sent.join(' '));
        EXPECT_TRUE(cutter->heldAction().isEmpty());
        cutter->set_isRunning(false);
    }
    EXPECT_EQ(log.messages().count(QStringLiteral("加工中，拉料被拒绝")), 2);
    cutter->set_handleStepEneble(false);
}

// For a box at (10, 20) that is 40 wide and 60 high, the centre is 10 + 20 = 30 and 20 + 30 = 50.
// True turns by +90 degrees and false by -90, each followed by one message to the operator.
TEST_F(ExchangeTable, RotationTurnsTheSelectionAboutItsBoxCentreAndTellsTheOperator)
{
    std::vector<std::pair<QPointF, double>> turns;
    KDualPlatform::ViewHooks hooks;
    hooks.selectedBox = [] { return QRectF(10, 20, 40, 60); };
    hooks.rotateSelected = [&](const QPointF &centre, double degrees) { turns.push_back({centre, degrees}); };
    table()->setViewHooks(hooks);
    QuestionRecorder notice;
    KOperatorNotice::install(&notice);
    KDualPlatFormFunction::ins()->rollRotate_90(true);
    KDualPlatFormFunction::ins()->rollRotate_90(false);
    // The recorder is a local object, so it is uninstalled before it goes out of scope and no
    // later notice can reach it.
    KOperatorNotice::install(nullptr);
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0], std::make_pair(QPointF(30, 50), 90.0));
    EXPECT_EQ(turns[1], std::make_pair(QPointF(30, 50), -90.0));
    ASSERT_EQ(notice.questions.size(), 2);
    EXPECT_EQ(notice.questions[0], std::make_tuple(QString(), QStringLiteral("旋转选中90°"), int(QMessageBox::Ok)));
    EXPECT_EQ(std::get<1>(notice.questions[1]), QStringLiteral("旋转选中-90°"));
}

// The light curtain holds the table that asks while it is seen, and releases
// both tables once it clears.
TEST_F(ExchangeTable, LightCurtainHoldsTheAskingTableAndReleasesBoth)
{
    KDualPlatFormFunction *f = KDualPlatFormFunction::ins();
    KIoChangeDell *inputs = KIoChangeDell::ins();
    table()->set_plat1_gratingIsPause(false);
    table()->set_plat2_gratingIsPause(false);
    struct Step
    {
        bool curtain;
        int table;
        bool held1, held2;
    };
    // The holds carry over from step to step. Table 1 is held, the unknown table 3 changes
    // nothing, and table 2 joins it. With the curtain clear, a call for table 2 releases both.
    // After that table 0 holds neither, and the last step holds table 2 alone.
    const Step steps[] = {
        {true, 1, true, false}, {true, 3, true, false}, {true, 2, true, true},
        {false, 2, false, false}, {true, 0, false, false}, {true, 2, false, true},
    };
    for (const Step &s : steps) {
        inputs->set_gratingIsPause(s.curtain);
        f->updateGratingPause(s.table);
        EXPECT_EQ(f->isGratingPause(1), s.held1) << s.curtain << " table " << s.table;
        EXPECT_EQ(f->isGratingPause(2), s.held2) << s.curtain << " table " << s.table;
        EXPECT_FALSE(f->isGratingPause(3));
    }
    // The last step leaves table 2 held. Clearing the curtain is not enough by itself: the hold is
    // dropped by the next updateGratingPause() call, whichever table it names.
    inputs->set_gratingIsPause(false);
    f->updateGratingPause(1);
}

// The general flow's log of one whole cycle, the load move paused once.
TEST_F(ExchangeTable, GeneralFlowLogsEachStepInOrder)
{
    polledCard(2);
    table()->set_currentFlowPattern(1);
    table()->set_double_loadPosY1(150);
    table()->set_double_unloadPosY1(120);
    LogCapture log;
    table()->start();
    ASSERT_TRUE(waitFor([] { return position(2) > 10; }));
    KIoChangeDell::ins()->set_safetyDoorIsPause(true);
    ASSERT_TRUE(waitFor([&] { return logged(log, "平台移到上料位过程中暂停"); }));
    KIoChangeDell::ins()->set_safetyDoorIsPause(false);
    ASSERT_TRUE(waitFor([&] { return logged(log, "平台到达上料位"); }));
    EXPECT_TRUE(waitFor([] { return outputOn(8); })) << "the load request";
    input(3, true);
    ASSERT_TRUE(waitFor([&] { return cutCount() > 0; }));
    // Switched off again so that the next load has to wait for its own report.
    input(3, false);
    endCut();
    ASSERT_TRUE(waitFor([&] { return logged(log, "平台到达下料位"); }));
    EXPECT_TRUE(waitFor([] { return outputOn(9); })) << "the unload request";
    EXPECT_FALSE(outputOn(8));
    input(4, true);
    // The third start of the load move is the next cycle's: the first was the original move and
    // the second its repeat after the pause. Waiting for it means that the whole cycle has been
    // logged.
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("平台开始移到上料位")) == 3; }));
    input(4, false);
    table()->set_isRunning(false);
    ASSERT_TRUE(ended());
    QStringList steps;
    for (const QString &m : log.messages()) {
        // Keeps the messages that begin with the word for the table, which leaves out those of the
        // stop and of other parts of the program.
        if (m.startsWith(QStringLiteral("平台")))
            steps << m;
    }
    // Nine entries cover one cycle and the start of the next. Whatever the second cycle logged
    // before it was stopped is cut off, since that depends on timing.
    EXPECT_EQ(steps.mid(0, 9),
              (QStringList {"平台开始移到上料位", "平台移到上料位过程中暂停", "平台开始移到上料位", "平台到达上料位",
                            "平台上料完成", "平台切割完成", "平台到达下料位", "平台下料完成", "平台开始移到上料位"}));
}

} // namespace kdualplatform_test
