// The locator adapter: model side, settings, builds, loads and runs on drawn
// pictures, with the result entries the recognizers read.
#include "locatorfixture.h"

#include <cmath>

// Drives the adapter singleton from settings to results: the view's values reach the locator
// through applyParameters, a model is built or saved and then loaded by name, and execute writes
// what it finds into a vector of 100 numbers. Entries 0 and 1 hold the position, 3 the scale, 4
// the number of reference points, and their x, y pairs start at 5. Settings, the loaded model and
// the hit-or-miss state live on in the singleton between calls, so the order of calls within a
// test matters.
TEST(LocatorAdapter, ModelSideFollowsThePixelCount)
{
    // The pairs sit on both sides of a step: 1999999 pixels still give 1000 while 2000000 give
    // 2000, so a limit belongs to the larger side.
    const struct
    {
        qint64 pixels;
        int side;
    } cases[] = {{1999999, 1000}, {2000000, 2000}, {7999999, 2000}, {8000000, 4000}};
    for (const auto &c : cases)
        EXPECT_EQ(KAdapterHS::modelSideFor(c.pixels), c.side) << c.pixels;
}

TEST_F(LocatorTest, SettingsAreCheckedBeforeTheLocatorTakesThem)
{
    KAdapterHS *adapter = KAdapterHS::ins();
    const struct
    {
        const char *what;
        std::function<void(KVisionView *)> edit;
        // What the second applyParameters must return; false does not mean that nothing was
        // changed, see the row with angle 181.
        bool accepted;
        std::function<void(const KAdapterHS::LocatorSettings &before, const KAdapterHS::LocatorSettings &after)> check;
    } cases[] = {
        {"the widest scale range", [](KVisionView *v) { v->set_hsMinscaleRatio(0.1); v->set_hsMaxscaleRatio(10); }, true,
         [](const KAdapterHS::LocatorSettings &, const KAdapterHS::LocatorSettings &s) {
             EXPECT_EQ(s.minimumScale, 0.1);
             EXPECT_EQ(s.maximumScale, 10);
         }},
        {"minimum above maximum sets no scale",
         [](KVisionView *v) { v->set_hsMinscaleRatio(1.3); v->set_hsMaxscaleRatio(1.2); }, false,
         [](const KAdapterHS::LocatorSettings &b, const KAdapterHS::LocatorSettings &s) {
             // Both values are within the limits on their own; the pair is refused as a whole, so
             // neither half may reach the locator.
             EXPECT_EQ(s.minimumScale, b.minimumScale);
             EXPECT_EQ(s.maximumScale, b.maximumScale);
         }},
        {"a fixed scale of 10", [](KVisionView *v) { v->set_enableScaleFactor(true); v->set_userScaleFactor(10); }, true,
         [](const KAdapterHS::LocatorSettings &, const KAdapterHS::LocatorSettings &s) {
             EXPECT_TRUE(s.nominalScaleEnabled);
             EXPECT_EQ(s.nominalScale, 10);
         }},
        {"a fixed scale of 10.5", [](KVisionView *v) { v->set_enableScaleFactor(true); v->set_userScaleFactor(10.5); },
         false, [](const KAdapterHS::LocatorSettings &b, const KAdapterHS::LocatorSettings &s) { EXPECT_EQ(s.nominalScale, b.nominalScale); }},
        {"angle 181 refused after the fixed angle was enabled",
         [](KVisionView *v) { v->set_enableFixAngle(true); v->set_userAngle(181); }, false,
         [](const KAdapterHS::LocatorSettings &b, const KAdapterHS::LocatorSettings &s) {
             // The switch is taken before the angle is checked, so a refusal leaves the fixed
             // angle enabled with its earlier value.
             EXPECT_TRUE(s.nominalRotationEnabled);
             EXPECT_EQ(s.nominalRotation, b.nominalRotation);
         }},
        {"the full turn as range", [](KVisionView *v) { v->set_hsMinAngle(-180); v->set_hsMaxAngle(180); }, true,
         [](const KAdapterHS::LocatorSettings &, const KAdapterHS::LocatorSettings &s) {
             EXPECT_FALSE(s.nominalRotationEnabled);
             EXPECT_EQ(s.minimumRotation, -180);
             EXPECT_EQ(s.maximumRotation, 180);
         }},
        {"levels and polarity", [](KVisionView *v) {
             v->set_locatorLevel(3);
             v->set_recognizeLevel(7);
             v->set_polarityIndex(2);
         },
         true,
         [](const KAdapterHS::LocatorSettings &, const KAdapterHS::LocatorSettings &s) {
             EXPECT_EQ(s.positioningLevel, 3);
             EXPECT_EQ(s.recognitionLevel, 7);
             EXPECT_EQ(s.polarity, 2);
         }},
        {"polarity 4 keeps the one before", [](KVisionView *v) { v->set_polarityIndex(4); }, true,
         [](const KAdapterHS::LocatorSettings &b, const KAdapterHS::LocatorSettings &s) { EXPECT_EQ(s.polarity, b.polarity); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        view->restoreDefaults();
        // The baseline polarity 1 differs from the 0 set in the view afterwards. The row with
        // polarity 4 therefore passes only if the adapter keeps its own 1, not if it falls back to
        // 0 or reads the view's 0.
        view->set_polarityIndex(1);
        ASSERT_TRUE(adapter->applyParameters());
        // A copy, so the second applyParameters cannot alter what the rows compare against.
        const KAdapterHS::LocatorSettings before = adapter->locatorSettings();
        view->set_polarityIndex(0);
        c.edit(view);
        EXPECT_EQ(adapter->applyParameters(), c.accepted);
        c.check(before, adapter->locatorSettings());
    }

    // The start-up check and the dialog's button tell the operator.
    view->restoreDefaults();
    // 20 lies above the start maximum of 10 degrees, which makes the range invalid for both checks
    // below.
    view->set_hsMinAngle(20);
    adapter->checkParameters();
    view->applyHsParas();
    view->restoreDefaults();
    view->applyHsParas();
    EXPECT_EQ(dialogs.boxes, QStringList({"视觉参数不合法!", "参数不合法!", "应用成功!"}));
    EXPECT_EQ(adapter->score(), 0);
}

TEST_F(LocatorTest, ASizeZeroShapeBuildsAndSavesNothing)
{
    KAdapterHS::ins()->buildShapeModel(QStringLiteral("Circle"), KAdapterHS::Circle, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("模型尺寸不能为0!")));
    EXPECT_FALSE(modelFileExists("Circle"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("currentModel.png")));

    // The same name with a real size writes both files, which shows that the size alone stopped
    // the first build.
    KAdapterHS::ins()->buildShapeModel(QStringLiteral("Circle"), KAdapterHS::Circle, 100);
    EXPECT_TRUE(modelFileExists("Circle"));
    EXPECT_TRUE(QFile::exists(QStringLiteral("currentModel.png")));
}

TEST_F(LocatorTest, RunsFillTheResultAndLogOncePerRunOfMisses)
{
    KAdapterHS *adapter = KAdapterHS::ins();
    // A circle of radius 100 px in the model is found as one of radius 90.
    adapter->buildShapeModel(QStringLiteral("Circle"), KAdapterHS::Circle, 100);
    adapter->loadModel(QStringLiteral("Circle"));
    const QImage hit = toImage(canvas(640, 480, [](cv::Mat &m) { cv::circle(m, {150, 120}, 90, 255, cv::FILLED); }));
    const QImage miss = toImage(canvas(640, 480, [](cv::Mat &) {}));

    std::vector<double> result;
    adapter->execute(miss, 90, 1, 1, result);
    // An empty vector is grown to 100 zeros even when nothing is found.
    EXPECT_EQ(result, std::vector<double>(100, 0.0)); // a fresh miss

    result.clear();
    adapter->execute(hit, 90, 1, 1, result);
    ASSERT_EQ(result.size(), 100u);
    EXPECT_NEAR(result[0], 150, 0.5);
    EXPECT_NEAR(result[1], 120, 0.5);
    // The scale is found size over model size: 90 / 100 = 0.9.
    EXPECT_NEAR(result[3], 0.9, 0.01);
    EXPECT_EQ(result[4], 0);
    EXPECT_GT(adapter->score(), 0.9);

    // A miss keeps what the vector held; the first one after a hit is logged.
    log.clear();
    // The vector is deliberately not cleared here. Callers that reuse one must clear it first, or
    // an old hit reads like a new one.
    adapter->execute(miss, 90, 1, 1, result);
    adapter->execute(miss, 90, 1, 1, result);
    EXPECT_NEAR(result[0], 150, 0.5);
    adapter->execute(hit, 90, 1, 1, result);
    adapter->execute(miss, 90, 1, 1, result);
    // Of the three misses the second follows another miss and stays silent; the hit in between
    // lets the third be logged again.
    EXPECT_EQ(log.count(QStringLiteral("识别失败!")), 2);

    // The tool is the centred share of the image: a quarter leaves the circle's centre out.
    result.clear();
    // A quarter of 640 x 480 is 160 x 120 about the middle, x 240 to 400 and y 180 to 300, while
    // the circle's centre is at (150, 120).
    adapter->execute(hit, 90, 0.25, 0.25, result);
    EXPECT_EQ(result[3], 0);
}

TEST_F(LocatorTest, ReferencePointsComeWithTheHitUpToTheResultsRoom)
{
    KAdapterHS *adapter = KAdapterHS::ins();
    const QImage picture = toImage(canvas(640, 480, [](cv::Mat &m) { drawArrow(m, {200, 240}); }));

    saveArrowModel("two", {{10, 0}, {0, -20}});
    adapter->loadModel(QStringLiteral("two"));
    std::vector<double> result;
    adapter->execute(picture, 90, 1, 1, result);
    ASSERT_EQ(result[4], 2);
    EXPECT_NEAR(result[0], 200, 0.5);
    EXPECT_NEAR(result[1], 240, 0.5);
    // Point i lies at entries 5 + 2i and 6 + 2i, in picture coordinates: tip (200, 240) plus
    // offset (10, 0) gives (210, 240).
    EXPECT_NEAR(result[5], 210, 0.5);
    EXPECT_NEAR(result[6], 240, 0.5);
    EXPECT_NEAR(result[7], 200, 0.5);
    // Offsets count y downwards like the picture, so -20 lands above the tip at 220.
    EXPECT_NEAR(result[8], 220, 0.5);
    EXPECT_EQ(result[9], 0);

    // 48 points: the first 47 fill entries 5 to 98, the last one is logged.
    std::vector<cv::Point2d> many;
    for (int i = 0; i < 48; ++i)
        many.emplace_back(i, 1);
    saveArrowModel("many", many);
    adapter->loadModel(QStringLiteral("many"));
    result.clear();
    adapter->execute(picture, 90, 1, 1, result);
    ASSERT_EQ(result.size(), 100u);
    EXPECT_EQ(result[4], 47);
    // The 47th point has i = 46, so its x is at 5 + 92 = 97. A 48th would need entries 99 and 100,
    // one past the end.
    EXPECT_NEAR(result[97], 200 + 46, 0.5);
    EXPECT_EQ(result[99], 0);
    EXPECT_TRUE(log.contains(QStringLiteral("48 个参考点")));
}

// Regression: a model that failed to load left the one before in the locator,
// which was then found in its place.
TEST_F(LocatorTest, AFailedLoadLeavesNoModelToFind)
{
    KAdapterHS *adapter = KAdapterHS::ins();
    saveArrowModel("arrow");
    const QImage picture = toImage(canvas(640, 480, [](cv::Mat &m) { drawArrow(m, {200, 240}); }));
    std::vector<double> result;
    adapter->loadModel(QStringLiteral("arrow"));
    adapter->execute(picture, 90, 1, 1, result);
    // Proves that the arrow can be found in this picture, so a zero scale below comes from the
    // failed load.
    ASSERT_NE(result[3], 0);

    for (const char *name : {"missing", "../vision/arrow", "C:arrow", ".."}) {
        SCOPED_TRACE(name);
        adapter->loadModel(QString::fromLatin1(name));
        // Needed because a miss keeps old entries, and the previous scale would still be there.
        result.clear();
        adapter->execute(picture, 90, 1, 1, result);
        EXPECT_EQ(result[3], 0);
        // Puts a findable model back, so that the next bad name again has one to displace.
        adapter->loadModel(QStringLiteral("arrow"));
    }
    // Only "missing" gets as far as loading; the other three names are refused beforehand. The
    // fixture clears the log after its own load of "none", so that one does not count.
    EXPECT_EQ(log.count(QStringLiteral("模型加载失败")), 1);
    EXPECT_EQ(log.count(QStringLiteral("模型名称不合法")), 3);

    // Nor does a build under such a name write anywhere.
    adapter->buildShapeModel(QStringLiteral("../Circle"), KAdapterHS::Circle, 50);
    EXPECT_FALSE(QFile::exists(QStringLiteral("../Circle")));
    EXPECT_EQ(log.count(QStringLiteral("模型名称不合法")), 4);
}
