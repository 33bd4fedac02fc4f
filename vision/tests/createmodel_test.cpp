/*
 * Drives the model editor the way a user would, with mouse and wheel events on a drawn ring whose
 * centre and radii are known, and checks the resulting outline against that geometry. A test
 * usually drags a box to get an outline, then erases, restores, picks the identify point, saves or
 * closes. Positions are chosen in picture pixels and turned into window points through the
 * editor's current scale and offset. Replies to message boxes and name prompts are scripted in
 * answers, and saved contours are read back from store. The model number and the vision view
 * outlive a single test, so tests compare the number relatively and put the view's setting back.
 */
#include "contourfixture.h"

#include "vision/kcreatemodel.h"
#include "vision/kvisionview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QWheelEvent>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace {

constexpr int pictureWidth = 400;
constexpr int pictureHeight = 300;
// The ring spans x 120.5 to 240.5 and y 80.5 to 200.5. The box from (90, 50) to (270, 230) used in
// most tests therefore clears it by about 30 pixels on every side.
const QPointF ringCentre(180.5, 140.5); // px
constexpr double ringOuter = 60; // px, radius
constexpr double ringInner = 35; // px, radius

// A dark ring mark on a light ground, as the camera shows one.
QImage renderedMark()
{
    QImage image(pictureWidth, pictureHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Hard edges leave only black and white pixels, so the outline does not hang on a threshold
    // between greys, and every picture format can hold the image without loss.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(ringCentre, ringOuter, ringOuter);
    // The order matters: the white disc is painted over the black one and leaves the ring.
    painter.setBrush(Qt::white);
    painter.drawEllipse(ringCentre, ringInner, ringInner);
    painter.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// button is the one that changed and held is the state afterwards, as Qt reports them: a press
// carries its button in both, a move has no button, a release no longer holds it. sendEvent
// delivers at once, so the editor has reacted when this returns.
void send(QWidget &w, QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// A left-button stroke through window points.
void stroke(QWidget &w, const QVector<QPoint> &path)
{
    // The path must have at least one point. A single point gives press, move and release on the
    // same spot, which serves as a click.
    send(w, QEvent::MouseButtonPress, path.first(), Qt::LeftButton, Qt::LeftButton);
    for (const QPoint &p : path)
        send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, path.last(), Qt::LeftButton, Qt::NoButton);
}

void wheel(QWidget &w, const QPoint &at, int delta)
{
    // A delta of 120 is one notch of a common wheel. The pixel delta stays empty, so the editor
    // has only the angle to go by.
    QWheelEvent event(at, w.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QPoint ellipseCentre(const QPolygon &points)
{
    std::vector<cv::Point> list;
    for (const QPoint &p : points)
        list.emplace_back(p.x(), p.y());
    // fitEllipse needs at least five points. The centre is truncated, not rounded, so (180.9,
    // 140.2) gives (180, 140); the test compares it for equality with the editor's identify point.
    const cv::RotatedRect e = cv::fitEllipse(list);
    return QPoint(int(e.center.x), int(e.center.y));
}

QPushButton *button(QWidget &w, const QString &text)
{
    for (QPushButton *b : w.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

// Adds mouse drawing in picture coordinates to the contour store fixture, from which the tests
// also take answers and store.
class CreateModelTest : public ContourStoreTest
{
protected:
    // Draws the box between two picture points with the mouse.
    void drawBox(KCreateModel &editor, QPoint from, QPoint to)
    {
        // The tool is set on each call, so a box can be drawn whatever tool was used before.
        editor.setTool(KCreateModel::Box);
        stroke(editor, {at(editor, from), at(editor, (from + to) / 2), at(editor, to)});
    }
    // The window point on picture point p: mapped and rounded up, so that it maps back to p.
    static QPoint at(const KCreateModel &editor, QPoint p)
    {
        // At the opening scale of 565/300 and offset (0, 35), picture x = 90 falls on 169.5 and
        // becomes 170, which maps back to 90.27 and truncates to 90; rounding down to 169 would
        // give 89. This holds while the scale is at least 1, since rounding up then moves less
        // than one picture pixel.
        return QPoint(int(std::ceil(p.x() * editor.scale() + editor.pictureOffset().x())),
                      int(std::ceil(p.y() * editor.scale() + editor.pictureOffset().y())));
    }
};

TEST_F(CreateModelTest, TheWindowOpensOnThePictureWithItsControls)
{
    KCreateModel editor(renderedMark());
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("创建模型"));
    EXPECT_EQ(editor.size(), QSize(800, 600));
    EXPECT_EQ(editor.windowModality(), Qt::ApplicationModal);
    // 565 is the window height of 600 less the 35 above the picture. At that scale the width is
    // about 753 and fits into 800.
    EXPECT_DOUBLE_EQ(editor.scale(), 565.0 / pictureHeight);
    EXPECT_EQ(editor.pictureOffset(), QPoint(0, 35));
    auto *tabs = editor.findChild<QTabBar *>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("设置识别点"));
    tabs->setCurrentIndex(2);
    EXPECT_EQ(editor.tool(), int(KCreateModel::Restore));
    EXPECT_NE(button(editor, "重置"), nullptr);
    EXPECT_NE(button(editor, "保存"), nullptr);
}

// The outline is the ring's two edges, whichever corner the box starts at,
// and the identify point lands on the ring's centre.
TEST_F(CreateModelTest, ABoxDrawnEitherWayGivesTheRingsOutline)
{
    const QPoint a(90, 50), b(270, 230);
    QPolygon first;
    // Down to the right, up to the left, and from the top right corner down to the left. All three
    // must be normalised to the same rectangle, whose corners QRect counts as inside.
    for (const auto &corners : {std::make_pair(a, b), std::make_pair(b, a), std::make_pair(QPoint(270, 50), QPoint(90, 230))}) {
        KCreateModel editor(renderedMark());
        drawBox(editor, corners.first, corners.second);
        EXPECT_EQ(editor.selectionBox(), QRect(a, b));
        const QPolygon outline = editor.outline();
        // The two circles measure about 597 pixels around. An outline with diagonal steps has
        // fewer points, so the bound is set well below that.
        ASSERT_GT(outline.size(), 300);
        for (const QPoint &p : outline) {
            const double r = distance(p, ringCentre);
            EXPECT_TRUE(std::abs(r - ringOuter) < 2 || std::abs(r - ringInner) < 2) << p.x() << "," << p.y();
        }
        EXPECT_LE(distance(editor.identifyPoint(), ringCentre), 1.0);
        // The first pass supplies the reference; the others must match it in the order of points
        // too.
        if (first.isEmpty())
            first = outline;
        else
            EXPECT_EQ(outline, first);
    }
}

// Points on the box's border or next to it are the box's, not the mark's:
// a box through the ring cuts its outline open there.
TEST_F(CreateModelTest, PointsWithinAPixelOfTheBoxAreDropped)
{
    KCreateModel editor(renderedMark());
    const QRect box(QPoint(100, 60), QPoint(200, 230)); // its right side crosses the ring
    drawBox(editor, box.topLeft(), box.bottomRight());
    const QPolygon outline = editor.outline();
    ASSERT_FALSE(outline.isEmpty());
    int nearRight = 0;
    for (const QPoint &p : outline) {
        EXPECT_TRUE(box.left() + 1 < p.x() && p.x() < box.right() - 1) << p.x();
        EXPECT_TRUE(box.top() + 1 < p.y() && p.y() < box.bottom() - 1) << p.y();
        // With the right side at 200 the last column allowed is 198. Points found there show that
        // the trimming takes no more than it should.
        nearRight += p.x() == box.right() - 2;
        const double r = distance(p, ringCentre);
        EXPECT_TRUE(std::abs(r - ringOuter) < 2 || std::abs(r - ringInner) < 2) << "no point of the box's own edge";
    }
    EXPECT_GT(nearRight, 0) << "the ring's edges run up to the cut";

    // QRect counts both corners, so 110 to 119 is 10 wide and 80 to 89 is 10 high. The editor
    // still holds the outline of the large box, which the small one must clear.
    for (const QRect small : {QRect(QPoint(110, 80), QPoint(119, 200)), QRect(QPoint(110, 80), QPoint(250, 89))}) {
        drawBox(editor, small.topLeft(), small.bottomRight());
        EXPECT_TRUE(editor.outline().isEmpty()) << "a box of 10 pixels or less takes nothing";
    }
}

TEST_F(CreateModelTest, TheBrushErasesAndRestoresAndTheIdentifyPointFollows)
{
    KCreateModel editor(renderedMark());
    drawBox(editor, QPoint(90, 50), QPoint(270, 230));
    const QPolygon whole = editor.outline();

    // A vertical stroke down the ring's right side.
    editor.setTool(KCreateModel::Erase);
    // The steps are 4 picture pixels and the brush radius of 15 window pixels is about 8 picture
    // pixels, so neighbouring positions overlap along the stroke.
    QVector<QPoint> down;
    for (int y = 80; y <= 200; y += 4)
        down << at(editor, QPoint(int(ringCentre.x() + ringOuter), y));
    stroke(editor, down);
    const QPolygon left = editor.outline();
    ASSERT_FALSE(editor.erased().isEmpty());
    // Erasing moves points to the erased list and loses none, which is what lets the Restore brush
    // bring them back.
    EXPECT_EQ(left.size() + editor.erased().size(), whole.size());
    const float r = float(15 / editor.scale());
    // The extra pixel allows for the brush centre being truncated to whole picture pixels.
    for (const QPoint &p : editor.erased())
        EXPECT_LT(std::abs(p.x() - (ringCentre.x() + ringOuter)), r + 1) << "only points under the brush";
    EXPECT_EQ(editor.identifyPoint(), ellipseCentre(left));

    editor.setTool(KCreateModel::Restore);
    stroke(editor, down);
    EXPECT_TRUE(editor.erased().isEmpty());
    QPolygon back = editor.outline();
    QPolygon sortedWhole = whole;
    const auto byPosition = [](const QPoint &a, const QPoint &b) { return std::make_pair(a.x(), a.y()) < std::make_pair(b.x(), b.y()); };
    // Restored points need not return to their old places in the list, so both polygons are sorted
    // and only their points are compared.
    std::sort(back.begin(), back.end(), byPosition);
    std::sort(sortedWhole.begin(), sortedWhole.end(), byPosition);
    EXPECT_EQ(back, sortedWhole);

    // The identify point by a click.
    editor.setTool(KCreateModel::Identify);
    stroke(editor, {at(editor, QPoint(30, 40))});
    EXPECT_EQ(editor.identifyPoint(), QPoint(30, 40));
}

TEST_F(CreateModelTest, WheelZoomKeepsThePointUnderTheCursorAndStopsAtItsLimits)
{
    KCreateModel editor(renderedMark());
    const QPoint cursor(300, 250);
    const QPoint under = editor.toPicture(cursor);
    wheel(editor, cursor, 120);
    // One notch multiplies the scale by 1.1, here from about 1.883 to 2.072.
    EXPECT_DOUBLE_EQ(editor.scale(), 565.0 / pictureHeight * 1.1);
    EXPECT_LE(std::abs(editor.toPicture(cursor).x() - under.x()), 1) << "within the truncation";
    EXPECT_LE(std::abs(editor.toPicture(cursor).y() - under.y()), 1);
    // A hundred notches of 1.1 would enlarge more than 13000 times, so the scale must stop at the
    // limit and sit on it exactly. Twice as many notches go down, to cross the whole range from
    // the top.
    for (int i = 0; i < 100; ++i)
        wheel(editor, cursor, 120);
    EXPECT_DOUBLE_EQ(editor.scale(), KCreateModel::maxScale);
    for (int i = 0; i < 200; ++i)
        wheel(editor, cursor, -120);
    EXPECT_DOUBLE_EQ(editor.scale(), KCreateModel::minScale);

    // A right click pans the pressed point to the window's centre.
    KCreateModel panned(renderedMark());
    const QPoint pressed(100, 200);
    const QPoint picturePoint = panned.toPicture(pressed);
    send(panned, QEvent::MouseButtonPress, pressed, Qt::RightButton, Qt::RightButton);
    // The offset moves by the way from (100, 200) to (400, 300), from (0, 35) to (300, 135), and
    // the scale stays.
    EXPECT_EQ(panned.pictureOffset(), QPoint(0, 35) + QPoint(400, 300) - pressed);
    EXPECT_LE(std::abs(panned.toPicture(QPoint(400, 300)).x() - picturePoint.x()), 1);
    EXPECT_LE(std::abs(panned.toPicture(QPoint(400, 300)).y() - picturePoint.y()), 1);
}

TEST_F(CreateModelTest, SavingStoresTheOutlineShiftedWithTheIdentifyPointLast)
{
    KCreateModel empty(renderedMark());
    button(empty, "保存")->click();
    EXPECT_EQ(answers.boxes, QStringList({"没有轮廓"}));
    EXPECT_TRUE(answers.proposed.isEmpty()) << "no name is asked for";

    // Earlier saves may have raised the number, so everything below is relative to n.
    const unsigned n = KCreateModel::nextModelNumber();
    KCreateModel editor(renderedMark());
    editor.show();
    drawBox(editor, QPoint(90, 50), QPoint(270, 230));
    const QPolygon outline = editor.outline();
    const QPoint identify = editor.identifyPoint();

    // Declined: nothing stored, the number stays, the window keeps its work.
    answers.keepProposed = false;
    answers.name.clear();
    button(editor, "保存")->click();
    // value returns an empty string when nothing was proposed, so the check fails instead of
    // reading past the list.
    EXPECT_EQ(answers.proposed.value(0), QStringLiteral("custom%1").arg(n));
    EXPECT_EQ(KCreateModel::nextModelNumber(), n);
    EXPECT_EQ(editor.outline(), outline);
    EXPECT_TRUE(editor.isVisible());

    answers.keepProposed = true;
    button(editor, "保存")->click();
    EXPECT_EQ(answers.proposed.value(1), QStringLiteral("custom%1").arg(n));
    EXPECT_EQ(KCreateModel::nextModelNumber(), n + 1);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(store->currentName(), QStringLiteral("custom%1").arg(n));
    const QPolygon stored = store->loadContour(store->currentName());
    ASSERT_EQ(stored.size(), outline.size() + 1);
    QPolygon all = outline;
    all << identify;
    // The identify point counts in the bounding box, so a point set outside the outline would not
    // be stored with negative coordinates. Here the outline begins near (121, 81) and the centre
    // is near (180, 140), so the last stored point is about (60, 60).
    const QPoint shift = all.boundingRect().topLeft();
    EXPECT_EQ(stored.boundingRect().topLeft(), QPoint(0, 0));
    EXPECT_EQ(stored.last(), identify - shift);
    EXPECT_EQ(stored.first(), outline.first() - shift);

    KCreateModel next(renderedMark());
    drawBox(next, QPoint(90, 50), QPoint(270, 230));
    EXPECT_TRUE(next.save());
    EXPECT_EQ(answers.proposed.last(), QStringLiteral("custom%1").arg(n + 1));
}

TEST_F(CreateModelTest, ClosingWithAnOutlineAsksFirst)
{
    KCreateModel editor(renderedMark());
    editor.show();
    EXPECT_TRUE(editor.close()) << "nothing to lose: no question";
    EXPECT_TRUE(answers.boxes.isEmpty());

    // The accepted close hid the window, so it is shown again before the next attempt.
    editor.show();
    drawBox(editor, QPoint(90, 50), QPoint(270, 230));
    answers.answer = QMessageBox::No;
    EXPECT_FALSE(editor.close());
    EXPECT_EQ(answers.boxes, QStringList({"确定放弃创建吗"}));
    EXPECT_TRUE(editor.isVisible());
    answers.answer = QMessageBox::Yes;
    EXPECT_TRUE(editor.close());
}

// Every picture format gives the editor the same grey picture to work on.
TEST_F(CreateModelTest, PicturesOfEveryDepthGiveTheSameOutline)
{
    const QImage grey = renderedMark();
    KCreateModel reference(grey);
    // frame takes the box directly in picture pixels, without mouse events or rounding through the
    // window.
    reference.frame(QRect(QPoint(90, 50), QPoint(270, 230)));
    ASSERT_FALSE(reference.outline().isEmpty());
    const QImage::Format formats[] = {QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_RGB16,
                                      QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32,
                                      QImage::Format_RGBA8888, QImage::Format_RGBA64};
    for (const QImage::Format format : formats) {
        // A picture of another kind first, so that nothing of it carries over.
        KCreateModel other(QImage(50, 40, QImage::Format_Grayscale8));
        KCreateModel editor(grey.convertToFormat(format));
        editor.frame(QRect(QPoint(90, 50), QPoint(270, 230)));
        EXPECT_EQ(editor.outline(), reference.outline()) << "format " << int(format);
        EXPECT_EQ(editor.identifyPoint(), reference.identifyPoint()) << "format " << int(format);
    }
}

TEST_F(CreateModelTest, TheVisionViewKeepsOneEditorWhileTheLocatorIsOff)
{
    KVisionView *view = KVisionView::ins();
    // The view is a shared object; its setting is kept here and put back at the end for later
    // tests.
    const bool before = view->byHexsight();
    view->set_byHexsight(false);
    const auto editors = [] {
        int open = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            open += qobject_cast<KCreateModel *>(w) != nullptr && w->isVisible();
        return open;
    };
    view->createModel();
    view->createModel();
    // No event loop runs in the test, so pending deletions are carried out by hand. An editor that
    // was replaced would otherwise still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editors(), 1);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<KCreateModel *>(w))
            w->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view->set_byHexsight(before);
}
