// The canvas item keeps its entity layer: a pan shifts it and renders the
// strips that came into view, and every change that alters the picture
// renders it whole. Either way the item shows the frame a whole repaint
// at the same view draws.
#include "document/kdocument.h"
#include "editor/canvaspainter.h"
#include "editor/kdrawingview.h"
#include "editor/keptframe.h"
#include "editor/tests/canvasscene.h"
#include "settings/kusersetting.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

class KeptFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        view()->set_notClosedRedVisible(false);
        view()->setSize(QSizeF(1000, 700));
        KEntity::setLayerFrozen(5, true);
        KEntity::setLayerVisible(6, false);
        KDocument::ins()->clear();
        for (const KEntityPtr &e : canvasscene::scene())
            KDocument::ins()->addEntity(e);
        // The guide crosses the strips too.
        KUserSetting *user = KUserSetting::ins();
        user->set_circleFace_ComputeType(false);
        user->set_circleFace_Radius(150);
        user->set_circleFace_Angle(90);
        user->set_circleFace_StartX(300);
        user->set_circleFace_StartY(150);
        user->set_circleRectWidth(120);
        user->set_circleRectHeight(60);
        user->set_circleFace_Enable(true);
    }
    void TearDown() override
    {
        KDocument::ins()->clear();
        KEntity::setLayerFrozen(5, false);
        KEntity::setLayerVisible(6, true);
        view()->set_notClosedRedVisible(false);
        view()->set_startPointVisible(true);
        KUserSetting::ins()->set_circleFace_Enable(false);
        KUserSetting::ins()->set_selectEntityDashShow(false);
    }
    static KDrawingView *view() { return KDrawingView::ins(); }
    static void show(double factor, const QPointF &offset)
    {
        view()->set_factor(factor);
        view()->set_offset(offset);
    }
    static QImage blank()
    {
        QImage image(view()->size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        return image;
    }
    // What the item paints: counters, then the kept layer brought up to date.
    static QImage itemFrame()
    {
        QImage image = blank();
        QPainter painter(&image);
        view()->paint(&painter);
        return image;
    }
    // The same view repainted whole.
    static QImage wholeFrame()
    {
        QImage image = blank();
        QPainter painter(&image);
        const KCanvasFrame frame = KCanvasFrame::fromView(*view());
        KCanvasPainter(&painter, frame).paint();
        return image;
    }
    static KEntityPtr member(int kind, int row)
    {
        return static_cast<const KEntityGroup &>(*cell(kind, row)).members().first();
    }
    static KKeptFrame::Update lastUpdate() { return canvasKeptFrame().lastUpdate(); }
    // The entity of a cell of the scene: kind by column, state by row.
    static KEntityPtr cell(int kind, int row)
    {
        const KTreeEntries hits = KDocument::ins()->query(QRectF(kind * 100 + 5, row * 100 + 5, 90, 90));
        return hits.empty() ? KEntityPtr() : hits.front().second;
    }
};

int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return std::max(a.width() * a.height(), b.width() * b.height());
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// A pan moves every point by whole pixels, yet the sums that place them
// round alike only nearly always: the batched picture's tolerance.
constexpr int PanTolerance = 8;

TEST_F(KeptFrame, TenPansEqualTheWholeFrameAtTheFinalView)
{
    struct Case
    {
        const char *name;
        double factor;
        QPointF offset;
        QPointF step; // px per pan
        bool dashSelected;
    };
    const Case cases[] = {
        {"whole drawing, rightwards", 0.8, QPointF(30, 650), QPointF(10, 0), false},
        {"zoomed, up and left", 3.0, QPointF(-600, 1350), QPointF(-10, -10), false},
        // Leads and arrows reach far past their entities' boxes here.
        {"close, down", 9.0, QPointF(-900, 2600), QPointF(0, 10), false},
        {"far, diagonal", 0.12, QPointF(10, 100), QPointF(10, 7), false},
        {"whole drawing, selection dashed", 0.8, QPointF(30, 650), QPointF(10, 1), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KUserSetting::ins()->set_selectEntityDashShow(c.dashSelected);
        show(c.factor, c.offset);
        itemFrame();
        QImage panned;
        for (int i = 0; i < 10; ++i) {
            view()->move(c.step);
            panned = itemFrame();
            ASSERT_EQ(lastUpdate(), KKeptFrame::Update::Shifted) << "pan " << i;
        }
        const QImage whole = wholeFrame();
        EXPECT_GT(differingPixels(whole, blank()), 1000) << "the view shows the drawing";
        EXPECT_LE(differingPixels(panned, whole), PanTolerance);
    }
}

// The stroker starts the dashes of a line the view's edge cuts at that
// edge, so they move against the drawing as the view pans.
TEST_F(KeptFrame, DashesTheViewsEdgeCutsRenderWhole)
{
    KUserSetting::ins()->set_selectEntityDashShow(true);
    show(0.8, QPointF(30, 650));
    itemFrame();
    view()->move(QPointF(10, 0)); // the selected row stays inside
    const QImage inside = itemFrame();
    EXPECT_EQ(lastUpdate(), KKeptFrame::Update::Shifted);
    EXPECT_LE(differingPixels(inside, wholeFrame()), PanTolerance);
    view()->move(QPointF(180, 0)); // its last cell runs out at the right
    const QImage cut = itemFrame();
    EXPECT_EQ(lastUpdate(), KKeptFrame::Update::Whole);
    EXPECT_EQ(differingPixels(cut, wholeFrame()), 0);
}

// A fraction of a pixel cannot be shifted; a pan out of sight leaves nothing to shift.
TEST_F(KeptFrame, PansThatCannotBeShiftedRenderWhole)
{
    show(0.9, QPointF(20, 700));
    itemFrame();
    for (const QPointF &step : {QPointF(0.5, 0), QPointF(1000, 0), QPointF(0, -700)}) {
        view()->move(step);
        const QImage panned = itemFrame();
        EXPECT_EQ(lastUpdate(), KKeptFrame::Update::Whole);
        EXPECT_EQ(differingPixels(panned, wholeFrame()), 0);
    }
}

// Regression: a kept frame reused after a change shows stale pixels.
TEST_F(KeptFrame, EveryChangeOfThePictureRendersTheLayerWhole)
{
    struct Change
    {
        const char *name;
        std::function<void()> apply;
        std::function<void()> undo;
    };
    KDocument *doc = KDocument::ins();
    KEntityPtr moved, removed;
    const Change changes[] = {
        {"edit: an entity moved",
         [&] {
             removed = cell(1, 0);
             moved = removed->translated(0, 15);
             doc->removeEntity(removed);
             doc->addEntity(moved);
         },
         [&] {
             doc->removeEntity(moved);
             doc->addEntity(removed);
         }},
        // Members are shared, not in the index: only the group is.
        {"edit: a lead given to a group's member",
         [] {
             member(7, 0)->setCraftValue("li", QVariantMap {{"t", 1}, {"a", 0.7}, {"l", 20.0}});
         },
         [] { member(7, 0)->removeCraftValue("li"); }},
        {"delete",
         [&] {
             removed = cell(4, 0);
             doc->removeEntity(removed);
         },
         [&] { doc->addEntity(removed); }},
        {"select", [] { cell(1, 0)->setFlag(KEntity::Selected, true); },
         [] { cell(1, 0)->setFlag(KEntity::Selected, false); }},
        {"layer hidden", [] { KEntity::setLayerVisible(2, false); },
         [] { KEntity::setLayerVisible(2, true); }},
        {"layer frozen: its selection unshown", [] { KEntity::setLayerFrozen(2, true); },
         [] { KEntity::setLayerFrozen(2, false); }},
        {"colour: the layer's colour dropped", [] { cell(0, 0)->setFlag(KEntity::LayerColour, false); },
         [] { cell(0, 0)->setFlag(KEntity::LayerColour, true); }},
        {"colour: open entities red", [] { view()->set_notClosedRedVisible(true); },
         [] { view()->set_notClosedRedVisible(false); }},
        {"cut state", [] { cell(3, 0)->setCutDone(true); }, [] { cell(3, 0)->setCutDone(false); }},
        {"arrows off", [] { view()->set_arrowVisible(false); }, [] { view()->set_arrowVisible(true); }},
        {"open entities framed", [] { view()->set_notClosedRectVisible(true); },
         [] { view()->set_notClosedRectVisible(false); }},
        {"selection dashed", [] { KUserSetting::ins()->set_selectEntityDashShow(true); },
         [] { KUserSetting::ins()->set_selectEntityDashShow(false); }},
        {"layer moved", [] { cell(2, 0)->setLayer(3); }, [] { cell(2, 0)->setLayer(1); }},
        {"zoom", [] { view()->zoomIn(QPointF(500, 350)); }, [] {}},
        {"resize", [] { view()->setSize(QSizeF(900, 650)); }, [] { view()->setSize(QSizeF(1000, 700)); }},
        {"guide moved", [] { KUserSetting::ins()->set_circleFace_StartX(320); },
         [] { KUserSetting::ins()->set_circleFace_StartX(300); }},
    };
    view()->set_startPointVisible(false); // what is drawn over the layer would hide nothing then
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        show(0.8, QPointF(30, 650));
        const QImage before = itemFrame();
        change.apply();
        const QImage after = itemFrame();
        EXPECT_EQ(lastUpdate(), KKeptFrame::Update::Whole);
        const QImage whole = wholeFrame();
        EXPECT_GT(differingPixels(before, whole), 0) << "the change shows";
        EXPECT_EQ(differingPixels(after, whole), 0);
        // And a pan right after it.
        view()->move(QPointF(10, 0));
        EXPECT_LE(differingPixels(itemFrame(), wholeFrame()), PanTolerance);
        change.undo();
    }
}

// The drag preview, numbers and overlays are drawn over the kept layer on every repaint.
TEST_F(KeptFrame, WhatIsDrawnOverTheLayerFollowsEveryRepaint)
{
    show(0.9, QPointF(20, 700));
    cell(1, 0)->setFlag(KEntity::Selected, true);
    itemFrame();
    view()->set_dragX(40);
    view()->set_orderVisible(true);
    const QImage dragged = itemFrame();
    EXPECT_EQ(lastUpdate(), KKeptFrame::Update::Shifted) << "the layer is kept";
    EXPECT_EQ(differingPixels(dragged, wholeFrame()), 0);
    view()->set_dragX(0);
    view()->set_orderVisible(false);
    EXPECT_EQ(differingPixels(itemFrame(), wholeFrame()), 0);
    cell(1, 0)->setFlag(KEntity::Selected, false);
}

} // namespace
