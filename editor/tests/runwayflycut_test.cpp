// The runway flying cut: runway edges, rows from the bottom up, the start
// corners and the joins and splits between runways.
#include "editor/runwayflycut.h"
#include "flycutfixture.h"

namespace {

class RunwayFlyCut : public FlyCutFixture
{
protected:
    // A 20 x 6 slot with round ends from its lower left corner, counter-clockwise.
    static KEntity *slot(double x, double y)
    {
        // The third value of a vertex shapes the segment that starts there: 0 gives a straight
        // edge, 1 a half circle. The segments are therefore bottom edge, right end, top edge, left
        // end, and the straight edges run from x + 3 to x + 17.
        return new KEntityPolyline(
            {{x + 3, y, 0}, {x + 17, y, 1}, {x + 17, y + 6, 0}, {x + 3, y + 6, 1}, {x + 3, y, 0}});
    }
    // Adds a selected slot, since the command works on the selection, and returns it so that a
    // test can look for it in the document later.
    static KEntityPtr addSlot(double x, double y, int order)
    {
        const KEntityPtr s = add(slot(x, y), true);
        s->cutOrder = order;
        return s;
    }
    static KCutSegment firstSegment(const KEntityPtr &e) { return e->cutPath().segments.front(); }
    static KCutSegment lastSegment(const KEntityPtr &e) { return e->cutPath().segments.back(); }
    // The runways of the layout in order, whether single or in a group.
    static KEntityList runways(const KEntityList &members)
    {
        // Replaces each group by its members, so the same checks fit a layout whether or not its
        // runways were joined.
        KEntityList out;
        for (const KEntityPtr &m : members)
            out << (m->type() == KEntity::GroupType ? membersOf(m) : KEntityList {m});
        return out;
    }
};

TEST_F(RunwayFlyCut, RunwaysHaveHorizontalTopAndBottomEdges)
{
    struct Case
    {
        const char *name;
        KEntityPtr entity;
        bool runway;
    };
    // Once rotated, the straight sides are no longer horizontal, which is enough to stop the shape
    // from being a runway.
    const KEntityPtr tilted = KEntityPtr(slot(0, 0))->rotated(QPointF(0, 0), 3);
    for (const Case &c :
         {Case {"rectangle", KEntityPtr(rect(0, 0, 20, 6)), true},
          Case {"slot", KEntityPtr(slot(0, 0)), true}, Case {"circle", KEntityPtr(circle(0, 0, 3)), false},
          Case {"line", KEntityPtr(line(0, 0, 20, 0)), false}, Case {"tilted slot", tilted, false}})
        EXPECT_EQ(isRunway(c.entity), c.runway) << c.name;
    // The indexes count segments, not points: 0 is the bottom edge and 2 the top edge, with the
    // round ends at 1 and 3.
    const KRunwayEdges edges = findRunwayEdges(KEntityPtr(slot(0, 0)));
    EXPECT_EQ(edges.bottomIndex, 0);
    EXPECT_EQ(edges.topIndex, 2);
}

TEST_F(RunwayFlyCut, OneRunwayAloneIsNoGroup)
{
    const KEntityPtr a = addSlot(0, 0, 1);
    const KEntityPtr other = add(circle(50, 0, 3), true);
    dispatch()->runwayFlyCut();
    ASSERT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(lastRecord()->text(), "runwayFlyCut");
    // The circle is selected as well, but the record lists only the runway as replaced, and the
    // circle stays in the document.
    EXPECT_EQ(lastRecord()->before(), KEntityList {a});
    EXPECT_TRUE(inDocument(other));
    const KEntityList members = layout();
    ASSERT_EQ(members.size(), 1);
    // A single runway comes back as a plain polyline without a group around it.
    EXPECT_EQ(members.first()->type(), KEntity::PolylineType);
    EXPECT_EQ(members.first()->layer(), 1);
}

TEST_F(RunwayFlyCut, SideBySideSlotsAreSplitByTheSpacing)
{
    struct Case
    {
        double maxSpacing;
        int groups; // fly-cut groups among the members
        int members;
    };
    // The boxes of the two slots are only 5 apart, but their top edges end at x = 17 and start
    // again at x = 28, 11 apart. A limit of 10 leaves two single runways; 30 puts both into one
    // group.
    for (const Case &c : {Case {10, 0, 2}, Case {30, 1, 1}}) {
        restore();
        defaults();
        // Set after restore() and defaults(), so neither can overwrite the value under test.
        KUserSetting::ins()->set_circleFlyCutMaxSpacing(c.maxSpacing);
        addSlot(0, 0, 1);
        addSlot(25, 0, 2);
        dispatch()->runwayFlyCut();
        const KEntityList members = layout();
        ASSERT_EQ(members.size(), c.members);
        int groups = 0;
        for (const KEntityPtr &m : members)
            groups += isFlyCutGroupOf(m, KEntity::FlyCutRunway) ? 1 : 0;
        EXPECT_EQ(groups, c.groups);
        // Toward +x from the top-left corner: clockwise, the top edge first.
        const KEntityList cut = runways(members);
        ASSERT_EQ(cut.size(), 2);
        // The path is the same in both cases, since the spacing decides only the grouping. Each
        // closed contour ends where it started, at the left end of its top edge.
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(cut.at(i)->testFlag(KEntity::Clockwise));
            const KCutSegment top = firstSegment(cut.at(i));
            EXPECT_TRUE(near(top.startPoint(), QPointF(3 + 25 * i, 6))) << i;
            EXPECT_TRUE(near(top.endPoint(), QPointF(17 + 25 * i, 6))) << i;
            EXPECT_TRUE(near(cut.at(i)->endPoint(), QPointF(3 + 25 * i, 6))) << i;
        }
    }
}

TEST_F(RunwayFlyCut, RowLeftOfTheOriginRunsTowardMinusX)
{
    struct Case
    {
        int startType;
        bool clockwise;
        bool topEdgeLast; // else: the bottom edge first
    };
    // Both corners make the row run toward -x but on different edges: counter-clockwise the top
    // edge runs that way and is cut last, clockwise it is the bottom edge and it is cut first.
    for (const Case &c : {Case {0, false, true}, Case {3, true, false}}) {
        restore();
        defaults();
        KUserSetting::ins()->set_rectFlyCutStartType(c.startType);
        addSlot(-45, 0, 1);
        addSlot(-20, 0, 2);
        dispatch()->runwayFlyCut();
        const KEntityList cut = runways(layout());
        ASSERT_EQ(cut.size(), 2);
        // The slot added second spans x = -20 to 0, so its right side at 0 identifies it as the
        // one cut first.
        EXPECT_NEAR(cut.at(0)->xmax, 0, 1e-3) << "the right-hand slot first";
        for (const KEntityPtr &r : cut) {
            EXPECT_EQ(r->testFlag(KEntity::Clockwise), c.clockwise);
            const KCutSegment edge = c.topEdgeLast ? lastSegment(r) : firstSegment(r);
            EXPECT_FALSE(edge.isArc());
            EXPECT_NEAR(edge.startPoint().y(), c.topEdgeLast ? 6 : 0, 1e-9);
            // The straight edge is 20 - 2 * 3 = 14 long; the minus sign gives its direction.
            EXPECT_NEAR(edge.endPoint().x() - edge.startPoint().x(), -14, 1e-9) << "runs toward -x";
        }
    }
}

TEST_F(RunwayFlyCut, RowsClimbByTheStepAndTurnAfterTheLastEnd)
{
    struct Case
    {
        double step; // mm
        double upperX; // left of the upper pair
        int rows;
        bool upperTowardPlusX;
    };
    KRunwayFlyCutSettings settings;
    // With a step of 1 the pairs at y = 0 and y = 30 form two rows. The lower row ends on the
    // right, so an upper pair right above it is cut back toward -x, while one starting at x = 100
    // is reached at its left end and runs toward +x. A step of 40 takes in both heights as one
    // row.
    for (const Case &c : {Case {1, 0, 2, false}, Case {1, 100, 2, true}, Case {40, 0, 1, true}}) {
        settings.disTol = c.step;
        const KEntityList runwayList {KEntityPtr(slot(0, 0)), KEntityPtr(slot(25, 0)),
                                      KEntityPtr(slot(c.upperX, 30)), KEntityPtr(slot(c.upperX + 25, 30))};
        const KEntityChains rows = buildRunwayRows(runwayList, settings);
        ASSERT_EQ(rows.size(), c.rows) << "step " << c.step;
        // Compares the start points of the first and last runway in the row, which shows the
        // direction of the whole row.
        const bool plusX = rows.last().first()->startPoint().x() < rows.last().last()->startPoint().x();
        EXPECT_EQ(plusX, c.upperTowardPlusX) << "step " << c.step << " x " << c.upperX;
    }
    // The jump between the rows (30 mm) is joined only under a larger tolerance.
    settings.disTol = 1;
    // Large enough that the spacing never splits a row here, so only cornerJoinTol decides whether
    // the two rows become one member or two.
    settings.maxSpacing = 100;
    for (double join : {5.0, 40.0}) {
        settings.cornerJoinTol = join;
        const KEntityList members =
            buildRunwayFlyCutGroups({KEntityPtr(slot(0, 0)), KEntityPtr(slot(25, 0)), KEntityPtr(slot(0, 30)),
                                     KEntityPtr(slot(25, 30))},
                                    settings);
        EXPECT_EQ(members.size(), join > 30 ? 1 : 2) << "join " << join;
    }
}

// A step of zero or below once made the row sweep run forever; a corner
// outside the four has no restart.
TEST_F(RunwayFlyCut, StallingStepAndUnknownCornerAreRefused)
{
    struct Case
    {
        double disTol;
        int startType;
        const char *setting;
    };
    // Each row has one refused value beside an accepted one, so the message can be tied to a
    // single setting. The corners 4 and -1 lie just outside 0 to 3.
    for (const Case &c : {Case {-1, 0, "rectFlyCutDisTol"}, Case {0, 0, "rectFlyCutDisTol"},
                          Case {1, 4, "rectFlyCutStartType"}, Case {1, -1, "rectFlyCutStartType"}}) {
        restore();
        KUserSetting::ins()->set_rectFlyCutDisTol(c.disTol);
        KUserSetting::ins()->set_rectFlyCutStartType(c.startType);
        const KEntityPtr a = addSlot(0, 0, 1);
        // Created after the slot is added, so the one message expected below comes from the
        // command itself.
        Seen seen;
        dispatch()->runwayFlyCut();
        EXPECT_EQ(dispatch()->count(), 0);
        // The refusal comes before anything is replaced: no record is pushed and the original slot
        // is still in the drawing.
        EXPECT_TRUE(inDocument(a));
        ASSERT_EQ(seen.drawInfo.size(), 1);
        EXPECT_TRUE(seen.drawInfo.first().contains(c.setting)) << seen.drawInfo.first().toStdString();
    }
}

} // namespace
