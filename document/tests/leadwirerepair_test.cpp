// Lead-wire check and repair on a 20 mm square whose line lead-in (8 mm,
// square to the contour) joins the middle of the bottom edge, and a short
// neighbour line that crosses the lead 3 mm from where it joins.
#include "document/kentitytree.h"
#include "documentfixture.h"

#include "document/craftmap.h"
#include "document/kpolylineentity.h"
#include "document/leadwirerepair.h"
#include "document/microjoints.h"

#include <cmath>

namespace leadwirerepair_test {
namespace {

class LeadWire : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        square = KEntityPtr(new KEntityPolyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}}));
        square->setCraftValue(CraftKey::LeadIn,
                              QVariantMap {{"t", 1}, {"a", M_PI / 2}, {"l", 8.0}, {"n", false}});
        // The outline is 80 mm long, so 0.125 of it is 10 mm from the first corner, the middle of
        // the bottom edge. The check on join below confirms it.
        square->setStartPoint(0.125);
        square->cutOrder = 1;
        const QVector<KLeadPiece> pieces = square->cutPath().leadPieces();
        ASSERT_EQ(pieces.size(), 1);
        // Index -1 stands for the contour's own lead-in, while leads of micro-joints count from 0.
        ASSERT_EQ(pieces.front().index, -1);
        const QPointF from = pieces.front().segment.startPoint();
        join = pieces.front().segment.endPoint();
        ASSERT_NEAR(std::hypot(join.x() - 10, join.y()), 0, 1e-9);
        // Across the lead, 3 mm out from the join.
        const QPointF along = (from - join) / 8.0;
        // The lead's direction turned by a quarter. Both vectors have length 1, so the neighbour
        // reaches 1 mm to each side of the lead. Its place is worked out from the actual lead, so
        // it crosses whichever side of the edge the lead comes from.
        const QPointF across(-along.y(), along.x());
        const QPointF p = join + 3 * along;
        neighbour =
            line(p.x() - across.x(), p.y() - across.y(), p.x() + across.x(), p.y() + across.y(), 1, 2);
        added(square);
        added(neighbour);
    }

    KEntityPtr square;
    KEntityPtr neighbour;
    // Where the lead meets the contour.
    QPointF join;
};

TEST_F(LeadWire, ShorteningHalvesUntilClearAndStoresHalfOfThat)
{
    // One tree serves the check, the repair and the check after it. That works because the repair
    // changes the square's lead and leaves the neighbour where it is.
    const KEntityTree tree = leadWireTree();
    const QVector<KLeadPiece> colliding = leadWireCollisions(*square, tree);
    ASSERT_EQ(colliding.size(), 1);
    // The crossing is reported only for the entity whose lead is hit. The neighbour is a plain
    // line without a lead.
    EXPECT_TRUE(leadWireCollisions(*neighbour, tree).isEmpty());

    // 8 -> 4 still crosses at 3 mm; 2 is clear, and half of it is stored.
    EXPECT_TRUE(adjustLeadWire(*square, false, true, colliding, tree).isEmpty());
    EXPECT_DOUBLE_EQ(square->craftValue(CraftKey::LeadIn).toMap().value("l").toDouble(), 1.0);
    EXPECT_TRUE(leadWireCollisions(*square, tree).isEmpty());
}

TEST_F(LeadWire, MovingTheStartClearsAtTheFirstFreeMidpoint)
{
    const KEntityTree tree = leadWireTree();
    const QVector<KLeadPiece> colliding = leadWireCollisions(*square, tree);
    // The two flags choose the repair: true, true moves the start point, false, true shortens the
    // lead, and false, false as in the next test hands back the leads that are still blocked. An
    // empty result means that every lead is clear.
    EXPECT_TRUE(adjustLeadWire(*square, true, true, colliding, tree).isEmpty());
    const double ratio = square->craftValue(CraftKey::StartPoint).toMap().value("r").toDouble();
    // 0.375 of 80 mm is 30 mm, the 20 mm of the bottom edge and 10 mm up the right one. The lead
    // keeps its full 8 mm there.
    EXPECT_DOUBLE_EQ(ratio, 0.375) << "the bottom edge's midpoint is blocked, the right edge's is free";
    EXPECT_DOUBLE_EQ(square->craftValue(CraftKey::LeadIn).toMap().value("l").toDouble(), 8.0);
    EXPECT_TRUE(leadWireCollisions(*square, tree).isEmpty());
}

TEST_F(LeadWire, WithoutRepairTheBlockedLeadsAreMarkedInverted)
{
    const KEntityTree tree = leadWireTree();
    const QVector<KLeadPiece> still =
        adjustLeadWire(*square, false, false, leadWireCollisions(*square, tree), tree);
    ASSERT_EQ(still.size(), 1);
    setInvLead(*square, still);
    // The marks are stored as the indices of the blocked leads, here the lead-in's -1.
    EXPECT_EQ(square->craftValue(CraftKey::InvertedLeads).toList(), QVariantList {-1});
    // An empty list removes the entry altogether instead of storing an empty one, so hasCraft can
    // tell whether there are any marks.
    setInvLead(*square, {});
    EXPECT_FALSE(square->hasCraft(CraftKey::InvertedLeads));
    EXPECT_TRUE(square->testFlag(KEntity::PathDirty));
}

// Regression: the check read a compensated tree built before the neighbour
// was deleted, and still found its lead blocked by it.
TEST_F(LeadWire, TheCheckNeverTestsAgainstRemovedEntities)
{
    doc()->buildCutPathTree();
    // Removing an entity does not update the tree built before, so that tree still reports the
    // neighbour.
    doc()->removeEntity(neighbour);
    EXPECT_EQ(leadWireCollisions(*square, doc()->cutPathTree()).size(), 1) << "the kept tree is stale";
    // An old mark set by hand, so that the check has something to clear. It has to find the square
    // free although the kept tree says otherwise.
    square->setCraftValue(CraftKey::InvertedLeads, QVariantList {-1});
    EXPECT_TRUE(checkDrawingLeadWires().isEmpty());
    EXPECT_FALSE(square->hasCraft(CraftKey::InvertedLeads)) << "a clear entity loses its old marks";

    added(neighbour);
    const QVector<KLeadWireFinding> findings = checkDrawingLeadWires();
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings.front().entity, square);
}

// The lead back onto the contour after a micro-joint gap: shortened when a
// shorter lead clears, else kept and marked blocked in its joint.
using MicroJointLead = DocumentFixture;

TEST_F(MicroJointLead, ShortenedOrMarkedBlocked)
{
    struct Case
    {
        // Distance from the joint's end of the lead to the line that crosses it.
        double crossingFromJoin; // mm
        bool blocked;
        double leadLen; // mm, afterwards
    };
    // At 3 mm the halving goes 8, 4, 2 and stores 1, as for the lead-in. At 5e-5 mm it would take
    // 18 halvings to get clear, and the repair gives up before that, so the lead keeps its 8 mm
    // and is marked.
    for (const Case &c : {Case {3, false, 1}, Case {5e-5, true, 8}}) {
        // Both cases share one document, so the square and line of the first must be gone before
        // the second is set up.
        doc()->clear();
        KEntityPtr square(new KEntityPolyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}}));
        ManualMicroJoint joint;
        joint.mjLen = 1;
        joint.leadLen = 8;
        joint.leadAng = M_PI / 2;
        joint.setLeadType(1);
        square->setCraftValue(CraftKey::MicroJoint, QVariantMap {{"avoidAngle", 0.0}, {"avoidLen", 0.0}});
        square->setCraftValue(CraftKey::ManualMicroJoints, toVariant(ManualMicroJointMap {{0.1, joint}}));
        square->cutOrder = 1;
        const QVector<KLeadPiece> pieces = square->cutPath().leadPieces();
        ASSERT_EQ(pieces.size(), 1);
        // The joint's index, in contrast to the -1 of a lead-in.
        ASSERT_EQ(pieces.front().index, 0);
        const KCutSegment lead = pieces.front().segment;
        const QPointF along = (lead.startPoint() - lead.endPoint()) / lead.length();
        const QPointF p = lead.endPoint() + c.crossingFromJoin * along;
        // Only 0.01 mm to each side, so the crossing line is 0.02 mm long.
        const QPointF across(-along.y() * 0.01, along.x() * 0.01);
        added(square);
        added(line(p.x() - across.x(), p.y() - across.y(), p.x() + across.x(), p.y() + across.y(), 1, 2));

        const KEntityTree tree = leadWireTree();
        const QVector<KLeadPiece> colliding = leadWireCollisions(*square, tree);
        ASSERT_EQ(colliding.size(), 1) << c.crossingFromJoin;
        // The returned list holds the leads that could not be cleared.
        EXPECT_EQ(adjustLeadWire(*square, false, true, colliding, tree).size(), c.blocked ? 1 : 0);
        const ManualMicroJoint after =
            manualMicroJointsFrom(square->craftValue(CraftKey::ManualMicroJoints)).first();
        EXPECT_DOUBLE_EQ(after.leadLen, c.leadLen);
        // For a micro-joint the blocked state is a flag in the joint itself, not an index among
        // the inverted leads.
        EXPECT_EQ(bool(after.flags & ManualMicroJoint::LeadBlocked), c.blocked);
    }
}

} // namespace
} // namespace leadwirerepair_test
