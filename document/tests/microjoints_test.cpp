/*
 * Checks how joints along a cut path become laser-off gaps. The tests follow the order the
 * functions need: overlapping joints merge, gaps are cut into the path, and the returned gap
 * records go with the same path to the step that adds leads. Joint positions are map keys holding
 * a ratio of the path length, while gap and lead lengths are millimetres. Most results are
 * compared as the text of describe(), one token per segment with its kind and length, where L02 is
 * a gap and L08 a lead. The later tests cover the even layout and the craft map that stores the
 * joints.
 */
#include "craftfixtures.h"
#include "document/microjoints.h"

#include <gtest/gtest.h>

#include <limits>

namespace microjoints_test {

using namespace craftfixtures;

namespace {

// With the defaults a joint has lead type 0 and avoids no corner, so a case names only what it is
// about. Lead type and avoidance go through setters, the other values are plain fields; the angle
// is in radians, as the M_PI / 2 of the lead tests shows.
ManualMicroJoint joint(double mjLen, int leadType = 0, double leadLen = 0, double leadAng = 0,
                       bool avoid = false)
{
    ManualMicroJoint j;
    j.mjLen = mjLen;
    j.leadLen = leadLen;
    j.leadAng = leadAng;
    j.setLeadType(leadType);
    j.setHasAvoid(avoid);
    return j;
}

// The tests read results through first() and firstKey(), so they rely on the map ordering its
// joints by position, whatever order the list has.
ManualMicroJointMap joints(std::initializer_list<std::pair<double, ManualMicroJoint>> list)
{
    ManualMicroJointMap m;
    for (const auto &e : list)
        m.insert(e.first, e.second);
    return m;
}

// The 10 mm square runs 40 mm; a ratio of a tenth of a millimetre there.
double at(double mm)
{
    // Valid for square() only: at(5) is 0.125 and at(36) is 0.9. Tests with another path length
    // write their ratios directly.
    return mm / 40;
}

} // namespace

TEST(MicroJoints, MergeOverlappingJoints)
{
    struct Case
    {
        const char *name;
        ManualMicroJointMap in;
        std::vector<std::pair<double, double>> out; // position, gap length mm
        // Completes "would catch ..." in the trace, so it has to describe the wrong result, not
        // the expected one.
        const char *catches;
    };
    // With a length of 100 mm a ratio of 0.01 is 1 mm. In "overlap" the gaps cover 30 to 33 and 32
    // to 35, so one gap of 5 mm from 30 remains. In "chain" 10 to 13, 12 to 15 and 14 to 17 join
    // into 7 mm.
    const Case cases[] = {
        {"overlap",
         joints({{0.30, joint(3)}, {0.32, joint(3, 2, 1.5)}}),
         {{0.30, 5}},
         "two overlapping gaps cut one after the other, the second out of the cut piece of the first"},
        {"apart",
         joints({{0.30, joint(3)}, {0.34, joint(3)}}),
         {{0.30, 3}, {0.34, 3}},
         "joints merged although a cut piece separates them"},
        {"chain",
         joints({{0.10, joint(3)}, {0.12, joint(3)}, {0.14, joint(3)}}),
         {{0.10, 7}},
         "a chain merged only pairwise"},
        {"inside",
         joints({{0.10, joint(10)}, {0.12, joint(1)}}),
         {{0.10, 10}},
         "a joint inside a longer gap shortening it"},
        {"NaN position",
         joints({{std::nan(""), joint(3)}}),
         {},
         "a NaN position carried into the map and the cut"},
        {"NaN length",
         joints({{0.5, joint(std::nan(""))}, {0.7, joint(2)}}),
         {{0.7, 2}},
         "a NaN gap length swallowing the joints after it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": would catch " + c.catches);
        const ManualMicroJointMap merged = mergeMicroJoints(c.in, 100);
        // Stops the test here on a wrong count, because the loop below indexes c.out by the
        // position in the merged map.
        ASSERT_EQ(merged.size(), int(c.out.size()));
        int k = 0;
        for (auto it = merged.cbegin(); it != merged.cend(); ++it, ++k) {
            EXPECT_DOUBLE_EQ(it.key(), c.out[k].first);
            // The length is worked out from ratios times the path length, so it gets a tolerance
            // for rounding; the key is expected to be the first joint's own.
            EXPECT_NEAR(it.value().mjLen, c.out[k].second, 1e-9);
        }
    }
    // A merged joint takes the lead of the last joint it swallowed.
    const ManualMicroJointMap merged =
        mergeMicroJoints(joints({{0.30, joint(3)}, {0.32, joint(3, 2, 1.5)}}), 100);
    // The first joint has lead type 0 and no lead length, so both values can only come from the
    // second one.
    EXPECT_EQ(merged.first().leadType(), 2);
    EXPECT_EQ(merged.first().leadLen, 1.5);
}

// The corners of the square lie at the ratios 0.25, 0.5 and 0.75, and a gap runs forward from its
// position.
TEST(MicroJoints, GapsOnTheSquare)
{
    struct Case
    {
        const char *name;
        double position;
        ManualMicroJoint joint;
        const char *expected;
        const char *catches;
    };
    // In "across a corner" the gap runs from 9 to 11 mm, so the corner at 10 divides it into two
    // L02 pieces of 1 mm and each side keeps 9 mm. In "past the rest" it would run from 36 to 46
    // mm but ends with the path at 40, leaving 4 mm.
    const Case cases[] = {
        {"inside a side", at(5), joint(2), "L00:5.000 L02:2.000 L00:3.000 L00:10.000 L00:10.000 L00:10.000",
         "a gap at the wrong place or of the wrong length"},
        {"across a corner", at(9), joint(2), "L00:9.000 L02:1.000 L02:1.000 L00:9.000 L00:10.000 L00:10.000",
         "a gap that stops at a segment end"},
        {"just after a start", at(10.0005), joint(2), "L00:10.000 L02:2.000 L00:8.000 L00:10.000 L00:10.000",
         "a split that leaves a piece of 0.0005 mm"},
        {"just before an end", at(19.9995), joint(2), "L00:10.000 L00:10.000 L02:2.000 L00:8.000 L00:10.000",
         "a gap starting 0.0005 mm before a corner, splitting off a sliver"},
        {"past the rest", at(36), joint(10), "L00:10.000 L00:10.000 L00:10.000 L00:6.000 L02:4.000",
         "a gap longer than the rest running past the end"},
        {"after a corner, avoided", at(10), joint(2, 0, 0, 0, true),
         "L00:10.000 L00:10.000 L00:10.000 L00:10.000",
         "a gap cut right after a sharp corner it should avoid"},
        {"after a corner, not avoided", at(10), joint(2),
         "L00:10.000 L02:2.000 L00:8.000 L00:10.000 L00:10.000", "corner avoidance applied without hasAvoid"},
        {"mid side, avoiding", at(15), joint(2, 0, 0, 0, true),
         "L00:10.000 L00:5.000 L02:2.000 L00:3.000 L00:10.000 L00:10.000",
         "avoidance refusing gaps away from any corner"},
        {"at ratio 1", 1.0, joint(2), "L00:10.000 L00:10.000 L00:10.000 L00:10.000",
         "a joint at the end wrapping onto the start"},
        {"past ratio 1", 1.5, joint(2), "L00:10.000 L00:10.000 L00:10.000 L00:10.000",
         "a joint beyond the end cutting a gap somewhere"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": would catch " + c.catches);
        // The cut changes the path in place, so each case needs a square of its own.
        KCutPath p = square(false);
        ManualMicroJointMap m = joints({{c.position, c.joint}});
        // The last two arguments are the same for every case, so the two joints after the corner
        // differ only in their avoid flag.
        const QVector<KMicroJointGap> gaps = cutManualMicroJoints(p, m, 120, 2);
        EXPECT_EQ(describe(p).toStdString(), c.expected);
        expectContinuous(p);
        // A gap that crosses a corner shows up as two L02 segments but still counts as one record.
        EXPECT_EQ(gaps.size(), describe(p).contains("L02") ? 1 : 0);
    }
}

// Each gap ends on a multiple of the step. Four joints on 100 mm give steps of 25 mm, so the first
// 2 mm gap starts at 23 mm, ratio 0.23. The fifth key, 1.23, lies past the end, where the cut
// makes no gap.
TEST(MicroJoints, LayoutEvenly)
{
    KMicroJointLayout byCount;
    byCount.count = 4;
    byCount.jointLength = 2;
    ManualMicroJointMap m;
    ASSERT_TRUE(layoutMicroJointsEvenly(m, byCount, 100));
    const QList<double> keys = m.keys();
    const double expected[] = {0.23, 0.48, 0.73, 0.98, 1.23};
    ASSERT_EQ(keys.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(keys[i], expected[i], 1e-12);
    EXPECT_EQ(m.first().mjLen, 2);

    KMicroJointLayout byInterval = byCount;
    byInterval.byCount = false;
    byInterval.spacing = 30;
    // The map still holds the five joints from before, so a size of 4 also shows that a layout
    // replaces the old entries. The first gap now starts at 30 - 2 = 28 mm.
    ASSERT_TRUE(layoutMicroJointsEvenly(m, byInterval, 100));
    EXPECT_EQ(m.size(), 4);
    EXPECT_NEAR(m.firstKey(), 0.28, 1e-12);

    struct Bad
    {
        const char *name;
        // Selects whether count or spacing is used; most rows leave the other one at 0.
        bool byCount;
        int count;
        double spacing, jointLength, total;
    };
    const double nan = std::nan("");
    const Bad bad[] = {
        {"interval on no length (NaN keys)", false, 0, 50, 2, 0},
        {"count on no length (NaN keys)", true, 4, 0, 2, 0},
        {"no joints", true, 0, 0, 2, 100},
        {"no spacing", false, 0, 0, 2, 100},
        {"NaN spacing", false, 0, nan, 2, 100},
        {"NaN length", true, 4, 0, 2, nan},
        {"joint longer than its step", false, 0, 10, 11, 100},
        {"spacing so small it never ends", false, 0, 1e-12, 0, 100},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        KMicroJointLayout l;
        l.byCount = b.byCount;
        l.count = b.count;
        l.spacing = b.spacing;
        l.jointLength = b.jointLength;
        // Starts with one joint so that a refused layout can be seen to leave the map as it was.
        ManualMicroJointMap kept = joints({{0.5, joint(1)}});
        EXPECT_FALSE(layoutMicroJointsEvenly(kept, l, b.total));
        EXPECT_EQ(kept.size(), 1);
    }
}

// The restart after a gap travels to the joint's own lead-in; everything
// laser-off that the joints did not make stays as it was.
TEST(MicroJoints, LeadsAfterGaps)
{
    KCutPath p = square(false);
    // The gap runs from (5, 0) to (7, 0). The lead starts 1 mm beside its end, so the travel there
    // is the diagonal of 2 by 1 mm, 2.236.
    ManualMicroJointMap m = joints({{at(5), joint(2, 1, 1, M_PI / 2)}});
    // The cut is evaluated as an argument, so the path already has its gaps when the leads are
    // added.
    addMicroJointLeads(p, cutManualMicroJoints(p, m, 0, 0));
    // Travel from (5, 0) to the lead's start (7, -1), the lead up to (7, 0).
    EXPECT_EQ(describe(p).toStdString(),
              "L00:5.000 L02:2.236 L08:1.000 L00:3.000 L00:10.000 L00:10.000 L00:10.000");
    expectContinuous(p);
    expectPoint(std::next(p.segments.begin(), 2)->startPoint(), QPointF(7, -1));

    // The first joint avoids its corner; the restart after the second gap
    // must take the second joint's line lead, not the first one's arc.
    KCutPath q = square(false);
    // Only the joint at 25 mm makes a gap. Its lead has angle 0 and runs along the side, so the 2
    // mm gap becomes 1 mm of travel and 1 mm of lead.
    ManualMicroJointMap two = joints({{at(10), joint(2, 2, 1, M_PI / 2, true)}, {at(25), joint(2, 1, 1, 0)}});
    addMicroJointLeads(q, cutManualMicroJoints(q, two, 120, 5));
    EXPECT_EQ(describe(q).toStdString(),
              "L00:10.000 L00:10.000 L00:5.000 L02:1.000 L08:1.000 L00:3.000 L00:10.000");

    // A laser-off piece the joints did not make (here a fly-cut connector) is no gap.
    KCutPath r = path({line(0, 0, 10, 0), line(10, 0, 20, 0, KCutSegment::LaserOff | KCutSegment::FlyCut),
                       line(20, 0, 30, 0)},
                      false, false);
    const QString before = describe(r);
    ManualMicroJointMap none;
    addMicroJointLeads(r, cutManualMicroJoints(r, none, 0, 0));
    EXPECT_EQ(describe(r), before);
}

TEST(MicroJoints, CraftMapStageOne)
{
    // Has to come before the lookup by name, since Qt does not know the name of an unregistered
    // type.
    registerManualMicroJointTypes();
    // The document file finds the joint map by this name.
    EXPECT_EQ(QMetaType::type("ManualMicroJointMap"), qMetaTypeId<ManualMicroJointMap>());
    // Merged joints are written back; the cut follows the merged map.
    KCutPath p = path({line(0, 0, 100, 0)}, false, false);
    // An empty "mj" is enough, as its presence alone lets the joints in "mmj" be cut.
    QVariantMap craft {{"mj", QVariantMap()},
                       {"mmj", toVariant(joints({{0.30, joint(3)}, {0.32, joint(3)}}))}};
    applyManualMicroJointsFromMap(p, craft);
    const ManualMicroJointMap written = manualMicroJointsFrom(craft.value("mmj"));
    ASSERT_EQ(written.size(), 1);
    EXPECT_NEAR(written.first().mjLen, 5, 1e-9);
    EXPECT_EQ(describe(p), "L00:30.000 L02:5.000 L00:65.000");

    // "mj" without "mmj" is dropped; "mmj" without "mj" cuts nothing.
    QVariantMap onlyMj {{"mj", QVariantMap()}};
    // This path goes through all three calls below and is compared with a fresh square each time,
    // so an unwanted cut in any of them would show.
    KCutPath a = square(true);
    applyManualMicroJointsFromMap(a, onlyMj);
    EXPECT_FALSE(onlyMj.contains("mj"));
    QVariantMap onlyMmj {{"mmj", toVariant(joints({{0.5, joint(2)}}))}};
    applyManualMicroJointsFromMap(a, onlyMmj);
    EXPECT_EQ(describe(a), describe(square(true)));
    EXPECT_TRUE(onlyMmj.contains("mmj"));

    // A value of another type (a broken file) holds no joints.
    QVariantMap broken {{"mj", QVariantMap()}, {"mmj", QStringLiteral("0.5")}};
    applyManualMicroJointsFromMap(a, broken);
    EXPECT_EQ(describe(a), describe(square(true)));
    EXPECT_TRUE(manualMicroJointsFrom(broken.value("mmj")).isEmpty());

    // Zero length: nothing to divide by, nothing cut.
    KCutPath dot = path({line(1, 1, 1, 1)}, false, true);
    ManualMicroJointMap m = joints({{0.5, joint(2)}});
    EXPECT_TRUE(cutManualMicroJoints(dot, m, 0, 0).isEmpty());
    EXPECT_EQ(describe(dot), "L00:0.000");
}

TEST(MicroJoints, LeadInfoRuns)
{
    KCutPath p = path({line(0, 0, 1, 0), line(1, 0, 2, 0, KCutSegment::LaserOff), line(2, 0, 3, 0),
                       line(3, 0, 4, 0, KCutSegment::LaserOff)},
                      false, false);
    QVariantMap craft;
    setMicroJointLeadInfo(p, craft, 1, 0.5, 2, true);
    const QVariantMap mjli = craft.value("mjli").toMap();
    EXPECT_EQ(mjli.value("li-t").toInt(), 1);
    EXPECT_EQ(mjli.value("li-n").toBool(), true);
    // Runs start at the first segment and after each laser-off one: 0, 2 and past 3 is no segment.
    EXPECT_EQ(mjli.value("lens").toList().size(), 2);
    QVariantList list;
    // value(0) of an empty list gives an invalid variant that reads as 0, so a missing entry fails
    // the check below instead of crashing.
    appendMicroJointEntry(list, 0.25, 3);
    EXPECT_EQ(list.value(0).toMap().value("pos").toDouble(), 0.25);
}

} // namespace microjoints_test
