// Picking, snapping and selection in screen coordinates, at zoom factor 2
// (pick radius 5 pixels = 2.5 mm).
#include "document/kentitytree.h"
#include "documentfixture.h"

#include "document/kcircleentity.h"

namespace kdocumentpick_test {
namespace {

class Pick : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // The distances in the tests rest on this factor: 1.2 mm in the drawing becomes 2.4 pixels
        // on screen.
        view()->set_factor(2);
        view()->set_offset(QPointF(100, 600));
    }
    // A click is a selection whose two corners are the same screen point.
    static void click(double x, double y) { doc()->select(screen(x, y), screen(x, y)); }
    // Takes drawing coordinates in mm. The order of the two points counts: the store reads the
    // direction of the drag from them, and swapping them changes what is selected.
    static void drag(QPointF from, QPointF to)
    {
        doc()->select(screen(from.x(), from.y()), screen(to.x(), to.y()));
    }
};

TEST_F(Pick, ClickTogglesWithinThePickRadiusOnly)
{
    const KEntityPtr a = added(line(0, 0, 100, 0));
    const KEntityPtr b = added(line(0, 50, 100, 50));
    // Selected beforehand as a witness: the clicks on a and the later miss must leave it alone.
    b->setFlag(KEntity::Selected, true);

    click(50, 1.2); // 2.4 pixels away
    EXPECT_TRUE(a->isSelected());
    click(50, 1.2);
    EXPECT_FALSE(a->isSelected()) << "a second click toggles back";

    click(50, 2.6); // 5.2 pixels away: no hit, and a miss keeps the selection
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(b->isSelected());

    // With this setting on, a miss at the very same point as before clears the selection of every
    // entity instead of keeping it.
    KUserSetting::ins()->set_pressOutEntityUnChecked(true);
    a->setFlag(KEntity::Selected | KEntity::AlreadyCut, true);
    click(50, 2.6);
    EXPECT_FALSE(a->testFlag(KEntity::Selected));
    EXPECT_FALSE(b->testFlag(KEntity::Selected));
    EXPECT_FALSE(a->testFlag(KEntity::AlreadyCut)) << "a miss also forgets what was cut";
}

TEST_F(Pick, ClickOnOverlapTogglesTheFirstFoundNotTheNearest)
{
    const KEntityPtr a = added(line(0, 0, 100, 0));
    const KEntityPtr b = added(line(0, 1, 100, 1));
    const QPointF w(50, 0.9); // 0.9 mm from a, 0.1 mm from b
    // The same box that the click below searches, 2.5 mm to each side. Which entity the tree
    // yields first is read from this query and not assumed, so the test holds for either order.
    const KTreeEntries found = doc()->query(QRectF(w - QPointF(2.5, 2.5), w + QPointF(2.5, 2.5)));
    ASSERT_EQ(found.size(), 2u);
    const KEntityPtr first = found.front().second;
    click(w.x(), w.y());
    EXPECT_TRUE(first->isSelected());
    EXPECT_FALSE((first == a ? b : a)->isSelected());
}

TEST_F(Pick, MarkedEntitiesAreSelectableOnlyWhenAllowed)
{
    const KEntityPtr mark = added(line(0, 0, 10, 0));
    mark->setFlag(KEntity::Marked, true);
    KCutter::ins()->set_allowSelectMark(false);
    click(5, 0);
    // The mark is tried by each way of selecting: the click above, this rightward window that
    // holds it whole, and the leftward window below, which starts at x 4 and so only crosses the
    // line from 0 to 10.
    drag(QPointF(-5, -5), QPointF(20, 5));
    drag(QPointF(20, 5), QPointF(4, -5));
    EXPECT_FALSE(mark->isSelected());

    KCutter::ins()->set_allowSelectMark(true);
    click(5, 0);
    EXPECT_TRUE(mark->isSelected());
}

TEST_F(Pick, DragRightSelectsInsideLeftAlsoCrossing)
{
    // Window (0, 0) - (20, 20), grown by 2.5 mm on every side.
    const KEntityPtr inside = added(line(-2, -2, 22, 22)); // box inside the grown window
    const KEntityPtr crossing = added(line(10, 10, 40, 10)); // runs out of it
    const KEntityPtr near = added(line(30, 0, 30, 20)); // box meets the window? no: 30 > 22.5
    // The ring has radius 30 about the centre of the window. The grown window's corners are 12.5
    // times the root of 2, about 17.7 mm, from that centre, so the outline passes well outside
    // them.
    KEntityPtr ring(new KEntityCircle(10, 10, 30, 0, false)); // box covers the window; outline outside
    added(ring);

    drag(QPointF(0, 0), QPointF(20, 20)); // to the right on screen
    EXPECT_TRUE(inside->isSelected());
    EXPECT_FALSE(crossing->isSelected());
    EXPECT_FALSE(near->isSelected());
    EXPECT_FALSE(ring->isSelected());

    // Cleared so that the second drag has to select it by itself.
    inside->setFlag(KEntity::Selected, false);
    drag(QPointF(20, 20), QPointF(0, 0)); // to the left
    EXPECT_TRUE(inside->isSelected());
    EXPECT_TRUE(crossing->isSelected());
    EXPECT_FALSE(near->isSelected());
    EXPECT_FALSE(ring->isSelected()) << "its box meets the window, none of its chords does";
}

TEST_F(Pick, NearestPointWithinFivePixels)
{
    added(line(0, 0, 100, 0));
    // 2 mm are 4 pixels and within reach, while the 3 mm below are 6 pixels and out of it. Out of
    // reach, the given point comes back unchanged, so a caller gets a usable position either way.
    const QPointF hit = doc()->nearestPoint(screen(40, 2));
    EXPECT_NEAR(hit.x(), screen(40, 0).x(), 0.01);
    EXPECT_NEAR(hit.y(), screen(40, 0).y(), 0.01);
    const QPointF far = screen(40, 3);
    EXPECT_EQ(doc()->nearestPoint(far), far);
    EXPECT_EQ(doc()->nearestPointSelected(screen(40, 2)), screen(40, 2)) << "nothing selected";
}

TEST_F(Pick, SnapPrefersKeyPointsThenFallsBackToTheNearestPoint)
{
    added(line(0, 0, 100, 0));
    const auto expectAt = [](const QPointF &got, double x, double y) {
        EXPECT_NEAR(got.x(), screen(x, y).x(), 0.01); // pixels
        EXPECT_NEAR(got.y(), screen(x, y).y(), 0.01);
    };
    // The cursor is about 1.4 mm, or 2.8 pixels, from the centre. The nearest point on the line
    // would be (49, 0), so getting (50, 0) shows that the key point wins although it is farther
    // away.
    expectAt(doc()->snapPoint(screen(49, 1)), 50, 0); // the box centre
    expectAt(doc()->snapPoint(screen(99, 1)), 100, 0); // the end point
    // The closest key points, at x 0 and 50, are 20 mm or more away, so the cursor drops straight
    // onto the line.
    expectAt(doc()->snapPoint(screen(30, 1)), 30, 0); // no key point near: the nearest point

    // The relative zero is a snap target of its own, with no entity near it.
    KUserSetting::ins()->set_currentRelativeZero(QPointF(500, 500));
    expectAt(doc()->snapPoint(screen(501, 499)), 500, 500);
    const QPointF nowhere = screen(300, 300);
    EXPECT_EQ(doc()->snapPoint(nowhere), nowhere);
}

} // namespace
} // namespace kdocumentpick_test
