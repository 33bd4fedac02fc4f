// Card 2 of a two-card height-follow machine after the program's own start-up:
// the height controller's status poll, the pendant's Z steps, a job's height
// moves and the second motion manager's poll all reach the card at once, and
// the card still serves one exchange at a time. Under -DPRANIX_TSAN=ON the
// scenario also runs race-free (the first report ends the child).
#include "editor/kmainsettingsfile.h"
#include "cutting/tests/cuttertesting.h"
#include "cutting/tests/jobtranscript.h"
#include "devices/kheightcontroller.h"
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "motion/kwarning.h"
#include "motion/tests/cardtesting.h"
#include "platform/phbx/phbxsim.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "startedscenario.h"

#include "testsupport/logcapture.h"

#include <vector>

namespace {

constexpr int cutLayer = 1;

void addRectangle(double x, double y, double w, double h)
{
    KEntityPtr p(new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}));
    p->setLayer(cutLayer);
    KDocument::ins()->addEntity(p);
}

// What card 2 heard, in order: the height controller's texts and the card's
// own commands. Read once: each read walks the whole record.
QStringList cardTwo()
{
    return jobtranscript::recordTexts(2, MCCSIM_REC_HC | MCCSIM_REC_CMD);
}

int countStarting(const QStringList &texts, const QString &prefix)
{
    int n = 0;
    for (const QString &t : texts)
        n += t.startsWith(prefix);
    return n;
}

void cardTwoServesOneExchangeAtATime(StartedProgram &p)
{
    KCutter *cutter = KCutter::ins();
    ASSERT_EQ(cutter->boardCardNumb(), 2);
    ASSERT_TRUE(cutter->existHeightControl());
    KHeightController *hc = KHeightController::ins();
    ASSERT_TRUE(waitFor([hc] { return hc->statusKnown(); })) << "the status poll runs";
    ASSERT_TRUE(cardtesting::waitPolls(2, 2)) << "the second manager polls card 2";

    // The head moves in card time; the sheet 20 mm below its zero.
    mccsim_clock_mode(MCCSIM_CLOCK_REAL, 20);
    mccsim_hc_set_surface(20, 0, 0);
    KLayerParameter *layers = KLayerParameter::ins();
    layers->set_useHeightContry(true);
    layers->set_fixedHigh(false);
    layers->set_cutNumb(2);
    KProcessParameter *process = KProcessParameter::ins();
    SET_LAYER_ENTRY(process, stopTime, cutLayer, 0.5);
    SET_LAYER_ENTRY(process, liftHeight, cutLayer, 3.0);
    SET_LAYER_ENTRY(process, nozzleHeight, cutLayer, 2.0);
    for (int i = 0; i < 4; ++i)
        addRectangle(10 + 50 * i, 10, 10, 10);
    // The start asks for homing: answered No, the job starts.
    QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNo, [] {
        KWarning::ins()->set_btRet(KWarning::noButton);
        KWarning::ins()->set_btIsEnter(true);
    });

    mccsim_fault_latency(2, MCCSIM_CLASS_ALL, 500, 500, 7);
    LogCapture log;
    mccsim_record_clear();
    // Z steps from the pendant from before the start to well into the job;
    // small ones, which keep the head off the sheet and its limits. A step
    // ends the controller's following, so the job may wait for the sheet
    // until the operator stops it.
    cutter->set_handleStepValue(0.005);
    std::vector<phbxsim_step> keys;
    for (int i = 0; i < 30; ++i)
        keys.insert(keys.end(), {{22, 0, 1}, {0, 0, 12}});
    const int reads = phbxsim_calls(PHBXSIM_XGETINPUT);
    phbxsim_script(keys.data(), int(keys.size()));
    // The first step's key is read and handled before the next read begins.
    ASSERT_TRUE(waitFor([reads] { return phbxsim_calls(PHBXSIM_XGETINPUT) > reads + 2; }));
    ASSERT_TRUE(StartedProgram::click(p.control("rightPanel", "startButton")));
    ASSERT_TRUE(waitFor([reads] { return phbxsim_calls(PHBXSIM_XGETINPUT) > reads + 30 * 13; }));
    if (cutter->isRunning()) {
        ASSERT_TRUE(StartedProgram::click(p.control("rightPanel", "stopButton")));
    }
    ASSERT_TRUE(waitFor([cutter] { return !cutter->isRunning() && !cutter->cuttingProcess().isRunning(); }));
    const QStringList heard = cardTwo();
    mccsim_fault_latency(2, MCCSIM_CLASS_ALL, 0, 0, 7);

    // Between the pendant's first and last step, every user of card 2 had its turn.
    const QString step = QStringLiteral("^PRT_11;5;");
    const int first = int(heard.indexOf(step)), last = int(heard.lastIndexOf(step));
    ASSERT_GE(first, 0) << "the pendant stepped";
    const QStringList meanwhile = heard.mid(first, last - first + 1);
    EXPECT_GT(meanwhile.count(step), 1);
    EXPECT_GT(meanwhile.count(QStringLiteral("^PRT_5;")), 0) << "the status poll";
    EXPECT_GT(meanwhile.count(QStringLiteral("#1MI")), 0) << "the second manager's poll";
    EXPECT_GT(countStarting(meanwhile, QStringLiteral("^PRT_7;")) + countStarting(meanwhile, QStringLiteral("^PRT_13;")) +
                  meanwhile.count(QStringLiteral("^PRT_2;")),
              0)
        << "the job's settings, leapfrogs or following";
    EXPECT_EQ(mccsim_record_count(2, MCCSIM_REC_OVERLAP), 0);
    EXPECT_FALSE(log.contains(QStringLiteral("接收数据有误")));
}

} // namespace

// Fault: the height controller called card 2 beside the second motion
// manager's binding, outside its lock, so that their exchanges interleaved.
TEST(CardTwo, ServesOneExchangeAtATimeAfterStartUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const QByteArray mainFile = KMainSettingsFile::fileName().toLatin1();
    EXPECT_EXIT(runStarted({{KCutter::fileName, R"({"customerName": "sarquelin", "verType": "TGQ"})"},
                            {mainFile.constData(), R"({"userSetting": {"useHeightController": true}})"}},
                           cardTwoServesOneExchangeAtATime),
                testing::ExitedWithCode(0), scenarioPassed);
}
