// The height descents of repeated passes and cycles.
#include "cuttertesting.h"

#include "document/klineentity.h"
#include "settings/klayerparameter.h"
#include "testsupport/logcapture.h"

namespace {

constexpr int descentLayer = 3;

// The tests call descendForRepeat() directly. It takes the descent, the step index and the changed
// flag by reference, so the fixture keeps the first two between calls in place of the cutting
// loop.
class RepeatDescent : public CutterTest
{
protected:
    void SetUp() override
    {
        CutterTest::SetUp();
        KLayerParameter::ins()->restoreDefaults();
        // The cutting process is shared, and the last test makes it raise this flag; it is cleared
        // before and after each test so that no other one starts with a stop pending.
        process().stopRequest = false;
        entity = KEntityPtr(new KEntityLine(0, 0, 1, 0));
        entity->setLayer(descentLayer);
    }
    void TearDown() override
    {
        KLayerParameter::ins()->restoreDefaults();
        process().stopRequest = false;
    }

    static KCuttingProcess &process() { return KCutter::ins()->cuttingProcess(); }

    static void passSteps(const QString &steps, const QString &every)
    {
        // Each setting is a list with one entry per layer and is set as a whole, so it is read,
        // changed at descentLayer and written back; the other layers keep their entries.
        KLayerParameter *p = KLayerParameter::ins();
        QList<bool> use = p->uselayerHeightChange();
        use[descentLayer] = true;
        p->set_uselayerHeightChange(use);
        QStringList values = p->layerDescendValue();
        values[descentLayer] = steps;
        p->set_layerDescendValue(values);
        QStringList counts = p->layerHasCutN();
        counts[descentLayer] = every;
        p->set_layerHasCutN(counts);
    }

    // One call as motor cutting makes it: the caller clears changed after
    // the focus move and keeps the layer of the pass.
    struct Answer
    {
        bool changed;
        double descent;
    };
    Answer call(int cycle, int pass)
    {
        // Starting from false, a true answer can only come from this call.
        bool changed = false;
        process().descendForRepeat(changed, cycle, pass, descent, stepIndex, previousLayer, entity);
        previousLayer = entity->layer();
        return {changed, descent};
    }

    KEntityPtr entity;
    double descent = 0;
    int stepIndex = 0;
    // No layer has the number -1, so the first call counts as a layer change.
    int previousLayer = -1;
};

} // namespace

// With a step every 2 passes, pass 2 takes 0.1 and pass 4 takes 0.2. The values are total descents
// and not increments, otherwise pass 4 would give 0.3. At pass 6 the list is used up: 0.2 stays,
// yet changed is still set.
TEST_F(RepeatDescent, PassStepsEveryNPassesThenTheLastStepStaysSilently)
{
    passSteps(QStringLiteral("0.1/0.2/"), QStringLiteral("2"));
    LogCapture log;
    const Answer expected[] = {{true, 0},    {false, 0},  {true, 0.1}, {false, 0.1},
                               {true, 0.2},  {false, 0.2}, {true, 0.2}, {false, 0.2}};
    for (int pass = 0; pass < 8; ++pass) {
        const Answer a = call(0, pass);
        EXPECT_EQ(a.changed, expected[pass].changed) << "pass " << pass;
        EXPECT_DOUBLE_EQ(a.descent, expected[pass].descent) << "pass " << pass;
    }
    // The final "/" ends the list; it is no empty step to complain about.
    EXPECT_TRUE(log.messages().isEmpty()) << qPrintable(log.messages().join('\n'));
}

TEST_F(RepeatDescent, FaultyTextsAreLoggedAndTheDescentKept)
{
    struct Case
    {
        const char *steps;
        const char *every;
        const char *logged; // at pass 2; nullptr: nothing
        // The rows differ in where they fail. "0.1//0.3/" has taken 0.1 at pass 1 and keeps it
        // when pass 2 meets the empty part. "/0.2/" with a step every 2 passes meets its empty
        // first part at pass 2, so the descent is still 0. A lone "0.5" gives 0.5 at both passes,
        // not 1.0.
        double descent; // after pass 2
    } cases[] = {
        {"0.1//0.3/", "1", " 层下降值输入格式错误", 0.1}, // pass 1 takes 0.1, pass 2 meets the empty part
        {"0.1/0.2/", "2/", "层每切割 次数数值输入错误", 0},
        {"0.1/0.2/", "", "层每切割 次数数值输入错误", 0},
        {"0.5", "1", nullptr, 0.5}, // one part, used for every step
        {"/0.2/", "2", " 层下降值输入格式错误", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps);
        passSteps(QString::fromUtf8(c.steps), QString::fromUtf8(c.every));
        // The calls of the row before have moved these on; without the reset this row would start
        // in the middle of its list.
        descent = 0;
        stepIndex = 0;
        previousLayer = -1;
        call(0, 0);
        call(0, 1);
        // Capturing starts after passes 0 and 1, so what they log is left out, and the comparison
        // below demands exactly one message from pass 2.
        LogCapture log;
        EXPECT_DOUBLE_EQ(call(0, 2).descent, c.descent);
        if (c.logged)
            EXPECT_EQ(log.messages(), QStringList {QString::fromUtf8(c.logged)});
        else
            EXPECT_TRUE(log.messages().isEmpty());
    }
}

TEST_F(RepeatDescent, ALayerChangeAlwaysAsksForTheFocusHeight)
{
    EXPECT_TRUE(call(0, 0).changed) << "first call of a job";
    EXPECT_FALSE(call(0, 1).changed) << "no steps, same layer";
    // The entity is changed in place while previousLayer still holds the old layer, which is the
    // difference the next call has to notice.
    entity->setLayer(descentLayer + 1);
    EXPECT_TRUE(call(0, 2).changed) << "layer change without steps";
}

TEST_F(RepeatDescent, CycleStepsApplyOncePerNewCycle)
{
    KCutter *c = cutter();
    c->set_isCirculateCut(true);
    // With -1 as the last cycle, cycle 0 counts as new: the first call stores 0 but takes no step.
    c->set_lastcycleN(-1);
    KLayerParameter::ins()->set_cycleDescendValue(QStringLiteral("0.1/0.3/"));
    KLayerParameter::ins()->set_hasCycleN(QStringLiteral("1"));
    // A pass step of 5 is far from both cycle steps, so it would show at once if it were applied.
    passSteps(QStringLiteral("5/"), QStringLiteral("1")); // pass steps do not apply in cycles
    LogCapture log;

    EXPECT_TRUE(call(0, 0).changed) << "first call: the layer";
    EXPECT_EQ(c->lastcycleN(), 0);
    EXPECT_DOUBLE_EQ(descent, 0) << "cycle 0 takes no step";
    EXPECT_FALSE(call(0, 1).changed) << "same cycle: nothing";
    Answer a = call(1, 0);
    EXPECT_TRUE(a.changed);
    EXPECT_DOUBLE_EQ(a.descent, 0.1);
    EXPECT_FALSE(call(1, 1).changed);
    // Cycle 1 took the first step and cycle 2 takes the second, again as a total: 0.3 and not 0.4.
    EXPECT_DOUBLE_EQ(call(2, 0).descent, 0.3);
    a = call(3, 0);
    EXPECT_TRUE(a.changed) << "steps used up: the last one again";
    EXPECT_DOUBLE_EQ(a.descent, 0.3);
    EXPECT_EQ(c->lastcycleN(), 3);
    EXPECT_TRUE(log.messages().isEmpty()) << qPrintable(log.messages().join('\n'));

    // An empty count is faulty. Cycle 4 complains at its first call only, cycle 5 once more, which
    // makes two messages from three calls, and the descent stays at 0.3.
    KLayerParameter::ins()->set_hasCycleN(QString());
    call(4, 0);
    call(4, 1);
    call(5, 0);
    EXPECT_EQ(log.count(QStringLiteral("循环每切割 次数数值输入错误")), 2) << "once per new cycle";
    EXPECT_DOUBLE_EQ(descent, 0.3);
}

TEST_F(RepeatDescent, AStepThatIsNotFiniteEndsTheJob)
{
    // Both texts convert to a double without a parse error, so they have to be caught by their
    // value and not as a format error.
    for (const char *steps : {"0.1/nan/", "inf"}) {
        SCOPED_TRACE(steps);
        process().stopRequest = false;
        passSteps(QString::fromLatin1(steps), QStringLiteral("1"));
        descent = 0.1;
        // Index 1 points at the "nan" part of the first text. The second text has a single part,
        // which serves every step.
        stepIndex = 1;
        LogCapture log;
        call(0, 1);
        EXPECT_TRUE(process().stopRequest);
        EXPECT_TRUE(log.contains(QStringLiteral("layerDescendValue"))) << qPrintable(log.messages().join('\n'));
        // The value is rejected before it reaches the descent, which keeps the 0.1 set above.
        EXPECT_DOUBLE_EQ(descent, 0.1);
    }
}
