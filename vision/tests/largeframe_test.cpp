// Recognition through the locator on frames of a 5 megapixel camera at
// 50 px/mm: the search covers the whole frame over its ranges of rotation
// and scale, and the mark is found where it lies.
#include "locatorfixture.h"
#include "renderedmarks.h"

#include "vision/recognition/locatorrecognizers.h"

namespace {

constexpr int frameWidth = 2592, frameHeight = 1944; // px
constexpr double pixelsPerMM = 50;

} // namespace

class LargeFrame : public LocatorTest
{
};

TEST_F(LargeFrame, CircleCrossAndModelAreSearchedInFullAndFound)
{
    KRecognitionSettings s;
    s.imgWidth = frameWidth;
    s.imgHeight = frameHeight;
    s.pixelsPerMM = pixelsPerMM;
    s.cmRadius = 1.5; // 3 mm across
    s.crossSize = 3;
    s.crossRowWidth = s.crossColWidth = 0.5;
    saveArrowModel("arrow");
    KCurrentModel arrow;
    arrow.name = QStringLiteral("arrow");
    arrow.updated = true;
    arrow.outline = QPolygon({{0, 40}, {60, 0}, {60, 25}, {140, 25}, {140, 70}, {60, 55}, {60, 80}, {0, 40}});

    enum Form { Circle, Cross, Model };
    const struct
    {
        const char *what;
        Form form;
        camsim::Point at; // mm from the frame's centre
        double angle; // degrees, counter-clockwise on screen
    } cases[] = {
        {"circle near a corner", Circle, {22.4, -16.9}, 0},
        {"cross turned back", Cross, {-18.1, 14.4}, -8},
        {"user model", Model, {11.2, 9.7}, 0},
    };
    KLocatorCache cache;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat frame;
        double u = 0, v = 0; // px, where the mark's reference point shows
        if (c.form == Model) {
            u = frameWidth / 2 + c.at.x * pixelsPerMM;
            v = frameHeight / 2 - c.at.y * pixelsPerMM;
            frame = canvas(frameWidth, frameHeight, [&](cv::Mat &m) { drawArrow(m, cv::Point(int(u), int(v))); });
        } else {
            camsim::Mark mark;
            mark.kind = c.form == Cross ? camsim::Mark::Cross : camsim::Mark::Circle;
            mark.at = c.at;
            mark.size = 3;
            mark.inner = 0.5;
            mark.angle = c.angle;
            const renderedmarks::Rendered r =
                renderedmarks::render({mark}, mark.at, frameWidth, frameHeight, 100, 11, 4, pixelsPerMM);
            frame = r.image;
            u = r.u;
            v = r.v;
        }
        KRecognitionResult r;
        KLocatorExtras extras;
        if (c.form == Circle)
            locateCircle(frame, s, cache, r, extras);
        else if (c.form == Cross)
            locateCross(frame, s, cache, r);
        else
            locateModel(frame, s, cache, arrow, r, extras);
        EXPECT_TRUE(KAdapterHS::ins()->lastSearchComplete());
        ASSERT_GT(r.size, 0);
        // The result point is truncated to whole pixels: up to one below the
        // truth, give or take the locator's own tenth of a pixel.
        EXPECT_NEAR(r.point.x + 0.5, u, 0.65);
        EXPECT_NEAR(r.point.y + 0.5, v, 0.65);
        if (c.form != Circle) { // a circle's turn is any within the range
            EXPECT_NEAR(r.angle, c.angle, 0.3);
        }
    }
}
