// An operator's move holds the machine for as long as the axes travel, not
// only while its control is pressed: a job is refused until the card reports
// the axes at rest.
#include "pendant.h"
#include "startedjob.h"
#include "startedwindow.h"

#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "settings/kusersetting.h"

#include <QRegularExpression>

#include <functional>

using namespace started;

namespace {

class OperatorMoves : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }))
            << qPrintable(KCutter::ins()->machineBusy());
    }
    void TearDown() override
    {
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        KCutter *cutter = KCutter::ins();
        if (cutter->isRunning())
            cutter->stop();
        waitFor([cutter] { return !cutter->jobThreadRunning() && cutter->machineBusy().isEmpty(); });
        cutter->set_handleStepEneble(false);
        StartedWindow::TearDown();
    }

public:
    QObject *panel(const char *name) const { return control(loaded(QStringLiteral("rightPanel")), name); }
};

} // namespace

// Fault: the machine was free again the moment a jog's key came up or a
// "移到" was sent, while the axis still travelled; a job started then, and
// the jog's stop could still reach its axis. Each move here is frozen on the
// card until the test lets the card's time run.
TEST_F(OperatorMoves, AJobWaitsUntilTheAxesRest)
{
    KCutter *cutter = KCutter::ins();
    drawLine();
    struct Case
    {
        const char *what;
        std::function<void(OperatorMoves &)> move;
        const char *busy;
        bool keyHeld; // the pendant's key stays down until the card's time runs
    };
    const auto pendant = [](bool stepping) {
        return [stepping](OperatorMoves &) {
            KCutter::ins()->set_handleStepEneble(stepping);
            KCutter::ins()->set_handleStepValue(5);
            ASSERT_TRUE(stepping ? pendantPress(19) : pendantKeys(19));
        };
    };
    const std::vector<Case> cases = {
        {"a continuous jog of the pendant, its key held", pendant(false), "手持盒点动中", true},
        {"a step of the pendant", pendant(true), "手持盒点动中", false},
        {"a step of the jog pad",
         [](OperatorMoves &t) {
             KCutter::ins()->set_handleStepEneble(true);
             QObject *jog = t.panel("jog:X+");
             ASSERT_TRUE(enabled(jog));
             QMetaObject::invokeMethod(jog, "pressed");
             QMetaObject::invokeMethod(jog, "released");
         },
         "点动中", false},
        {"移到零点",
         [](OperatorMoves &t) {
             KMotionManager *mm = KMotionManager::ins();
             KUserSetting::ins()->set_currentRelativeZero(QPointF(mm->currentX() + 30, mm->currentY() + 20));
             click(t.panel("cmd:移到零点"));
         },
         "移动中", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int commands = mccsim_record_count(1, MCCSIM_REC_CMD);
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        c.move(*this);
        ASSERT_FALSE(
            cardtesting::commandsSince(1, commands).filter(QRegularExpression("^#[12]j[:=]")).isEmpty());
        // Polls after the last command still find the axis on its way.
        ASSERT_TRUE(cardtesting::waitPolls(1, 3));
        EXPECT_EQ(cutter->machineBusy(), QString::fromUtf8(c.busy));
        EXPECT_FALSE(enabled(panel("dryRunButton"))) << "the buttons read the same answer";
        const QString refusal = QString::fromUtf8(c.busy) + QStringLiteral("，开始被拒绝");
        ASSERT_TRUE(c.keyHeld ? pendantKeys(19, 11) && pendantKeys(19) : pendantPress(11));
        EXPECT_TRUE(m_log.contains(refusal));
        EXPECT_FALSE(cutter->isRunning());

        // The card's time runs: the axis comes to rest, and the machine is free.
        if (c.keyHeld) {
            ASSERT_TRUE(pendantKeys(0));
        }
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        ASSERT_TRUE(waitFor([cutter] { return cutter->machineBusy().isEmpty(); }));
        EXPECT_TRUE(waitFor([this] { return enabled(panel("dryRunButton")); }));
        EXPECT_TRUE(enabled(panel("cmd:移到零点")));
        const int lines = mccsim_record_count(1, MCCSIM_REC_LINE);
        ASSERT_TRUE(pendantPress(11));
        EXPECT_TRUE(waitFor([lines] { return mccsim_record_count(1, MCCSIM_REC_LINE) > lines; }))
            << "the job cuts";
        ASSERT_TRUE(waitFor([cutter] { return !cutter->isRunning() && !cutter->jobThreadRunning(); }));
        // The buttons hear of the job's end in their own time.
        ASSERT_TRUE(waitFor([this] { return enabled(panel("dryRunButton")); }));
    }
}
