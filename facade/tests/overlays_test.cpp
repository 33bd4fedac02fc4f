// The canvas overlays painted into an image and read at probe pixels: group
// frames and numbers, node handles, the paste preview and the galvo blocks.
#include "document/entitypainter.h"
#include "drawingedits.h"
#include "editor/canvaspainter.h"
#include "facade/overlaygeometry.h"
#include "settings/klayerparameter.h"

#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <functional>

namespace {

// Paints the facade's overlays into a 400 px image and counts pixels of a given colour where a
// frame, number or handle should be. Tests set up entities and layer parameters, call paint() and
// probe strips whose positions are worked out from the drawing in mm. The later tests compare
// against frames computed afresh by blockFramesNow and groupFramesNow. Layer parameters and the
// cutter's job state are shared, so the fixture resets them around each test.
constexpr int side = 400; // px
// A drawing point (x, y) lands at pixel (2x, 400 - 2y), so (10, 10) is (20, 380) and the image
// covers 200 x 200 mm.
const KViewTransform view {2, QPointF(0, side)}; // 2 px per mm, y up

class Overlays : public FacadeEdit
{
protected:
    void SetUp() override
    {
        FacadeEdit::SetUp();
        KLayerParameter::ins()->restoreDefaults();
        // The stop request belongs to the shared cutting job and cuts the block frames short, so a
        // leftover one would spoil the next test.
        KCutter::ins()->cuttingProcess().stopRequest = false;
    }
    void TearDown() override
    {
        KLayerParameter::ins()->restoreDefaults();
        KCutter::ins()->cuttingProcess().stopRequest = false;
        KCutter::ins()->cuttingProcess().galvoBlockList.clear();
        FacadeEdit::TearDown();
    }

    // Both overlays as the canvas calls them, on black.
    static QImage paint()
    {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        // The negative y scale turns the drawing's upward y into the image's downward rows. It has
        // to match the view passed beside it.
        painter.setTransform(QTransform(view.factor, 0, 0, -view.factor, view.offset.x(), view.offset.y()));
        facade()->drawGroupDisplay(&painter, view);
        EXPECT_EQ(painter.transform().m11(), view.factor) << "the group overlay gives the transform back";
        facade()->drawBlockDisplay(&painter, view);
        return image;
    }
    // Pixels of colour within the screen rectangle (px, edges included).
    static int count(const QImage &image, const QColor &colour, QRect area)
    {
        // Clipping keeps the loops from reading pixels outside the image. QRect's right and bottom
        // are the last pixels inside, hence the <= below.
        area = area.intersected(image.rect());
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += QColor(image.pixel(x, y)) == colour;
        return n;
    }
    static int count(const QImage &image, const QColor &colour) { return count(image, colour, image.rect()); }
    // A screen column or row strip two pixels wide around the drawing position.
    static QRect column(double xMm, double y1Mm, double y2Mm)
    {
        // Expects y1 below y2. With y up, y2 has the smaller screen row and so gives the top:
        // column(8, 10, 40) covers rows 320 to 380 around x = 16.
        const QPointF a = view.toScreen({xMm, y1Mm}), b = view.toScreen({xMm, y2Mm});
        return QRect(QPoint(int(a.x()) - 1, int(b.y())), QPoint(int(a.x()) + 1, int(a.y())));
    }
    // Radius 2 makes the circle 4 mm or 8 px wide, enough to be framed rather than drawn as a
    // single point.
    static KEntityPtr circle(double x, double y, int layer = 1)
    {
        return add(new KEntityCircle(x, y, 2, 0, false), false, layer);
    }
    // In these tests cut type 2 yields the gray cutting blocks and split type 1 the white
    // splitting blocks. Other layers keep their types, but the block sizes apply to all and go
    // back to 50 mm with each call.
    static void galvoLayer(int layer, int cutType, int splitType)
    {
        KLayerParameter *l = KLayerParameter::ins();
        QList<int> cut = l->cutTypeIndex(), split = l->ceasmaTypeIndex();
        cut[layer] = cutType;
        split[layer] = splitType;
        l->set_cutTypeIndex(cut);
        l->set_ceasmaTypeIndex(split);
        l->set_splitBlockWidth(50);
        l->set_splitBlockHight(50);
        l->set_s_splitBlockWidth(50);
        l->set_s_splitBlockHight(50);
    }
};

const QColor red(Qt::red), cyan(Qt::cyan), gray(Qt::lightGray), white(Qt::white);

TEST_F(Overlays, ungroupedDrawingsGetNoFrame)
{
    add(line(10, 10, 50, 50));
    const QImage image = paint();
    EXPECT_EQ(count(image, red), 0);
    // The line itself does not show either, because paint() calls just the overlays.
    EXPECT_EQ(count(image, QColor(Qt::black)), side * side);
}

TEST_F(Overlays, aGroupFarApartGetsOneRedFrameAndItsCyanNumber)
{
    add(line(10, 10, 20, 10))->setGroupId(5);
    add(line(150, 150, 160, 160))->setGroupId(5);
    const QImage image = paint();
    // Frame 5 px outside the united box (10, 10) - (160, 160): x 15 and 325 px.
    EXPECT_GT(count(image, red, column(7.5, 20, 150)), 50);
    EXPECT_GT(count(image, red, column(162.5, 20, 150)), 50);
    // Halfway between the two lines, where frames drawn separately would have had inner edges
    // nearby.
    EXPECT_EQ(count(image, red, column(85, 20, 150)), 0) << "one frame around both";
    // The number 10 px inside the upper left corner (15, 75) px.
    EXPECT_GT(count(image, cyan, QRect(25, 85, 25, 30)), 5);
    EXPECT_EQ(count(image, cyan, QRect(60, 120, 200, 200)), 0);

    // Cleared: the group gone, the next paint has no frame.
    facade()->undoGroup(1);
    EXPECT_EQ(count(paint(), red), 0);
}

// The stroked frames are kept as pixels for the view they were drawn at.
TEST_F(Overlays, aPanMovesTheFrames)
{
    add(line(10, 10, 20, 10))->setGroupId(5);
    add(line(150, 150, 160, 160))->setGroupId(5);
    // Draws the frames at the first view, so that the second paint meets pixels kept for another
    // offset.
    paint();
    const KViewTransform panned {view.factor, view.offset + QPointF(40, 0)};
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setTransform(QTransform(panned.factor, 0, 0, -panned.factor, panned.offset.x(), panned.offset.y()));
    facade()->drawGroupDisplay(&painter, panned);
    painter.end();
    EXPECT_EQ(count(image, red, column(7.5, 20, 150)), 0);
    // column() still uses the unpanned view, so the shift of 40 px is 20 mm there: the left edge
    // moves from 7.5 to 27.5.
    EXPECT_GT(count(image, red, column(27.5, 20, 150)), 50);
}

TEST_F(Overlays, theCanvasPaintsTheOverlaysAfterTheDrawing)
{
    KDrawingView *canvas = KDrawingView::ins();
    canvas->setSize(QSizeF(side, side));
    canvas->set_factor(view.factor);
    canvas->set_offset(view.offset);
    add(line(10, 10, 20, 10))->setGroupId(5);
    add(line(150, 150, 160, 160))->setGroupId(5);
    // Taken once the size, factor, offset and entities are set, as the frame is built from the
    // canvas at this moment.
    const KCanvasFrame frame = KCanvasFrame::fromView(*canvas);
    ASSERT_EQ(frame.overlays.size(), 2u);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        KCanvasPainter(&painter, frame).paint();
    }
    EXPECT_GT(count(image, red, column(7.5, 20, 150)), 50);
    EXPECT_GT(count(image, cyan, QRect(25, 85, 25, 30)), 5);
}

TEST_F(Overlays, nodeHandlesShowWhileNodeEditing)
{
    add(line(50, 50, 100, 50), true);
    const QPointF first = view.toScreen({50, 50}), second = view.toScreen({100, 50});
    EXPECT_EQ(count(paint(), QColor(Qt::yellow)), 0);

    // The handles depend on the current operation; the same selected line showed none above.
    dispatch()->set_currentOperation(QStringLiteral("nodeEdit"));
    dispatch()->set_worldMousePosition(QPointF(100, 50));
    const QImage image = paint();
    // 8 px squares: the first node's outline yellow, the second filled cyan under the mouse.
    EXPECT_GT(count(image, QColor(Qt::yellow), QRect(int(first.x()) - 5, int(first.y()) - 5, 11, 11)), 20);
    // No yellow in the middle 5 x 5 px, so the first handle is an outline and not a filled square.
    EXPECT_EQ(count(image, QColor(Qt::yellow), QRect(int(first.x()) - 2, int(first.y()) - 2, 5, 5)), 0);
    EXPECT_GT(count(image, cyan, QRect(int(second.x()) - 2, int(second.y()) - 2, 5, 5)), 20);
}

TEST_F(Overlays, pastePreviewIsGreen)
{
    KAddNewFunction::copiedEntities = {KEntityPtr(line(20, 100, 120, 100))};
    EXPECT_EQ(count(paint(), QColor(Qt::green)), 0);
    dispatch()->set_currentOperation(QStringLiteral("paste"));
    // y = 100 mm is row 200, and the line runs from x = 40 to 240 px. The strip holds 180 px of
    // it, of which more than 150 must be green.
    EXPECT_GT(count(paint(), QColor(Qt::green), QRect(60, 198, 180, 4)), 150);
}

TEST_F(Overlays, galvoEntitiesAreFramedInBlocksNumberedFromOne)
{
    galvoLayer(1, 2, 0);
    circle(10, 10);
    // The two circles together span 8 to 42 mm, that is 34 mm, which fits the 50 mm block. The
    // third is too far away and starts block 2.
    circle(40, 40); // within one block of the first
    circle(100, 100);
    EXPECT_EQ(count(paint(), gray), 0) << "frames only when switched on";

    KLayerParameter::ins()->set_displayCutRange(true);
    const QImage image = paint();
    // Block 1 spans x 8 .. 42 mm, block 2 x 98 .. 102 mm.
    EXPECT_GT(count(image, gray, column(8, 10, 40)), 10);
    EXPECT_GT(count(image, gray, column(42, 10, 40)), 10);
    EXPECT_GT(count(image, gray, column(98, 99, 101)), 1);
    EXPECT_EQ(count(image, gray, column(60, 10, 40)), 0);
    // Red numbers at the blocks' upper left corners.
    EXPECT_GT(count(image, red, QRect(16, 316, 20, 25)), 3);
    EXPECT_GT(count(image, red, QRect(196, 196, 20, 25)), 3);
    EXPECT_EQ(count(image, white), 0);
}

TEST_F(Overlays, eitherSwitchShowsBothKindsOfBlock)
{
    galvoLayer(1, 2, 0);
    galvoLayer(2, 0, 1);
    circle(10, 10, 1);
    circle(100, 100, 2);
    // This is the cutting switch alone, yet the white splitting block of layer 2 must appear too.
    // The next test uses the other switch.
    KLayerParameter::ins()->set_displayCutRange(true);
    const QImage image = paint();
    EXPECT_GT(count(image, gray, column(8, 9, 11)), 1);
    EXPECT_GT(count(image, white, column(98, 99, 101)), 1);
}

TEST_F(Overlays, aStopRequestFramesOnlyTheFirstBlockOfEachKind)
{
    galvoLayer(1, 2, 0);
    galvoLayer(2, 0, 1);
    // Circles 60 mm apart span 64 mm in pairs, more than a block holds, so each gets its own. The
    // left edges are at 8, 68 and 128 mm.
    for (int i = 0; i < 3; ++i) {
        circle(10 + 60 * i, 10, 1);
        circle(10 + 60 * i, 100, 2);
    }
    KLayerParameter::ins()->set_s_displayLaserRange(true);
    const QImage all = paint();
    EXPECT_GT(count(all, gray, column(128, 9, 11)), 1);
    EXPECT_GT(count(all, white, column(128, 99, 101)), 1);

    KCutter::ins()->cuttingProcess().stopRequest = true;
    const QImage stopped = paint();
    EXPECT_GT(count(stopped, gray, column(8, 9, 11)), 1);
    EXPECT_GT(count(stopped, white, column(8, 99, 101)), 1);
    EXPECT_EQ(count(stopped, gray, column(68, 9, 11)), 0);
    EXPECT_EQ(count(stopped, white, column(68, 99, 101)), 0);
}

// Regression: the overlay partitioned into the job's own block lists.
TEST_F(Overlays, aPaintDuringAJobLeavesTheJobsBlocks)
{
    galvoLayer(1, 2, 0);
    KEntityPtr a = circle(10, 10), b = circle(100, 100);
    KLayerParameter::ins()->set_displayCutRange(true);
    KCuttingProcess &job = KCutter::ins()->cuttingProcess();
    // A list the overlay would not produce itself: the circles are too far apart for one block and
    // stand in reverse order. Any partitioning into the job's list would therefore show.
    job.galvoBlockList = {{b, a}};
    paint();
    ASSERT_EQ(job.galvoBlockList.size(), 1);
    EXPECT_EQ(job.galvoBlockList.first(), KEntityList({b, a}));
}

// Regression guard for the numbers drawn as one run of glyphs: the picture
// of each frame and number drawn alone, at positions that fall between pixels.
TEST_F(Overlays, blockNumbersAreTheNumbersDrawnOneByOne)
{
    galvoLayer(1, 2, 1);
    // Eight columns by five rows. A step of 23.7 mm is 47.4 px, which gives the fractional
    // positions.
    for (int i = 0; i < 40; ++i)
        circle(10 + 23.7 * (i % 8), 10 + 31.3 * (i / 8));
    KLayerParameter::ins()->set_displayCutRange(true);
    const QImage batched = paint();
    const KBlockFrames blocks = blockFramesNow();
    // Thirteen blocks bring in numbers of two digits.
    ASSERT_EQ(blocks.cutting.size(), 13);
    QImage alone(side, side, QImage::Format_RGB32);
    alone.fill(Qt::black);
    QPainter painter(&alone);
    painter.setTransform(QTransform(view.factor, 0, 0, -view.factor, view.offset.x(), view.offset.y()));
    // All frames come before the numbers, gray before white. Where they overlap the later colour
    // wins, so the order matters for an exact match.
    for (const auto &kind : {std::make_pair(blocks.cutting, gray), std::make_pair(blocks.splitting, white)}) {
        painter.setPen(cosmeticPen(kind.second, Qt::DotLine));
        for (const QRectF &frame : kind.first)
            painter.drawRect(frame);
    }
    // The numbers are placed in screen pixels, and the flipped y axis would draw them upside down.
    painter.resetTransform();
    painter.setPen(cosmeticPen(red));
    QFont font;
    font.setPointSize(14);
    painter.setFont(font);
    // Each kind is numbered from 1 on its own. The corner is left and bottom because QRectF's
    // bottom is the larger y, which is the upper edge with y up.
    for (const QVector<QRectF> &frames : {blocks.cutting, blocks.splitting})
        for (int i = 0; i < frames.size(); ++i)
            painter.drawStaticText(view.toScreen(QPointF(frames[i].left(), frames[i].bottom())),
                                   QStaticText(QString::number(i + 1)));
    painter.end();
    // Makes sure there are numbers to compare; two images without them could match as well.
    EXPECT_GT(count(alone, red), 300);
    EXPECT_EQ(alone, batched);
}

// As an entity under 5 px is drawn as one point, a block under 5 px on
// screen is one point at its upper left corner and has no number.
TEST_F(Overlays, aBlockUnderFivePixelsIsOnePointWithoutNumber)
{
    galvoLayer(1, 2, 0);
    add(new KEntityCircle(10, 10, 1, 0, false)); // 2 mm: 4 px
    add(new KEntityCircle(100, 100, 2, 0, false)); // 4 mm: 8 px
    KLayerParameter::ins()->set_displayCutRange(true);
    const QImage image = paint();
    // 8.99 mm gives 17.98 px and 11.01 mm gives 377.98 px, which toPoint rounds to (18, 378).
    const QPoint corner = view.toScreen({9 - 0.01, 11 + 0.01}).toPoint();
    EXPECT_EQ(QColor(image.pixel(corner)), gray);
    // Exactly one gray pixel in the 7 x 7 px around the corner rules out a small frame.
    EXPECT_EQ(count(image, gray, QRect(corner.x() - 3, corner.y() - 3, 7, 7)), 1);
    EXPECT_EQ(count(image, red, QRect(16, 360, 20, 25)), 0);
    EXPECT_GT(count(image, gray, column(98, 99, 101)), 1) << "the larger block is framed";
    EXPECT_GT(count(image, red, QRect(196, 196, 20, 25)), 3);
}

// The frames kept between repaints are the frames worked out afresh after
// every kind of change they are made of.
TEST_F(Overlays, keptFramesFollowEveryChangeTheyAreMadeOf)
{
    galvoLayer(1, 2, 1);
    KLayerParameter *layers = KLayerParameter::ins();
    layers->set_displayCutRange(true);
    // With 50 mm blocks a and b fit together, as do c and d, so changes of order, layer or size
    // can regroup them.
    KEntityPtr a = circle(10, 10), b = circle(40, 40), c = circle(100, 100), d = circle(130, 100);
    a->setGroupId(3);
    b->setGroupId(3);
    c->setGroupId(4);
    int order = 1;
    for (const KEntityPtr &x : {a, b, c, d})
        x->cutOrder = order++;
    // Declared outside the table because one change creates the entity and the next deletes it.
    KEntityPtr e;
    struct Change
    {
        const char *name;
        std::function<void()> apply;
    };
    // The changes build on each other and must keep their order: the deletion needs the added
    // entity, and the thaw needs the frozen layer. Switching the display off comes last, since
    // later changes to the blocks would not show.
    const Change changes[] = {
        {"entity added", [&] { (e = circle(20, 160))->setGroupId(4); }},
        {"entity deleted", [&] { doc()->removeEntity(e); }},
        {"group id", [&] { d->setGroupId(3); }},
        {"cut order", [&] {
             // c before a: the first block starts at c.
             c->cutOrder = 0;
         }},
        {"layer", [&] { b->setLayer(2); }},
        {"selection, only the selected cut", [&] {
             KUserSetting::ins()->set_onlyCutSelected(true);
             a->setFlag(KEntity::Selected, true);
             c->setFlag(KEntity::Selected, true);
         }},
        {"frozen layer", [&] { KEntity::setLayerFrozen(1, true); }},
        {"thawed and another selected", [&] {
             KEntity::setLayerFrozen(1, false);
             d->setFlag(KEntity::Selected, true);
         }},
        {"block size", [&] { layers->set_splitBlockWidth(20); }},
        {"splitting size", [&] { layers->set_s_splitBlockWidth(20); }},
        {"processing mode", [&] { galvoLayer(1, 0, 1); }},
        {"stop request", [&] { KCutter::ins()->cuttingProcess().stopRequest = true; }},
        {"display switched", [&] { layers->set_displayCutRange(false); }},
    };
    // One keeper lives through all the changes and is filled before the first, so frames it fails
    // to renew would be caught as stale.
    KOverlayKeeper kept;
    kept.groups();
    kept.blocks();
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        const KGroupFrames groupsBefore = groupFramesNow();
        const KBlockFrames blocksBefore = blockFramesNow();
        change.apply();
        const KGroupFrames groups = groupFramesNow();
        const KBlockFrames blocks = blockFramesNow();
        // Without a visible difference, a keeper that missed the change would still pass the
        // comparisons below.
        EXPECT_FALSE(groups == groupsBefore && blocks == blocksBefore) << "the change shows";
        EXPECT_TRUE(kept.groups() == groups);
        EXPECT_TRUE(kept.blocks() == blocks);
        // The second call asks again with nothing changed, so it checks what was kept rather than
        // what was just renewed.
        EXPECT_TRUE(kept.blocks() == blocks) << "and stays";
    }
    // The fixture's own reset covers the layer parameters, not this user setting, so it is
    // switched off by hand.
    KUserSetting::ins()->set_onlyCutSelected(false);
}

} // namespace
