// The relative zero with the drawing, docking, the curved-surface zero and
// edge finding, as one table of situations.
#include "devices/kdualplatform.h"
#include "editor/kmainsettingsfile.h"
#include "editfixture.h"
#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "vision/kvisionview.h"

#include <QFile>
#include <QLineF>
#include <QVector>

#include <cmath>
#include <functional>

namespace {

// Adds to the edit fixture the settings, machine position, camera offset and settings file that
// the zero commands read or write. reset() runs after the base SetUp() and before the base
// TearDown().
class RelativeZero : public EditFixture
{
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        reset();
    }
    void TearDown() override
    {
        reset();
        EditFixture::TearDown();
    }
    // Brings the shared state to known values. The table test calls it again for each case, so a
    // case cannot build on the zero or docking left by the one before.
    static void reset()
    {
        KUserSetting *u = KUserSetting::ins();
        u->set_currentRelativeZero(QPointF(0, 0));
        // Coordinate system 1 is active, so a new zero is expected in entry 1 of the two lists.
        u->set_csType(1);
        u->set_relativeZerosX(QVector<double>(11, 0.0).toList());
        u->set_relativeZerosY(QVector<double>(11, 0.0).toList());
        u->set_dockedType(1);
        u->set_circleRectWidth(100);
        u->set_circleRectHeight(60);
        u->set_rectCenterX(500);
        u->set_rectCenterY(400);
        u->set_isSphereFollow(false);
        u->set_manualFindEdgeType(0);
        KMotionManager::ins()->set_currentX(0);
        KMotionManager::ins()->set_currentY(0);
        KVisionView::ins()->set_offsetX(0);
        KVisionView::ins()->set_offsetY(0);
        KDualPlatform::ins()->set_isPlatform2(false);
        // With the file gone beforehand, its existence after a command proves that the command
        // saved the settings.
        QFile::remove(KMainSettingsFile::fileName());
    }
    // Gives the bounding box of the sole entity as a line between its corners, so the drawing
    // direction is lost. With no entity or several it returns a null line, which matches none of
    // the positions the table expects.
    static QLineF onlyLine()
    {
        const KEntityList all = doc()->entities();
        if (all.size() != 1)
            return QLineF();
        const QRectF b = all.first()->boundingRect();
        return QLineF(b.left(), b.top(), b.right(), b.bottom());
    }
};

bool near(const QPointF &a, const QPointF &b, double tol = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tol && std::abs(a.y() - b.y()) <= tol;
}

} // namespace

TEST_F(RelativeZero, SituationsOfTheZeroAndTheDrawing)
{
    // One row per situation: arrange prepares the state, act runs the command, and the remaining
    // fields are what must hold afterwards.
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::function<void()> act;
        bool withLine;
        QLineF line; // where the line ends up (box corners), when withLine
        // Setting the zero moves the drawing by the change of the zero: from (0, 0) to (100, 50)
        // the line (10, 10)-(20, 10) arrives at (110, 60)-(120, 60). The Keep variant changes the
        // zero alone.
        QPointF zero;
        double listX, listY; // entry 1 of the per-system zeros
        bool settingsSaved;
        int dockedType;
        bool emptiesUndo;
    };
    // Two rows worked out: setAbsoluteDocked({20, 10}) shifts by (-20, -10), which takes the line
    // to (-10, 0)-(0, 0) and leaves the zero alone. setDrelativeZero(0) uses the rectangle from
    // reset(): 500 - 100 / 2 = 450 and 400 + 60 / 2 = 430.
    auto dispatchNow = [] { return KActionDispatch::ins(); };
    // clang-format off
    const Case cases[] = {
        {"setRelativeZero moves the line", [] {}, [&] { dispatchNow()->setRelativeZero({100, 50}); }, true,
         QLineF(110, 60, 120, 60), {100, 50}, 100, 50, true, 1, true},
        {"Keep leaves the line", [] {}, [&] { dispatchNow()->setRelativeZeroKeep({100, 50}); }, true,
         QLineF(10, 10, 20, 10), {100, 50}, 100, 50, false, 1, false},
        {"the same zero again", [] {}, [&] { dispatchNow()->setRelativeZero({0, 0}); }, true,
         QLineF(10, 10, 20, 10), {0, 0}, 0, 0, true, 1, true},
        {"coordinate system 0 is never written", [] { KUserSetting::ins()->set_csType(0); },
         [&] { dispatchNow()->setRelativeZero({100, 50}); }, true, QLineF(110, 60, 120, 60), {100, 50}, 0, 0,
         false, 1, true},
        // The lists hold 11 entries (their setters refuse other lengths), so
        // a system beyond them is the one way to miss an entry.
        {"a system beyond the lists leaves both alone", [] { KUserSetting::ins()->set_csType(11); },
         [&] { dispatchNow()->setRelativeZero({100, 50}); }, true, QLineF(110, 60, 120, 60), {100, 50}, 0, 0,
         false, 1, true},
        {"setAbsoluteDocked(20, 10)", [] { KUserSetting::ins()->set_dockedType(5); },
         [&] { dispatchNow()->setAbsoluteDocked({20, 10}); }, true, QLineF(-10, 0, 0, 0), {0, 0}, 0, 0, false, 1, true},
        {"setRelativeDocked(7) at the machine position",
         [] {
             // Docking puts the reference point of the drawing's box at the machine position and
             // makes that position the zero: the line's left end goes from (10, 10) to (300, 200).
             KMotionManager::ins()->set_currentX(300);
             KMotionManager::ins()->set_currentY(200);
         },
         [&] { dispatchNow()->setRelativeDocked(7); }, true, QLineF(300, 200, 310, 200), {300, 200}, 300, 200, true,
         7, true},
        {"setDrelativeZero(0)", [] {}, [&] { dispatchNow()->setDrelativeZero(0); }, false, {}, {450, 430}, 450, 430,
         true, 1, true},
        {"setDrelativeZero(9) does nothing", [] {}, [&] { dispatchNow()->setDrelativeZero(9); }, true,
         QLineF(10, 10, 20, 10), {0, 0}, 0, 0, false, 1, false},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        doc()->clear();
        dispatch()->clear();
        if (c.withLine)
            add(line(10, 10, 20, 10));
        // A second, selected entity is added and erased to leave a record on the undo stack.
        // Without it canUndo() would be false whatever the command did. Only the selected entity
        // goes, so onlyLine() still finds the line.
        add(line(0, 0, 1, 1), true);
        dispatch()->eraseSelected();
        c.arrange();
        // Taken after arrange, so a difference later on is the work of act alone.
        const bool hadUndo = dispatch()->canUndo();
        c.act();
        if (c.withLine) {
            EXPECT_TRUE(near(onlyLine().p1(), c.line.p1()) && near(onlyLine().p2(), c.line.p2()))
                << onlyLine().p1().x() << "," << onlyLine().p1().y() << " " << onlyLine().p2().x() << ","
                << onlyLine().p2().y();
        }
        KUserSetting *u = KUserSetting::ins();
        EXPECT_TRUE(near(u->currentRelativeZero(), c.zero))
            << u->currentRelativeZero().x() << "," << u->currentRelativeZero().y();
        // value() returns 0 for an entry that does not exist, so a list that was too short would
        // fail the comparison instead of crashing.
        EXPECT_EQ(u->relativeZerosX().value(1), c.listX);
        EXPECT_EQ(u->relativeZerosY().value(1), c.listY);
        EXPECT_EQ(QFile::exists(KMainSettingsFile::fileName()), c.settingsSaved);
        EXPECT_EQ(u->dockedType(), c.dockedType);
        if (c.emptiesUndo)
            EXPECT_FALSE(dispatch()->canUndo()) << "moving the drawing empties the undo stack";
        else
            EXPECT_EQ(dispatch()->canUndo(), hadUndo);
    }
}

// There is nothing to move, yet the zero still goes to the machine position and the docking type
// is stored.
TEST_F(RelativeZero, DockingAnEmptyDrawingUsesTheDefaultBox)
{
    KMotionManager::ins()->set_currentX(300);
    KMotionManager::ins()->set_currentY(200);
    dispatch()->setRelativeDocked(9); // (400, 0) of the box (0, 0, 400, 400)
    EXPECT_TRUE(near(KUserSetting::ins()->currentRelativeZero(), QPointF(300, 200)));
    EXPECT_EQ(KUserSetting::ins()->dockedType(), 9);
}

TEST_F(RelativeZero, CameraZeroMovesTheSurfaceStartRoundedToFourPlaces)
{
    KUserSetting *u = KUserSetting::ins();
    // Turns on the coupling between the zero and the surface start, which reset() leaves off.
    u->set_isSphereFollow(true);
    u->set_circleFace_StartX(10.00004);
    u->set_circleFace_StartY(-3.33333);
    u->set_currentRelativeZero(QPointF(1, 1));
    KMotionManager::ins()->set_currentX(100.123456);
    KMotionManager::ins()->set_currentY(50);
    KVisionView::ins()->set_offsetX(2);
    KVisionView::ins()->set_offsetY(-1);
    dispatch()->setDrelativeZero(8);
    // The new zero is the machine position plus the camera offset, 100.123456 + 2 = 102.123456,
    // and the start moves by the change from the old zero: 111.123496 rounds to 111.1235.
    EXPECT_DOUBLE_EQ(u->circleFace_StartX(), 111.1235); // 102.123456 + 10.00004 - 1
    EXPECT_DOUBLE_EQ(u->circleFace_StartY(), 44.6667); // 49 - 3.33333 - 1
    EXPECT_DOUBLE_EQ(KAddNewFunction::ins()->circleFace_StartXT(), 111.1235);
    // Only the surface start is rounded; the zero keeps all its places.
    EXPECT_TRUE(near(u->currentRelativeZero(), QPointF(102.123456, 49)));
}

TEST_F(RelativeZero, EdgeFinding)
{
    KUserSetting *u = KUserSetting::ins();
    u->set_findEdgeAxisX_pt1(QPointF(0, 0));
    u->set_findEdgeAxisX_pt2(QPointF(100, 1));
    dispatch()->TwoPointFindEdge();
    // The slope of 1 in 100 is about 0.01 rad, and the angle is stored one full turn lower, near
    // -6.273.
    EXPECT_NEAR(u->placeAngle(), std::atan2(1, 100) - 2 * M_PI, 1e-12);
    EXPECT_NEAR(u->placeAngle(), -6.273, 1e-3);
    u->set_manualFindEdgeType(2);
    dispatch()->TwoPointFindEdge();
    // In this mode the angle is taken from 90 degrees: the edge is at 359.427 degrees clockwise,
    // and 90 - 359.427 = -269.427 degrees, converted to radians.
    EXPECT_NEAR(u->placeAngle(), (90 - (360 - std::atan2(1, 100) * 180 / M_PI)) * M_PI / 180, 1e-12);

    u->set_findEdgeAxisX_pt2(QPointF(100, 0));
    u->set_findEdgeAxisY_pt1(QPointF(-3, 50));
    dispatch()->getSpaceAngleAndOrgin();
    // The origin is the foot of the perpendicular from the Y point onto the X line: (-3, 50) drops
    // to (-3, 0) on y = 0.
    EXPECT_TRUE(near(u->placeOrginPoint(), QPointF(-3, 0)));
    EXPECT_DOUBLE_EQ(u->placeAngle(), 0);
    // Coinciding X points give no line: the origin is (0, 0).
    u->set_findEdgeAxisX_pt2(QPointF(0, 0));
    u->set_findEdgeAxisY_pt1(QPointF(7, 7));
    dispatch()->getSpaceAngleAndOrgin();
    EXPECT_TRUE(near(u->placeOrginPoint(), QPointF(0, 0)));

    dispatch()->getFindEdgeAxisXForDraw({10, 0}, {20, 0});
    // For drawing, the edge is extended by 2000 both ways from its first point: 10 + 2000 = 2010
    // and 10 - 2000 = -1990.
    EXPECT_TRUE(near(dispatch()->drawFindEdgeAxisX_pt1(), QPointF(2010, 0)));
    EXPECT_TRUE(near(dispatch()->drawFindEdgeAxisX_pt2(), QPointF(-1990, 0)));
    dispatch()->getFindEdgeAxisYForDraw({0, 0}, {100, 0}, {-3, 50});
    EXPECT_TRUE(near(dispatch()->drawFindEdgeOrginPt(), QPointF(-3, 0)));
    // The Y axis runs through the picked point at right angles to X and also reaches 2000 both
    // ways: 50 - 2000 = -1950 and 50 + 2000 = 2050.
    EXPECT_TRUE(near(dispatch()->drawFindEdgeAxisY_pt1(), QPointF(-3, -1950)));
    EXPECT_TRUE(near(dispatch()->drawFindEdgeAxisY_pt2(), QPointF(-3, 2050)));
    dispatch()->getSpaceAngleForDraw({0, 10}, {0, 0}); // straight up: 270 degrees clockwise
    EXPECT_NEAR(dispatch()->drawFindEdgeSpaceAngle(), -1.5 * M_PI, 1e-12);
}

// Entities of equal cut order used to go back into the drawing in any order.
TEST_F(RelativeZero, MovingTheDrawingKeepsEqualOrdersInTheirOrder)
{
    // Up to 16 entries the index lists them in the order they went in.
    QList<double> odd, even;
    for (int i = 0; i < 16; ++i) {
        // Cut orders alternate between 1 and 2. The lists are named after the cut order, not after
        // i, and hold the left edges expected once the drawing has moved by 5.
        add(line(i * 3.0, 0, i * 3.0 + 1, 0))->cutOrder = 1 + (i % 2);
        (i % 2 ? even : odd) << i * 3.0 + 5;
    }
    dispatch()->translateAll({5, 5});
    QList<double> seen;
    QList<int> orders;
    for (const KEntityPtr &e : doc()->entities()) {
        seen << e->boundingRect().left();
        orders << e->cutOrder;
    }
    // The entities return grouped by cut order, each group in its old sequence: 5, 11, 17 and so
    // on for order 1, then 8, 14, 20 and so on for order 2.
    EXPECT_EQ(seen, odd + even);
    EXPECT_EQ(orders.count(1), 8);
    EXPECT_EQ(orders.count(2), 8);
}
