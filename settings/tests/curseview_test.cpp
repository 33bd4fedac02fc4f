// The curve chart and its thumbnail: mapping, pointer handling, drag limits
// and what they paint.
#include "cursetesting.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace curseview_test {
namespace {

// Both curves lie on y = x, so the expected height at any x between 0.2 and 0.8 is that same
// number, with or without the middle point.
const KCursePoints diagonal {{0.2, 0.2}, {0.8, 0.8}};
const KCursePoints withMiddle {{0.2, 0.2}, {0.5, 0.5}, {0.8, 0.8}};

QImage paintedImage(KCurseView *view)
{
    // The image takes the item's current size, and the black fill shows up wherever paint leaves a
    // pixel untouched.
    QImage image(int(view->width()), int(view->height()), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    view->paint(&painter);
    return image;
}

int pixelsOf(const QImage &image, QColor color, QRect area = QRect())
{
    // A default QRect is null and stands for the whole image. Any other area is clipped to the
    // image, so pixelColor is not asked for a pixel outside it; an area wholly outside counts 0.
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    int count = 0;
    // QRect's bottom and right are the last row and column inside it, hence <= in both loops. The
    // colour must match exactly, so blended edge pixels do not count.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == color;
    return count;
}

// Text is dark and neutral; the grid's gray is lighter and bluish.
int darkPixels(const QImage &image, QRect area)
{
    area &= image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pure red or green curve pixel has a channel at 255 and fails the 0x90 limit, so a
            // curve crossing a title's area is not taken for text.
            count +=
                c.red() < 0x90 && c.green() < 0x90 && c.blue() < 0x90 && std::abs(c.red() - c.blue()) < 8;
        }
    return count;
}

QRect around(QPointF centre, int radius)
{
    // The side is odd, so the centre pixel has radius pixels on each side: radius 1 gives 3 x 3 =
    // 9 pixels, radius 4 gives 9 x 9.
    return QRect(int(centre.x()) - radius, int(centre.y()) - radius, 2 * radius + 1, 2 * radius + 1);
}

using CurveChart = CurveEditorTest;

TEST_F(CurveChart, plotAreaFollowsTheItemAndMapsBothWays)
{
    KCurseView *view = KCurseView::ins();
    // The border is taken off both sides: 600 - 2 * 50 = 500 and 480 - 2 * 50 = 380. The middle of
    // the world range then falls at 50 + 250 = 300 and 50 + 190 = 240.
    EXPECT_EQ(view->xSize(), 500);
    EXPECT_EQ(view->ySize(), 380);
    EXPECT_EQ(view->worldToScreen(QPointF(0.5, 0.5)), QPointF(300, 240));
    EXPECT_EQ(view->screenToWorld(QPointF(300, 240)), QPointF(0.5, 0.5));

    // Each of the two size changes must make the model signal once, which gives the 2 below. The
    // later border change comes after that check and is not counted.
    SignalCount refreshed(model(), &QAbstractItemModel::dataChanged);
    view->setWidth(800);
    view->setHeight(600);
    EXPECT_EQ(view->xSize(), 700);
    EXPECT_EQ(view->ySize(), 500);
    EXPECT_EQ(refreshed.count, 2);
    view->set_orginBorder(100);
    EXPECT_EQ(view->xSize(), 600);
    EXPECT_EQ(view->ySize(), 400);
}

TEST_F(CurveChart, draggedPointStaysBetweenItsNeighbours)
{
    useCurve(withMiddle);
    KCurseView *view = KCurseView::ins();
    // Each axis is mapped by itself, so the unused coordinate can be 0.
    const auto pixelX = [view](double x) { return view->worldToScreen(QPointF(x, 0)).x(); };
    const auto pixelY = [view](double y) { return view->worldToScreen(QPointF(0, y)).y(); };
    // screenXInLimit and screenYInLimit answer 0 for a position that needs no correction,
    // otherwise the corrected pixel. NaN marks such rows because 0 is itself a valid world limit:
    // world 0 lies at pixel 50, not 0.
    const double accepted = std::nan(""); // the method answers 0
    const struct
    {
        // An inner point stops 0.002 short of its neighbour: point 1 dragged to 0.1 is held at 0.2
        // + 0.002 = 0.202, and dragged to 0.9 at 0.8 - 0.002 = 0.798. End points have a neighbour
        // on one side and the range limit 0 or 1 on the other, and may sit exactly on that limit.
        int index;
        double worldX;
        double limitedX;
    } cases[] = {{1, 0.1, 0.202},  {1, 0.9, 0.798}, {1, 0.6, accepted}, {0, -0.1, 0},
                 {0, 0, accepted}, {2, 1.2, 1},     {2, 1, accepted},   {2, 0.4, 0.502}};
    for (const auto &c : cases) {
        view->set_currentIndex(c.index);
        const double expected = std::isnan(c.limitedX) ? 0.0 : pixelX(c.limitedX);
        EXPECT_NEAR(view->screenXInLimit(pixelX(c.worldX)), expected, 1e-9) << c.index << " " << c.worldX;
    }
    // The loop leaves point 2 selected, so the middle point is chosen again before its vertical
    // limits are checked.
    view->set_currentIndex(1);
    EXPECT_NEAR(view->screenYInLimit(pixelY(0.9)), pixelY(0.798), 1e-9);
    EXPECT_NEAR(view->screenYInLimit(pixelY(0.1)), pixelY(0.202), 1e-9);
    EXPECT_EQ(view->screenYInLimit(pixelY(0.4)), 0.0);
}

TEST_F(CurveChart, pointerOnTheCurveShowsTheCurvesValue)
{
    useCurve(diagonal, 1);
    KCurseView *view = KCurseView::ins();
    // The pointer is 0.04 above the curve and still counts as on it, while 0.06 below does not.
    // The tip gives the curve's height at that x, 50 %, not the pointer's 54 %, and keeps its text
    // after the miss.
    view->mouseMove(view->worldToScreen(QPointF(0.5, 0.54)), false);
    EXPECT_TRUE(view->mouseOnCurse());
    EXPECT_FALSE(view->mouseOnPoint());
    EXPECT_EQ(view->tipToolStr(), "(50.00%,50.00%)");
    view->mouseMove(view->worldToScreen(QPointF(0.5, 0.56)), false);
    EXPECT_FALSE(view->mouseOnCurse());
    EXPECT_EQ(view->tipToolStr(), "(50.00%,50.00%)");

    // The view is a singleton that outlives this test. Tying the connection to context ends it
    // here; otherwise a later signal would write to a list that is gone.
    QObject context;
    QList<QPointF> found;
    QObject::connect(view, &KCurseView::notifyChangePoint, &context, [&](QPointF pos) { found << pos; });
    // The pointer is 0.01 off the point on each axis. The point is picked, and the signal carries
    // the point's own position, not the pointer's.
    view->mouseMove(view->worldToScreen(QPointF(0.81, 0.79)), true);
    EXPECT_TRUE(view->mouseOnPoint());
    EXPECT_EQ(view->currentIndex(), 1);
    EXPECT_EQ(view->currentIndexPoint(), view->worldToScreen(QPointF(0.8, 0.8)));
    EXPECT_EQ(found, QList<QPointF>({view->currentIndexPoint()}));

    view->mousePress(QPointF(10, 10));
    EXPECT_TRUE(view->mouseIsPressed());
    view->mouseRelease(QPointF(20, 30));
    EXPECT_FALSE(view->mouseIsPressed());
    // The release overwrites the position stored by the press, so the value read is (20, 30) and
    // not (10, 10).
    EXPECT_EQ(view->pressMousePos(), QPointF(20, 30));
}

TEST_F(CurveChart, doubleClickAddsAPointBetweenTwoOthers)
{
    useCurve(withMiddle, 1, 0);
    KCurseView *view = KCurseView::ins();
    // Only the x of the click counts: the new point lands on the curve at 0.35 rather than at the
    // clicked 0.9. It falls between 0.2 and 0.5, so it becomes index 1 and is selected in place of
    // point 0.
    view->mouseDoubleClick(view->worldToScreen(QPointF(0.35, 0.9)));
    ASSERT_EQ(model()->currentCount(), 4);
    EXPECT_NEAR(model()->curseModel()[1].x(), 0.35, 1e-9);
    EXPECT_NEAR(model()->curseModel()[1].y(), 0.35, 1e-9);
    EXPECT_EQ(model()->currentIndex(), 1);
    // 0.1 lies left of the first point at 0.2, so there are no two neighbours and nothing is
    // added.
    view->mouseDoubleClick(view->worldToScreen(QPointF(0.1, 0.1)));
    EXPECT_EQ(model()->currentCount(), 4);
}

TEST_F(CurveChart, paintsTheCurveInItsKindsColourWithTheSelectedPointFilled)
{
    KCurseView *view = KCurseView::ins();
    SignalCount painted(view, &KCurseView::notifyUpdate);
    for (const bool freq : {true, false}) {
        // The kind must be set before useCurve, which writes to the store's current curve; the
        // other order would fill the curve of the previous round.
        store()->set_freqOrPower(freq);
        useCurve(withMiddle, 2, 1);
        const QImage image = paintedImage(view);
        const QColor curveColour = freq ? QColor(Qt::red) : QColor(Qt::green);
        const QColor otherColour = freq ? QColor(Qt::green) : QColor(Qt::red);
        // The plot is 500 pixels wide, so a line across it leaves more than 400 pixels in the
        // exact colour even with point markers over it.
        EXPECT_GT(pixelsOf(image, curveColour), 400) << freq;
        EXPECT_EQ(pixelsOf(image, otherColour), 0) << freq;
        // The image started black, so white near the corner shows that paint fills its own
        // background.
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
        EXPECT_EQ(pixelsOf(image, QColor(Qt::blue), around(view->worldToScreen(withMiddle[1]), 1)), 9)
            << freq;
        for (const int unselected : {0, 2}) {
            const QPointF centre = view->worldToScreen(withMiddle[unselected]);
            // An unselected point is a ring: its 3 x 3 centre has no blue, but the 9 x 9 square
            // around it does. The selected point has all 9 centre pixels blue.
            EXPECT_EQ(pixelsOf(image, QColor(Qt::blue), around(centre, 1)), 0) << freq << unselected;
            EXPECT_GT(pixelsOf(image, QColor(Qt::blue), around(centre, 4)), 8) << freq << unselected;
        }
        // The curve spans the plot area, level beyond the end points.
        EXPECT_GT(pixelsOf(image, curveColour, around(view->worldToScreen(QPointF(0.05, 0.2)), 1)), 0);
        EXPECT_GT(pixelsOf(image, curveColour, around(view->worldToScreen(QPointF(0.95, 0.8)), 1)), 0);
    }
    EXPECT_EQ(painted.count, 2);
}

// Regression: both curves of the thumbnail were titled by one kind.
TEST_F(CurveChart, thumbnailTitlesEachCurveByItsOwnKind)
{
    KCurseThumView *thumb = KCurseThumView::ins();
    thumb->setWidth(300);
    thumb->setHeight(200);
    EXPECT_EQ(thumb->orginBorder(), 35);
    EXPECT_EQ(thumb->xSize(), 230);
    store()->set_layerIndex(3);
    // The frequency curve apart from the power curve, so that neither hides the other.
    store()->curseData(3, true).points = KCursePoints({{0.1, 0.5}, {0.9, 0.6}});

    KProcessParameter *parameters = KProcessParameter::ins();
    // Copies of both lists are kept because KProcessParameter is shared with the other tests and
    // the fixture's SetUp does not reset these flags.
    const QList<bool> freqOn = parameters->isEnableFreqCurse(), powerOn = parameters->isEnablePowerCurse();
    const QPointF t = thumb->worldToScreen(QPointF(0, 1));
    QFont font;
    font.setBold(true);
    font.setPixelSize(8);
    const int lineHeight = QFontMetrics(font).height();
    const int ascent = QFontMetrics(font).ascent();
    // Each rectangle is one ascent tall and ends at a title's baseline: 5 pixels above the plot's
    // top left corner for frequency, one line height less 2 below it for power. They do not
    // overlap, so each title is judged alone, provided the font here equals the one painted.
    const QRect freqTitle(int(t.x()) + 7, int(t.y()) - 5 - ascent, 60, ascent);
    const QRect powerTitle(int(t.x()) + 7, int(t.y()) - 2 + lineHeight - ascent, 60, ascent);

    const struct
    {
        bool freq, power;
    } cases[] = {{false, true}, {true, false}, {true, true}, {false, false}};
    for (const auto &c : cases) {
        // Each case starts from the saved lists, so nothing but layer 3's flag differs and no case
        // inherits the one before.
        QList<bool> list = freqOn;
        list[3] = c.freq;
        parameters->set_isEnableFreqCurse(list);
        list = powerOn;
        list[3] = c.power;
        parameters->set_isEnablePowerCurse(list);
        const QImage image = paintedImage(thumb);
        EXPECT_EQ(pixelsOf(image, QColor(Qt::red)) > 0, c.freq) << c.freq << c.power;
        EXPECT_EQ(pixelsOf(image, QColor(Qt::green)) > 0, c.power) << c.freq << c.power;
        EXPECT_EQ(darkPixels(image, freqTitle) > 5, c.freq) << c.freq << c.power;
        EXPECT_EQ(darkPixels(image, powerTitle) > 5, c.power) << c.freq << c.power;
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so a failed one still lets
    // the flags be restored.
    parameters->set_isEnableFreqCurse(freqOn);
    parameters->set_isEnablePowerCurse(powerOn);
}

} // namespace
} // namespace curseview_test
