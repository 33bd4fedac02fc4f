// The craft edits, the marker and cut-done flags.
#include "document/explode.h"
#include "document/kgroupentity.h"
#include "document/khatchentity.h"
#include "document/microjoints.h"
#include "editfixture.h"

#include <QMessageBox>
#include <QUndoCommand>

#include <cmath>
#include <functional>

namespace {

// Writes the lead, joint, over-cut and compensation settings explicitly, so a test starts from
// known values whatever ran before and a case changes only what it is about.
class Craft : public EditFixture
{
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        KUserSetting *u = KUserSetting::ins();
        u->set_leadInType(0);
        u->set_leadOutType(0);
        u->set_leadInLength(5);
        u->set_leadInRadius(10);
        u->set_leadOutLength(5);
        u->set_leadInAngle(45);
        u->set_leadOutAngle(45);
        u->set_microJointByCountOrInterval(true);
        u->set_microJointCount(4);
        u->set_microJointInterval(50);
        u->set_microJointLength(2);
        u->set_overCutValue(0);
        u->set_expandOrReduce(false);
        u->set_compensateReduce(0.05);
    }
    // The copy the last step put in for the first entity it took out.
    static KEntityPtr result()
    {
        const auto *cmd = static_cast<const KModifyEntityCommand *>(dispatch()->command(dispatch()->count() - 1));
        return cmd->after().value(0);
    }
    static QVariantMap map(const KEntityPtr &e, const char *key) { return e->craftValue(QLatin1String(key)).toMap(); }
};

} // namespace

TEST_F(Craft, KeysWrittenFromTheSettings)
{
    KUserSetting *u = KUserSetting::ins();
    // One row of the table: run changes settings and calls the edit, text is what the undo step
    // must be called, and check receives the copy that replaced the square.
    struct Case
    {
        const char *name;
        std::function<void()> run;
        QString text;
        std::function<void(const KEntityPtr &)> check;
    };
    const Case cases[] = {
        {"no lead types", [] { dispatch()->leadSelected(true); }, "lead",
         [](const KEntityPtr &e) {
             // The square already carries both keys when the edit runs, so their absence shows
             // that lead types of 0 remove existing leads and do not just skip adding them.
             EXPECT_FALSE(e->hasCraft("li"));
             EXPECT_FALSE(e->hasCraft("lo"));
         }},
        {"return cut",
         [u] {
             u->set_leadOutType(3);
             dispatch()->leadSelected(true);
         },
         "lead",
         [](const KEntityPtr &e) {
             EXPECT_EQ(map(e, "lo").value("rc").toBool(), true);
             EXPECT_EQ(map(e, "lo").value("l").toDouble(), 5);
             // The setting is 45 degrees but the key holds radians, hence pi / 4.
             EXPECT_NEAR(map(e, "lo").value("a").toDouble(), M_PI / 4, 1e-12);
         }},
        {"arc lead-in",
         [u] {
             // Type 2 takes its length from the lead-in radius of 10, not from the lead-in length
             // of 5.
             u->set_leadInType(2);
             dispatch()->leadSelected(true);
         },
         "lead", [](const KEntityPtr &e) { EXPECT_EQ(map(e, "li").value("l").toDouble(), 10); }},
        {"tiny compensation",
         [u] {
             // An amount this small gives no key, although the step is still pushed.
             u->set_compensateReduce(0.0005);
             dispatch()->compensateSelected(true);
         },
         "compensate", [](const KEntityPtr &e) { EXPECT_FALSE(e->hasCraft("cs")); }},
        {"gap",
         [u] {
             // Gap and over-cut share the key "oc" and differ in sign: 0.3 is stored as -0.3 when
             // the first argument asks for a gap and as 0.3 in the next case.
             u->set_overCutValue(0.3);
             dispatch()->overCutSelected(true, true);
         },
         "gap", [](const KEntityPtr &e) { EXPECT_DOUBLE_EQ(e->craftValue("oc").toDouble(), -0.3); }},
        {"over-cut",
         [u] {
             u->set_overCutValue(0.3);
             dispatch()->overCutSelected(false, true);
         },
         "gap", [](const KEntityPtr &e) { EXPECT_DOUBLE_EQ(e->craftValue("oc").toDouble(), 0.3); }},
        {"joints by count", [] { dispatch()->microJointSelected(true); }, "microJoint",
         [](const KEntityPtr &e) {
             const QList<double> keys = manualMicroJointsFrom(e->craftValue("mmj")).keys();
             // The document's layout also keeps a key past the end, which makes no gap.
             ASSERT_GE(keys.size(), 4);
             for (int i = 4; i < keys.size(); ++i)
                 EXPECT_GT(keys[i], 1);
             // Keys are fractions of the path. Four joints on a length of 400 are 0.25 apart, and
             // each key sits one joint length, 2 / 400 = 0.005, before its quarter mark: 0.25 -
             // 0.005 = 0.245.
             const double expected[] = {0.245, 0.495, 0.745, 0.995};
             for (int i = 0; i < 4; ++i)
                 EXPECT_NEAR(keys[i], expected[i], 1e-9);
         }},
        {"interval longer than the joints allow",
         [u] {
             u->set_microJointByCountOrInterval(false);
             // The interval is still 50 from SetUp, so joints of 60 would be longer than their
             // spacing. One joint is expected then, not the eight that 400 / 50 suggests.
             u->set_microJointLength(60);
             dispatch()->microJointSelected(true);
         },
         "microJoint", [](const KEntityPtr &e) { EXPECT_EQ(manualMicroJointsFrom(e->craftValue("mmj")).size(), 1); }},
        {"automatic joints replace manual ones", [] { dispatch()->microJointSelected(true); }, "microJoint",
         [](const KEntityPtr &e) {
             EXPECT_FALSE(manualMicroJointsFrom(e->craftValue("mmj")).contains(0.1));
         }},
        {"ring cut",
         [u] {
             // This angle is stored in degrees as it was set, unlike the lead angle above.
             u->set_ringCutMaxAngle(120);
             dispatch()->ringCutSelected(true);
         },
         "ringCut", [](const KEntityPtr &e) { EXPECT_EQ(map(e, "rc").value("a").toDouble(), 120); }},
    };
    for (const Case &k : cases) {
        restore();
        // The cases write to the shared settings, so SetUp runs again for each row; otherwise an
        // overCutValue or joint length would leak into the rows after it.
        SetUp();
        const KEntityPtr square = add(rect(0, 0, 100, 100), true); // path length 400
        // The length 3 differs from the 5 and 10 in the settings, so a check that reads 5 or 10
        // has seen a freshly written key and not this one.
        square->setCraftValue("li", QVariantMap {{"t", 1}, {"l", 3.0}});
        square->setCraftValue("lo", QVariantMap {{"t", 1}, {"l", 3.0}});
        square->addManualMicroJoint(0.1, 1);
        k.run();
        ASSERT_EQ(dispatch()->count(), 1) << k.name;
        EXPECT_EQ(dispatch()->command(0)->text(), k.text) << k.name;
        // The edit swaps the square for a changed copy, which is why the checks look at result()
        // and not at the square.
        EXPECT_FALSE(inDocument(square)) << k.name;
        k.check(result());
    }
}

TEST_F(Craft, WhoTakesTheKeys)
{
    KUserSetting::ins()->set_ringCutMaxAngle(90);
    const KEntityPtr round = add(circle(0, 0, 5), true);
    const KEntityPtr straight = add(line(0, 0, 1, 0), true);
    KEntityPtr hatch(new KEntityHatch({KEntityPtr(rect(50, 0, 10, 10))}));
    hatch->setLayer(1);
    hatch->setFlag(KEntity::Selected, true);
    doc()->addEntity(hatch);
    KEntityPtr fly(new KEntityGroup({KEntityPtr(rect(100, 0, 5, 5))}));
    fly->setFlag(KEntity::FlyCutGroup, true);
    fly->setFlag(KEntity::Selected, true);
    doc()->addEntity(fly);
    KEntityPtr plain(new KEntityGroup({KEntityPtr(rect(200, 0, 5, 5))}));
    plain->setFlag(KEntity::Selected, true);
    doc()->addEntity(plain);

    KUserSetting::ins()->set_overCutValue(0.2);
    dispatch()->overCutSelected(false, true);
    const auto *cmd = static_cast<const KModifyEntityCommand *>(dispatch()->command(0));
    // Relies on before() and after() running in parallel: the copy stands at the index of its
    // source. The source must be in before(), otherwise the index is -1.
    auto copyOf = [&](const KEntityPtr &source) { return cmd->after().at(cmd->before().indexOf(source)); };
    EXPECT_TRUE(copyOf(round)->hasCraft("oc"));
    // The hatch is taken apart because a key could also have landed on the pieces it is made of.
    for (const KEntityPtr &piece : explodeEntity(copyOf(hatch), false, false))
        EXPECT_FALSE(piece->hasCraft("oc")) << "a hatch comes out unchanged";
    EXPECT_TRUE(copyOf(fly)->hasCraft("oc")) << "a fly-cut group is keyed itself";
    const auto plainCopy = copyOf(plain).dynamicCast<KEntityGroup>();
    EXPECT_FALSE(plainCopy->hasCraft("oc"));
    EXPECT_TRUE(plainCopy->members().first()->hasCraft("oc")) << "an ordinary group on its members";

    dispatch()->ringCutSelected(true);
    const auto *ring = static_cast<const KModifyEntityCommand *>(dispatch()->command(1));
    // Circles and lines pass through the step as well, only without the key. That is why the size
    // below is 5: the replacements from the over-cut step are still selected and are all taken
    // again.
    for (const KEntityPtr &e : ring->after()) {
        if (e->type() == KEntity::CircleType || e->type() == KEntity::LineType) {
            EXPECT_FALSE(e->hasCraft("rc")) << "polylines only";
        }
    }
    EXPECT_EQ(ring->before().size(), 5);
    (void)straight;

    restore();
    dispatch()->leadSelected(true);
    ASSERT_EQ(dispatch()->count(), 1) << "an empty selection gives an empty step";
    EXPECT_EQ(dispatch()->command(0)->text(), "lead");
}

TEST_F(Craft, CutDoneFlagsAndMarkers)
{
    const KEntityPtr mark = add(line(0, 0, 1, 0), false, 0);
    const KEntityPtr a = add(line(0, 1, 1, 1), false, 1);
    const KEntityPtr b = add(line(0, 2, 1, 2), false, 2);
    a->cutOrder = 1;
    // Cut orders 1 and 2 on layers 1 and 2; the line called mark lies on layer 0.
    b->cutOrder = 2;
    struct Case
    {
        int order;
        bool a, b;
    };
    // The limit is inclusive: 1 flags the line with order 1. The sequence matters, because 0 comes
    // after a run that flagged both lines and so shows that the call also takes flags away.
    for (const Case &k : {Case {1, true, false}, Case {5, true, true}, Case {0, false, false}, Case {-3, false, false}}) {
        dispatch()->setCutedBefore(k.order);
        EXPECT_EQ(a->testFlag(KEntity::AlreadyCut), k.a) << k.order;
        EXPECT_EQ(b->testFlag(KEntity::AlreadyCut), k.b) << k.order;
        EXPECT_FALSE(mark->testFlag(KEntity::AlreadyCut)) << "layer 0 is never touched";
    }
    // The flags are set straight on the entities, with no undo step.
    EXPECT_EQ(dispatch()->count(), 0);

    a->setFlag(KEntity::Selected, true);
    dispatch()->setMarker(true);
    EXPECT_TRUE(a->testFlag(KEntity::Marked));
    // Line b is marked by hand and is not selected, so the clearing below has to reach beyond the
    // selection.
    b->setFlag(KEntity::Marked, true);
    Answers answers;
    dispatch()->clearMarker();
    EXPECT_TRUE(a->testFlag(KEntity::Marked) && b->testFlag(KEntity::Marked)) << "answered No";
    answers.answer = QMessageBox::Yes;
    dispatch()->clearMarker();
    EXPECT_FALSE(a->testFlag(KEntity::Marked) || b->testFlag(KEntity::Marked));
    EXPECT_EQ(answers.asked.first(), QStringLiteral("确定要重置Mark点吗？ "));
    EXPECT_TRUE(dispatch()->ensureToClose());
}
