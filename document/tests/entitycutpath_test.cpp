/*
 * Builds small entities with known coordinates and checks the cut paths made from them: segment
 * counts, arc sweeps, links between fly-cut members, and the effect of craft values such as
 * over-cut, leads and micro joints. Craft setters read the user settings when they are called, so
 * tests write the settings first, call the setter, then inspect the craft map or the path. Those
 * settings sit in one shared object, which the fixture saves before and restores after each test.
 * The last test reads a path in one thread while another edits the same entity, and accepts just
 * the two lengths measured beforehand.
 */
#include "document/craftmap.h"
#include "document/entitycutpath.h"
#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kgroupentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "document/microjoints.h"
#include "readeroverlap.h"
#include "settings/kusersetting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace entitycutpath_test {
namespace {

// A link between fly-cut members carries both bits, so a segment with just one of them does not
// count as a connector.
constexpr quint8 Connector = KCutSegment::LaserOff | KCutSegment::FlyCut;

// Counts segments that have every bit of flags set, whatever other bits they carry. With flags of
// 0 every segment would match, so plain cuts have to be counted by comparing the flags with 0
// directly.
int countFlagged(const KCutPath &path, quint8 flags)
{
    int n = 0;
    for (const KCutSegment &s : path.segments)
        n += (s.flags & flags) == flags ? 1 : 0;
    return n;
}

// The kind is packed into the group's flag word, so it is shifted into place and written under its
// mask to leave the other flags alone. FlyCutGroup has to be set as well to mark the group as
// fly-cut.
KEntityPtr flyCutGroup(const KEntityList &members, int kind)
{
    KEntityPtr group(new KEntityGroup(members));
    group->setFlag(KEntity::FlyCutGroup, true);
    group->setMaskedFlags(KEntity::FlyCutKindMask, quint32(kind) << KEntity::FlyCutKindShift);
    return group;
}

// Restores the user settings a test changes.
class EntityCutPath : public ::testing::Test
{
protected:
    void SetUp() override { saved = KUserSetting::ins()->toJson(); }
    // Runs even when an assertion ends the test early, so changed settings do not leak into the
    // next test.
    void TearDown() override { KUserSetting::ins()->fromJson(saved); }
    QJsonObject saved;
};

TEST_F(EntityCutPath, GeometricPathPerKind)
{
    const KEntityPolyline straight(
        {{0, 0, 0}, {10, 0, 0}, {10, 10, 0.7}}); // last bulge belongs to no segment
    const KCutPath p = straight.buildPath(0.05);
    ASSERT_EQ(p.segments.size(), 2u);
    EXPECT_FALSE(p.segments.front().isArc());
    EXPECT_FALSE(p.segments.back().isArc());

    // The bulge belongs to the segment that starts at its vertex, so a 1 on the first of two
    // vertices bends the single segment.
    const KEntityPolyline bulged({{0, 0, 1}, {10, 0, 0}});
    ASSERT_EQ(bulged.buildPath(0.05).segments.size(), 1u);
    EXPECT_TRUE(bulged.buildPath(0.05).segments.front().isArc());

    for (bool cw : {false, true}) {
        const KEntityCircle circle(0, 0, 2, 1, cw);
        const KCutPath c = circle.buildPath(0.05);
        ASSERT_EQ(c.segments.size(), 1u);
        // The sign of the sweep carries the direction: a full turn is plus two pi
        // counter-clockwise and minus two pi clockwise.
        EXPECT_DOUBLE_EQ(c.segments.front().sweep, cw ? -2 * M_PI : 2 * M_PI);
        EXPECT_TRUE(c.closed);
        EXPECT_EQ(c.clockwise, cw);
    }

    const KEntityPoint point(3, 4);
    const KCutPath pt = point.buildPath(0.05);
    ASSERT_EQ(pt.segments.size(), 1u);
    // A point still yields one segment, of zero length, so its path is not empty.
    EXPECT_EQ(pt.segments.front().length(), 0);

    const KEntityPtr line(new KEntityLine(0, 0, 1, 0));
    // A group without the fly-cut flag has no path of its own even though its member has one. A
    // fly-cut group of kind 4 gives an empty path too.
    EXPECT_TRUE(KEntityGroup({line}).buildPath(0.05).segments.empty());
    EXPECT_TRUE(flyCutGroup({line->clone(), line->translated(3, 0)}, 4)->buildPath(0.05).segments.empty());
}

TEST_F(EntityCutPath, LineJoinBridgesGapsByTheirSize)
{
    struct Case
    {
        double gap; // mm
        int connectors;
        bool cubic;
    };
    // Touching members need no link and a gap of 5e-7 mm gets a single one. The 3 mm gap is
    // bridged by a cubic split into several pieces, so its count is just a lower bound.
    const Case cases[] = {{0, 0, false}, {5e-7, 1, false}, {3, 2, true}};
    for (const Case &c : cases) {
        const KEntityPtr a(new KEntityLine(0, 0, 10, 0));
        const KEntityPtr b(new KEntityLine(10 + c.gap, 0, 20, 5));
        const KCutPath path = flyCutGroup({a, b}, KEntity::FlyCutLine)->buildPath(0.05);
        const int links = countFlagged(path, Connector);
        if (c.cubic)
            EXPECT_GE(links, c.connectors) << c.gap;
        else
            EXPECT_EQ(links, c.connectors) << c.gap;
        // Each member is one line and gives one segment, so whatever exceeds two must be a
        // connector.
        EXPECT_EQ(int(path.segments.size()), 2 + links) << c.gap;
        EXPECT_EQ(path.segments.front().startPoint(), QPointF(0, 0));
        EXPECT_EQ(path.segments.back().endPoint(), QPointF(20, 5));
        // The links run from the end of one member to the start of the next.
        auto it = std::next(path.segments.begin());
        if (links > 0) {
            EXPECT_EQ(it->startPoint(), QPointF(10, 0));
            // The last segment is the second member, which makes the one before it the final link.
            EXPECT_EQ(std::prev(path.segments.end(), 2)->endPoint(), QPointF(10 + c.gap, 0));
        }
    }
}

TEST_F(EntityCutPath, GapOfThreeUsesHandlesOfOneAlongTheTangents)
{
    // Both members run along +x, so the cubic is the straight gap: its
    // handles (1 mm each) lie on it and it is as long as the gap.
    const KEntityPtr a(new KEntityLine(0, 0, 10, 0));
    const KEntityPtr b(new KEntityLine(13, 0, 20, 0));
    const KCutPath path = flyCutGroup({a, b}, KEntity::FlyCutLine)->buildPath(0.05);
    double linked = 0;
    for (const KCutSegment &s : path.segments) {
        // Compares for equality rather than by mask, so a link with any further flag would be
        // missing from the sum.
        if (s.flags == Connector) {
            linked += s.length();
            EXPECT_NEAR(s.startPoint().y(), 0, 1e-12);
        }
    }
    // With 1 mm handles the control points lie at x = 10, 11, 12 and 13, so the pieces add up to 3
    // mm however finely the cubic is split. Handles long enough to overshoot would double back and
    // lengthen the sum.
    EXPECT_NEAR(linked, 3, 1e-9);

    // Turned away from each other, a smooth join bulges out of the straight gap.
    const KEntityPtr up(new KEntityLine(0, 0, 0, 10));
    const KEntityPtr down(new KEntityLine(3, 10, 3, 0));
    const KCutPath smooth = flyCutGroup({up, down}, KEntity::FlyCutSmooth)->buildPath(0.05);
    double top = 0;
    for (const KCutSegment &s : smooth.segments)
        top = std::max(top, s.endPoint().y());
    // The first line ends at (0, 10) going up and the second starts at (3, 10) going down. Handles
    // of 1 mm would put the control points at y = 11 and the peak at 10 + 0.75 = 10.75, while a
    // straight link would stay at 10.
    EXPECT_GT(top, 10.5);
}

TEST_F(EntityCutPath, ChainedFlyCutAlternatesCutsAndLinks)
{
    const KEntityPtr a(new KEntityLine(0, 0, 10, 0));
    const KEntityPtr b(new KEntityLine(0, 5, 10, 5));
    const KCutPath path = flyCutGroup({a, b}, KEntity::FlyCutChained)->buildPath(0.05);
    int cuts = 0;
    for (const KCutSegment &s : path.segments)
        cuts += s.flags == 0 ? 1 : 0;
    // Cut segments carry no flags at all, so the two members show up as exactly two zero values
    // among the links.
    EXPECT_EQ(cuts, 2);
    EXPECT_GE(countFlagged(path, Connector), 1);
}

TEST_F(EntityCutPath, CachedPathFollowsTheCraftMap)
{
    KUserSetting::ins()->set_overCutValue(2);
    const KEntityPtr line(new KEntityLine(0, 0, 10, 0));
    // A new entity starts dirty, the first cutPath call builds the path and clears the flag, and a
    // craft change sets it again. Without that last step the second length would still be the
    // cached 10.
    EXPECT_TRUE(line->testFlag(KEntity::PathDirty));
    EXPECT_NEAR(line->cutPath().length(), 10, 1e-12);
    EXPECT_FALSE(line->testFlag(KEntity::PathDirty));
    line->setOverCut(true, true);
    // The first argument makes the stored value negative and the second switches the over-cut on,
    // so a setting of 2 is stored as -2 and shortens the path.
    EXPECT_EQ(line->craftValue(CraftKey::OverCut).toDouble(), -2);
    EXPECT_TRUE(line->testFlag(KEntity::PathDirty));
    EXPECT_NEAR(line->cutPath().length(), 8, 1e-9);
    // The end point follows the shortened path, not the drawn line: 10 - 2 = 8.
    EXPECT_EQ(line->endPoint(), QPointF(8, 0));
}

TEST_F(EntityCutPath, CraftSettersWriteTheUserSettings)
{
    KUserSetting *s = KUserSetting::ins();
    s->set_leadInType(2);
    s->set_leadInRadius(3);
    s->set_leadInAngle(90);
    s->set_leadOutType(3);
    s->set_leadOutLength(4);

    KEntityPoint point(0, 0);
    // A point takes no leads, so the call leaves its craft map empty.
    point.setLead(true);
    EXPECT_TRUE(point.craftMap().isEmpty());

    KEntityPolyline square({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}, {0, 0, 0}});
    // Planted beforehand so that the check below can show setLead dropping it.
    square.setCraftValue(CraftKey::InvertedLeads, QVariantList {-1});
    square.setLead(true);
    const QVariantMap li = square.craftValue(CraftKey::LeadIn).toMap();
    EXPECT_EQ(li.value("t").toInt(), 2);
    // The setting is in degrees and the craft value in radians, so 90 becomes half of pi.
    EXPECT_DOUBLE_EQ(li.value("a").toDouble(), M_PI / 2);
    // For this lead type the stored length is the radius set above, 3.
    EXPECT_DOUBLE_EQ(li.value("l").toDouble(), 3);
    const QVariantMap lo = square.craftValue(CraftKey::LeadOut).toMap();
    EXPECT_DOUBLE_EQ(lo.value("l").toDouble(), 4);
    EXPECT_TRUE(lo.value("rc").toBool());
    EXPECT_FALSE(square.hasCraft(CraftKey::InvertedLeads));

    s->set_expandOrReduce(true);
    s->set_compensateExpand(0.0005);
    square.setCompensation(true);
    // An amount of 0.0005 is too small to be stored, so no entry appears, while 0.2 below is kept.
    // The exact limit between the two is not pinned here.
    EXPECT_FALSE(square.hasCraft(CraftKey::Compensation));
    s->set_compensateExpand(0.2);
    square.setCompensation(true);
    EXPECT_DOUBLE_EQ(square.craftValue(CraftKey::Compensation).toMap().value("v").toDouble(), 0.2);

    KEntityLine line(0, 0, 1, 0);
    line.setRingCut(true);
    // An open line gets no ring cut, whereas the closed square below accepts one.
    EXPECT_FALSE(line.hasCraft(CraftKey::RingCut));
    square.setRingCut(true);
    EXPECT_TRUE(square.hasCraft(CraftKey::RingCut));
}

TEST_F(EntityCutPath, MicroJointsByCountLieEvenly)
{
    KUserSetting *s = KUserSetting::ins();
    s->set_microJointByCountOrInterval(true);
    s->set_microJointCount(4);
    s->set_microJointLength(2);
    KEntityLine line(0, 0, 100, 0);
    line.setMicroJoint(true);
    const ManualMicroJointMap joints = manualMicroJointsFrom(line.craftValue(CraftKey::ManualMicroJoints));
    // Four joints on a 100 mm line lie 0.25 apart, and each starts its own length, 2 / 100 = 0.02,
    // before the quarter: 0.25 - 0.02 = 0.23. The fifth entry repeats the first one lap later, at
    // 1.23.
    const double expected[] = {0.23, 0.48, 0.73, 0.98, 1.23};
    // Has to stop the test on a mismatch, because the loop below would read past the five expected
    // values if there were more joints.
    ASSERT_EQ(joints.size(), 5);
    int i = 0;
    for (auto it = joints.cbegin(); it != joints.cend(); ++it)
        EXPECT_NEAR(it.key(), expected[i++], 1e-12);
    EXPECT_TRUE(line.hasCraft(CraftKey::MicroJoint));

    line.addManualMicroJoint(0.5, 1);
    // No joint sits at 0.5 yet, so the five entries become six. Switching micro joints off then
    // removes the manual ones along with the automatic ones.
    EXPECT_EQ(manualMicroJointsFrom(line.craftValue(CraftKey::ManualMicroJoints)).size(), 6);
    line.setMicroJoint(false);
    EXPECT_FALSE(line.hasCraft(CraftKey::MicroJoint));
    EXPECT_FALSE(line.hasCraft(CraftKey::ManualMicroJoints));
}

// Reversal runs the path the other way, so every position counted from the
// start is counted from the other end.
TEST_F(EntityCutPath, ReversalMirrorsJointAndStartPositions)
{
    const KEntityList entities {
        KEntityPtr(new KEntityLine(0, 0, 10, 0)),
        KEntityPtr(new KEntityPolyline({{0, 0, 0.2}, {10, 0, 0}, {10, 10, 0}})),
        KEntityPtr(new KEntityArc(0, 0, 5, 0, 2)),
        KEntityPtr(new KEntityCircle(0, 0, 5, 0, false)),
    };
    ManualMicroJoint joint;
    joint.mjLen = 1;
    ManualMicroJointMap joints;
    joints.insert(0.25, joint);
    joints.insert(0.6, joint);
    for (const KEntityPtr &e : entities) {
        e->setCraftValue(CraftKey::ManualMicroJoints, toVariant(joints));
        e->setStartPoint(0.3);
        const KEntityPtr r = e->reversed();
        const ManualMicroJointMap mirrored =
            manualMicroJointsFrom(r->craftValue(CraftKey::ManualMicroJoints));
        // Position p becomes 1 - p, which also swaps the order: 0.25 turns into 0.75 and 0.6 into
        // 0.4. The lists are compared exactly, which holds because 1 - 0.6 rounds to the same
        // double as 0.4.
        EXPECT_EQ(mirrored.keys(), (QList<double> {0.4, 0.75})) << e->type();
        EXPECT_DOUBLE_EQ(r->craftValue(CraftKey::StartPoint).toMap().value("r").toDouble(), 0.7);
        // The original keeps its positions.
        EXPECT_EQ(manualMicroJointsFrom(e->craftValue(CraftKey::ManualMicroJoints)).keys(), joints.keys());
    }
    KEntityLine line(0, 0, 1, 0);
    // A start point whose t is 1 is not mirrored, so r stays at 0.2 instead of becoming 0.8.
    line.setCraftValue(CraftKey::StartPoint, QVariantMap {{"t", 1}, {"r", 0.2}});
    line.mirrorCraftPositions();
    EXPECT_DOUBLE_EQ(line.craftValue(CraftKey::StartPoint).toMap().value("r").toDouble(), 0.2);
}

// The cutting thread reads cut paths while the editor changes craft in place:
// it sees the path with and without the over-cut, whole, and nothing else.
TEST_F(EntityCutPath, ReaderThreadSeesWholePaths)
{
    KUserSetting::ins()->set_overCutValue(2);
    const KEntityPtr line(new KEntityLine(0, 0, 10, 0));
    line->setOverCut(false, false);
    const double plain = line->cutPath().length();
    line->setOverCut(false, true);
    const double overCut = line->cutPath().length();
    // The reader sorts its results by these two lengths, so the test stops here unless both are as
    // expected and clearly apart.
    ASSERT_DOUBLE_EQ(plain, 10);
    ASSERT_DOUBLE_EQ(overCut, 22); // back to the start, then 2 mm again

    std::atomic<long> seenPlain {0};
    std::atomic<long> seenOverCut {0};
    std::atomic<long> torn {0};
    // The first function reads and the second edits, with even steps switching the over-cut on and
    // odd steps off. The last one reports when both states have been read more than ten times, so
    // the result does not rest on a single lucky read.
    const readeroverlap::Run run = readeroverlap::overlap(
        [&] {
            // Taken once into a local, so both comparisons judge the same read even if an edit
            // lands in between.
            const double length = line->cutPath().length();
            if (std::fabs(length - plain) < 1e-9)
                seenPlain.fetch_add(1);
            else if (std::fabs(length - overCut) < 1e-9)
                seenOverCut.fetch_add(1);
            else
                torn.fetch_add(1);
        },
        [&](int step) { line->setOverCut(false, step % 2 == 0); }, 200,
        [&] { return seenPlain.load() > 10 && seenOverCut.load() > 10; });
    EXPECT_TRUE(run.enough) << run.reads << " reads in " << run.steps << " edits";
    EXPECT_GT(seenPlain.load(), 0);
    EXPECT_GT(seenOverCut.load(), 0);
    // A length that matches neither state means a read caught a path halfway through an edit.
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
} // namespace entitycutpath_test
