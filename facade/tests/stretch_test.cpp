// Stretching: what moves inside the box, and one undo record per stretch of a set.
#include "drawingedits.h"
#include "logcapture.h"

#include "document/karcentity.h"
#include "editor/editcommand.h"

#include <cmath>

namespace {

// Checks which parts of a shape follow a stretch and what the stretch leaves on the undo stack. A
// test first lets the facade take the selected shapes and then stretches them, with the box and
// the drag vector passed through the KCutter singleton. Each stretch works from the shapes as they
// were taken and puts its result in place of the previous one. Repeated calls during a drag
// therefore do not add up.
class Stretch : public FacadeEdit
{
protected:
    // Takes the selection and stretches it by d with the box from a to b.
    static void stretch(QPointF a, QPointF b, QPointF d)
    {
        // Sets only the box and the vector. The shapes must have been taken with
        // getShapeStretcEnt() before, otherwise the stretch is refused.
        KCutter *job = KCutter::ins();
        job->set_startRectangle(a);
        job->set_endRectangle(b);
        // The start is not the origin, so the result is right only if the difference of the two
        // points is used.
        job->set_startStretch({1, 1});
        job->set_endStretch(QPointF(1, 1) + d);
        facade()->shapeStretching();
    }
    static KEntityPtr only()
    {
        const KEntityList all = drawing();
        // Null unless the drawing holds exactly one shape, so callers assert the result before
        // using it.
        return all.size() == 1 ? all.first() : KEntityPtr();
    }
    static QList<QPointF> vertices(const KEntityPtr &e)
    {
        QList<QPointF> out;
        for (const KPolylineVertex &v : static_cast<const KEntityPolyline &>(*e).vertices())
            out << QPointF(v.x, v.y);
        return out;
    }
};

} // namespace

TEST_F(Stretch, lineEndInTheBoxMoves)
{
    add(line(0, 0, 10, 0), true, 4);
    facade()->getShapeStretcEnt();
    // The box spans x 5 to 15 and holds only the end at (10, 0), which moves to 13; the start at 0
    // stays.
    stretch({5, -1}, {15, 1}, {3, 0});
    const KEntityPtr e = only();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->startPoint(), QPointF(0, 0));
    EXPECT_EQ(e->endPoint(), QPointF(13, 0));
    EXPECT_EQ(e->layer(), 4);
    EXPECT_EQ(dispatch()->command(0)->text(), "stretching");
}

TEST_F(Stretch, closedPolylineKeepsItsFirstCorner)
{
    add(rect(0, 0, 10, 10), true);
    facade()->getShapeStretcEnt();
    stretch({-1, -1}, {11, 11}, {2, 0});
    const KEntityPtr e = only();
    ASSERT_TRUE(e);
    // The box holds all corners, yet (0, 0) stays while the others move by 2. The first point is
    // repeated at the end of the list and has to stay with it, or the outline would open.
    EXPECT_EQ(vertices(e), (QList<QPointF> {{0, 0}, {12, 0}, {12, 10}, {2, 10}, {0, 0}}));
    EXPECT_TRUE(e->isClosed());
}

TEST_F(Stretch, circlesMoveWholeWhenTheyReachTheBox)
{
    // Box from (0, 0) to (10, 10); centres beside the middle of its right edge.
    const KEntityPtr near = add(circle(14, 5, 5), true);
    const KEntityPtr far = add(circle(16, 5, 5), true);
    const KEntityPtr arc = add(new KEntityArc(5, 5, 2, 0, M_PI), true);
    facade()->getShapeStretcEnt();
    stretch({0, 0}, {10, 10}, {0, 3});
    // A stretched circle is replaced by a new entity, so the old one leaves the document. Its
    // centre is 4 from the edge with radius 5; the other is 6 away and stays untouched.
    EXPECT_FALSE(inDocument(near));
    EXPECT_TRUE(inDocument(far));
    EXPECT_TRUE(inDocument(arc)) << "arcs never change";
    EXPECT_EQ(doc()->count(), 3);

    const struct
    {
        QPointF centre;
        double radius;
        // The corner (10, 10) is sqrt(18) = 4.24264 from (13, 13), so the radii 4.2427 and 4.2426
        // lie on either side of the limit. A circle that just touches the edge, 5 away with radius
        // 5, counts as reaching it.
        bool reaches;
    } cases[] = {{{5, 5}, 0.1, true}, {{13, 13}, 4.2427, true}, {{13, 13}, 4.2426, false}, {{-5, 5}, 5, true}};
    // The rectangle has negative width and height, as from a box dragged backwards, and still has
    // to cover 0 to 10 on both axes.
    for (const auto &c : cases)
        EXPECT_EQ(facade()->intersects_circle_Rect(QRectF(10, 10, -10, -10), c.centre, c.radius), c.reaches)
            << c.centre.x() << "," << c.centre.y() << " r " << c.radius;
}

TEST_F(Stretch, aDragLeavesOneStep)
{
    const KEntityPtr l = add(line(0, 0, 10, 0), true);
    facade()->getShapeStretcEnt();
    // The vectors run from 1 to 10. Working from the original shape gives 10 + 10 = 20; adding
    // them up would give 65.
    for (int i = 1; i <= 10; ++i)
        stretch({5, -1}, {15, 1}, {double(i), 0});
    EXPECT_EQ(steps(), 1);
    EXPECT_FALSE(dispatch()->canRedo());
    ASSERT_TRUE(only());
    EXPECT_EQ(only()->endPoint(), QPointF(20, 0)) << "from the shape as taken, by the last vector";
    dispatch()->undo();
    EXPECT_EQ(drawing(), KEntityList {l});
}

// Fault pinned: a stretch took back whatever record was on top of the stack.
TEST_F(Stretch, anEditBetweenTwoStretchesStays)
{
    add(line(0, 0, 10, 0), true);
    facade()->getShapeStretcEnt();
    stretch({5, -1}, {15, 1}, {3, 0});
    const KEntityPtr other(circle(50, 50, 1));
    editcommand::push({}, {other}, "other");
    stretch({5, -1}, {15, 1}, {5, 0});
    EXPECT_TRUE(inDocument(other));
    EXPECT_EQ(doc()->count(), 2) << "the first result is replaced, not kept beside";
    // The stretch, the other edit and the second stretch. With a foreign record on top nothing may
    // be taken back, so a new step is added.
    EXPECT_EQ(steps(), 3);
    KEntityPtr l;
    for (const KEntityPtr &e : drawing())
        if (e->type() == KEntity::LineType)
            l = e;
    ASSERT_TRUE(l);
    // 10 + 5 from the line as taken, not 13 + 5 from the first result.
    EXPECT_EQ(l->endPoint(), QPointF(15, 0));
    stretch({5, -1}, {15, 1}, {1, 0});
    EXPECT_EQ(steps(), 3) << "the top stretch is replaced again";
}

TEST_F(Stretch, refusals)
{
    LogCapture log;
    facade()->getShapeStretcEnt();
    stretch({5, -1}, {15, 1}, {3, 0});
    EXPECT_TRUE(log.contains("没有框选选图形，拉伸失败"));
    add(line(0, 0, 10, 0), true);
    facade()->getShapeStretcEnt();
    // No height, no width, and neither: a box without area is refused in all three forms.
    for (const auto &box : {std::make_pair(QPointF(5, 1), QPointF(15, 1)), std::make_pair(QPointF(5, -1), QPointF(5, 1)),
                            std::make_pair(QPointF(5, 1), QPointF(5, 1))}) {
        // Emptied so that each box has to cause a message of its own.
        log.clear();
        stretch(box.first, box.second, {3, 0});
        EXPECT_TRUE(log.contains("框选选范围只有一个点，拉伸失败"));
    }
    KCutter::ins()->set_isRunning(true);
    // The box and vector are valid here, so only the running state can stop this stretch.
    stretch({5, -1}, {15, 1}, {3, 0});
    EXPECT_EQ(steps(), 0);
}

TEST_F(Stretch, clearStretchParameterKeepsTheSet)
{
    add(line(0, 0, 10, 0), true);
    facade()->getShapeStretcEnt();
    KCutter *job = KCutter::ins();
    job->set_contryStretchStep(4);
    job->set_startRectangle({1, 2});
    job->set_endStretch({3, 4});
    facade()->clearStretchParameter();
    EXPECT_EQ(job->contryStretchStep(), 0);
    EXPECT_EQ(job->startRectangle(), QPointF());
    EXPECT_EQ(job->endStretch(), QPointF());
    EXPECT_EQ(KAddNewFunction::stretchEntities.size(), 1);
}
