// The batched canvas draws the picture that drawing each entity alone
// draws, and keeps each entity's record while the view only pans.
#include "document/entitypainter.h"
#include "document/kdocument.h"
#include "editor/canvaspainter.h"
#include "editor/kdrawingview.h"
#include "editor/tests/canvasscene.h"
#include "settings/kusersetting.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Paints one fixed scene into images and compares the batched canvas with drawing entity by
// entity, then checks when an entity's paint record is reused. A ViewCase becomes a KCanvasFrame
// in frameOf, and paint() turns the frame into an image. The document, the layer states and the
// dash setting are shared by the program, so the fixture fills them before each test and resets
// them afterwards.
struct ViewCase
{
    const char *name;
    double factor;
    QPointF offset;
    bool arrows;
    bool dashSelected;
};

class CanvasFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        KDrawingView::ins()->set_notClosedRedVisible(false);
        // One frozen and one hidden layer, so that both ways of painting have to treat these
        // states alike.
        KEntity::setLayerFrozen(5, true);
        KEntity::setLayerVisible(6, false);
        KDocument::ins()->clear();
        for (const KEntityPtr &e : canvasscene::scene())
            KDocument::ins()->addEntity(e);
    }
    void TearDown() override
    {
        KDocument::ins()->clear();
        KEntity::setLayerFrozen(5, false);
        KEntity::setLayerVisible(6, true);
        KUserSetting::ins()->set_selectEntityDashShow(false);
    }

    static KCanvasFrame frameOf(const ViewCase &v)
    {
        // The dash choice goes into the shared setting as well as the frame's style, so that the
        // two agree; TearDown switches it off again.
        KUserSetting::ins()->set_selectEntityDashShow(v.dashSelected);
        KCanvasFrame frame;
        frame.view.factor = v.factor;
        frame.view.offset = v.offset;
        frame.size = QSizeF(1000, 700);
        frame.entityStyle.factor = v.factor;
        frame.entityStyle.arrowVisible = v.arrows;
        frame.entityStyle.dashSelected = v.dashSelected;
        frame.orderVisible = true;
        frame.startPointVisible = true;
        frame.jumplineVisible = true;
        frame.sphereGuide = false;
        frame.cutRange = QRectF(0, 0, 900, 600);
        frame.relativeZero = QPointF(5, 5);
        return frame;
    }
    static QImage paint(const KCanvasFrame &frame)
    {
        QImage image(int(frame.size.width()), int(frame.size.height()), QImage::Format_ARGB32_Premultiplied);
        // A defined background is needed, as a new QImage holds uninitialised pixels.
        image.fill(Qt::black);
        QPainter painter(&image);
        KCanvasPainter(&painter, frame).paint();
        return image;
    }
};

int differingPixelsOfSameSize(const QImage &a, const QImage &b)
{
    // Both images must have the same size, since b is read with the bounds of a. The cast to QRgb
    // relies on the 32-bit format chosen in paint().
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += pa[x] != pb[x];
    }
    return n;
}

int litPixels(const QImage &image)
{
    int n = 0;
    // The mask drops the alpha byte; without it the opaque black background would count as lit.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) != 0;
    return n;
}

} // namespace

// Same picture: pens are gathered, so where two runs of one entity meet in
// different pens (a lead on its contour) the pixel may take the other pen;
// nothing else may differ.
TEST_F(CanvasFrame, BatchedPictureIsTheEntityByEntityPicture)
{
    const ViewCase views[] = {
        {"whole", 0.9, QPointF(20, 700), true, false},
        {"zoomed, selection dashed", 3.0, QPointF(-200, 1400), true, true},
        {"close", 9.0, QPointF(-900, 2600), true, false},
        {"far, no arrows", 0.12, QPointF(10, 100), false, false},
    };
    for (const ViewCase &v : views) {
        SCOPED_TRACE(v.name);
        KCanvasFrame frame = frameOf(v);
        // The same frame is painted twice with just this switch changed, so a difference can come
        // from the batching alone.
        frame.entityByEntity = true;
        const QImage reference = paint(frame);
        frame.entityByEntity = false;
        const QImage batched = paint(frame);
        // Guards against a match between two empty pictures.
        EXPECT_GT(litPixels(reference), 1000);
        // Of the 700,000 pixels in a 1000 x 700 image, eight may differ, for the places where pens
        // meet.
        EXPECT_LE(differingPixelsOfSameSize(reference, batched), 8);
    }
}

TEST_F(CanvasFrame, RecordKeptWhilePanningRemadeOnZoomOrEdit)
{
    KCanvasFrame frame = frameOf({"whole", 0.9, QPointF(20, 700), true, false});
    paint(frame);
    const KEntityPtr e = KDocument::ins()->query(QRectF(110, 110, 1, 1)).front().second; // the bulge polyline
    // The pointer is held to the end of the test. A new record therefore cannot land on the same
    // address, and comparing addresses tells reuse from a rebuild.
    const std::shared_ptr<const KEntityPaintRecord> first = paintRecord(*e, frame.entityStyle);
    ASSERT_TRUE(first);

    // Panning changes the view and not entityStyle, so the record still fits.
    frame.view.offset += QPointF(10, -7);
    paint(frame);
    EXPECT_EQ(paintRecord(*e, frame.entityStyle), first) << "panned";
    e->cutPath(); // the cutting thread reads it
    e->setFlag(KEntity::Selected, true);
    // Neither reading the cut path nor changing the selected flag may discard the record.
    EXPECT_EQ(paintRecord(*e, frame.entityStyle), first) << "read and selected";
    e->setFlag(KEntity::Selected, false);

    KEntityPaintStyle zoomed = frame.entityStyle;
    zoomed.factor = 2;
    const std::shared_ptr<const KEntityPaintRecord> atTwo = paintRecord(*e, zoomed);
    EXPECT_NE(atTwo, first);
    // A second request at the same zoom must return the record just made.
    EXPECT_EQ(paintRecord(*e, zoomed), atTwo);

    e->setCraftValue("cs", QVariantMap {{"t", 0}, {"ur", false}, {"v", 1.0}});
    const std::shared_ptr<const KEntityPaintRecord> edited = paintRecord(*e, zoomed);
    // The style is unchanged here, so the craft edit alone must have caused the new record.
    EXPECT_NE(edited, atTwo);
    EXPECT_NE(edited->points, atTwo->points) << "the compensated contour is drawn";
}
