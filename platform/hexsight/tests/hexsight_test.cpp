/*
 * Checks the image, model, locator and line finder classes against drawn pictures whose geometry
 * is known exactly. Models builds a circle, a cross and a corner from pictures and saves them in
 * ../vision; later tests draw the same shapes at a chosen pose, run a search and compare what it
 * reports with that pose. A test that loads a saved model has to construct Models first, because
 * its constructor also changes the working folder that the relative paths start from. FoundCross
 * bundles a database, its input image and a configured locator, and the locator's output scene is
 * what lets a line finder follow the found cross.
 */
#include "platform/hexsight/hexsight.h"
#include "platform/hexsight/tests/hexsighttestimages.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <QDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

using namespace hstest;

namespace {

constexpr int Side = 1000; // the synthetic models' picture, as the adapter draws them

// The locator as mark recognition sets it up.
void setUpLocator(HSLocator& locator, HSDatabase& database)
{
    locator.SetDatabase(database.GetHandle(), 0);
    locator.SetInputGreyScaleImage("GreyImage");
    locator.SetInputGreyScaleImageView("Acquisition");
    locator.SetMaximumInstanceCountEnabled(true);
    locator.SetMaximumInstanceCount(1);
    // The cases below are inside or outside according to these limits: a turn of -10 to 10 degrees
    // and a scale of 0.8 to 1.2.
    locator.SetMinimumRotation(-10);
    locator.SetMaximumRotation(10);
    locator.SetMinimumScaleFactor(0.8);
    locator.SetMaximumScaleFactor(1.2);
    locator.SetContrastPolarity(HSLocator::Normal);
    locator.SetToolUseEntireImage(true);
    locator.SetMinimumModelPercentage(70);
    locator.SetMinimumRequiredFeatures(50);
}

void setArea(HSModel& model, int left, int top, int right, int bottom)
{
    // Takes the four sides, not a width and height, so a cv::Rect has to be converted by the
    // caller.
    model.SetBoundingAreaLeft(left);
    model.SetBoundingAreaTop(top);
    model.SetBoundingAreaRight(right);
    model.SetBoundingAreaBottom(bottom);
}

// Builds one model from a picture the way the adapter's builds do and saves
// it into the vision folder beside the working folder.
bool buildAndSave(const cv::Mat& picture, const std::string& name, cv::Rect area, cv::Point2d origin,
                  const std::vector<cv::Point2d>& references = {})
{
    HSDatabase database;
    HSImage* image = database.AddView("Acquisition")->AddImage("Model");
    image->SetFromMat(picture);
    HSLocator locator;
    locator.SetDatabase(database.GetHandle(), 0);
    locator.SetInputGreyScaleImage("Model");
    locator.SetInputGreyScaleImageView("Acquisition");
    locator.NewModelDatabase();
    // AddModel gives the index that GetModel needs, so the model is created inside the locator and
    // SaveModelDatabase below writes it.
    HSModel* model = locator.GetModel(locator.AddModel("model"));
    setArea(*model, area.x, area.y, area.x + area.width, area.y + area.height);
    model->SetOriginPositionX(origin.x);
    model->SetOriginPositionY(origin.y);
    model->SetAutomaticLevels(true);
    model->SetFeatureSelection(2);
    model->SetContrastThresholdMode(1);
    for (const cv::Point2d& r : references)
        model->AddReferencePoint(r.x, r.y);
    // The adapter keeps the picture of every build beside its models.
    if (!model->GetImage()->Save("currentModel.png"))
        return false;
    // Build also succeeds on a picture without edges and then leaves no path, so the path count is
    // tested as well; such a model would have nothing to match.
    if (!model->Build() || model->GetEdgePathCount() == 0)
        return false;
    model->Crop();
    // The path is relative to the working folder, which Models sets. mkpath also succeeds when the
    // folder is already there, so each of the three builds can call it.
    QDir().mkpath("../vision");
    return locator.SaveModelDatabase("../vision/" + name, true);
}

// A synthetic model picture drawn by the library, white on black.
cv::Mat shapePicture(double left, double top, double right, double bottom)
{
    HSImage picture;
    picture.SetSize(Side, Side);
    picture.SetBackgroundColor(0);
    picture.ResetShapes();
    picture.AddRectangleShape(left, top, right, bottom);
    picture.Render();
    // Cloned so that the pixels outlive the local picture, which is destroyed on return.
    return picture.ToMat().clone();
}

// With Side 1000 this starts at 50 and is 900 wide, so setArea receives the sides 50 and 950, a
// margin of 50 px all round.
const cv::Rect ShapeArea(Side / 20, Side / 20, Side - Side / 10, Side - Side / 10);

// The three kinds of model the recognizers use, each saved under its name.
struct Models
{
    Models()
    {
        // The working folder one level down, so "../vision" stays in the test's folder.
        QDir().mkpath("run");
        // The change of folder lasts for the whole process. A second Models in the same process
        // therefore goes one level deeper, into run/run, and saves to run/vision.
        QDir::setCurrent("run");
        HSImage circle("Circle");
        circle.SetSize(Side, Side);
        circle.SetBackgroundColor(0);
        circle.ResetShapes();
        circle.AddCircleShape(Side / 2, Side / 2, 60);
        circle.Render();
        // From here on a failed build leaves ok false and the && skips the builds after it, so a
        // test needs to check only ok.
        ok = buildAndSave(circle.ToMat(), "Circle", ShapeArea, {Side / 2, Side / 2});
        // The cross as the recognizer draws it: side 200, bars 40, centre origin.
        cv::Mat cross(240, 240, CV_8UC1, cv::Scalar(0));
        // Both bars run from 20 to 220, 200 px long, and are 40 px wide from 100 to 140. That
        // leaves 20 px of black around the cross in the 240 px picture, so its outline is closed,
        // with its centre at 120, 120.
        fill(cross, {rectanglePolygon(20, 100, 220, 140), rectanglePolygon(100, 20, 140, 220)}, 255);
        ok = ok && buildAndSave(cross, "Cross", cv::Rect(0, 0, 240, 240), {120, 120}, {{50, -30}, {-70, 10}});
        // The corner of a rectangle: direction 0 keeps the top-left corner.
        const int W = Side, H = Side;
        // The square's sides lie at 100 and 900, but the area runs only from 50 to 800 in both
        // directions. The right and bottom sides fall outside it, and only the top and left sides
        // that meet at the origin 100, 100 become edges.
        ok = ok && buildAndSave(shapePicture(W / 10, H / 10, 9 * W / 10, 9 * H / 10), "standardShapeL0",
                                cv::Rect(W / 20, H / 20, 8 * W / 10 - W / 20, 8 * H / 10 - H / 20), {W / 10, H / 10});
    }
    bool ok = false;
};

// One frame to search and the expected answer. The pose serves twice: frameFor draws the mark with
// it, and the test compares the found instance with it.
struct FrameCase
{
    const char* what;
    const char* model;
    cv::Point2d position; // where the model's origin lands, px
    double angle; // degrees, counter-clockwise on screen
    double scale;
    bool reversed; // dark mark on a light ground
    int polarity;
    bool found;
};

// The frame for a case: the same shapes the model was drawn from.
cv::Mat frameFor(const FrameCase& c)
{
    const std::string m = c.model;
    // The two greys swap places, so a reversed frame has the same 170 levels of contrast and
    // differs only in the direction of its edges.
    const int ink = c.reversed ? 40 : 210, ground = c.reversed ? 210 : 40;
    // Smaller than the 1600 px plate that stands for the corner. With its corner near x 400 the
    // plate would end near x 2000, so its right and lower sides stay out of the picture as they
    // stay out of the model.
    const cv::Size size(1280, 960);
    if (m == "Circle")
        return frame(size, {circlePolygon(60)}, {0, 0}, c.position, c.angle, c.scale, ground, ink);
    if (m == "Cross")
        return frame(size, {crossPolygon(200, 40)}, {0, 0}, c.position, c.angle, c.scale, ground, ink);
    // A plate whose top-left corner is the mark.
    return frame(size, {rectanglePolygon(0, 0, 1600, 1600)}, {0, 0}, c.position, c.angle, c.scale, ground, ink);
}

} // namespace

TEST(HexSightImage, RendersSavesAndLoadsItsPixelsAndBorrowsPaddedRows)
{
    HSImage image("Cross");
    image.SetSize(100, 80);
    image.SetBackgroundColor(0);
    image.ResetShapes();
    image.AddRectangleShape(60, 50, 20, 10); // corners in any order
    image.AddCircleShape(80, 65, 5);
    ASSERT_TRUE(image.Render());
    // Pixel x, y is read at y * stride + x; the stride may exceed the width, so the width must not
    // be used in its place.
    const unsigned char* p = image.GetRawImagePointer();
    const int stride = image.GetBytesPerLine();
    // The rectangle's corners were given in reverse, 60, 50 before 20, 10, and still cover x 20 to
    // 60 and y 10 to 50. Pixel 40, 30 is inside, while 40, 5 below is above the top side.
    EXPECT_EQ(p[30 * stride + 40], 255);
    EXPECT_EQ(p[5 * stride + 40], 0);
    EXPECT_EQ(p[30 * stride + 60], 128); // the right side runs through these pixels' centres
    EXPECT_EQ(p[30 * stride + 61], 0);
    EXPECT_EQ(p[65 * stride + 80], 255);

    ASSERT_TRUE(image.Save("picture.png"));
    HSImage loaded;
    ASSERT_TRUE(loaded.Load("picture.png"));
    // The infinity norm is the largest difference at any pixel, so 0 means that every pixel came
    // back unchanged.
    EXPECT_EQ(cv::norm(loaded.ToMat(), image.ToMat(), cv::NORM_INF), 0);
    EXPECT_FALSE(loaded.Load("missing.png"));
    EXPECT_EQ(loaded.GetWidth(), 100); // a failed load keeps the pixels

    // Borrowed rows with padding are read at their stride, not copied.
    std::vector<unsigned char> padded(80 * 104, 9);
    HSImage borrowed;
    borrowed.SetSize(100, 80);
    // Each row has 100 pixels and 4 bytes of padding. The vector has to outlive the reads below,
    // since the image uses its memory.
    borrowed.SetRawImagePointer(padded.data(), 104);
    // Written after the pointer was handed over, so the 77 shows up at row 3, column 2 only if the
    // image reads this memory itself. A reader that took 100 as the stride would look at byte 302
    // instead of 314.
    padded[3 * 104 + 2] = 77;
    EXPECT_EQ(borrowed.ToMat().at<unsigned char>(3, 2), 77);
    EXPECT_EQ(borrowed.ToMat().step[0], 104u);
}

TEST(HexSightLocator, FindsSavedModelsInsideTheirRangesAndNothingOutside)
{
    Models models;
    ASSERT_TRUE(models.ok);
    // Every case that should fail breaks just one limit. The cross looks the same after a quarter
    // turn, so 25 degrees could also be read as -65, which is still outside -10 to 10. The
    // reversed cross appears twice with the same pose, so the polarity setting alone decides
    // whether it is found.
    const FrameCase cases[] = {
        {"cross turned and grown", "Cross", {640.3, 480.7}, 7.5, 1.08, false, HSLocator::Normal, true},
        {"cross turned back and shrunk", "Cross", {300.2, 250.9}, -9.0, 0.85, false, HSLocator::Normal, true},
        {"cross turned past the range", "Cross", {640.0, 480.0}, 25.0, 1.0, false, HSLocator::Normal, false},
        {"cross grown past the range", "Cross", {640.0, 480.0}, 0.0, 1.45, false, HSLocator::Normal, false},
        {"cross reversed, normal polarity", "Cross", {600.4, 420.6}, 3.0, 1.0, true, HSLocator::Normal, false},
        {"cross reversed, either polarity", "Cross", {600.4, 420.6}, 3.0, 1.0, true, HSLocator::NormalAndReverse, true},
        {"circle grown", "Circle", {500.4, 400.6}, 0.0, 1.1, false, HSLocator::Normal, true},
        {"circle shrunk past the range", "Circle", {500.0, 400.0}, 0.0, 0.6, false, HSLocator::Normal, false},
        {"corner turned", "standardShapeL0", {400.5, 300.25}, -6.0, 1.0, false, HSLocator::Normal, true},
        {"corner turned past the range", "standardShapeL0", {400.5, 300.25}, 30.0, 1.0, false, HSLocator::Normal, false},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        HSDatabase database;
        HSImage* input = database.AddView("Acquisition")->AddImage("GreyImage");
        HSLocator locator;
        setUpLocator(locator, database);
        // Has to follow setUpLocator, which sets the polarity to Normal.
        locator.SetContrastPolarity(c.polarity);
        ASSERT_TRUE(locator.LoadModelDatabase(std::string("../vision/") + c.model)) << locator.GetLastError();
        // Rows padded as a QImage pads them.
        const cv::Mat frame = frameFor(c);
        // The 13 extra columns are white and make the stride 1293 for 1280 pixels. Reading the
        // rows without the stride would shift each one further and break up the mark.
        cv::Mat padded(frame.rows, frame.cols + 13, CV_8UC1, cv::Scalar(255));
        frame.copyTo(padded(cv::Rect(0, 0, frame.cols, frame.rows)));
        input->SetSize(frame.cols, frame.rows);
        // The image borrows these rows, so padded must stay alive until Execute has run.
        input->SetRawImagePointer(padded.data, static_cast<int>(padded.step[0]));
        locator.Execute();
        ASSERT_EQ(locator.GetInstanceCount(), c.found ? 1 : 0);
        // Without an instance there is no index 0 for the checks below to read.
        if (!c.found)
            continue;
        EXPECT_NEAR(locator.GetInstanceTranslationX(0), c.position.x, 0.5);
        EXPECT_NEAR(locator.GetInstanceTranslationY(0), c.position.y, 0.5);
        const std::string model = c.model;
        // A circle has no angle, and a corner alone shows no scale.
        if (model != "Circle") {
            EXPECT_NEAR(locator.GetInstanceRotation(0), c.angle, 0.3);
        }
        if (model != "standardShapeL0") {
            // The tolerance is one percent of the scale itself, so 0.0108 at a scale of 1.08.
            EXPECT_NEAR(locator.GetInstanceScaleFactor(0), c.scale, 0.01 * c.scale);
        }
        EXPECT_GT(locator.GetInstanceMatchQuality(0), 0.7);
        if (model == "Cross") {
            // Reference points travel with the instance.
            ASSERT_EQ(locator.GetInstanceReferencePointCount(0), 2);
            // The reference point was saved as an offset from the model's origin, so it goes
            // through the same turn, scale and shift as the drawn cross, whose centre is at 0, 0.
            const cv::Point2d expected = place({50, -30}, {0, 0}, c.position, c.angle, c.scale);
            EXPECT_NEAR(locator.GetInstanceReferencePointPositionX(0, 0), expected.x, 0.6);
            EXPECT_NEAR(locator.GetInstanceReferencePointPositionY(0, 0), expected.y, 0.6);
        }
    }
}

namespace {

// A locator holding the saved cross, found in one frame.
struct FoundCross
{
    // Prepares everything but the model and the search: the caller still has to call
    // LoadModelDatabase and then Execute. The default pose, 8 degrees and 1.05, lies within the
    // ranges of setUpLocator.
    explicit FoundCross(cv::Point2d at = {600.3, 400.7}, double angle = 8, double scale = 1.05)
        : position(at), angle(angle), scale(scale)
    {
        input = database.AddView("Acquisition")->AddImage("GreyImage");
        setUpLocator(locator, database);
        // The locator writes its instance to this view and scene. A line finder that is to follow
        // the cross must be given the same two names.
        locator.SetOutputInstanceSceneEnabled(true);
        locator.SetOutputInstanceSceneView("Locator");
        locator.SetOutputInstanceScene("Instance Scene");
        image = frame(cv::Size(1024, 768), {crossPolygon(200, 40)}, {0, 0}, at, angle, scale);
        input->SetFromMat(image);
    }
    cv::Point2d position;
    double angle, scale;
    // Declared before the locator so that it is destroyed after it, as the locator works through
    // this database's handle.
    HSDatabase database;
    HSImage* input = nullptr;
    HSLocator locator;
    cv::Mat image;
};

} // namespace

TEST(HexSightModelDatabase, BrokenFilesAreRefusedAndTheModelInForceStays)
{
    Models models;
    ASSERT_TRUE(models.ok);
    std::ifstream good("../vision/Cross", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
    // An empty or tiny text would turn the cut short case into a second empty file.
    ASSERT_GT(text.size(), 200u);
    std::string outsidePath = text;
    const size_t paths = outsidePath.find("paths:");
    ASSERT_NE(paths, std::string::npos);
    outsidePath.insert(paths, "paths_unused: 0\n   ");
    struct Broken
    {
        const char* what;
        std::string content;
        bool write;
    };
    // The noise is given its length of 19 because it contains a zero byte; taken as a plain C
    // string it would end after 8 bytes. The last two cases carry the same format name, so they
    // are meant to get past that check and be refused for the version and for the model's absent
    // fields.
    const Broken cases[] = {
        {"missing file", "", false},
        {"empty file", "", true},
        {"binary noise", std::string("\x89PNG\r\n\x1a\n\x00\x01\xff garbage", 19), true},
        {"another program's text", "%YAML:1.0\n---\nformat: \"something else\"\nversion: 1\nmodels: []\n", true},
        {"cut short", text.substr(0, text.size() / 2), true},
        {"unknown version", "%YAML:1.0\n---\nformat: \"Pranix locator model database\"\nversion: 9\nmodels: []\n", true},
        {"model without its fields",
         "%YAML:1.0\n---\nformat: \"Pranix locator model database\"\nversion: 1\nmodels:\n   - { name: m }\n", true},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "../vision/broken";
        // The previous case, or an earlier run, may have left a file here, and the missing file
        // case needs there to be none.
        std::remove(path.c_str());
        if (c.write) {
            // The stream ends with this block, which flushes and closes the file before it is
            // loaded.
            std::ofstream out(path, std::ios::binary);
            out << c.content;
        }
        FoundCross run;
        // A good model is loaded first, so that the refused load has something it could damage.
        ASSERT_TRUE(run.locator.LoadModelDatabase("../vision/Cross"));
        EXPECT_FALSE(run.locator.LoadModelDatabase(path));
        EXPECT_FALSE(run.locator.GetLastError().empty());
        // The cross loaded before is still the one searched for.
        ASSERT_EQ(run.locator.GetModelCount(), 1);
        // Counting the models would not show a damaged one, so the search is run to prove that the
        // cross can still be matched.
        run.locator.Execute();
        EXPECT_EQ(run.locator.GetInstanceCount(), 1);

        HSDatabase database;
        // A marker: if the name survives, the failed load did not replace it.
        database.SetName("Before");
        EXPECT_FALSE(database.Load(path));
        EXPECT_FALSE(database.GetLastError().empty());
        EXPECT_EQ(database.GetName(), "Before");
    }
}

TEST(HexSightModelDatabase, LoadsAsADatabaseWithTheModelsPictureAndOutline)
{
    Models models;
    ASSERT_TRUE(models.ok);
    // The same file is read in two ways, as models by a locator and as a plain database, and the
    // two readings are compared. As a database it has one view named after the model, with the
    // model's picture as image 0 and its outline as scene 0.
    HSLocator locator;
    ASSERT_TRUE(locator.LoadModelDatabase("../vision/Cross"));
    const HSModel* model = locator.GetModel(0);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetName(), "model");
    EXPECT_EQ(model->GetReferencePointCount(), 2);

    HSDatabase database;
    ASSERT_TRUE(database.Load("../vision/Cross")) << database.GetLastError();
    EXPECT_EQ(database.GetName(), "Model");
    ASSERT_EQ(database.GetViewCount(), 1);
    HSView* view = database.GetView(0);
    EXPECT_EQ(view->GetName(), "model");
    ASSERT_NE(view->GetImage(0), nullptr);
    EXPECT_EQ(view->GetImage(0)->GetWidth(), model->GetImage()->GetWidth());
    ASSERT_NE(view->GetScene(0), nullptr);
    EXPECT_EQ(view->GetScene(0)->GetEdgePathCount(), model->GetEdgePathCount());
    // The cross's outline: eight sides of 80 px and four ends of 40 px in one
    // closed path, and the origin where the bars cross.
    EXPECT_GE(model->GetEdgePathCount(), 1);
    const HSScene* outline = model->GetSceneOutline();
    // Each arm reaches (200 - 40) / 2 = 80 px beyond the crossing, which gives the 80 px sides;
    // the total is 640 + 160 = 800 px.
    EXPECT_NEAR(outline->GetEdgePathPerimeter(0), 8 * 80 + 4 * 40, 30);
    // Measured from the area's left side, which was 0 when the model was built, so the check holds
    // even if cropping moves both values together.
    EXPECT_NEAR(model->GetOriginPositionX() - model->GetBoundingAreaLeft(), 120, 0.01);
}

TEST(HexSightModel, EdgePathsCanBeRemovedAndTheRestStaysWhole)
{
    HSImage picture;
    picture.SetSize(400, 300);
    picture.SetBackgroundColor(0);
    // A square of 100 px a side and a circle of radius 50, far enough apart to give two separate
    // paths of 400 px and 2 * pi * 50 = 314 px.
    picture.AddRectangleShape(40, 40, 140, 140);
    picture.AddCircleShape(280, 150, 50);
    picture.Render();
    HSModel model("two");
    setArea(model, 10, 10, 390, 290);
    ASSERT_TRUE(model.Build(picture));
    ASSERT_EQ(model.GetEdgePathCount(), 2);
    // Fetched once and read again after the removal, so RemoveEdgePath has to change this scene in
    // place; a new scene would leave the pointer behind.
    const HSScene* outline = model.GetSceneOutline();
    // Longest first: the square's 400 px before the circle's 314 px.
    EXPECT_NEAR(outline->GetEdgePathPerimeter(0), 400, 25);
    EXPECT_NEAR(outline->GetEdgePathPerimeter(1), 314, 20);
    EXPECT_TRUE(model.RemoveEdgePath(0));
    EXPECT_FALSE(model.RemoveEdgePath(5));
    ASSERT_EQ(model.GetEdgePathCount(), 1);
    // The circle was path 1 and is now path 0. Its edgels have to be renumbered to start at 0 and
    // reach the last one, which shows that none of the square's are left over.
    EXPECT_EQ(outline->GetEdgePathFirstEdgelIndex(0), 0);
    EXPECT_EQ(outline->GetEdgePathLastEdgelIndex(0), outline->GetEdgelCount() - 1);
    for (int i = 0; i < outline->GetEdgelCount(); ++i)
        EXPECT_NEAR(std::hypot(outline->GetEdgelWorldX(i) - 280, outline->GetEdgelWorldY(i) - 150), 50, 1.0);

    HSModel empty("flat");
    // This area lies between the square, which ends at x 140, and the circle, which starts at x
    // 230. Flat ground is a successful build with no paths, not an error.
    setArea(empty, 150, 160, 200, 200);
    EXPECT_TRUE(empty.Build(picture));
    EXPECT_EQ(empty.GetEdgePathCount(), 0);
    // Starts at x 500, beyond the 400 px wide picture, so there are no pixels to build from and
    // the build must fail with a message.
    setArea(empty, 500, 160, 600, 200);
    EXPECT_FALSE(empty.Build(picture));
    EXPECT_FALSE(empty.GetLastError().empty());
}

// The search is bounded by its work, never by time: cut short one cell below
// what the whole sweep needs, every run stops at the same pose with the same
// answer; given exactly that work it completes and finds what it found freely.
TEST(HexSightLocator, StopsAtItsWorkLimitTheSameWayEveryRun)
{
    Models models;
    ASSERT_TRUE(models.ok);
    FoundCross run;
    ASSERT_TRUE(run.locator.LoadModelDatabase("../vision/Cross"));
    run.locator.SetMinimumRotation(-180);
    run.locator.SetMaximumRotation(180);
    run.locator.SetTimeoutEnabled(true);
    // The timeout is on to show that it decides nothing here: the guard acts only past GuardFactor
    // times the limit, 20 * 500 ms = 10 s of processor time.
    run.locator.SetTimeout(500);
    run.locator.Execute();
    ASSERT_FALSE(run.locator.GetTimedOut());
    ASSERT_EQ(run.locator.GetInstanceCount(), 1);
    // The work of a complete sweep, from which the limits below are derived, so the test does not
    // depend on a fixed number of cells.
    const long long whole = run.locator.GetWork();
    const double x = run.locator.GetInstanceTranslationX(0), y = run.locator.GetInstanceTranslationY(0);
    // Kept for comparison between runs but not checked against the drawn 8 degrees: over a full
    // turn the cross fits equally well at 98, -172 and -82.
    const double angle = run.locator.GetInstanceRotation(0);
    EXPECT_NEAR(x, run.position.x, 0.2);

    struct Outcome
    {
        bool timedOut;
        long long work;
        int count;
        double x, y, angle;
        // Compares the doubles exactly on purpose, since repeated runs must give identical results
        // and not just close ones.
        bool operator==(const Outcome& o) const
        {
            return timedOut == o.timedOut && work == o.work && count == o.count && x == o.x && y == o.y &&
                   angle == o.angle;
        }
    };
    // Runs the search again with the current limit. A run cut short may find nothing, so the pose
    // is read only when there is an instance and is 0 otherwise.
    auto outcome = [&run] {
        run.locator.Execute();
        const int n = run.locator.GetInstanceCount();
        return Outcome{run.locator.GetTimedOut(), run.locator.GetWork(), n,
                       n ? run.locator.GetInstanceTranslationX(0) : 0, n ? run.locator.GetInstanceTranslationY(0) : 0,
                       n ? run.locator.GetInstanceRotation(0) : 0};
    };
    // The sweep stops before a step that would pass the limit, so one cell too few costs it a
    // whole step and the work ends below the limit, never above it.
    run.locator.SetWorkLimit(whole - 1);
    const Outcome cut = outcome();
    EXPECT_TRUE(cut.timedOut);
    EXPECT_LT(cut.work, whole);
    EXPECT_TRUE(outcome() == cut);
    run.locator.SetWorkLimit(whole / 3);
    const Outcome third = outcome();
    EXPECT_TRUE(third.timedOut);
    EXPECT_LE(third.work, whole / 3);
    EXPECT_TRUE(outcome() == third);

    // A limit equal to the need is not exceeded, so this run must complete and match the first,
    // unrestricted one in every value.
    run.locator.SetWorkLimit(whole);
    EXPECT_TRUE(outcome() == (Outcome{false, whole, 1, x, y, angle}));
}

// One line search. The tool turns with the edge, so the edge stays upright in the tool's own
// coordinates and expectedX does not depend on the angle.
struct LineCase
{
    const char* what;
    double angle; // the edge's and the tool's turn, degrees counter-clockwise
    double stripe; // 0: a half-plane bright to the right of the edge; else a bright stripe this wide
    int polarity;
    int search;
    double guidelineOffset;
    bool found;
    double expectedX; // where the found line runs, tool x
};

TEST(HexSightLineFinder, FindsTheEdgeInItsTool)
{
    const cv::Point2d edge(320.3, 240.6); // a point of the edge x = 0 of the shape
    // The tool's centre is 5 px right of the edge, which puts the edge at tool x -5 and the far
    // side of a 20 px stripe at 15. In the last case the guideline at 12 is 17 px from the first
    // and 3 px from the second, so 15 wins; with the guideline at 0 it would be -5.
    const LineCase cases[] = {
        {"upright, dark to light", 0, 0, HSLineFinder::DarkToLight, HSLineFinder::ClosestToGuideline, 0, true, -5},
        {"turned 30 degrees", 30, 0, HSLineFinder::DarkToLight, HSLineFinder::BestLine, 0, true, -5},
        {"turned back 12 degrees", -12, 0, HSLineFinder::Either, HSLineFinder::ClosestToGuideline, 0, true, -5},
        {"light to dark finds nothing", 0, 0, HSLineFinder::LightToDark, HSLineFinder::ClosestToGuideline, 0, false, 0},
        {"stripe, most negative", 5, 20, HSLineFinder::Either, HSLineFinder::MaximumNegativeXOffset, 0, true, -5},
        {"stripe, most positive", 5, 20, HSLineFinder::Either, HSLineFinder::MaximumPositiveXOffset, 0, true, 15},
        {"stripe, closest to an offset guideline", 5, 20, HSLineFinder::DontCare, HSLineFinder::ClosestToGuideline, 12,
         true, 15},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a stripe the bright area reaches 2000 px, beyond the frame and the 60 px wide
        // tool, so the tool sees a single edge.
        const double right = c.stripe > 0 ? c.stripe : 2000;
        const cv::Mat image = frame(cv::Size(640, 480), {rectanglePolygon(0, -2000, right, 2000)}, {0, 0}, edge, c.angle, 1);
        HSDatabase database;
        database.AddView("Acquisition")->AddImage("GrayImage")->SetFromMat(image);
        HSLineFinder finder;
        finder.SetDatabase(database.GetHandle(), 0);
        finder.SetInputImage("GrayImage");
        finder.SetInputView("Acquisition");
        finder.SetPolarityMode(c.polarity);
        finder.SetSearchMode(c.search);
        finder.SetMinimumLinePercentage(50);
        // The tool's centre 5 px right of the edge, turned with it.
        const cv::Point2d centre = place({5, 0}, {0, 0}, edge, c.angle, 1);
        finder.SetToolPositionX(centre.x);
        finder.SetToolPositionY(centre.y);
        finder.SetToolWidth(60);
        finder.SetToolHeight(100);
        finder.SetToolRotation(c.angle);
        finder.SetToolGuidelineOffset(c.guidelineOffset);
        finder.Execute();
        ASSERT_EQ(finder.GetFound(), c.found);
        // A failed search has to explain itself with at least one message; there is no line to
        // check.
        if (!c.found) {
            EXPECT_GE(finder.GetMessageCount(), 1);
            EXPECT_FALSE(finder.GetMessageDescription(0).empty());
            continue;
        }
        // Ends where the line leaves the tool: start at its lower side (tool y
        // -50, image y +50 before the turn), end at its upper side.
        const cv::Point2d start = place({5 + c.expectedX, 50}, {0, 0}, edge, c.angle, 1);
        // Adding 5 turns tool x back into the shape's x: -5 becomes 0, the edge, and 15 becomes
        // 20, the stripe's far side. The 50 is half the tool's height.
        const cv::Point2d end = place({5 + c.expectedX, -50}, {0, 0}, edge, c.angle, 1);
        const HSLine line = finder.GetOutputLine();
        EXPECT_NEAR(line.GetStartPoint().GetWorldX(), start.x, 1.0);
        EXPECT_NEAR(line.GetStartPoint().GetWorldY(), start.y, 1.0);
        EXPECT_NEAR(line.GetEndPoint().GetWorldX(), end.x, 1.0);
        EXPECT_NEAR(line.GetEndPoint().GetWorldY(), end.y, 1.0);
        // An upright line has the angle 90 and turns with the tool, so the case at 30 degrees
        // expects 120.
        EXPECT_NEAR(finder.GetOutputLineAngle(), 90 + c.angle, 0.5);
        EXPECT_GT(finder.GetMatchQuality(), 0.9);
        EXPECT_GT(finder.GetFitQuality(), 0.5);
        EXPECT_NEAR(finder.GetAverageContrast(), 170 / 2.5, 40); // a blurred 170-level step
    }
}

TEST(HexSightLineFinder, PlacesItsToolOnTheFoundModel)
{
    Models models;
    ASSERT_TRUE(models.ok);
    FoundCross run;
    ASSERT_TRUE(run.locator.LoadModelDatabase("../vision/Cross"));
    // Has to run before the finder, which takes the tool's place from the instance written here.
    run.locator.Execute();
    ASSERT_EQ(run.locator.GetInstanceCount(), 1);

    HSLineFinder finder;
    finder.SetDatabase(run.database.GetHandle(), 0);
    finder.SetInputImage("GreyImage");
    finder.SetInputView("Acquisition");
    finder.SetInputInstanceView("Locator");
    finder.SetInputInstanceScene("Instance Scene");
    // From here the tool's position is in the model's coordinates, measured from its origin with y
    // upwards, and is carried onto the found instance.
    finder.SetModelTransformEnabled(true);
    finder.SetPolarityMode(HSLineFinder::Either);
    // The upper bar's right side: x 20, y 20 to 100 upwards from the centre.
    finder.SetToolPositionX(20);
    // Halfway along the bar's side from 20 to 100. With a height of 50 the tool covers y 35 to 85
    // and stays clear of the crossing and the bar's end.
    finder.SetToolPositionY(60);
    // Covers x 5 to 35, so the bar's other side at x -20 stays outside and cannot be taken for the
    // line.
    finder.SetToolWidth(30);
    finder.SetToolHeight(50);
    finder.SetToolRotation(0);
    finder.Execute();
    ASSERT_TRUE(finder.GetFound()) << finder.GetMessageDescription(0);
    // The tool grows with the instance: 50 * 1.05 = 52.5 px high, about 26 px to each side.
    // Dividing by the scale cancels the scaling that place applies. The y values below are
    // negative because image y points down and tool y up.
    const double half = 26 / run.scale; // the scaled tool's half height in model pixels
    const cv::Point2d start = place({20, -60 + half}, {0, 0}, run.position, run.angle, run.scale);
    const cv::Point2d end = place({20, -60 - half}, {0, 0}, run.position, run.angle, run.scale);
    const HSLine line = finder.GetOutputLine();
    EXPECT_NEAR(line.GetStartPoint().GetWorldX(), start.x, 1.0);
    EXPECT_NEAR(line.GetStartPoint().GetWorldY(), start.y, 1.0);
    EXPECT_NEAR(line.GetEndPoint().GetWorldX(), end.x, 1.0);
    EXPECT_NEAR(line.GetEndPoint().GetWorldY(), end.y, 1.0);

    // Without an instance the tool has nowhere to go.
    run.input->SetFromMat(cv::Mat(768, 1024, CV_8UC1, cv::Scalar(40)));
    // The locator must search the blank frame first, because the finder reads the instance from
    // its output scene and would otherwise still meet the old one.
    run.locator.Execute();
    finder.Execute();
    EXPECT_FALSE(finder.GetFound());
    EXPECT_GE(finder.GetMessageCount(), 1);
}
