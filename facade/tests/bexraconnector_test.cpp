// The wiring document's reactions for bex_ra's alarm inputs.
#include "app/kapplicationshell.h"
#include "facadetesting.h"
#include "logcapture.h"

#include "cutting/kcutter.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "platform/mccdll/mccsim.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

namespace {

// Inputs read high while their alarm is quiet: laser (general 12) and the
// three chillers (extended 10 .. 12); the leak switch (extended 13) is high on a leak.
constexpr int quietGeneral = 1 << 12;
// This gives 0x1C00. Bit 13 is left out on purpose, since the leak switch is quiet when it reads
// low.
constexpr int quietExtended = 1 << 10 | 1 << 11 | 1 << 12;

// Runs Connector.qml against the process-wide cutter, warning and motion singletons and the card
// simulator. Loading is left to each test, because the customer name and the input words have to
// stand before the document is created.
class BexRaConnector : public FacadeTest
{
protected:
    void SetUp() override
    {
        FacadeTest::SetUp();
        KCutter::ins()->restoreDefaults();
        KWarning::ins()->resumeTasks();
        KWarning::ins()->set_isShowWarning(false);
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        mccsim_reset();
        // A card that fails to open ends SetUp here, and the test body is then not run.
        ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
        motion()->set_inputState(0);
        motion()->set_exInputState(0);
        shell::initResources();
    }
    void TearDown() override
    {
        // The connector goes before its engine, because an object created from QML must not
        // outlive the engine that runs its bindings.
        connector.reset();
        engine.reset();
        // The buzzer's beep ends before the card closes.
        KWarning::ins()->endTasks();
        KWarning::ins()->resumeTasks();
        KWarning::ins()->set_isShowWarning(false);
        KMotionManager::ins()->closeCard();
        KCutter::ins()->restoreDefaults();
        FacadeTest::TearDown();
    }

    void load()
    {
        // A fresh engine gets the services in its root context before the component is created,
        // since the document's bindings look them up during create(). The caller owns the object
        // that create() returns, so it lives on in connector after the local component is gone.
        engine = std::make_unique<QQmlEngine>();
        shell::publishServices(engine->rootContext());
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/src/resource/Connector.qml")));
        connector.reset(component.create());
        ASSERT_TRUE(connector) << qPrintable(component.errorString());
    }

    static KMotionManager *motion() { return KMotionManager::ins(); }

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> connector;
};

} // namespace

TEST_F(BexRaConnector, TheFacadesInputWordFollowsBothInputWords)
{
    KCutter::ins()->set_customerName(QStringLiteral("bex_ra"));
    motion()->set_inputState(0x1234);
    motion()->set_exInputState(0x3C);
    load();
    // The extended word fills the bits from 16 up and the general word the low 16, so 0x3C and
    // 0x1234 give 0x3C1234. Both were set before load(), so the document must also pick up values
    // that did not change after it was created.
    EXPECT_EQ(facade()->exAndIn_InputState(), 0x3C << 16 | 0x1234);
    motion()->set_inputState(0x0F);
    EXPECT_EQ(facade()->exAndIn_InputState(), 0x3C << 16 | 0x0F);
    motion()->set_exInputState(0x01);
    EXPECT_EQ(facade()->exAndIn_InputState(), 0x01 << 16 | 0x0F);

    // Another customer's inputs are not followed.
    KCutter::ins()->set_customerName(QString());
    // With the customer name cleared the new 0x77 must not arrive, and the word stays at 0x1000F
    // from the step before.
    motion()->set_inputState(0x77);
    EXPECT_EQ(facade()->exAndIn_InputState(), 0x01 << 16 | 0x0F);
}

TEST_F(BexRaConnector, AlarmInputsWarnAndStop)
{
    KCutter *cutter = KCutter::ins();
    cutter->set_customerName(QStringLiteral("bex_ra"));
    cutter->set_useArm(true);
    // The quiet levels go in before load(). SetUp left both words at 0, which is the alarm level
    // of the laser and of all three chillers.
    motion()->set_inputState(quietGeneral);
    motion()->set_exInputState(quietExtended);
    int stops = 0;
    // The lambda refers to a local counter while the cutter outlives the test, so the connection
    // is cut again at the end.
    const auto connection = QObject::connect(cutter, &KCutter::dellStopRequested, [&stops] { ++stops; });
    load();
    EXPECT_EQ(stops, 0) << "all quiet";

    struct Case
    {
        const char *what;
        int general;
        int extended;
        const char *text;
        bool waterOff;
    };
    // Each text is compared whole, blanks included. With several alarms in one word the texts are
    // joined in bit order, as the chiller case shows for bits 10 to 12.
    const Case cases[] = {
        {"laser", 0, quietExtended, "CO2激光器报警", false},
        {"femtosecond chiller", quietGeneral, quietExtended & ~(1 << 10), "飞秒冷水机报警", false},
        {"all chillers", quietGeneral, 0, "飞秒冷水机报警皮秒冷水机报警 CO2冷水机报警 ", false},
        {"leak", quietGeneral, quietExtended | 1 << 13, "漏水开关报警 ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Going back to quiet makes each case a real change of level, and the counter is cleared
        // only afterwards so that this reset cannot count as a stop.
        motion()->set_inputState(quietGeneral);
        motion()->set_exInputState(quietExtended);
        stops = 0;
        // Outputs 3, 9 and 10 start switched on, giving 0x608. Only the leak case may change that:
        // it drops 9 and 10 and leaves 0x008.
        motion()->setExOutputState(1 << 9 | 1 << 10 | 1 << 3);
        motion()->set_inputState(c.general);
        motion()->set_exInputState(c.extended);
        EXPECT_EQ(cutter->alarmInformation(), QString::fromUtf8(c.text));
        EXPECT_GE(stops, 1);
        unsigned extendedOut = 0;
        // The outputs are read from the simulator, so the check covers what reached the card and
        // not just what the manager remembers.
        mccsim_get_output(1, MCCSIM_WORD_L32, &extendedOut);
        EXPECT_EQ(extendedOut, c.waterOff ? 1u << 3 : 1u << 9 | 1u << 10 | 1u << 3);
    }

    // Without the arm the same alarm passes unseen.
    cutter->set_useArm(false);
    motion()->set_inputState(quietGeneral);
    stops = 0;
    // Bit 12 falls from high to low just as in the laser case, so the cleared arm switch is what
    // keeps the stop away.
    motion()->set_inputState(0);
    EXPECT_EQ(stops, 0);
    QObject::disconnect(connection);
}
