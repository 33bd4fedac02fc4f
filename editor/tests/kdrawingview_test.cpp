// The canvas's view transform, fit, zoom and pan, and the mark numbers.
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "editor/kdrawingview.h"
#include "editor/kmarknumbers.h"
#include "settings/kdeviceconfig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks how the drawing canvas maps world millimetres to screen pixels, and how fits, zooms and
// pans change that mapping. The view and the document are single instances shared by the tests, so
// the fixture empties the document and resets the view's size, factor and offset before and after
// each one. From that state the expected factors and offsets can be worked out by hand. Signals
// counts notifications next to the numbers, because some changes are announced only by a repaint.
// The mark number test calls markNumbers directly and needs no view.
class View : public testing::Test
{
protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore()
    {
        KDocument::ins()->clear();
        view()->setSize(QSizeF(1000, 1000));
        view()->set_factor(1);
        view()->set_offset(QPointF(0, 0));
    }
    static KDrawingView *view() { return KDrawingView::ins(); }

    // Counts of the change signals and repaints while the test runs.
    struct Signals
    {
        int factor = 0, offset = 0, repaint = 0;
        // Context object of the connections. It is declared after the counters and so destroyed
        // before them, which cuts the connections while the counters still exist.
        QObject guard;
        Signals()
        {
            QObject::connect(view(), &KDrawingView::factorChanged, &guard, [this] { ++factor; });
            QObject::connect(view(), &KDrawingView::offsetChanged, &guard, [this] { ++offset; });
            QObject::connect(view(), &KDrawingView::notifyUpdate, &guard, [this] { ++repaint; });
        }
    };
};

TEST_F(View, ScreenAndWorldRoundTripAtEveryFactor)
{
    const QPointF world(123.456, -78.9);
    for (double f : {0.01, 0.37, 1.0, 2.0, 95.5, 10000.0}) {
        view()->set_factor(f);
        view()->set_offset(QPointF(321.5, 640.25));
        const QPointF s = view()->worldToScreen(world);
        // At factor 2 the x is 123.456 * 2 + 321.5 = 568.412, and the y is 640.25 + 78.9 * 2 =
        // 798.05.
        EXPECT_DOUBLE_EQ(s.x(), world.x() * f + 321.5) << f;
        EXPECT_DOUBLE_EQ(s.y(), 640.25 - world.y() * f) << "y grows up in the drawing, down on screen";
        const QPointF back = view()->screenToWorld(s);
        // Going back divides by the factor, which magnifies rounding when zoomed out: at 0.01 the
        // allowance grows to 1e-7.
        EXPECT_NEAR(back.x(), world.x(), 1e-9 * std::max(1.0, 1 / f)) << f;
        EXPECT_NEAR(back.y(), world.y(), 1e-9 * std::max(1.0, 1 / f)) << f;
    }
}

TEST_F(View, FitFramesTheRectangleWithATenthMargin)
{
    Signals counted;
    view()->fitRect(QRectF(200, 100, 100, 50));
    // The width of 100 plus a tenth is 110, and 1000 / 110 = 9.09. The height alone would allow
    // 1000 / 55 = 18.2, so the tighter side decides.
    EXPECT_NEAR(view()->factor(), 1 / 0.11, 1e-9);
    const QPointF centre = view()->worldToScreen(QPointF(250, 125));
    EXPECT_NEAR(centre.x(), 500, 1e-9);
    EXPECT_NEAR(centre.y(), 500, 1e-9);
    EXPECT_EQ(counted.factor, 1);
    EXPECT_EQ(counted.repaint, 1);

    // A point is framed at 100 px/mm, not at the zoom's limit of 10000.
    view()->fitRect(QRectF(QPointF(3, 4), QSizeF(0, 0)));
    EXPECT_DOUBLE_EQ(view()->factor(), 100);
    view()->setSize(QSizeF(0, 0));
    view()->fitRect(QRectF(0, 0, 10, 10));
    EXPECT_DOUBLE_EQ(view()->factor(), 0.0001) << "an item of no size zooms right out";
    view()->fitRect(QRectF());
    EXPECT_DOUBLE_EQ(view()->factor(), 0.0001);
}

TEST_F(View, FitAllFramesTheDrawingAndDoesNothingWhenEmpty)
{
    Signals counted;
    view()->fitAll();
    view()->fitSelected();
    // The counts cannot be negative, so a zero sum means that none of the three signals came.
    EXPECT_EQ(counted.factor + counted.offset + counted.repaint, 0);

    KEntityPtr e(new KEntityLine(0, 0, 110, 0));
    KDocument::ins()->addEntity(e);
    view()->fitAll();
    // 110 mm plus a tenth is 121 mm across the 1000 px view. The line has no height, so only its
    // width sets the scale.
    EXPECT_NEAR(view()->factor(), 1000 / 121.0, 1e-6);
    view()->fitSelected();
    EXPECT_EQ(counted.repaint, 1) << "nothing selected";
}

TEST_F(View, FitCutRangeFramesTheMachinesRange)
{
    KDeviceConfig *c = KDeviceConfig::ins();
    c->set_cutRangeLeft(0);
    // Top is larger than bottom because y grows upwards in the drawing. The range is 1000 wide, so
    // the factor is 1000 / 1100.
    c->set_cutRangeTop(500);
    c->set_cutRangeRight(1000);
    c->set_cutRangeBottom(0);
    view()->fitCutRange();
    EXPECT_NEAR(view()->factor(), 1 / 1.1, 1e-12);
    const QPointF centre = view()->worldToScreen(QPointF(500, 250));
    EXPECT_NEAR(centre.x(), 500, 1e-9);
    EXPECT_NEAR(centre.y(), 500, 1e-9);
}

TEST_F(View, ZoomKeepsThePointUnderTheCursorAndStopsAtTheLimits)
{
    view()->set_offset(QPointF(300, 700));
    Signals counted;
    // The world origin lands on the offset itself, here (300, 700). Zooming about that point must
    // leave the offset alone, which allows the exact comparison below.
    const QPointF origin = view()->worldToScreen(QPointF(0, 0));
    view()->zoomIn(origin);
    EXPECT_NEAR(view()->factor(), 1 / KDrawingView::ZoomStep, 1e-12);
    EXPECT_EQ(view()->worldToScreen(QPointF(0, 0)), origin);
    EXPECT_EQ(counted.factor, 0) << "zoom changes the factor silently";
    EXPECT_EQ(counted.repaint, 1);

    // Away from the origin the offset has to move with the factor to hold the point still, so this
    // covers the correction that the first zoom could not show.
    const QPointF ref(123, 456);
    const QPointF under = view()->screenToWorld(ref);
    view()->zoomOut(ref);
    const QPointF after = view()->worldToScreen(under);
    EXPECT_NEAR(after.x(), ref.x(), 1e-9);
    EXPECT_NEAR(after.y(), ref.y(), 1e-9);

    view()->set_factor(1);
    for (int i = 0; i < 40; ++i)
        view()->zoomOut(ref);
    EXPECT_DOUBLE_EQ(view()->factor(), KDrawingView::MinFactor);

    view()->set_factor(KDrawingView::MaxFactor);
    const QPointF offset = view()->offset();
    view()->zoomIn(ref);
    EXPECT_DOUBLE_EQ(view()->factor(), KDrawingView::MaxFactor);
    // A zoom refused at the limit must not move the offset either, or the drawing would creep at
    // each further wheel step.
    EXPECT_EQ(view()->offset(), offset);
}

TEST_F(View, MovePansByScreenPixels)
{
    Signals counted;
    view()->move(QPointF(10, -4));
    EXPECT_EQ(view()->offset(), QPointF(10, -4));
    // A pan by nothing still asks for a repaint but does not report a changed offset, hence one
    // offset signal and two repaints.
    view()->move(QPointF(0, 0));
    EXPECT_EQ(counted.offset, 1);
    EXPECT_EQ(counted.repaint, 2);
}

TEST_F(View, PropertiesNotifyOnlyOnARealChange)
{
    int drags = 0;
    QObject guard;
    QObject::connect(view(), &KDrawingView::dragXChanged, &guard, [&] { ++drags; });
    view()->set_dragX(0);
    view()->set_dragX(2.5);
    view()->set_dragX(2.5);
    EXPECT_EQ(drags, 1);
    // Put back only after the check, since this is a real change too and would count as a second
    // signal. The fixture does not reset dragX.
    view()->set_dragX(0);
}

TEST_F(View, CountersFollowTheDocument)
{
    KEntityPtr a(new KEntityLine(0, 0, 1, 0));
    KEntityPtr b(new KEntityLine(0, 1, 1, 1));
    b->setFlag(KEntity::Selected, true);
    KDocument::ins()->addEntity(a);
    KDocument::ins()->addEntity(b);
    view()->refreshCounters();
    EXPECT_EQ(view()->entitiesCount(), 2);
    EXPECT_EQ(view()->selectedCount(), 1);
    EXPECT_EQ(view()->flattenCount(), 2);
}

// Regression: a mark with a group id past the 200 counters was counted
// outside them.
TEST_F(View, MarkNumbersSkipGroupIdsOutsideTheCounters)
{
    KEntityList marks;
    // Ids 0 to 199 each have a running count, so the two marks of group 3 get 1 and 2. Ids -1, 200
    // and 100000 get 0 and disturb no other count.
    for (int group : {0, 3, -1, 3, 200, 199, 0, 100000}) {
        marks.append(KEntityPtr(new KEntityLine(0, 0, 1, 0)));
        marks.last()->setGroupId(group);
    }
    EXPECT_EQ(markNumbers(marks), (QVector<int> {1, 1, 0, 2, 0, 1, 2, 0}));
}

} // namespace
