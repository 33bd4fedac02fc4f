// What the view paints, layer by layer into a picture, its view transform and
// the three-point circle tool.
#include "visionfixture.h"

#include "logcapture.h"

#include <QPainter>

namespace {

// The view painted over an item of w x h on white.
QImage painted(KVisionView *view, int w = 720, int h = 540)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->paintView(&painter, QSizeF(w, h));
    return image;
}

// Pixels of the colour within the rectangle.
int countColour(const QImage &image, const QRect &area, QRgb colour)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return n;
}

const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), magenta = qRgb(255, 0, 255);

} // namespace

class VisionPaint : public VisionTest
{
protected:
    void SetUp() override
    {
        VisionTest::SetUp();
        view->setSize(QSizeF(720, 540));
        // A mid-grey picture of 1280 x 960 on every camera index.
        showPicture(writePicture("grey.png", 128, 96, [](int, int) { return 128; }));
        view->set_gamma(1);
        view->grabFrame(0);
        view->fitAll();
    }
    void result(int x, int y, int size, double angle = 0)
    {
        KVisionView::RecognitionResult r;
        r.point = QPoint(x, y);
        r.size = size;
        r.angle = angle;
        view->setRecognitionResult(r);
    }
};

TEST_F(VisionPaint, FitZoomPanAndTheRoundTripOfScreenAndWorld)
{
    EXPECT_DOUBLE_EQ(view->viewScale(), 0.5625);
    EXPECT_EQ(view->viewOffset(), QPointF(0, 0));
    // The point under the picture centre stays put while zooming.
    const QPointF centre(360, 270);
    const QPointF world = view->screenToWorld(centre);
    view->zoomIn(centre);
    EXPECT_NEAR(view->viewScale(), 0.5625 * 1.1, 1e-12);
    const QPointF back = view->worldToScreen(world);
    EXPECT_NEAR(back.x(), centre.x(), 1e-9);
    EXPECT_NEAR(back.y(), centre.y(), 1e-9);
    view->pan(QPointF(13, -7));
    const QPointF p(123.25, -456.5);
    const QPointF q = view->screenToWorld(view->worldToScreen(p));
    EXPECT_NEAR(q.x(), p.x(), 1e-9);
    EXPECT_NEAR(q.y(), p.y(), 1e-9);
    // Ten steps out from 0.15 stop at 0.1; in, at 100.
    while (view->viewScale() > 0.15)
        view->zoomOut(centre);
    for (int i = 0; i < 10; ++i)
        view->zoomOut(centre);
    EXPECT_DOUBLE_EQ(view->viewScale(), 0.1);
    for (int i = 0; i < 100; ++i)
        view->zoomIn(QPointF(5, 5));
    EXPECT_DOUBLE_EQ(view->viewScale(), 100);
    // An item without size falls back to 600 px across.
    view->setSize(QSizeF(0, 0));
    view->fitAll();
    EXPECT_DOUBLE_EQ(view->viewScale(), 600.0 / 1280);
}

TEST_F(VisionPaint, LayersOfTheSingleCameraView)
{
    // Picture, cross-hair, search range, verdict NG, mode text.
    view->set_rangeW(0.5);
    view->set_rangeH(0.5);
    QImage image = painted(view);
    EXPECT_EQ(qGray(image.pixel(600, 400)), 128); // the picture
    EXPECT_EQ(image.pixel(360, 100) & 0xffffff, red & 0xffffff); // vertical cross-hair line
    EXPECT_EQ(image.pixel(100, 270) & 0xffffff, red & 0xffffff); // horizontal one
    EXPECT_EQ(image.pixel(250, 135) & 0xffffff, blue & 0xffffff); // range (180, 135)..(540, 405)
    EXPECT_GT(countColour(image, QRect(100, 0, 40, 25), red), 20); // "NG"
    EXPECT_GT(countColour(image, QRect(10, 0, 80, 25), red), 20); // "取图识别"
    EXPECT_EQ(countColour(image, QRect(0, 0, 720, 540), green), 0);

    // A result: "OK" and its marker; type 3 shows no verdict.
    result(640, 480, 200);
    image = painted(view);
    EXPECT_EQ(countColour(image, QRect(100, 0, 40, 25), red), 0);
    EXPECT_GT(countColour(image, QRect(100, 0, 40, 25), green), 20);
    EXPECT_GT(countColour(image, QRect(410, 260, 15, 20), green), 0); // circle of radius 56 px about (360, 270)
    view->set_typeIndex(3);
    result(640, 480, 200);
    image = painted(view);
    EXPECT_EQ(countColour(image, QRect(100, 0, 40, 25), green), 0);
    view->set_typeIndex(0);
    result(0, 0, 0);
    EXPECT_GT(countColour(painted(view), QRect(100, 0, 40, 25), red), 20);

    // 200 px/mm x 11 mm exceeds 2000 px: no marker.
    view->set_cmRadius(11);
    result(640, 480, 200);
    image = painted(view);
    EXPECT_EQ(countColour(image, QRect(300, 200, 150, 150), green), 0);
    view->set_cmRadius(1);

    // Mode texts.
    view->set_refreshIndex(0);
    EXPECT_GT(countColour(painted(view), QRect(10, 0, 80, 25), red), 20);
    view->set_refreshIndex(2);
    EXPECT_EQ(countColour(painted(view), QRect(10, 0, 80, 25), red), 0);
}

TEST_F(VisionPaint, InformationOverlayAndRuler)
{
    view->set_showVisionInfo(true);
    view->set_pixelsPerMM(100);
    result(740, 380, 100, 12.5);
    QImage image = painted(view);
    EXPECT_EQ(view->informationText(), QStringLiteral("0.00% |1.00,1.00"));
    const int x = int(0.5625 * 740 + 80), y = int(0.5625 * 380 + 20);
    EXPECT_GT(countColour(image, QRect(x, y - 35, 150, 60), red), 50);
    // x = 0: no overlay.
    result(0, 380, 100);
    image = painted(view);
    EXPECT_EQ(countColour(image, QRect(80, y - 35, 150, 60), red), 0);

    // The ruler: a tick every 0.1 mm; none, and an end, at a tiny scale.
    view->set_hasRuler(true);
    view->set_pixelsPerMM(200);
    image = painted(view);
    const int t = int(200 * 0.1 * 0.5625);
    EXPECT_EQ(image.pixel(365, 270 + 10 * t) & 0xffffff, red & 0xffffff); // a millimetre tick, 20 long
    EXPECT_NE(image.pixel(375, 270 + 9 * t) & 0xffffff, red & 0xffffff); // a short one ends at 10
    view->set_pixelsPerMM(0.01);
    image = painted(view);
    EXPECT_NE(image.pixel(365, 280) & 0xffffff, red & 0xffffff);
}

TEST_F(VisionPaint, FourCameraView)
{
    view->set_showAllCamera(true);
    view->set_cameraIndex(3);
    result(640, 480, 200);
    const QImage image = painted(view);
    EXPECT_EQ(image.pixel(100, 270) & 0xffffff, magenta & 0xffffff);
    EXPECT_EQ(image.pixel(360, 100) & 0xffffff, magenta & 0xffffff);
    EXPECT_EQ(qGray(image.pixel(100, 100)), 128); // camera 0 has a picture
    EXPECT_EQ(image.pixel(600, 100) & 0xffffff, 0xffffff); // camera 1 none yet
    // The result drawn in camera 3's quarter about (540, 405).
    EXPECT_GT(countColour(image, QRect(480, 350, 120, 110), green), 10);
    EXPECT_EQ(countColour(image, QRect(0, 0, 360, 270), green), 0);
}

TEST_F(VisionPaint, OverlayPathsFollowTheMachinePosition)
{
    // The camera stands at (0, 0) (machine at 0, offset 0): a path through
    // the camera centre crosses the picture centre.
    view->set_rangeW(0.01);
    view->set_rangeH(0.01);
    view->drawPath({QPolygonF(QVector<QPointF> {QPointF(-1, -1), QPointF(1, 1)})});
    QImage image = painted(view);
    // (1 mm, 1 mm) is 200 px right of and above the centre: screen (472.5, 157.5).
    EXPECT_GT(countColour(image, QRect(420, 200, 20, 20), green), 0);
    view->drawPath({});
    EXPECT_EQ(countColour(painted(view), QRect(420, 200, 20, 20), green), 0);
}

TEST_F(VisionPaint, ThreePointCircle)
{
    view->set_enableThreePoinToCircle(true);
    view->detectStatus(1, QPointF(0, 10));
    view->detectStatus(2, QPointF(10, 0));
    EXPECT_EQ(view->listenState(), 1); // the dialog counts, not the view
    view->detectStatus(3, QPointF(0, -10));
    EXPECT_EQ(view->listenState(), 0);
    EXPECT_NEAR(view->genCirRadius(), 10, 1e-6);
    EXPECT_EQ(view->adjustRadius(), view->genCirRadius());
    EXPECT_NEAR(view->cirCenter().x(), 0, 1e-9);
    EXPECT_NEAR(view->cirCenter().y(), 0, 1e-9);
    // No verdict while the tool is on and nothing was found; the circle is drawn.
    const QImage image = painted(view);
    EXPECT_EQ(countColour(image, QRect(100, 0, 40, 25), red), 0);
    EXPECT_GT(countColour(image, QRect(0, 0, 20, 20), green), 0);

    // Collinear points: no circle, state 0.
    view->drawBackAll();
    EXPECT_EQ(view->listenState(), 1);
    EXPECT_EQ(view->genCirRadius(), 0);
    view->detectStatus(1, QPointF(1, 1));
    view->detectStatus(2, QPointF(2, 2));
    view->detectStatus(3, QPointF(3, 3));
    EXPECT_EQ(view->genCirRadius(), 0);
    EXPECT_EQ(view->listenState(), 0);

    // A point at (0, 0) counts as none picked: no fit, no state change.
    view->drawBackAll();
    view->set_listenState(3);
    view->detectStatus(1, QPointF(0, 0));
    view->detectStatus(2, QPointF(10, 0));
    view->detectStatus(3, QPointF(0, -10));
    EXPECT_EQ(view->genCirRadius(), 0);
    EXPECT_EQ(view->listenState(), 3);

    // Without a picture nothing is recorded and the tool starts over.
    showPicture(QString());
    view->set_cameraIndex(2);
    view->detectStatus(1, QPointF(5, 5));
    EXPECT_EQ(view->listenState(), 1);
    EXPECT_TRUE(view->circlePoints()[0].isNull());
}
