/*
 * Finds one straight edge inside a rotated rectangular tool and reports its ends, angle and
 * quality figures. Setters only store values; Execute does the work and fills the results that the
 * getters return, so these belong to the latest run. It resamples the tool area upright, takes
 * sub-pixel edge points from row profiles, searches them for line candidates by RANSAC, picks one
 * by the search mode and refits it in image coordinates. A database with a filled input image must
 * be set first, and a model instance too when the model transform is on.
 */
#include "platform/hexsight/hslinefinder.h"

#include <opencv2/imgproc.hpp>

#include <iterator>

#include <algorithm>
#include <chrono>
#include <cmath>

// Straight distance between the two ends; a default line, as left by a failed run, has whatever
// its default points give.
double HSLine::GetLength() const
{
    return std::hypot(m_end.GetWorldX() - m_start.GetWorldX(), m_end.GetWorldY() - m_start.GetWorldY());
}

// Degrees from -180 to 180, taken from start to end, so swapping the ends turns the result by 180.
// From (0, 0) to (0, -10), straight up on screen, gives 90.
double HSLine::GetAngle() const
{
    // y grows downwards: counter-clockwise on screen is towards -y.
    return std::atan2(-(m_end.GetWorldY() - m_start.GetWorldY()), m_end.GetWorldX() - m_start.GetWorldX()) * 180.0 / CV_PI;
}

struct HSLineFinder::Impl
{
    HSDatabaseHandle database = nullptr;
    std::string inputImage = "GrayImage";
    std::string inputView = "Acquisition";
    std::string inputModelScene = "model";
    std::string inputModelView = "Model";
    std::string inputInstanceScene = "Instance Scene";
    std::string inputInstanceView = "Locator";
    std::string outputEntity = "Line1";
    std::string outputEntityView = "Finder";
    bool outputEntityEnabled = false;
    bool modelTransform = false;
    bool instanceSelection = false;
    int instanceIndex = 0;
    int unitsLength = 2, unitsOrientation = 1, coordinateSystem = 1;

    int subsampling = 1;
    double minLinePercentage = 50;
    double maxAngleDeviation = 5;
    bool defaultConformity = true;
    double conformity = 1.5;
    int polarityMode = DarkToLight;
    int searchMode = ClosestToGuideline;
    int contrastMode = ContrastNormal;
    double contrastThreshold = 20;

    // Without the model transform, position and rotation are in the image. With it, they are
    // relative to the chosen model instance, and width and height grow with that instance's scale.
    double toolX = 0, toolY = 0, toolWidth = 0, toolHeight = 0, toolRotation = 0, guidelineOffset = 0;

    bool found = false;
    HSLine line;
    double lineAngle = 0, fitQuality = 0, matchQuality = 0, averageContrast = 0;
    int edgePoints = 0;
    std::vector<std::string> messages;
};

HSLineFinder::HSLineFinder() : d(new Impl) {}
HSLineFinder::~HSLineFinder() = default;

void HSLineFinder::SetDatabase(HSDatabaseHandle database, int) { d->database = database; }
HSDatabaseHandle HSLineFinder::GetDatabase() const { return d->database; }
void HSLineFinder::SetInputImage(const std::string& name) { d->inputImage = name; }
void HSLineFinder::SetInputView(const std::string& name) { d->inputView = name; }
// Writes the same field as SetInputImage, so the later of the two calls counts. The view setter
// below pairs with SetInputView in the same way.
void HSLineFinder::SetInputGreyScaleImage(const std::string& name) { d->inputImage = name; }
void HSLineFinder::SetInputGreyScaleView(const std::string& name) { d->inputView = name; }
void HSLineFinder::SetInputModelScene(const std::string& name) { d->inputModelScene = name; }
void HSLineFinder::SetInputModelView(const std::string& name) { d->inputModelView = name; }
void HSLineFinder::SetInputInstanceScene(const std::string& name) { d->inputInstanceScene = name; }
void HSLineFinder::SetInputInstanceView(const std::string& name) { d->inputInstanceView = name; }
void HSLineFinder::SetOutputEntity(const std::string& name) { d->outputEntity = name; }
void HSLineFinder::SetOutputEntityView(const std::string& name) { d->outputEntityView = name; }
void HSLineFinder::SetOutputEntityEnabled(bool enabled) { d->outputEntityEnabled = enabled; }
void HSLineFinder::SetModelTransformEnabled(bool enabled) { d->modelTransform = enabled; }
void HSLineFinder::SetInstanceSelectionEnabled(bool enabled) { d->instanceSelection = enabled; }
// Negative values become 0. The upper end is not known until Execute, which compares the index
// with the number of instances in the scene.
void HSLineFinder::SetInstanceIndex(int index) { d->instanceIndex = std::max(0, index); }
std::string HSLineFinder::GetInputImage() const { return d->inputImage; }
std::string HSLineFinder::GetInputView() const { return d->inputView; }
std::string HSLineFinder::GetInputModelScene() const { return d->inputModelScene; }
std::string HSLineFinder::GetInputModelView() const { return d->inputModelView; }
std::string HSLineFinder::GetInputInstanceScene() const { return d->inputInstanceScene; }
std::string HSLineFinder::GetInputInstanceView() const { return d->inputInstanceView; }
std::string HSLineFinder::GetOutputEntity() const { return d->outputEntity; }
std::string HSLineFinder::GetOutputEntityView() const { return d->outputEntityView; }
bool HSLineFinder::GetOutputEntityEnabled() const { return d->outputEntityEnabled; }
bool HSLineFinder::GetModelTransformEnabled() const { return d->modelTransform; }
bool HSLineFinder::GetInstanceSelectionEnabled() const { return d->instanceSelection; }
int HSLineFinder::GetInstanceIndex() const { return d->instanceIndex; }

void HSLineFinder::SetUnitsLength(int units) { d->unitsLength = units; }
void HSLineFinder::SetUnitsOrientation(int units) { d->unitsOrientation = units; }
void HSLineFinder::SetCoordinateSystem(int system) { d->coordinateSystem = system; }
int HSLineFinder::GetUnitsLength() const { return d->unitsLength; }
int HSLineFinder::GetUnitsOrientation() const { return d->unitsOrientation; }
int HSLineFinder::GetCoordinateSystem() const { return d->coordinateSystem; }

void HSLineFinder::SetSubsamplingLevel(int level) { d->subsampling = std::clamp(level, 1, 8); }
int HSLineFinder::GetSubsamplingLevel() const { return d->subsampling; }
void HSLineFinder::SetMinimumLinePercentage(double percent) { d->minLinePercentage = std::clamp(percent, 0.0, 100.0); }
double HSLineFinder::GetMinimumLinePercentage() const { return d->minLinePercentage; }
void HSLineFinder::SetMaximumAngleDeviation(double degrees) { d->maxAngleDeviation = std::clamp(degrees, 0.0, 90.0); }
double HSLineFinder::GetMaximumAngleDeviation() const { return d->maxAngleDeviation; }
void HSLineFinder::SetUseDefaultConformityTolerance(bool enabled) { d->defaultConformity = enabled; }
void HSLineFinder::SetConformityTolerance(double pixels) { d->conformity = std::clamp(pixels, 0.5, 20.0); }
bool HSLineFinder::GetUseDefaultConformityTolerance() const { return d->defaultConformity; }
// While the default is on, the stored tolerance is hidden but kept, so switching the default off
// brings it back. The 1.5 is repeated in Execute and the two must stay equal.
double HSLineFinder::GetConformityTolerance() const { return d->defaultConformity ? 1.5 : d->conformity; }

void HSLineFinder::SetPolarityMode(int mode)
{
    // A mode outside the range is ignored and the former one stays, unlike the numeric settings,
    // which are clamped to their limits. The search and contrast modes behave the same.
    if (mode >= DarkToLight && mode <= DontCare)
        d->polarityMode = mode;
}
int HSLineFinder::GetPolarityMode() const { return d->polarityMode; }
void HSLineFinder::SetSearchMode(int mode)
{
    if (mode >= BestLine && mode <= MaximumPositiveXOffset)
        d->searchMode = mode;
}
int HSLineFinder::GetSearchMode() const { return d->searchMode; }
void HSLineFinder::SetContrastThresholdMode(int mode)
{
    if (mode >= ContrastLow && mode <= ContrastFixed)
        d->contrastMode = mode;
}
int HSLineFinder::GetContrastThresholdMode() const { return d->contrastMode; }
void HSLineFinder::SetContrastThreshold(double grey) { d->contrastThreshold = std::clamp(grey, 1.0, 255.0); }
double HSLineFinder::GetContrastThreshold() const { return d->contrastThreshold; }

void HSLineFinder::SetToolPositionX(double x) { d->toolX = x; }
void HSLineFinder::SetToolPositionY(double y) { d->toolY = y; }
void HSLineFinder::SetToolWidth(double width) { d->toolWidth = width; }
void HSLineFinder::SetToolHeight(double height) { d->toolHeight = height; }
void HSLineFinder::SetToolRotation(double degrees) { d->toolRotation = degrees; }
void HSLineFinder::SetToolGuidelineOffset(double offset) { d->guidelineOffset = offset; }
double HSLineFinder::GetToolPositionX() const { return d->toolX; }
double HSLineFinder::GetToolPositionY() const { return d->toolY; }
double HSLineFinder::GetToolWidth() const { return d->toolWidth; }
double HSLineFinder::GetToolHeight() const { return d->toolHeight; }
double HSLineFinder::GetToolRotation() const { return d->toolRotation; }
double HSLineFinder::GetToolGuidelineOffset() const { return d->guidelineOffset; }

namespace {

constexpr double RadPerDeg = CV_PI / 180.0;

// An edge point of a profile: tool coordinates (x across, y along the
// guideline, upwards), signed contrast (positive dark to light along +x).
struct ProfilePoint
{
    double x = 0;
    double y = 0;
    double contrast = 0;
    // Row of the upright patch. It keeps two points of one row from defining a line and lets
    // coverage count rows instead of points.
    int row = 0;
};

struct LineCandidate
{
    // Indexes into the list of profile points, in ascending order; removing them from a pool later
    // depends on that order.
    std::vector<int> inliers;
    double offset = 0; // x where the line crosses y = 0, tool px
    double strength = 0; // inlier rows times mean contrast
    int rows = 0; // rows with an inlier
};

} // namespace

// Returns the time taken in milliseconds whether or not a line was found, so success must be read
// from GetFound and the reason for a failure from the messages.
float HSLineFinder::Execute()
{
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count(); };
    Impl& s = *d;
    // All results are cleared before the first check, so a run that stops early cannot show the
    // line of the run before.
    s.found = false;
    s.line = HSLine();
    s.lineAngle = s.fitQuality = s.matchQuality = s.averageContrast = 0;
    s.edgePoints = 0;
    s.messages.clear();
    auto fail = [&](const std::string& message) {
        s.messages.push_back(message);
        return elapsed();
    };
    HSImage* image = s.database ? s.database->FindImage(s.inputView, s.inputImage) : nullptr;
    if (!image || image->IsEmpty())
        return fail("The input image \"" + s.inputImage + "\" is missing or empty");
    const cv::Mat grey = image->ToMat();

    // Tool pose in the image.
    double centreX = s.toolX, centreY = s.toolY, rotation = s.toolRotation, scale = 1;
    if (s.modelTransform) {
        HSScene* scene = s.database->FindScene(s.inputInstanceView, s.inputInstanceScene);
        // Without instance selection the first instance is used. An empty scene has a count of 0
        // and fails the test below for index 0 as well.
        const int index = s.instanceSelection ? s.instanceIndex : 0;
        if (!scene || index >= scene->GetInstanceCount())
            return fail("No model instance to place the tool on");
        const HSInstancePose pose = scene->GetInstance(index);
        const double a = pose.rotation * RadPerDeg;
        // Tool offset: x right, y up in the model's frame; image rows grow downwards.
        const double u = s.toolX, v = -s.toolY;
        // Turns the offset with the instance, counter-clockwise on screen, and scales it. With the
        // instance at (100, 50), a rotation of 90, scale 1 and an offset of 10 to the right, the
        // centre becomes (100, 40), 10 pixels above the instance.
        centreX = pose.x + pose.scale * (std::cos(a) * u + std::sin(a) * v);
        centreY = pose.y + pose.scale * (-std::sin(a) * u + std::cos(a) * v);
        rotation += pose.rotation;
        scale = pose.scale;
    }
    const double width = s.toolWidth * scale, height = s.toolHeight * scale;
    if (width < 3 || height < 3)
        return fail("The tool is too small");
    const double a = rotation * RadPerDeg;
    // Unit vectors of the tool's axes. The minus signs carry the change from y upwards in the tool
    // to y downwards in the image; the fit further down uses the same pair to go back.
    const cv::Point2d ex(std::cos(a), -std::sin(a)); // tool x axis in the image
    const cv::Point2d ey(-std::sin(a), -std::cos(a)); // tool y axis (upwards) in the image
    const cv::Point2d centre(centreX, centreY);

    // The tool's pixels upright: column c is x = c - (columns - 1) / 2, row r
    // is y = (rows - 1) / 2 - r.
    const int columns = static_cast<int>(std::lround(width)) | 1;
    const int rows = static_cast<int>(std::lround(height)) | 1;
    const double cx = (columns - 1) / 2.0, cy = (rows - 1) / 2.0;
    // Image point = centre + (c - cx) ex + (cy - r) ey.
    cv::Mat toImage = (cv::Mat_<double>(2, 3) << ex.x, -ey.x, centre.x - cx * ex.x + cy * ey.x, ex.y, -ey.y,
                       centre.y - cx * ex.y + cy * ey.y);
    cv::Mat patch;
    // The matrix leads from patch to image, which is what the inverse-map flag tells OpenCV;
    // without it the matrix would be inverted first. Replicated borders keep a tool that reaches
    // beyond the image from seeing a false edge at the rim.
    cv::warpAffine(grey, patch, toImage, cv::Size(columns, rows), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    cv::Mat smooth;
    // Floats keep the fractions that smoothing produces, which the sub-pixel placement needs.
    patch.convertTo(smooth, CV_32F);
    cv::GaussianBlur(smooth, smooth, cv::Size(5, 5), 1.0);
    // Gradient across the guideline, grey levels per pixel.
    cv::Mat across(rows, columns, CV_32F, cv::Scalar(0));
    // The first and last columns have no neighbour on one side and keep 0. Neighbours of 10 and 30
    // give a gradient of 10 per pixel.
    for (int r = 0; r < rows; ++r) {
        const float* p = smooth.ptr<float>(r);
        float* g = across.ptr<float>(r);
        for (int c = 1; c + 1 < columns; ++c)
            g[c] = 0.5f * (p[c + 1] - p[c - 1]);
    }
    double threshold = s.contrastThreshold;
    if (s.contrastMode != ContrastFixed) {
        double strongest = 0;
        cv::minMaxLoc(cv::abs(across), nullptr, &strongest);
        static const double share[] = {0.15, 0.3, 0.5};
        // A share of the strongest gradient in the tool, but at least 4 grey levels so that an
        // area without edges does not yield noise: a strongest value of 60 at share 0.3 gives 18,
        // while 10 gives 4 instead of 3.
        threshold = std::max(4.0, strongest * share[std::clamp(s.contrastMode, 0, 2)]);
    }

    // Edge points: local extremes of the profile above the threshold, with the
    // polarity asked for, placed between pixels by a parabola.
    std::vector<ProfilePoint> points;
    const int step = std::clamp(s.subsampling, 1, 8);
    // Counts the rows really examined. Coverage and match quality are measured against this, not
    // against the patch height: 21 rows at a step of 4 give 6 profiles.
    int profiles = 0;
    for (int r = 0; r < rows; r += step) {
        ++profiles;
        const float* g = across.ptr<float>(r);
        // Keeps two columns away from each side, so that both neighbours compared below hold a
        // computed gradient. A patch with fewer than five columns therefore gives no points.
        for (int c = 2; c + 2 < columns; ++c) {
            const double v = g[c];
            if (std::fabs(v) < threshold)
                continue;
            if (s.polarityMode == DarkToLight && v < 0)
                continue;
            if (s.polarityMode == LightToDark && v > 0)
                continue;
            const double m = std::fabs(v), l = std::fabs(g[c - 1]), n = std::fabs(g[c + 1]);
            // The uneven comparisons let only the last pixel of a flat top through. For 5, 9, 9, 4
            // the first 9 is skipped and the second kept, so one edge gives one point instead of
            // two or none.
            if (m < l || m <= n)
                continue;
            const double denominator = l - 2 * m + n;
            // Vertex of the parabola through the three magnitudes, pulled towards the stronger
            // neighbour: 10, 20, 16 gives about +0.21 of a pixel.
            const double offset = denominator < 0 ? std::clamp(0.5 * (l - n) / denominator, -0.5, 0.5) : 0;
            points.push_back({c + offset - cx, cy - r, v, r});
        }
    }
    s.edgePoints = static_cast<int>(points.size());
    if (points.size() < 2)
        return fail("No edge points in the tool");

    const double tolerance = s.defaultConformity ? 1.5 : s.conformity;
    // Limit of the slope, as x change per unit of y. Capping at 89 degrees keeps the tangent
    // finite and positive, about 57, when 90 is set.
    const double maxDeviation = std::tan(std::min(s.maxAngleDeviation, 89.0) * RadPerDeg);
    // RANSAC over pairs of points in different rows, lines near the guideline's
    // direction; polarity is kept along a line unless it does not matter.
    cv::RNG rng(0x5eed);
    // Returns the strongest line of a pool, or a candidate without inliers if no pair fits. The
    // fixed seed above makes equal input give equal results, and the generator runs on from one
    // call to the next, so the order of the calls matters too.
    auto ransac = [&](const std::vector<int>& pool) {
        LineCandidate best;
        if (pool.size() < 2)
            return best;
        // Small pools get as many tries as there are ordered pairs: 5 points give 25 tries, and
        // from 20 points on it is 400.
        const int tries = static_cast<int>(std::min<size_t>(400, pool.size() * pool.size()));
        for (int t = 0; t < tries; ++t) {
            const ProfilePoint& p = points[pool[rng.uniform(0, static_cast<int>(pool.size()))]];
            const ProfilePoint& q = points[pool[rng.uniform(0, static_cast<int>(pool.size()))]];
            // Two points of one row have the same y, which would make the slope below a division
            // by zero. Such a draw, or the same point drawn twice, just uses up a try.
            if (p.row == q.row)
                continue;
            // x = offset + slope * y
            const double slope = (q.x - p.x) / (q.y - p.y);
            if (std::fabs(slope) > maxDeviation)
                continue;
            // For points (3, 10) and (5, -10) the slope is -0.1 and the offset 4. The normaliser
            // turns the difference in x into the distance at right angles to the line, so the
            // tolerance means the same at any slope.
            const double offset = p.x - slope * p.y;
            const double normaliser = std::sqrt(1 + slope * slope);
            LineCandidate c;
            c.offset = offset;
            std::vector<int> rowsSeen;
            double contrast = 0;
            for (int i : pool) {
                const ProfilePoint& e = points[i];
                if (std::fabs(e.x - (offset + slope * e.y)) / normaliser > tolerance)
                    continue;
                c.inliers.push_back(i);
                contrast += std::fabs(e.contrast);
                rowsSeen.push_back(e.row);
            }
            // unique only drops neighbours, so the rows must be sorted first. Two inliers in one
            // row then count once.
            std::sort(rowsSeen.begin(), rowsSeen.end());
            c.rows = static_cast<int>(std::unique(rowsSeen.begin(), rowsSeen.end()) - rowsSeen.begin());
            // Ten inliers in 8 rows with a summed contrast of 300 give 8 times 30 = 240. A long
            // faint line can thus beat a short strong one.
            c.strength = c.inliers.empty() ? 0 : c.rows * contrast / c.inliers.size();
            if (c.strength > best.strength)
                best = c;
        }
        return best;
    };
    std::vector<std::vector<int>> pools;
    // Separate pools keep rising and falling edges from being joined into one line while allowing
    // either. In the other modes one pool is enough: a fixed polarity was already filtered above,
    // and otherwise the signs may mix.
    if (s.polarityMode == Either) {
        pools.resize(2);
        for (size_t i = 0; i < points.size(); ++i)
            pools[points[i].contrast > 0 ? 0 : 1].push_back(static_cast<int>(i));
    } else {
        pools.resize(1);
        for (size_t i = 0; i < points.size(); ++i)
            pools[0].push_back(static_cast<int>(i));
    }
    // Rounded up, so 50% of 21 profiles asks for 11. The search below demands at least 2 rows even
    // when the percentage is 0.
    const int requiredRows = static_cast<int>(std::ceil(profiles * s.minLinePercentage / 100.0));
    std::vector<LineCandidate> lines;
    for (std::vector<int>& pool : pools) {
        // Takes up to four lines from each pool, removing the inliers of each before the next
        // search; otherwise the same edge would be found again.
        for (int k = 0; k < 4 && pool.size() >= 2; ++k) {
            LineCandidate c = ransac(pool);
            if (c.inliers.empty() || c.rows < std::max(2, requiredRows))
                break;
            lines.push_back(c);
            std::vector<int> rest;
            // set_difference needs both ranges sorted. They are, since the pools are filled in
            // ascending order, inliers are collected in pool order, and the remainder keeps that
            // order.
            std::set_difference(pool.begin(), pool.end(), c.inliers.begin(), c.inliers.end(), std::back_inserter(rest));
            pool.swap(rest);
        }
    }
    if (lines.empty())
        return fail("No line covers " + std::to_string(static_cast<int>(s.minLinePercentage)) + "% of the tool");
    // Offsets are compared where each line crosses y = 0, at the height of the tool's centre. On a
    // tie the candidate found earlier wins in every mode.
    auto chosen = lines.begin();
    switch (s.searchMode) {
    case BestLine:
        chosen = std::max_element(lines.begin(), lines.end(),
                                  [](const LineCandidate& x, const LineCandidate& y) { return x.strength < y.strength; });
        break;
    case MaximumNegativeXOffset:
        chosen = std::min_element(lines.begin(), lines.end(),
                                  [](const LineCandidate& x, const LineCandidate& y) { return x.offset < y.offset; });
        break;
    case MaximumPositiveXOffset:
        chosen = std::max_element(lines.begin(), lines.end(),
                                  [](const LineCandidate& x, const LineCandidate& y) { return x.offset < y.offset; });
        break;
    // With a guideline offset of 2, lines at -3 and 5 lie 5 and 3 away, so the one at 5 is taken.
    default:
        chosen = std::min_element(lines.begin(), lines.end(), [&](const LineCandidate& x, const LineCandidate& y) {
            return std::fabs(x.offset - s.guidelineOffset) < std::fabs(y.offset - s.guidelineOffset);
        });
        break;
    }

    // Robust fit of the inliers in image coordinates; the ends are the
    // inliers' extreme projections, start at the tool's lower side.
    std::vector<cv::Point2f> inImage;
    double contrast = 0;
    for (int i : chosen->inliers) {
        const ProfilePoint& p = points[i];
        // Back from tool to image coordinates with the axes used for the patch, so the result
        // needs no further transform.
        const cv::Point2d q = centre + ex * p.x + ey * p.y;
        inImage.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
        contrast += std::fabs(p.contrast);
    }
    cv::Vec4f fitted;
    cv::fitLine(inImage, fitted, cv::DIST_HUBER, 0, 0.01, 0.01);
    cv::Point2d direction(fitted[0], fitted[1]);
    // fitLine may return either sense of the direction. Turning it towards the tool's upward axis
    // fixes which end is the start, and with it the reported angle.
    if (direction.dot(ey) < 0)
        direction = -direction;
    const cv::Point2d through(fitted[2], fitted[3]);
    // The limits start beyond any real projection, so the first point sets both. The squares
    // collect distances at right angles to the fitted line for the fit quality.
    double lo = 1e300, hi = -1e300, squares = 0;
    const cv::Point2d normal(-direction.y, direction.x);
    for (const cv::Point2f& p : inImage) {
        const cv::Point2d v = cv::Point2d(p) - through;
        lo = std::min(lo, v.dot(direction));
        hi = std::max(hi, v.dot(direction));
        squares += v.dot(normal) * v.dot(normal);
    }
    const cv::Point2d first = through + direction * lo, last = through + direction * hi;
    s.line = HSLine(HSPoint(first.x, first.y), HSPoint(last.x, last.y));
    s.lineAngle = s.line.GetAngle();
    // Share of the examined rows that have an inlier: 15 of 21 gives about 0.71. Gaps in an edge
    // lower it, extra points in a row do not raise it.
    s.matchQuality = std::min(1.0, static_cast<double>(chosen->rows) / profiles);
    // 1 for a perfect fit, falling to 0 when the root mean square distance reaches the tolerance:
    // 0.3 pixels against 1.5 gives 0.8.
    s.fitQuality = std::clamp(1.0 - std::sqrt(squares / inImage.size()) / tolerance, 0.0, 1.0);
    s.averageContrast = contrast / chosen->inliers.size();
    s.found = true;
    // Reached only with a line found, so a failed run leaves the output scene as it was.
    if (s.outputEntityEnabled && s.database) {
        HSScene* out = s.database->AddView(s.outputEntityView)->AddScene(s.outputEntity);
        // The two ends are stored as edge points carrying the line's angle and mean contrast in
        // place of a gradient of their own, joined by one open path from 0 to 1, both inclusive.
        std::vector<HSEdgel> ends{HSEdgel{first.x, first.y, s.lineAngle, s.averageContrast},
                                  HSEdgel{last.x, last.y, s.lineAngle, s.averageContrast}};
        out->SetEdges(ends, {HSEdgePath{0, 1, s.line.GetLength(), false}});
    }
    return elapsed();
}

bool HSLineFinder::GetFound() const { return d->found; }
HSLine HSLineFinder::GetOutputLine() const { return d->line; }
double HSLineFinder::GetOutputLineAngle() const { return d->lineAngle; }
double HSLineFinder::GetFitQuality() const { return d->fitQuality; }
double HSLineFinder::GetMatchQuality() const { return d->matchQuality; }
double HSLineFinder::GetAverageContrast() const { return d->averageContrast; }
int HSLineFinder::GetEdgePointCount() const { return d->edgePoints; }
int HSLineFinder::GetMessageCount() const { return static_cast<int>(d->messages.size()); }

std::string HSLineFinder::GetMessageDescription(int index) const
{
    // An index outside the list gives an empty string, so a caller may ask for message 0 after a
    // run that produced none.
    return index >= 0 && index < GetMessageCount() ? d->messages[index] : std::string();
}
