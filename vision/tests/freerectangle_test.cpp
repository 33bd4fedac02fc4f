// The tool rectangle and the cross of the model windows, driven by the pointer
// on a Graphics View and checked on what the view draws.
#include "graphicsviewinput.h"

#include "vision/hexsight/freerectangle.h"
#include "vision/hexsight/marker.h"

#include <gtest/gtest.h>

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>

#include <cmath>

namespace freerectangle_test {

using namespace viewinput;

namespace {

// Drives the two graphics items with synthetic mouse events sent to a real view, then compares
// their geometry and the pixels that view painted. The fixture makes scene coordinates equal
// viewport pixels, so the offsets in the case tables can be read as pixel distances. Pointer cases
// start from the rectangle's centre, because the distance from it and from the corners decides
// whether a press turns, moves, resizes or does nothing. The colours are compared exactly, and the
// grey background differs from each colour that is looked for.
const QRgb green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0), yellow = qRgb(255, 255, 0),
           darkYellow = qRgb(128, 128, 0), magenta = qRgb(255, 0, 255), grey = qRgb(60, 60, 60);

class ToolItems : public testing::Test
{
protected:
    void SetUp() override
    {
        scene.setSceneRect(0, 0, 800, 600);
        scene.setBackgroundBrush(QColor(grey));
        view.setScene(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setMouseTracking(true);
        // The view has the scene's size and neither frame nor scroll bars, so the scene is shown
        // unscaled and unshifted.
        view.resize(800, 600);
        view.show();
        rect = new FreeRectangle;
        rect->setPos(200, 150);
        // The scene owns the rectangle from here on. The view, declared after the scene, is
        // destroyed before it.
        scene.addItem(rect);
    }
    // The rectangle's centre in the scene.
    QPointF centre() const { return rect->mapToScene(rect->centre()); }

    QGraphicsScene scene;
    QGraphicsView view;
    FreeRectangle *rect = nullptr;
};

TEST_F(ToolItems, ANewRectangleIs300By200UnturnedWithItsAxesLabelled)
{
    EXPECT_EQ(rect->boundingRect(), QRectF(0, 0, 300, 200));
    EXPECT_EQ(rect->angle, 0);
    EXPECT_EQ(rect->mode(), FreeRectangle::Normal);
    EXPECT_EQ(rect->xLabel()->text(), "X");
    EXPECT_EQ(rect->xLabel()->pos(), QPointF(300, 100)); // middle of the right edge
    EXPECT_EQ(rect->yLabel()->text(), "Y");
    EXPECT_EQ(rect->yLabel()->pos(), QPointF(150, 0)); // middle of the top edge
    // Position (200, 150) plus half of 300 x 200 gives (350, 250), the origin of the offsets used
    // in the tests below.
    EXPECT_EQ(centre(), QPointF(350, 250));

    const QImage picture = shown(view);
    EXPECT_GT(colourNear(view, picture, {250, 150}, green), 0) << "frame";
    EXPECT_GT(colourNear(view, picture, {350, 320}, yellow), 0) << "guideline below the centre";
    EXPECT_GT(colourNear(view, picture, {430, 250}, darkYellow), 0) << "x axis";
    // The bottom edge lies at y = 350, so this point is 50 px below it.
    EXPECT_EQ(colourNear(view, picture, {350, 400}, green), 0) << "nothing outside";
}

TEST_F(ToolItems, ThePointerChoosesTheLookByItsDistanceFromCornersAndCentre)
{
    struct Case {
        const char *name;
        QPointF offset; // from the centre
        FreeRectangle::Mode mode;
        QRgb frame, axis;
    };
    // A handle measures 20 px here: 6 px from the centre is within half of it, 15 px within the
    // whole. The offset (-140, -90) is 10 px from the corner in each direction, about 14 px away.
    // The exact centre is a case of its own and keeps the normal look although its distance is the
    // smallest.
    const Case cases[] = {
        {"exactly on the centre", {0, 0}, FreeRectangle::Normal, green, darkYellow},
        {"within half a handle", {6, 0}, FreeRectangle::Rotate, blue, yellow},
        {"within a handle", {0, 15}, FreeRectangle::Move, blue, darkYellow},
        {"farther inside", {60, 40}, FreeRectangle::Normal, green, darkYellow},
        {"near the top-left corner", {-140, -90}, FreeRectangle::Resize, red, darkYellow},
        {"near the bottom-left corner", {-145, 95}, FreeRectangle::Resize, red, darkYellow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hover(view, centre() + c.offset);
        EXPECT_EQ(rect->mode(), c.mode);
        const QImage picture = shown(view);
        // The top edge 100 px from the left corner, and below it the x axis 100 px right of the
        // centre, both well away from the handles.
        EXPECT_GT(colourNear(view, picture, {300, 150}, c.frame), 0) << "frame";
        EXPECT_GT(colourNear(view, picture, {450, 250}, c.axis), 0) << "x axis";
        hover(view, {20, 20}); // leaving restores the normal look
        EXPECT_EQ(rect->mode(), FreeRectangle::Normal);
    }
}

TEST_F(ToolItems, DraggingMovesResizesOrTurnsByWhereItStarted)
{
    struct Case {
        const char *name;
        bool rotatable;
        QPointF from, to; // from the centre
        QRectF rect;      // item coordinates afterwards
        QPointF centre;   // scene
        int angle;
    };
    // Turns fit one degree per 10 px from the centre, fractions dropped: 60 gives 6, -45 gives -4.
    // A move puts the centre under the pointer, so (115, 50) leads to (465, 300). A resize adds
    // the pointer's travel to the corner: (145, 95) to (190, 120) is 45 by 25, giving 345 x 225.
    // When the top-left corner passes the opposite one, it stays at its new place (345, 245) and
    // the size becomes 300 x 100; when the bottom-left passes the top, the left edge moves by -15
    // and the top stays at 0.
    const Case cases[] = {
        {"near the centre, fixed: nothing", false, {5, 0}, {80, 40}, {0, 0, 300, 200}, {350, 250}, 0},
        {"near the centre, rotatable: turns", true, {5, 0}, {60, 0}, {0, 0, 300, 200}, {350, 250}, 6},
        {"near the centre, rotatable, left: turns back", true, {-5, 0}, {-45, 0}, {0, 0, 300, 200}, {350, 250}, -4},
        {"10 to 20 px out: the centre follows", false, {15, 0}, {115, 50}, {0, 0, 300, 200}, {465, 300}, 0},
        {"10 to 20 px out, rotatable: still moves", true, {0, -12}, {-100, -30}, {0, 0, 300, 200}, {250, 220}, 0},
        {"far from handles: nothing", true, {60, 40}, {160, 80}, {0, 0, 300, 200}, {350, 250}, 0},
        {"bottom-right corner grows", false, {145, 95}, {190, 120}, {0, 0, 345, 225}, {372.5, 262.5}, 0},
        {"top-right corner", false, {145, -95}, {165, -105}, {0, -10, 320, 210}, {360, 245}, 0},
        {"top-left corner past the other: 300 x 100", false, {-145, -95}, {200, 150}, {345, 245, 300, 100}, {695, 445}, 0},
        {"bottom-left corner past the top: 300 x 100", false, {-145, 95}, {-160, -150}, {-15, 0, 300, 100}, {335, 200}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh rectangle, since the one before may be moved, resized or
        // turned. removeItem() hands ownership back, so the delete is the test's job.
        scene.removeItem(rect);
        delete rect;
        rect = new FreeRectangle;
        rect->setPos(200, 150);
        rect->rotatable = c.rotatable;
        scene.addItem(rect);
        drag(view, centre() + c.from, {centre() + c.to});
        EXPECT_EQ(rect->boundingRect(), c.rect);
        EXPECT_EQ(rect->frame()->rect(), c.rect);
        EXPECT_EQ(rect->angle, c.angle);
        EXPECT_NEAR(centre().x(), c.centre.x(), 1e-9);
        EXPECT_NEAR(centre().y(), c.centre.y(), 1e-9);
        // The label must follow the right edge: after growing to 345 x 225 it sits at (345,
        // 112.5).
        EXPECT_EQ(rect->xLabel()->pos(), QPointF(c.rect.right(), c.rect.center().y()));
        // Takes the pointer off the rectangle, so the next case's new item starts without it.
        hover(view, {5, 5});
    }
}

TEST_F(ToolItems, ManyTurnsKeepTheAngleWithinAFullCircle)
{
    rect->rotatable = true;
    for (const int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        // The angle and the item's own rotation are separate values, so both are reset; the loop
        // checks that they stay equal.
        rect->angle = 0;
        rect->setRotation(0);
        const QPointF c = centre();
        // Pressing 3 px from the centre, within half a handle, starts a turn rather than a move.
        hover(view, c + QPointF(sign * 3, 0));
        mouse(view, QEvent::MouseButtonPress, c + QPointF(sign * 3, 0), Qt::LeftButton, Qt::LeftButton);
        // The pointer stays 205 px along the rectangle's own x axis, so each
        // step turns it a further 20 degrees; 60 steps are more than three turns.
        int expected = 0;
        for (int step = 0; step < 60; ++step) {
            const double a = rect->angle * M_PI / 180;
            mouse(view, QEvent::MouseMove, c + sign * 205 * QPointF(std::cos(a), std::sin(a)), Qt::NoButton,
                  Qt::LeftButton);
            // C++ keeps the sign of the left operand in %, so the negative run goes from -340 to 0
            // and not to a positive angle. Each run totals 1200 degrees and ends at 120 or -120.
            expected = (expected + sign * 20) % 360;
            ASSERT_EQ(rect->angle, expected) << "step " << step;
            ASSERT_GE(rect->angle, -359);
            ASSERT_LE(rect->angle, 359);
            EXPECT_EQ(rect->rotation(), rect->angle);
        }
        mouse(view, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
        // The item must turn about its centre; the tolerance is wider than in the drag test
        // because sixty turns add up rounding.
        EXPECT_NEAR(centre().x(), c.x(), 1e-6);
        EXPECT_NEAR(centre().y(), c.y(), 1e-6);
    }
}

TEST_F(ToolItems, AMarkerIsACrossOfItsColourAndHalfLength)
{
    auto *marker = new Marker(100, 2, Qt::magenta);
    marker->setPos(600, 450);
    scene.addItem(marker);
    const QImage picture = shown(view);
    // Each point lies 95 px along an arm of 100, just inside its end.
    for (QPointF p : {QPointF(505, 450), QPointF(695, 450), QPointF(600, 355), QPointF(600, 545)})
        EXPECT_GT(colourNear(view, picture, p, magenta, 1), 0) << p.x() << "," << p.y();
    // The arm ends near x = 700 and the search begins at 706, so 100 must be the half length. The
    // next point lies between two arms and shows that the cross is not filled.
    EXPECT_EQ(colourNear(view, picture, {710, 450}, magenta, 4), 0);
    EXPECT_EQ(colourNear(view, picture, {650, 500}, magenta, 4), 0);
    EXPECT_EQ(marker->horizontal()->pen().capStyle(), Qt::SquareCap);
    EXPECT_EQ(marker->vertical()->pen().joinStyle(), Qt::BevelJoin);
}

} // namespace

} // namespace freerectangle_test
