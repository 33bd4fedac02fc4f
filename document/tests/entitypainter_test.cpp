/*
 * Draws entities and bare segments, mostly onto a device that records each primitive, and checks
 * number, shape, colour and pen style of what arrives; one test reads real pixels instead. The
 * tests either draw a whole entity, which follows the shared view's zoom and switches, or feed
 * segments directly to a segment painter at factor 1, where one unit is one pixel. The view, the
 * user settings and the frozen state of layers outlive a test, so the fixture puts them into a
 * known state before and after each one.
 */
#include "document/entitypainter.h"
#include "document/kcircleentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "editor/kdrawingview.h"
#include "paintrecorder.h"
#include "settings/kusersetting.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace entitypainter_test {
namespace {

using paintrecorder::Primitive;

// The canvas's mapping: screen = (f x + ox, oy - f y).
QTransform canvasTransform(double factor, const QPointF &offset)
{
    // The negative vertical scale turns y upwards in the drawing into y downwards on the screen.
    // At factor 1 and offset (0, 100), y = 10 lands on row 100 - 10 = 90.
    return QTransform(factor, 0, 0, -factor, offset.x(), offset.y());
}

class EntityPainting : public ::testing::Test
{
protected:
    // Switches off every optional extra, so a test that counts primitives sees just what it turned
    // on itself.
    void SetUp() override
    {
        view->set_factor(1);
        view->set_arrowVisible(false);
        view->set_notClosedRectVisible(false);
        view->set_notClosedRedVisible(false);
        KUserSetting::ins()->set_selectEntityDashShow(false);
    }
    void TearDown() override
    {
        // SetUp leaves the arrows off, so they are switched back on after it. Layer 2 is thawed
        // here because a failed assertion can leave its test before the end.
        SetUp();
        view->set_arrowVisible(true);
        KEntity::setLayerFrozen(2, false);
    }

    // Paints one entity onto the recorder at the view's factor, origin at (0, 1000).
    void record(KEntity &entity, paintrecorder::Device &device)
    {
        QPainter painter(&device);
        // The scale comes from the view, so tests change the zoom with set_factor alone and the
        // painter's transform stays in step with it.
        painter.setTransform(canvasTransform(view->factor(), QPointF(0, 1000)));
        entity.draw(&painter);
    }
    // Feeds segments straight to a segment painter at factor 1.
    void feed(const std::vector<KCutSegment> &segments, paintrecorder::Device &device, bool arrows)
    {
        QPainter painter(&device);
        painter.setTransform(canvasTransform(1, QPointF(0, 1000)));
        KEntityPaintStyle style;
        style.arrowVisible = arrows;
        // Nothing tells the segment painter that the last segment has been fed, so a polyline
        // still being gathered is drawn when it is destroyed. It must therefore be declared after
        // the QPainter, so that it goes first while the painter is still active.
        KSegmentPainter out(&painter, style, Qt::green, false);
        for (const KCutSegment &s : segments)
            out.feed(s);
    }

    KDrawingView *view = KDrawingView::ins();
};

// Repeats the first corner at the end to close the contour, and runs counter-clockwise from the
// bottom left.
KEntityPtr square(double x0, double y0, double side)
{
    return KEntityPtr(new KEntityPolyline(
        {{x0, y0, 0}, {x0 + side, y0, 0}, {x0 + side, y0 + side, 0}, {x0, y0 + side, 0}, {x0, y0, 0}}));
}

// Every colour within one pixel of (x, y).
QList<QRgb> coloursNear(const QImage &image, int x, int y)
{
    // Gives nine colours without their alpha byte, so they compare with a masked QColor value. The
    // position must lie at least one pixel inside the image.
    QList<QRgb> out;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            out.append(image.pixel(x + dx, y + dy) & 0xffffff);
    return out;
}

// Arrowheads: three-point polylines whose wings are 10 px long.
int arrowheads(const paintrecorder::Device &device)
{
    // The tip is the middle point, and both wings are measured from it. A polyline of two joined
    // 10 px segments has the same measurements and would be counted too.
    int n = 0;
    for (const Primitive &p : device.recorded()) {
        if (p.kind != Primitive::Polyline || p.points.size() != 3)
            continue;
        const QPointF a = p.points[0] - p.points[1], b = p.points[2] - p.points[1];
        n += std::abs(std::hypot(a.x(), a.y()) - 10) < 1e-6 && std::abs(std::hypot(b.x(), b.y()) - 10) < 1e-6;
    }
    return n;
}

int pointsDrawn(const paintrecorder::Device &device)
{
    int n = 0;
    // One Points primitive can hold many points, so their sizes are added instead of counting
    // primitives.
    for (const Primitive &p : device.recorded())
        n += p.kind == Primitive::Points ? p.points.size() : 0;
    return n;
}

// A horizontal run of n segments of len px each from (10, 500).
std::vector<KCutSegment> run(int n, double len, quint8 flags = 0)
{
    // At factor 1 with the origin at (0, 1000), y = 500 maps to 1000 - 500 = 500, so coordinates
    // here equal screen coordinates.
    std::vector<KCutSegment> out;
    for (int i = 0; i < n; ++i) {
        // The end of one segment and the start of the next come from the same expression and are
        // therefore exactly equal, which lets the painter join them.
        out.push_back(KCutSegment(QPointF(10 + i * len, 500), QPointF(10 + (i + 1) * len, 500)));
        out.back().flags = flags;
    }
    return out;
}

// The colour rule as it reaches the pixels: state beats selection beats layer.
TEST_F(EntityPainting, ColourOfEachStateAtKnownPixels)
{
    struct Case
    {
        const char *what;
        bool open;
        quint32 flags;
        bool selected;
        QColor expected;
    };
    // Two of the state cases are selected as well, which shows that already cut and awaiting its
    // order win over magenta. The selected case also has the layer colour flag, so selection has
    // to win over the layer.
    const Case cases[] = {
        {"open, with red open entities", true, 0, false, Qt::red},
        {"already cut", false, KEntity::AlreadyCut, true, Qt::darkYellow},
        {"awaiting its order, though selected", false, KEntity::AwaitingOrder, true, Qt::white},
        {"selected", false, KEntity::LayerColour, true, Qt::magenta},
        {"in its layer's colour (layer 3)", false, KEntity::LayerColour, false, KEntity::layerColor(3)},
        {"plain", false, 0, false, Qt::white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        view->set_notClosedRedVisible(c.open);
        // The bottom edge y = 10 runs along screen row 90 at factor 1, origin (0, 100).
        KEntityPtr e = c.open ? KEntityPtr(new KEntityPolyline({{10, 90, 0}, {10, 10, 0}, {90, 10, 0}}))
                              : square(10, 10, 80);
        // Replaces the flags but keeps the bits that describe the geometry, so the square still
        // counts as closed. The 3 in the low bits is the layer number. Selected is set afterwards
        // because setFlags overwrites it.
        e->setFlags((e->flags() & (KEntity::Closed | KEntity::Clockwise | KEntity::PathDirty)) | 3 | c.flags);
        e->setFlag(KEntity::Selected, c.selected);
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            painter.setTransform(canvasTransform(1, QPointF(0, 100)));
            e->draw(&painter);
        }
        // A thin line may be rasterised to either side of row 90, so the neighbouring pixels are
        // searched too.
        EXPECT_TRUE(coloursNear(image, 50, 90).contains(c.expected.rgb() & 0xffffff));
        EXPECT_EQ(image.pixel(50, 50) & 0xffffff, 0u) << "inside stays empty";
    }
}

// Under 5 px across an entity is one point at its top-left corner.
TEST_F(EntityPainting, TinyEntityIsOnePoint)
{
    view->set_factor(2);
    KEntityCircle small(50, 50, 1, 0, false); // 4 px across
    paintrecorder::Device device;
    record(small, device);
    ASSERT_EQ(device.recorded().size(), 1u);
    const Primitive &dot = device.recorded().front();
    EXPECT_EQ(dot.kind, Primitive::Points);
    ASSERT_EQ(dot.points.size(), 1);
    // The circle's box has its top-left corner at (49, 51) in the drawing, which gives (98, 898)
    // on the screen.
    EXPECT_EQ(dot.points[0], QPointF(2 * 49, 1000 - 2 * 51));

    // The limit is exclusive: 2 * 1.25 mm * factor 2 is exactly 5 px, and that is already drawn as
    // a curve.
    KEntityCircle larger(50, 50, 1.25, 0, false); // 5 px: drawn as a ring
    device.clear();
    record(larger, device);
    EXPECT_EQ(device.count(Primitive::Polyline), 1);
}

// Sub-pixel runs cost points; longer segments join into one polyline.
TEST_F(EntityPainting, SubPixelSegmentsAreThinned)
{
    paintrecorder::Device device;
    feed(run(100, 0.5), device, false);
    // Lengths are gathered until they reach a pixel: two segments of 0.5 px make one point, so 100
    // segments cost 50.
    EXPECT_EQ(pointsDrawn(device), 50) << "a point for every second half-pixel segment";
    EXPECT_EQ(device.count(Primitive::Polyline), 0);

    device.clear();
    feed(run(100, 2), device, false);
    ASSERT_EQ(device.recorded().size(), 1u);
    // Neighbours share their end points, so 100 segments need 101 points in one polyline.
    EXPECT_EQ(device.recorded().front().points.size(), 101);
}

TEST_F(EntityPainting, LeadsUnderThreePixelsAreHidden)
{
    struct Case
    {
        const char *what;
        double len; // px
        quint8 flags;
        QColor colour;
        Qt::PenStyle style;
        int primitives;
    };
    // The limit is inclusive, so 3 px is drawn and 2.9 px is not. An inverted lead adds a box as a
    // second primitive, and a lead that is too short loses its box as well.
    const Case cases[] = {
        {"2.9 px lead", 2.9, KCutSegment::Lead, Qt::white, Qt::SolidLine, 0},
        {"3 px lead", 3, KCutSegment::Lead, Qt::white, Qt::SolidLine, 1},
        {"lead without laser", 5, KCutSegment::Lead | KCutSegment::LaserOff, Qt::gray, Qt::DashLine, 1},
        {"inverted lead, with its box", 5, KCutSegment::Lead | KCutSegment::InvertedLead, Qt::red,
         Qt::SolidLine, 2},
        {"short inverted lead", 2, KCutSegment::Lead | KCutSegment::InvertedLead, Qt::red, Qt::SolidLine, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        paintrecorder::Device device;
        feed(run(1, c.len, c.flags), device, false);
        ASSERT_EQ(int(device.recorded().size()), c.primitives);
        for (const Primitive &p : device.recorded()) {
            EXPECT_EQ(p.pen.color(), c.colour);
            EXPECT_EQ(p.pen.style(), c.style);
            // A cosmetic pen keeps its width in pixels whatever the painter's scale.
            EXPECT_TRUE(p.pen.isCosmetic());
        }
    }
    // A skipped lead adds nothing to the thinning: the 1 px after it is a point.
    paintrecorder::Device device;
    auto segments = run(1, 2.9, KCutSegment::Lead);
    segments.push_back(run(1, 1)[0]);
    feed(segments, device, false);
    // Had the hidden lead been gathered too, its 2.9 px would have been part of the sum that
    // decides how the next segment is drawn.
    EXPECT_EQ(pointsDrawn(device), 1);
    EXPECT_EQ(device.count(Primitive::Polyline), 0);
}

TEST_F(EntityPainting, ArrowsEveryEightyPixels)
{
    struct Case
    {
        const char *what;
        std::vector<KCutSegment> segments;
        bool arrows;
        int expected;
    };
    // An arrow comes at the end of the segment that takes the distance past 80 px, and the count
    // then restarts. With 1 px steps that is after 81 px, and a fifth arrow would need 405. A
    // segment gets at most one arrow, so a single 400 px line shows one, not five.
    const Case cases[] = {
        {"400 segments of 1 px: after 81, 162, 243, 324 px", run(400, 1), true, 4},
        {"one line of 400 px", run(1, 400), true, 1},
        {"arrows off", run(400, 1), false, 0},
        {"compensated contour", run(1, 400, KCutSegment::Compensated), true, 0},
        {"laser-off gaps are not drawn", run(1, 400, KCutSegment::LaserOff), true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        paintrecorder::Device device;
        feed(c.segments, device, c.arrows);
        EXPECT_EQ(arrowheads(device), c.expected);
    }
    // The wings point back along the line, 30 degrees either side.
    paintrecorder::Device device;
    feed(run(1, 400), device, true);
    // The arrowhead is drawn after the line it belongs to, so it is the last primitive.
    const Primitive &head = device.recorded().back();
    ASSERT_EQ(head.points.size(), 3);
    EXPECT_EQ(head.points[1], QPointF(410, 500));
    // The wing reaches 10 * cos 30 = 8.66 px back from the tip at x = 410 and 10 * sin 30 = 5 px
    // to the side. Which wing comes first is left open, hence the absolute value; the two heights
    // must add up to 2 * 500.
    EXPECT_NEAR(head.points[0].x(), 410 - 10 * std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(std::abs(head.points[0].y() - 500), 5, 1e-9);
    EXPECT_NEAR(head.points[0].y() + head.points[2].y(), 1000, 1e-9);
}

// The pair of ring-cut pieces is one loop; it leaves the thinning alone.
TEST_F(EntityPainting, RingCutLoop)
{
    for (quint8 laser : {quint8(0), quint8(KCutSegment::LaserOff)}) {
        auto ring = run(2, 5, KCutSegment::isRing | laser);
        // A 1 px segment after the ring makes the thinning visible: it must still come out as a
        // single point, as if the 10 px of ring before it had not been gathered.
        ring.push_back(run(1, 1)[0]);
        paintrecorder::Device device;
        feed(ring, device, false);
        ASSERT_EQ(device.count(Primitive::Path), 1);
        // The path is recorded first, so its pen shows whether the ring was drawn as cut or as a
        // laser-off move.
        EXPECT_EQ(device.recorded().front().pen.color(), laser ? QColor(Qt::gray) : QColor(Qt::white));
        EXPECT_EQ(pointsDrawn(device), 1);
    }
}

// A compensated entity shows its geometry in its own colour and the
// compensated contour in white, arrows only on the geometry.
TEST_F(EntityPainting, CompensatedEntityShowsBothContours)
{
    view->set_arrowVisible(true);
    KEntityPtr e = square(100, 100, 400);
    e->setLayer(3);
    // The compensation is written straight into the craft map under its key, with an amount of 2,
    // so no user setting is involved.
    e->setCraftValue("cs", QVariantMap {{"t", 0}, {"ur", false}, {"v", 2.0}});
    paintrecorder::Device device;
    record(*e, device);
    EXPECT_GT(device.countInColour(Qt::white), 0);
    EXPECT_GT(device.countInColour(KEntity::layerColor(3)), 0);
    for (const Primitive &p : device.recorded()) {
        if (p.pen.color() == Qt::white) {
            // White belongs to the compensated contour here, and three points are the shape of an
            // arrowhead.
            EXPECT_NE(p.points.size(), 3) << "no arrow on the compensated contour";
        }
    }
    // Each side is a single 400 px segment and gets one arrow, so the second contour would show up
    // as extra arrowheads.
    EXPECT_EQ(arrowheads(device), 4) << "one at the end of each 400 px side";
}

TEST_F(EntityPainting, SelectedIsDashedOnlyWhenAskedAndNeverOnAFrozenLayer)
{
    KEntityPtr e = square(100, 100, 100);
    e->setLayer(2);
    e->setFlag(KEntity::Selected, true);
    for (bool dash : {false, true}) {
        KUserSetting::ins()->set_selectEntityDashShow(dash);
        paintrecorder::Device device;
        record(*e, device);
        ASSERT_FALSE(device.recorded().empty());
        EXPECT_EQ(device.recorded().front().pen.color(), QColor(Qt::magenta));
        EXPECT_EQ(device.recorded().front().pen.style(), dash ? Qt::DashLine : Qt::SolidLine);
    }
    // The dash setting is still on from the last round of the loop, so the solid pen below shows
    // that freezing the layer overrides dashing as well as the selection colour.
    KEntity::setLayerFrozen(2, true);
    paintrecorder::Device device;
    record(*e, device);
    ASSERT_FALSE(device.recorded().empty());
    EXPECT_NE(device.recorded().front().pen.color(), QColor(Qt::magenta));
    EXPECT_EQ(device.recorded().front().pen.style(), Qt::SolidLine);
}

TEST_F(EntityPainting, OpenEntityShowsItsBoxWhenAsked)
{
    KEntityLine line(100, 100, 300, 200);
    for (bool boxes : {false, true}) {
        view->set_notClosedRectVisible(boxes);
        paintrecorder::Device device;
        record(line, device);
        ASSERT_EQ(int(device.recorded().size()), boxes ? 2 : 1);
        if (boxes) {
            // The box is a closed rectangle: four corners and the first one again.
            EXPECT_EQ(device.recorded().back().points.size(), 5);
        }
    }
}

// Regression: a zoom of 0 or NaN, or geometry that is not a number, drew
// nonsense or hung; now nothing is drawn.
TEST_F(EntityPainting, NothingForUnusableValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double factor : {0.0, -1.0, nan, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(factor);
        // The bad factor reaches both the view and the painter's transform, because record takes
        // its scale from the view.
        view->set_factor(factor);
        KEntityPtr e = square(100, 100, 100);
        paintrecorder::Device device;
        record(*e, device);
        EXPECT_TRUE(device.recorded().empty());
    }
    // A point has no extent of its own, so its dot is sized in pixels and divided by the factor,
    // which gives no usable number for 0 or NaN.
    for (double factor : {0.0, nan}) {
        view->set_factor(factor);
        KEntityPoint dot(10, 10);
        paintrecorder::Device device;
        record(dot, device);
        EXPECT_TRUE(device.recorded().empty()) << "a point's dot of 3 px has no size in mm";
    }
    // Back to a valid zoom, so that the geometry alone is the reason nothing is drawn.
    view->set_factor(1);
    KEntityLine broken(nan, 0, 100, 100);
    paintrecorder::Device device;
    record(broken, device);
    EXPECT_TRUE(device.recorded().empty());

    // One broken segment among good ones is left out; the rest is drawn.
    auto segments = run(2, 10);
    segments.insert(segments.begin() + 1, KCutSegment(QPointF(nan, 0), QPointF(1, 1)));
    device.clear();
    feed(segments, device, false);
    ASSERT_EQ(device.recorded().size(), 1u);
    // The good segments run from x = 10 to 20 and from 20 to 30. They still join into one polyline
    // of three points, so the broken one between them does not split the run.
    EXPECT_EQ(device.recorded().front().points.size(), 3);
}

} // namespace
} // namespace entitypainter_test
