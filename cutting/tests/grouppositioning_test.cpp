// The positioning of a mark group before it is cut: location, fit, and what
// a failed fit leads to, with the operator's three-button question answered
// by a test handler.
#include "cuttertesting.h"

#include "facade/kaddnewfunction.h"
#include "motion/kwarning.h"
#include "motion/tests/cardtesting.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"
#include "testsupport/logcapture.h"
#include "vision/kvisionview.h"

#include <functional>

namespace {

// Two marks 10 apart. measuredWell moves both by (1, 1) and keeps the distance, so it fits by a
// shift alone; measuredBadly has them 20 apart.
const QList<QPointF> theory {{0, 0}, {10, 0}};
const QList<QPointF> measuredWell {{1, 1}, {11, 1}};
const QList<QPointF> measuredBadly {{1, 1}, {21, 1}}; // twice as far apart: the scale check fails

// Runs the positioning against the simulated card with its polling thread started. By default the
// measured marks do not fit, so a test that expects success has to supply better ones.
class GroupPositioning : public CutterTest
{
protected:
    // This thread stands for the job's, which carries the job's ticket.
    flowticket::Carry job {KCutter::ins()->taskTicket(), flowticket::Flow::Job};

    void SetUp() override
    {
        CutterTest::SetUp();
        KUserSetting::ins()->set_autoLocate(true);
        KLayerParameter::ins()->set_useAxisZ(false);
        KAddNewFunction *facade = KAddNewFunction::ins();
        facade->set_groupN({1});
        facade->set_markGroupN({2});
        facade->set_theoryNew(theory);
        facade->set_actualNew(measuredBadly);
        KVisionView::ins()->set_thresholdValue(1);
        // The camera measures at the image centre: each mark where the camera
        // is sent, its position in actualNew, on a polled card.
        KVisionView::ins()->set_typeIndex(3);
        cutter()->cuttingProcess().stopRequest = false; // an earlier job's stop would end every wait
        mccsim_clock_mode(MCCSIM_CLOCK_REAL, 20);
        mccsim_reset();
        KMotionManager::ins()->startThread();
        // The positioning waits on a card that is being polled, so the polls must be arriving
        // first. A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(cardtesting::waitPolls(1, 2));
        cutter()->setMarkGroupJob(true);
        process().setJobMode(QStringLiteral("cut"));
        process().setJobGroup(1);
        // Connected without a receiver object, the lambda runs directly in the thread that emits
        // the signal. The button is stored before the entered flag, so the answer is in place once
        // the flag is seen.
        m_answer = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNoOther, [this](const QString &text) {
            questions << text;
            KWarning::ins()->set_btRet(answer ? answer() : KWarning::cancelButton);
            KWarning::ins()->set_btIsEnter(true);
        });
    }
    void TearDown() override
    {
        // The handler uses this fixture and must be gone before the fixture is.
        QObject::disconnect(m_answer);
        KMotionManager::ins()->closeDevice();
        // Gives the polling thread up to 5 s to finish before the card is closed under it.
        KMotionManager::ins()->wait(5000);
        KMotionManager::ins()->closeCard();
        KMotionManager::ins()->setLinkLost(false);
        cutter()->set_stopFlag(false);
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        KVisionView::ins()->set_typeIndex(0);
        cutter()->setMarkGroupJob(false);
        // These flags and settings sit in objects that outlive the test; a stop left set would end
        // the positioning of the next one.
        cutter()->set_mainThreadStop(false);
        KUserSetting::ins()->restoreDefaults();
        KLayerParameter::ins()->restoreDefaults();
        KAddNewFunction *facade = KAddNewFunction::ins();
        facade->set_groupN({});
        facade->set_markGroupN({});
        facade->set_theoryNew({});
        facade->set_actualNew({});
        process().setJobGroup(0);
    }

    static KCuttingProcess &process() { return cutter()->cuttingProcess(); }

    QStringList questions;
    // When unset, a question is answered with cancel.
    std::function<int()> answer;
    QMetaObject::Connection m_answer;
};

} // namespace

TEST_F(GroupPositioning, AFailedFitFollowsTheLayerSettingsOrTheOperator)
{
    // When prompting is off, the layer's return setting chooses between ending the job and going
    // on to the next group. When it is on, the button decides: "no" gives "return" although
    // returning is false.
    struct Case
    {
        const char *what;
        bool notPrompting, returning;
        int button; // the operator's answer; 0: none asked
        const char *answer;
        const char *log;
    };
    const Case cases[] = {
        {"no prompt, end the job", true, true, 0, "return", "1组计算失败退出"},
        {"no prompt, next group", true, false, 0, "continue", "1移到下一组"},
        {"no", false, false, KWarning::cancelButton, "return", "1组不再重新识别计算，直接退出"},
        {"next", false, false, KWarning::helpButton, "continue", "1移到下一组"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The list lives as long as the fixture, so without this the count would include the
        // questions of earlier cases.
        questions.clear();
        KLayerParameter::ins()->set_calculationNotPrompting(c.notPrompting);
        KLayerParameter::ins()->set_calculationReturn(c.returning);
        answer = [&c] { return c.button; };
        LogCapture log;
        EXPECT_EQ(process().positionGroups(0).toStdString(), c.answer);
        EXPECT_EQ(questions.size(), c.button ? 1 : 0);
        if (c.button) {
            EXPECT_EQ(questions.value(0), QStringLiteral("计算失败，是否重新识别"));
        }
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.log)));
        // One location per case: neither "no" nor "next" measures again.
        EXPECT_EQ(log.count(QStringLiteral("进入定位")), 1);
    }
}

TEST_F(GroupPositioning, YesLocatesAndFitsAgain)
{
    answer = [] {
        // The marks change while the question is open, so the first fit sees 20 against 10 and
        // fails, and the second sees 10 against 10.
        KAddNewFunction::ins()->set_actualNew(measuredWell); // measured again, now well
        return KWarning::okButton;
    };
    LogCapture log;
    // "break" leaves the positioning and lets the job go on to cut, here with group 1 registered.
    // Two locations for one question show that the retry measured again instead of fitting the old
    // points.
    EXPECT_EQ(process().positionGroups(0).toStdString(), "break");
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(log.count(QStringLiteral("进入定位")), 2);
    EXPECT_TRUE(cutter()->groupRegistered(1));
}

TEST_F(GroupPositioning, ALocationThatEndsTheJobFitsNothing)
{
    // One measured mark against two drawn ones ends the job at the location step. A fit would have
    // been logged, and its failure would have raised a question.
    KAddNewFunction::ins()->set_actualNew({{1, 1}}); // fewer measured than drawn
    LogCapture log;
    EXPECT_EQ(process().positionGroups(0).toStdString(), "return");
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("涨缩"))) << "no fit attempted";
}

TEST_F(GroupPositioning, SetupModesAndJobsWithoutMarkGroupsAreNotPositioned)
{
    // The marks are still the badly measured ones, so a fit attempted in any of these cases would
    // fail and show up as a question.
    for (const char *mode : {"cutTestModel", "handleCalculatePixelsPerMMTT"}) {
        process().setJobMode(QString::fromLatin1(mode));
        EXPECT_EQ(process().positionGroups(0).toStdString(), "break") << mode;
    }
    process().setJobMode(QStringLiteral("cut"));
    // The mode is an ordinary cut again, so only the missing mark groups can explain the "break".
    cutter()->setMarkGroupJob(false);
    EXPECT_EQ(process().positionGroups(0).toStdString(), "break");
    EXPECT_TRUE(questions.isEmpty());
}

// The program ending while groups are positioned: the job must not go on cutting.
TEST_F(GroupPositioning, TheProgramEndingEndsTheJobWithoutLocating)
{
    cutter()->set_mainThreadStop(true);
    LogCapture log;
    // It has to be "return" here: "break" would also skip the location, but the job would then
    // carry on to the cutting.
    EXPECT_EQ(process().positionGroups(0).toStdString(), "return");
    EXPECT_FALSE(log.contains(QStringLiteral("进入定位")));
    EXPECT_TRUE(questions.isEmpty());
}
