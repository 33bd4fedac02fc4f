// One repaint of the canvas on a recording device: what is drawn in full
// and sampled mode, the drag preview, numbers, start points, jump lines,
// the marks and the sphere-mode guide.
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "document/kgroupentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/ktextentity.h"
#include "document/tests/paintrecorder.h"
#include "editor/canvaspainter.h"
#include "editor/kdrawingview.h"
#include "settings/kusersetting.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using paintrecorder::Device;
using paintrecorder::Primitive;

namespace {

// Each test adjusts one KCanvasFrame, repaints through KCanvasPainter and reads back the kind, pen
// and screen position of what was recorded; the image tests read pixels instead. Entities reach
// the painter either as a ready list of hits or through the shared KDocument, where the painter
// looks them up itself. That document outlives a test, so it is emptied before and after each one,
// and loops that fill it again empty it themselves. Some repaints also write back, to cut orders
// or to KUserSetting, and those effects are checked too.
class CanvasPainting : public testing::Test
{
protected:
    // The optional overlays are switched off here, so a test that counts primitives sees only its
    // entities and the overlays it turns on itself.
    void SetUp() override
    {
        KDocument::ins()->clear();
        KDrawingView::ins()->set_notClosedRedVisible(false);
        frame.view.factor = 1;
        frame.view.offset = QPointF(0, 1000); // world (x, y) at screen (x, 1000 - y)
        frame.size = QSizeF(1000, 1000);
        frame.entityStyle.arrowVisible = false;
        frame.startPointVisible = false;
        frame.sphereGuide = false;
        frame.relativeZero = QPointF(qQNaN(), qQNaN()); // no cross in the counts
    }
    void TearDown() override { KDocument::ins()->clear(); }

    // A null list and an empty one differ: null makes the painter look entities up in the
    // document, while an empty list paints a window without entities. The QPainter is local, so it
    // has ended before the caller reads the device.
    void paint(Device &device, const KTreeEntries *hits = nullptr)
    {
        QPainter painter(&device);
        KCanvasPainter canvas(&painter, frame);
        if (hits)
            canvas.paint(*hits);
        else
            canvas.paint();
    }
    // Pairs each entity with its tree box in list order, without touching the document. The
    // entries hold the same entities as the caller, so a change made by painting would be visible
    // there.
    static KTreeEntries hitsOf(const KEntityList &entities)
    {
        KTreeEntries out;
        for (const KEntityPtr &e : entities)
            out.emplace_back(entityTreeBox(*e), e);
        return out;
    }
    static KEntityPtr line(double x1, double y1, double x2, double y2, int layer = 1)
    {
        KEntityPtr e(new KEntityLine(x1, y1, x2, y2));
        e->setLayer(layer);
        return e;
    }
    // The result points into the device's own record, so use it before the device is cleared or
    // painted on again. Colours must match exactly.
    static std::vector<const Primitive *> inColour(const Device &d, const QColor &c, Primitive::Kind kind)
    {
        std::vector<const Primitive *> out;
        for (const Primitive &p : d.recorded())
            if (p.pen.color() == c && p.kind == kind)
                out.push_back(&p);
        return out;
    }

    KCanvasFrame frame;
};

// One Points primitive can carry many points, so the points are summed; counting primitives would
// not give the number of sampled entities.
int pointsIn(const Device &d)
{
    int n = 0;
    for (const Primitive &p : d.recorded())
        n += p.kind == Primitive::Points ? p.points.size() : 0;
    return n;
}

} // namespace

TEST_F(CanvasPainting, FullUpToTheLimitThenSampled)
{
    // The stride does not tell the mode: 100000 and 100001 entries both give 1, yet the first is
    // drawn in full and the second as points.
    EXPECT_EQ(KCanvasPainter::sampleStride(100000), 1);
    EXPECT_EQ(KCanvasPainter::sampleStride(100001), 1);
    EXPECT_EQ(KCanvasPainter::sampleStride(250000), 2);

    // Lines of 10 px: in full each is a polyline, sampled one point at (xmin, ymin).
    KEntityList lines;
    // Columns repeat after 900 and the row then goes up by one, so no two lines share a lower left
    // corner: i = 100000 starts at (100, 111).
    for (int i = 0; i < 100001; ++i)
        lines.append(line(i % 900, i / 900 % 900, i % 900 + 10, i / 900 % 900 + 1));
    KTreeEntries hits = hitsOf(lines);

    // Leaves out just the last entry, so the two repaints differ by a single entity across the
    // limit.
    const KTreeEntries atLimit(hits.begin(), hits.begin() + 100000);
    Device full;
    paint(full, &atLimit);
    EXPECT_EQ(full.count(Primitive::Polyline), 100000);
    EXPECT_EQ(pointsIn(full), 0);

    Device sampled;
    paint(sampled, &hits);
    EXPECT_EQ(sampled.count(Primitive::Polyline), 0);
    EXPECT_EQ(pointsIn(sampled), 100001) << "stride 1: every entity a point";
    const Primitive &points = sampled.recorded().front();
    EXPECT_EQ(points.points.first(), QPointF(0, 1000)) << "the box's (xmin, ymin)";

    // The same through the document's window: sampled where it is looked up.
    for (const KEntityPtr &e : lines)
        KDocument::ins()->addEntity(e);
    Device fromDocument;
    paint(fromDocument);
    EXPECT_EQ(fromDocument.count(Primitive::Polyline), 0);
    EXPECT_EQ(pointsIn(fromDocument), 100001);
    KDocument::ins()->clear();

    // Two and a half times the limit: every second one.
    KTreeEntries many;
    // The same 50000 entries are repeated five times, since the limit and the stride go by entries
    // and not by distinct entities: 250000 entries at stride 2 leave 125000 points.
    for (int k = 0; k < 5; ++k)
        many.insert(many.end(), hits.begin(), hits.begin() + 50000);
    Device strided;
    paint(strided, &many);
    EXPECT_EQ(pointsIn(strided), 125000);
}

TEST_F(CanvasPainting, DragPreviewInUnselectedColour)
{
    KEntityPtr e = line(100, 100, 300, 100);
    e->setFlag(KEntity::Selected, true);
    const KTreeEntries hits = hitsOf({e});
    // The two offsets lie on either side of the 0.001 threshold. Below it only the selected
    // original is recorded, in magenta; above it the preview follows as a second primitive in the
    // layer's colour.
    for (double dx : {0.0005, 0.002}) {
        SCOPED_TRACE(dx);
        frame.dragX = dx;
        Device device;
        paint(device, &hits);
        const bool preview = dx > 0.001;
        EXPECT_EQ(int(device.recorded().size()), preview ? 2 : 1);
        EXPECT_EQ(device.recorded().front().pen.color(), QColor(Qt::magenta));
        if (preview) {
            EXPECT_EQ(device.recorded().back().pen.color(), KEntity::layerColor(1));
        }
    }
    // Sampled mode moves the point and leaves the entity's selection alone.
    KTreeEntries many(100001, hits.front());
    // A list of 100001 copies of one hit is enough to force sampled mode. The point at world (100,
    // 100) moves by 5 to (105, 100), which is screen (105, 900).
    frame.dragX = 5;
    Device device;
    paint(device, &many);
    EXPECT_EQ(inColour(device, KEntity::layerColor(1), Primitive::Points).front()->points.first(),
              QPointF(105, 900));
    EXPECT_TRUE(e->isSelected());
}

// Members of a selected group are painted selected; the members keep their own bits.
TEST_F(CanvasPainting, GroupMembersShowTheGroupsSelection)
{
    KEntityPtr a = line(100, 100, 200, 100), b = line(100, 200, 200, 200);
    KEntityPtr group(new KEntityGroup({a, b}));
    // Only the group is flagged in this test, yet both of its lines have to come out in magenta.
    group->setFlag(KEntity::Selected, true);
    Device device;
    const KTreeEntries hits = hitsOf({group});
    paint(device, &hits);
    EXPECT_EQ(inColour(device, Qt::magenta, Primitive::Polyline).size(), 2u);
}

// A text paints nothing itself: its glyph outlines are painted as primitives.
TEST_F(CanvasPainting, TextPaintsItsGlyphOutlines)
{
    KEntityPtr text(new KEntityText("HI", "DejaVu Sans", 0, 100, 100, 50, 1, 0));
    text->setFlag(KEntity::Selected, true);
    Device device;
    const KTreeEntries hits = hitsOf({text});
    paint(device, &hits);
    // Only a lower bound is checked, because the number of outlines depends on the font that is
    // found; two letters give at least two.
    EXPECT_GE(inColour(device, Qt::magenta, Primitive::Polyline).size(), 2u)
        << "one outline per glyph at least";
}

TEST_F(CanvasPainting, OrderNumbersRenumberAndSkipSmallBoxes)
{
    KEntityPtr dot(new KEntityPoint(50, 50));
    dot->setLayer(3);
    KEntityPtr small = line(100, 100, 105, 100); // 5 px: no number
    KEntityPtr big = line(200, 100, 300, 100);
    KEntityPtr onZero = line(400, 100, 500, 100, 0);
    dot->cutOrder = 30;
    small->cutOrder = 10;
    big->cutOrder = 20;
    // Sorted by the orders given above, small (10), big (20) and dot (30) become 1, 2 and 3. They
    // go through the document because the painter renumbers the entities it finds there.
    for (const KEntityPtr &e : {dot, small, big, onZero})
        KDocument::ins()->addEntity(e);
    frame.orderVisible = true;
    Device device;
    paint(device);
    EXPECT_EQ(small->cutOrder.load(), 1) << "renumbered even where no number is shown";
    QStringList texts;
    for (const Primitive &p : device.recorded())
        if (p.kind == Primitive::Text)
            texts << p.text;
    texts.sort();
    // The 1 is missing because its line is only 5 px long, and the line on layer 0 adds no text.
    // The point has no extent either but still shows its 3, so the size rule does not apply to
    // points. The texts are sorted first, so the drawing order does not matter here.
    EXPECT_EQ(texts, QStringList({"2", "3"}));
    for (const Primitive &p : device.recorded()) {
        if (p.kind == Primitive::Text && p.text == "2") {
            EXPECT_EQ(p.points.first().x(), 205) << "5 px right of the start point";
        }
    }
}

TEST_F(CanvasPainting, StartPointsOnBoxesOfTwentyPixels)
{
    KEntityPtr small = line(100, 100, 109.9, 100), big = line(200, 100, 210, 100); // 19.8 and 20 px
    frame.startPointVisible = true;
    frame.view.factor = 2;
    // The zoom is held twice in the frame, for the view and for the entity style, so a test that
    // changes one has to change the other.
    frame.entityStyle.factor = 2;
    Device device;
    const KTreeEntries hits = hitsOf({small, big});
    paint(device, &hits);
    int dots = 0;
    // A dot is accepted as a path or as a polygon. Only the line of exactly 20 px gets one, so the
    // limit itself is included.
    for (const Primitive &p : device.recorded())
        dots += p.kind == Primitive::Path || p.kind == Primitive::Polygon;
    EXPECT_EQ(dots, 1);
}

TEST_F(CanvasPainting, JumpLinesLongerThanThirtyPixels)
{
    for (double gap : {25.0, 35.0}) {
        SCOPED_TRACE(gap);
        // Without this the pair from the first gap would still be in the document and add jumps of
        // its own to the second pass.
        KDocument::ins()->clear();
        KEntityPtr a = line(100, 100, 200, 100), b = line(200 + gap, 100, 300, 100);
        a->cutOrder = 1;
        b->cutOrder = 2;
        KDocument::ins()->addEntity(a);
        KDocument::ins()->addEntity(b);
        frame.jumplineVisible = true;
        Device device;
        paint(device);
        const auto jumps = inColour(device, Qt::yellow, Primitive::Lines);
        // The 25 px gap draws nothing; the 35 px gap gives the dashed connection and two wings.
        // The assertion stops the test here, because the lines below index into the list.
        ASSERT_EQ(jumps.size(), gap > 30 ? 3u : 0u);
        if (gap > 30) {
            EXPECT_EQ(jumps[0]->points, (QVector<QPointF> {QPointF(200, 900), QPointF(200 + gap, 900)}));
            EXPECT_EQ(jumps[0]->pen.style(), Qt::DashLine);
            // The wings start at the midpoint and point back, 10 px long.
            const QPointF mid(200 + gap / 2, 900);
            for (int w = 1; w <= 2; ++w) {
                const QPointF tip = jumps[w]->points[1];
                EXPECT_EQ(jumps[w]->points[0], mid);
                EXPECT_NEAR(QLineF(mid, tip).length(), 10, 1e-9);
                EXPECT_LT(tip.x(), mid.x());
            }
        }
    }
}

// Regression: marks of a group id past the 200 counters were counted out of
// range; now they get no number and the others count on.
TEST_F(CanvasPainting, MarkNumbersOnlyForGroupsInRange)
{
    int order = 0;
    // Group 0 counts 1 and 2 although id 250 comes between its marks, and group 7 starts again at
    // 1. Ids 250 and -1 get no text. The texts are not sorted, so their drawing order is checked
    // as well.
    for (int group : {0, 250, 0, -1, 7}) {
        ++order;
        KEntityPtr mark = line(100 * order, 100, 100 * order + 20, 120);
        mark->setFlag(KEntity::Marked, true);
        mark->setGroupId(group);
        mark->cutOrder = order;
        KDocument::ins()->addEntity(mark);
    }
    Device device;
    paint(device);
    QStringList texts;
    for (const Primitive *p : inColour(device, Qt::red, Primitive::Text))
        texts << p->text;
    EXPECT_EQ(texts, QStringList({"1", "2", "1"}));
}

// Regression: an item of no size or a zoom that is not a number reached the
// painter; now nothing is drawn.
TEST_F(CanvasPainting, NothingForAnUnusableView)
{
    const KTreeEntries hits = hitsOf({line(0, 0, 100, 100)});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double factor;
        QSizeF size;
    };
    // Each case spoils one value and keeps the others usable. The list of hits is not empty, so an
    // empty record can only come from the view being refused.
    for (const Case &c : {Case {nan, QSizeF(100, 100)}, Case {0, QSizeF(100, 100)}, Case {1, QSizeF(0, 100)},
                          Case {1, QSizeF(100, 0)}}) {
        frame.view.factor = c.factor;
        frame.size = c.size;
        Device device;
        paint(device, &hits);
        EXPECT_TRUE(device.recorded().empty());
    }
}

TEST_F(CanvasPainting, SphereGuide)
{
    KUserSetting *user = KUserSetting::ins();
    user->set_circleRectWidth(3);
    user->set_circleRectHeight(4);
    user->set_circleFace_Enable(false);
    frame.sphereGuide = true;
    Device device;
    // The repaint itself stores the chord, here the diagonal of a 3 by 4 rectangle: sqrt(9 + 16) =
    // 5.
    paint(device, nullptr);
    EXPECT_DOUBLE_EQ(user->circleFace_ChordWidth(), 5) << "kept up to date while the guide is off";
    EXPECT_TRUE(device.recorded().empty());

    // From chord and height the square's side is the chord.
    user->set_circleFace_ComputeType(true);
    user->set_circleFace_ChordHeight(1);
    user->set_circleFace_StartX(10);
    user->set_circleFace_StartY(20);
    user->set_circleFace_Enable(true);
    device.clear();
    paint(device, nullptr);
    // With a side of 5 the centre lies 2.5 from the start point on both axes: 10 + 2.5 = 12.5 and
    // 20 + 2.5 = 22.5.
    EXPECT_NEAR(user->rectCenterX(), 12.5, 1e-9);
    EXPECT_NEAR(user->virtualRectCenterY(), 22.5, 1e-9);
    EXPECT_EQ(inColour(device, Qt::gray, Primitive::Polygon).size() +
                  inColour(device, Qt::gray, Primitive::Path).size(),
              3u)
        << "circle, square and the band";

    // Regression: a material height of 0 stored NaN centres in the settings;
    // now nothing is drawn and nothing stored.
    user->set_circleFace_ChordHeight(0);
    device.clear();
    paint(device, nullptr);
    EXPECT_TRUE(device.recorded().empty());
    // 12.5 is the value stored by the repaint before, so finding it again shows that the refused
    // repaint wrote nothing over it.
    EXPECT_NEAR(user->rectCenterX(), 12.5, 1e-9) << "no NaN stored in the settings";
    // KUserSetting is shared and SetUp does not touch it, so the guide is switched off and a
    // usable height put back for the tests that follow.
    user->set_circleFace_Enable(false);
    user->set_circleFace_ChordHeight(1);
}

// The colours reach the pixels of an image through the whole repaint.
TEST_F(CanvasPainting, ImageOfAFrame)
{
    KEntityPtr plain = line(10, 50, 90, 50);
    // Without the LayerColour flag the line is painted white instead of in the colour of its
    // layer.
    plain->setFlags(plain->flags() & ~quint32(KEntity::LayerColour));
    KEntityPtr cut = line(10, 30, 90, 30);
    cut->setFlag(KEntity::AlreadyCut, true);
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    frame.view.offset = QPointF(0, 100);
    frame.size = QSizeF(100, 100);
    {
        QPainter painter(&image);
        const KTreeEntries hits = hitsOf({plain, cut});
        KCanvasPainter(&painter, frame).paint(hits);
    }
    // World y is flipped in an image 100 px high: the line at y = 50 lands on row 50, the one at y
    // = 30 on row 70.
    EXPECT_EQ(QColor(image.pixel(50, 50)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(50, 70)), QColor(Qt::darkYellow));
}

// The canvas item paints the document's window and refreshes its counters.
TEST_F(CanvasPainting, ViewPaintsTheDocument)
{
    KDrawingView *view = KDrawingView::ins();
    view->setSize(QSizeF(100, 100));
    view->set_factor(1);
    view->set_offset(QPointF(0, 100));
    KEntityPtr inside = line(10, 50, 90, 50), outside = line(500, 50, 600, 50);
    inside->setFlags(inside->flags() & ~quint32(KEntity::LayerColour));
    KDocument::ins()->addEntity(inside);
    KDocument::ins()->addEntity(outside);
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        view->paint(&painter);
    }
    EXPECT_EQ(QColor(image.pixel(50, 50)), QColor(Qt::white));
    // The second line starts at x = 500, far outside the 100 px window, and still counts: the
    // counter covers the document, not what is visible.
    EXPECT_EQ(view->entitiesCount(), 2);
}

// An empty window still shows the cut range, the relative zero and the tag point.
TEST_F(CanvasPainting, OverlaysOnAnEmptyWindow)
{
    frame.cutRangeColor = Qt::cyan;
    frame.cutRange = QRectF(0, 0, 300, 200);
    frame.relativeZero = QPointF(100, 100);
    frame.hasTagPoint = true;
    frame.tagPoint = QPointF(200, 150);
    frame.view.factor = 2;
    frame.entityStyle.factor = 2;
    Device device;
    const KTreeEntries none;
    paint(device, &none);
    EXPECT_FALSE(inColour(device, Qt::cyan, Primitive::Path).empty() &&
                 inColour(device, Qt::cyan, Primitive::Polygon).empty());
    const auto cross = inColour(device, Qt::red, Primitive::Lines);
    ASSERT_EQ(cross.size(), 2u);
    // At zoom 2 the world point (100, 100) lies at screen (200, 800), so the arm runs from 180 to
    // 220. Its length is in pixels and does not grow with the zoom.
    EXPECT_EQ(cross[0]->points, (QVector<QPointF> {QPointF(180, 800), QPointF(220, 800)}))
        << "20 px each way";
    int filled = 0;
    // Of everything drawn here only the tag point is painted without a pen, which is how it is
    // told apart from the other overlays.
    for (const Primitive &p : device.recorded())
        filled += p.pen.style() == Qt::NoPen;
    EXPECT_EQ(filled, 1) << "the tag point";
}
