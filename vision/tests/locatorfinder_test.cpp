// The line finder: its settings, the tool handed over by the model builder and
// the edge it finds relative to the model located.
#include "locatorfixture.h"

#include <QRegularExpression>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// The arrow's right end, a vertical edge 45 px long, seen from the tip: the
// tool's centre 140 px right of it and 7.5 px down (y counts upwards).
constexpr double edgeX = 140, edgeY = -7.5; // px
constexpr float toolWidth = 20, toolHeight = 40; // px, across and along the edge

} // namespace

class LineFinder : public LocatorTest
{
protected:
    void SetUp() override
    {
        LocatorTest::SetUp();
        saveArrowModel("arrow");
        view->set_finderPolarMode(2); // the end is light to dark from the tip
        ASSERT_TRUE(finder->applyParameters());
    }
    std::vector<double> findIn(const cv::Mat &picture)
    {
        std::vector<double> result;
        finder->find(modelfiles::modelFile(QStringLiteral("arrow")), toImage(picture), 90, 1, 1, result);
        return result;
    }

    KLineFinderHS *finder = KLineFinderHS::ins();
};

TEST_F(LineFinder, SettingsOutOfRangeChangeNothing)
{
    const struct
    {
        int level;
        float deviation;
        int contrast;
        bool accepted;
        int expectLevel;
        double expectDeviation;
        int expectContrast;
    } cases[] = {
        {8, 20, 2, true, 8, 20, 2},
        {9, 10, 3, false, 8, 20, 2},
        {4, 20.5f, 3, false, 8, 20, 2},
        {0, 10, 3, false, 8, 20, 2},
        {1, 1, 5, true, 1, 1, 2}, // an unknown contrast mode keeps the one before
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        view->set_subSampleLevel(c.level);
        view->set_maxAngleDeviation(c.deviation);
        view->set_finderContrastThresMode(c.contrast);
        EXPECT_EQ(finder->applyParameters(), c.accepted);
        const KLineFinderHS::Settings s = finder->settings();
        EXPECT_EQ(s.subsamplingLevel, c.expectLevel);
        EXPECT_EQ(s.maximumAngleDeviation, c.expectDeviation);
        EXPECT_EQ(s.contrastThresholdMode, c.expectContrast);
    }
    // The dialog's button applies the finder's settings while edges are recognised.
    view->set_typeIndex(6);
    view->set_subSampleLevel(9);
    view->applyHsParas();
    EXPECT_EQ(dialogs.boxes, QStringList({"参数不合法!"}));
}

TEST_F(LineFinder, AnEmptyPathLeavesTheResultAlone)
{
    std::vector<double> result = {1, 2, 3};
    finder->find(QString(), toImage(canvas(64, 48, [](cv::Mat &) {})), 90, 1, 1, result);
    EXPECT_EQ(result, std::vector<double>({1, 2, 3}));
}

TEST_F(LineFinder, WithoutAToolOnlyTheModelIsReported)
{
    const cv::Mat picture = canvas(640, 480, [](cv::Mat &m) { drawArrow(m, {200, 240}); });
    const struct
    {
        const char *what;
        KLineFinderHS::Tool tool;
    } cases[] = {
        {"none handed over", {}},
        {"centred on the model origin", {0, 0, toolWidth, toolHeight, 0}},
        {"without width", {edgeX, edgeY, 0, toolHeight, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        finder->setTool(c.tool.x, c.tool.y, c.tool.width, c.tool.height, c.tool.rotation);
        const std::vector<double> result = findIn(picture);
        ASSERT_EQ(result.size(), 100u);
        EXPECT_NEAR(result[0], 200, 0.5);
        EXPECT_NEAR(result[1], 240, 0.5);
        EXPECT_NEAR(result[3], 1, 0.01);
        EXPECT_EQ(std::vector<double>(result.begin() + 4, result.begin() + 13), std::vector<double>(9, 0.0));
    }
}

TEST_F(LineFinder, TheEdgeIsFoundWhereTheToolSitsOnTheTurnedModel)
{
    finder->setTool(edgeX, edgeY, toolWidth, toolHeight, 0);
    for (const double turn : {0.0, 6.0, -6.0}) { // degrees, counter-clockwise on screen
        SCOPED_TRACE(turn);
        const cv::Mat picture = turned(canvas(640, 480, [](cv::Mat &m) { drawArrow(m, {200, 240}); }), turn, 200, 240);
        const std::vector<double> r = findIn(picture);
        ASSERT_EQ(r.size(), 100u);
        EXPECT_NEAR(r[0], 200, 0.5);
        EXPECT_NEAR(r[1], 240, 0.5);
        EXPECT_NEAR(r[2], turn, 0.3);
        ASSERT_NE(r[4], 0);
        // Both ends lie on the arrow's end edge (x = 140.5 px from the tip
        // before the turn), 40 px apart along it.
        const double a = turn * CV_PI / 180;
        for (const int end : {4, 6}) {
            const double dx = r[size_t(end)] - 200, dy = r[size_t(end) + 1] - 240;
            const double along = dx * std::cos(a) - dy * std::sin(a); // the tip's x axis before the turn
            EXPECT_NEAR(along, 140.5, 1.0) << end;
        }
        EXPECT_NEAR(std::hypot(r[6] - r[4], r[7] - r[5]), toolHeight, 2);
        EXPECT_EQ(r[12], 0);
        EXPECT_GT(r[9], 0.9);
    }
}

TEST_F(LineFinder, ARunOfMissesIsLoggedOnce)
{
    const cv::Mat arrow = canvas(640, 480, [](cv::Mat &m) { drawArrow(m, {200, 240}); });
    const cv::Mat empty = canvas(640, 480, [](cv::Mat &) {});
    finder->setTool(edgeX, edgeY, toolWidth, toolHeight, 0);
    ASSERT_NE(findIn(arrow)[4], 0);
    findIn(empty);
    findIn(empty);
    EXPECT_EQ(log.count(QStringLiteral("无法识别!")), 1);

    // A tool in the middle of the shaft sees no edge: the finder's own message, once.
    ASSERT_NE(findIn(arrow)[4], 0);
    finder->setTool(100, 0, toolWidth, toolHeight, 0);
    const std::vector<double> miss = findIn(arrow);
    EXPECT_NEAR(miss[0], 200, 0.5);
    EXPECT_EQ(std::vector<double>(miss.begin() + 4, miss.begin() + 13), std::vector<double>(9, 0.0));
    findIn(arrow);
    const QStringList lines = log.messages(QtInfoMsg).filter(QRegularExpression(QStringLiteral("^\\[\\d+\\]")));
    EXPECT_EQ(lines.size(), 1) << qPrintable(lines.join('\n'));
}

// The builder hands tools over on the GUI thread while recognition runs on
// the preview loop: runs from two threads each see their own image and a
// whole tool.
TEST_F(LineFinder, RunsAndToolChangesFromTwoThreadsDoNotMix)
{
    const cv::Mat left = canvas(640, 480, [](cv::Mat &m) { drawArrow(m, {150, 240}); });
    const cv::Mat right = canvas(640, 480, [](cv::Mat &m) { drawArrow(m, {300, 200}); });
    finder->setTool(edgeX, edgeY, toolWidth, toolHeight, 0);
    std::atomic<int> ready {0};
    std::atomic<int> wrong {0};
    auto run = [&](const cv::Mat &picture, double x, double y, float rotation) {
        ++ready;
        while (ready.load() < 2) {
        }
        for (int i = 0; i < 6; ++i) {
            finder->setTool(edgeX, edgeY, toolWidth, toolHeight, rotation);
            const std::vector<double> r = findIn(picture);
            if (std::abs(r[0] - x) > 0.5 || std::abs(r[1] - y) > 0.5 || (r[12] != 0 && r[12] != 0.5f))
                ++wrong;
        }
    };
    std::thread a(run, std::cref(left), 150.0, 240.0, 0.0f);
    std::thread b(run, std::cref(right), 300.0, 200.0, 0.5f);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}
