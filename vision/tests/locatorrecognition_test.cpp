// Recognition through the locator: the circle, cross and corner forms of the
// dispatcher on the view's frames, and the user-model and edge forms with the
// contour store's current model.
#include "locatorfixture.h"

#include "vision/kcontourview.h"
#include "vision/recognition/locatorrecognizers.h"

#include <QPainter>

class LocatorRecognition : public LocatorTest
{
protected:
    void SetUp() override
    {
        LocatorTest::SetUp();
        view->set_imgWidth(640);
        view->set_imgHeight(480);
        view->set_byHexsight(true);
    }
    // picture becomes the frame of camera 0 and is recognised.
    KVisionView::RecognitionResult recognise(const cv::Mat &picture)
    {
        const QString path = QDir::current().filePath(QStringLiteral("frame.png"));
        EXPECT_TRUE(toImage(picture).save(path));
        showPicture(path);
        view->grabFrame(0);
        view->recognize();
        return view->recognitionResult();
    }
    static KRecognitionSettings settings()
    {
        KRecognitionSettings s;
        s.imgWidth = 640;
        s.imgHeight = 480;
        return s;
    }
    // The arrow as the contour store holds it: outline, identify point last.
    static KCurrentModel arrowModel(const char *name, bool updated)
    {
        KCurrentModel model;
        model.name = QString::fromLatin1(name);
        model.updated = updated;
        model.outline = QPolygon({{0, 40}, {60, 0}, {60, 25}, {140, 25}, {140, 70}, {60, 55}, {60, 80}, {0, 40}});
        return model;
    }
};

TEST_F(LocatorRecognition, ACircleIsFoundUpToMaxRadius)
{
    view->set_typeIndex(0);
    view->set_pixelsPerMM(50);
    view->set_cmRadius(1.2); // 60 px radius
    const cv::Mat picture = canvas(640, 480, [](cv::Mat &m) { cv::circle(m, {330, 210}, 60, 255, cv::FILLED); });

    view->set_maxRadius(59);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(recognise(picture).size, 0);
        EXPECT_FALSE(modelFileExists("Circle"));
    }
    view->set_maxRadius(60);
    const KVisionView::RecognitionResult r = recognise(picture);
    EXPECT_NEAR(r.point.x(), 330, 1);
    EXPECT_NEAR(r.point.y(), 210, 1);
    EXPECT_NEAR(r.size, 120, 2); // the diameter
    EXPECT_NEAR(r.scale, 1, 0.02);
    EXPECT_TRUE(modelFileExists("Circle"));

    // The information overlay leads with the locator's score.
    view->set_showVisionInfo(true);
    QImage shown(640, 480, QImage::Format_ARGB32);
    QPainter painter(&shown);
    view->paintView(&painter, QSizeF(640, 480));
    painter.end();
    const float score = KAdapterHS::ins()->score();
    EXPECT_GT(score, 0.9);
    EXPECT_TRUE(view->informationText().startsWith(QString::number(score * 100.0, 'f', 2) + QStringLiteral("% |")))
        << qPrintable(view->informationText());
}

TEST_F(LocatorRecognition, ACrossTurnedCounterClockwiseReadsAPositiveAngle)
{
    view->set_typeIndex(1);
    view->set_pixelsPerMM(40);
    view->set_crossSize(3); // 120 px arm to arm
    view->set_crossRowWidth(0.5); // 20 px bars
    view->set_crossColWidth(0.5);
    const cv::Mat upright = canvas(640, 480, [](cv::Mat &m) {
        cv::rectangle(m, cv::Rect(260, 230, 120, 20), 255, cv::FILLED);
        cv::rectangle(m, cv::Rect(310, 180, 20, 120), 255, cv::FILLED);
    });
    for (const double turn : {0.0, 7.0, -7.0}) {
        SCOPED_TRACE(turn);
        const KVisionView::RecognitionResult r = recognise(turned(upright, turn, 320, 240));
        EXPECT_NEAR(r.point.x(), 320, 1);
        EXPECT_NEAR(r.point.y(), 240, 1);
        EXPECT_NEAR(r.angle, turn, 0.3);
        EXPECT_NEAR(r.size, 120, 2);
    }
    EXPECT_TRUE(modelFileExists("Cross"));
}

TEST_F(LocatorRecognition, AnUnknownCornerDirectionBuildsThe270DegreeCorner)
{
    view->set_typeIndex(4);
    view->set_directionL(7);
    recognise(canvas(640, 480, [](cv::Mat &) {}));
    EXPECT_TRUE(modelFileExists("standardShapeL270"));
    for (const char *other : {"standardShapeL0", "standardShapeL90", "standardShapeL180"})
        EXPECT_FALSE(modelFileExists(other)) << other;
}

// The locator reads pixel centres ((0, 0) is the middle of the top-left
// pixel): a circle and a cross drawn at a known place are found there to a
// fraction of a pixel, whatever the parity of the cross's bars.
TEST_F(LocatorRecognition, CircleAndCrossAreFoundAtTheirSubPixelCentre)
{
    KRecognitionSettings s = settings();
    s.pixelsPerMM = 1;
    KLocatorCache cache;
    auto located = [](const cv::Mat &picture) {
        std::vector<double> r;
        KAdapterHS::ins()->execute(toImage(picture), 90, 1, 1, r);
        return cv::Point2d(r[0], r[1]);
    };
    {
        SCOPED_TRACE("circle");
        s.cmRadius = 60;
        const cv::Mat picture = canvas(640, 480, [](cv::Mat &m) {
            cv::circle(m, cv::Point(cvRound(330.25 * 16), cvRound(210.75 * 16)), 60 * 16, 255, cv::FILLED, cv::LINE_AA,
                       4);
        });
        KRecognitionResult r;
        KLocatorExtras extras;
        locateCircle(picture, s, cache, r, extras);
        ASSERT_GT(r.size, 0);
        const cv::Point2d at = located(picture);
        EXPECT_NEAR(at.x, 330.25, 0.15);
        EXPECT_NEAR(at.y, 210.75, 0.15);
        // The result keeps what the locator found; the whole pixel is truncated.
        EXPECT_EQ(r.exact, at);
        EXPECT_EQ(r.point, cv::Point(int(at.x), int(at.y)));
    }
    struct Cross
    {
        int size, row, col; // px
        cv::Rect horizontal, vertical;
        cv::Point2d centre;
    };
    const Cross crosses[] = {
        {120, 20, 20, {260, 230, 120, 20}, {310, 180, 20, 120}, {319.5, 239.5}},
        {121, 21, 21, {260, 230, 121, 21}, {310, 180, 21, 121}, {320, 240}},
        {121, 20, 15, {260, 230, 121, 20}, {313, 180, 15, 121}, {320, 239.5}},
    };
    for (const Cross &c : crosses) {
        SCOPED_TRACE(testing::Message() << "cross " << c.size << " " << c.row << " " << c.col);
        s.crossSize = c.size;
        s.crossRowWidth = c.row;
        s.crossColWidth = c.col;
        const cv::Mat picture = canvas(640, 480, [&](cv::Mat &m) {
            cv::rectangle(m, c.horizontal, 255, cv::FILLED);
            cv::rectangle(m, c.vertical, 255, cv::FILLED);
        });
        KRecognitionResult r;
        locateCross(picture, s, cache, r);
        ASSERT_GT(r.size, 0);
        const cv::Point2d at = located(picture);
        EXPECT_NEAR(at.x, c.centre.x, 0.15);
        EXPECT_NEAR(at.y, c.centre.y, 0.15);
        EXPECT_EQ(r.exact, at);
    }
}

// Each corner model finds its own corner of a rectangle, upright and turned
// inside the locator's start range of +-10 degrees. A corner's arms slide
// along the rectangle's sides, so its scale is open; it must still be found.
TEST_F(LocatorRecognition, EachCornerDirectionFindsItsCornerOfARectangle)
{
    // The model pictures are 1000 px wide: the corner's arms need a picture
    // larger than the recognition tests' usual one.
    const int w = 1280, h = 960;
    const cv::Mat upright = canvas(w, h, [](cv::Mat &m) { cv::rectangle(m, cv::Rect(200, 150, 900, 700), 255, cv::FILLED); });
    const cv::Point2d centre(649.5, 499.5);
    // Pixel centres: the filled pixels 200..1099 put the sides at 199.5 and
    // 1099.5.
    const cv::Point2d corners[4] = {{199.5, 149.5}, {199.5, 849.5}, {1099.5, 849.5}, {1099.5, 149.5}};
    KRecognitionSettings s = settings();
    s.imgWidth = w;
    s.imgHeight = h;
    s.pixelsPerMM = 10;
    KLocatorCache cache;
    for (const double turn : {0.0, 6.0, -6.0}) {
        const cv::Mat picture = turned(upright, turn, centre.x, centre.y);
        const double c = std::cos(turn * CV_PI / 180), sn = std::sin(turn * CV_PI / 180);
        for (int direction = 0; direction < 4; ++direction) {
            SCOPED_TRACE(testing::Message() << "direction " << direction << ", turned " << turn);
            s.directionL = direction;
            // Counter-clockwise on screen, y down.
            const cv::Point2d d = corners[direction] - centre;
            const cv::Point2d expected = centre + cv::Point2d(c * d.x + sn * d.y, -sn * d.x + c * d.y);
            KRecognitionResult r;
            locateLShape(picture, s, cache, r);
            ASSERT_GT(r.size, 0);
            // The result point is truncated to whole pixels.
            EXPECT_NEAR(r.point.x, expected.x, 1);
            EXPECT_NEAR(r.point.y, expected.y, 1);
            EXPECT_NEAR(r.angle, turn, 0.3);
        }
    }
    EXPECT_EQ(cache.nameL, QStringLiteral("standardShapeL270"));
}

TEST_F(LocatorRecognition, AUserModelHitCarriesItsReferencePoints)
{
    saveArrowModel("arrow", {{100, 0}});
    saveArrowModel("plain");
    const cv::Mat frame = canvas(640, 480, [](cv::Mat &m) { drawArrow(m, {200, 240}); });
    const KRecognitionSettings s = settings();
    KLocatorCache cache;

    KRecognitionResult r;
    KLocatorExtras extras;
    locateModel(frame, s, cache, arrowModel("arrow", true), r, extras);
    EXPECT_NEAR(r.point.x, 200, 1);
    EXPECT_NEAR(r.point.y, 240, 1);
    EXPECT_NEAR(r.size, 141, 1); // the outline's larger side times the scale
    ASSERT_TRUE(extras.hasRefPoints && *extras.hasRefPoints);
    ASSERT_TRUE(extras.refPoints);
    ASSERT_EQ(extras.refPoints->size(), 1);
    EXPECT_NEAR(extras.refPoints->front().x(), 300, 0.5);

    // A model without points says so and leaves the last points alone; the
    // size stays from the last painted outline.
    extras = {};
    locateModel(frame, s, cache, arrowModel("plain", false), r, extras);
    EXPECT_NEAR(r.size, 141, 1);
    EXPECT_TRUE(extras.hasRefPoints && !*extras.hasRefPoints);
    EXPECT_FALSE(extras.refPoints);

    // A name that leaves the vision folder loads nothing, so nothing is found.
    saveArrowModel("x");
    QDir().mkpath(QStringLiteral("../x"));
    locateModel(frame, s, cache, arrowModel("../x", false), r, extras);
    EXPECT_EQ(r.size, 0);
}

TEST_F(LocatorRecognition, AnEdgeRunWithoutALineReportsNotFound)
{
    saveArrowModel("arrow");
    view->set_finderPolarMode(2);
    ASSERT_TRUE(KLineFinderHS::ins()->applyParameters());
    KLineFinderHS::ins()->setTool(140, -7.5, 20, 40, 0);
    const KRecognitionSettings s = settings();
    KLocatorCache cache;
    KRecognitionResult r;
    KLocatorExtras extras;

    const cv::Mat whole = canvas(640, 480, [](cv::Mat &m) { drawArrow(m, {200, 240}); });
    locateEdge(whole, s, cache, arrowModel("arrow", true), r, extras);
    EXPECT_NEAR(r.point.x, 200, 1);
    EXPECT_NEAR(r.point.y, 240, 1);
    EXPECT_GT(r.size, 0);
    ASSERT_TRUE(extras.edgeLine);
    EXPECT_NEAR((*extras.edgeLine)[0], 340.5, 1);

    // The shaft drawn 30 px longer: its end leaves the tool, the rest of the
    // model is still found (at a looser tolerance), the edge is not.
    const cv::Mat longer = canvas(640, 480, [](cv::Mat &m) {
        drawArrow(m, {200, 240});
        cv::rectangle(m, cv::Rect(340, 225, 30, 46), 255, cv::FILLED);
    });
    KRecognitionSettings loose = s;
    loose.tolerance = 30;
    extras = {};
    locateEdge(longer, loose, cache, arrowModel("arrow", false), r, extras);
    EXPECT_EQ(r.size, 0);
    EXPECT_FALSE(extras.edgeLine);
    std::vector<double> direct;
    KLineFinderHS::ins()->find(modelfiles::modelFile(QStringLiteral("arrow")), toImage(longer), 70, 1, 1, direct);
    EXPECT_NEAR(direct[0], 200, 0.5); // the model, without its edge
    EXPECT_EQ(direct[4], 0);
}

// The dispatcher hands the contour store's current model to the locator and
// shows the hit's reference points through the view.
TEST_F(LocatorRecognition, TheViewShowsTheCurrentModelsReferencePoints)
{
    saveArrowModel("arrow", {{100, 0}, {0, 20}});
    saveArrowModel("plain");
    KContourView *store = KContourView::ins();
    view->set_typeIndex(2);
    const cv::Mat frame = canvas(640, 480, [](cv::Mat &m) { drawArrow(m, {200, 240}); });

    store->set_currentName(QStringLiteral("arrow"));
    KVisionView::RecognitionResult r = recognise(frame);
    EXPECT_TRUE(view->hasRefPInResult());
    ASSERT_EQ(r.refPoints.size(), 2);
    EXPECT_NEAR(r.refPoints[1].y(), 260, 0.5);

    store->set_currentName(QStringLiteral("plain"));
    r = recognise(frame);
    EXPECT_FALSE(view->hasRefPInResult());
    EXPECT_EQ(r.refPoints.size(), 2); // the last hit's points stay

    store->set_currentName(QString());
}
