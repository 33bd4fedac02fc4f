/*
 * Finds models in a grey image, coarse to fine. For each model, locate takes prepared point sets
 * from the Cache, sums truncated edge distances over sampled rotations and scales on a small
 * pyramid level, and keeps the best few places. It then builds full-resolution edge fields around
 * them, where refine fits each pose and quality rates it. Poses that pass the limits compete by
 * match quality at the end. Pyramid levels are shared by the models of one call, prepared models
 * by successive calls, and the work counter runs on across models.
 */
#include "platform/hexsight/hssearch.h"

#include "platform/hexsight/hsengine.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <ctime>
#include <cmath>

namespace hssearch {

// A named type, since the prepared model below holds it.
struct Feature
{
    cv::Point2d p; // pixels from the origin, image axes
    double direction = 0; // degrees, counter-clockwise on screen
};

namespace {

constexpr double DegPerRad = 180.0 / CV_PI;
constexpr double RadPerDeg = CV_PI / 180.0;
constexpr int MaxLevel = 5;
constexpr int MaxCoarsePoints = 128;
constexpr int MaxRefinePoints = 1500;
constexpr int MaxQualityPoints = 6000;
// Caps what a point without a nearby edge can cost. Together with the acceptance of 1.5, a pose
// still passes when half of its points find no edge and the other half lie exactly on one: 0.5 * 3
// = 1.5.
constexpr float Truncation = 3.0f; // px at the coarse level
constexpr double CoarseAcceptance = 1.5; // mean truncated distance, px at the coarse level

// Counter-clockwise on screen by phi (degrees) with y downwards, then scaled.
cv::Point2d turn(const cv::Point2d& p, double phiDeg, double scale)
{
    // The signs follow from y pointing down: the point (1, 0) turned by 90 degrees becomes (0,
    // -1), which is up on screen.
    const double c = std::cos(phiDeg * RadPerDeg) * scale, s = std::sin(phiDeg * RadPerDeg) * scale;
    return {c * p.x + s * p.y, -s * p.x + c * p.y};
}

// Brings an angle into the range above -180 up to and including 180. fmod keeps the sign, so both
// ends need a correction: 270 becomes -90, and -180 becomes 180.
double normalised(double degrees)
{
    double a = std::fmod(degrees, 360.0);
    if (a > 180)
        a -= 360;
    if (a <= -180)
        a += 360;
    return a;
}

// Picks at equal index distances and keeps the order, so the points stay spread along the whole
// outline. Taking 4 out of 10 gives the indices 0, 2, 5 and 7.
std::vector<Feature> evenly(const std::vector<Feature>& all, size_t most)
{
    if (all.size() <= most)
        return all;
    std::vector<Feature> out;
    out.reserve(most);
    for (size_t i = 0; i < most; ++i)
        out.push_back(all[i * all.size() / most]);
    return out;
}

// One pyramid level of the searched image: its edges' truncated distance.
struct Level
{
    cv::Mat distance; // CV_32F, truncated
};

// The full-resolution image: edge points with the nearest one of every pixel.
struct Fine
{
    cv::Rect roi; // the part of the image the fields cover
    hsengine::EdgeMap map; // edge points in image pixels
    cv::Mat distance; // CV_32F, px to the nearest edge pixel
    cv::Mat nearest; // CV_32S, edgel index of the nearest edge pixel, -1 when none
};

struct Candidate
{
    double score = 0; // mean truncated distance, coarse px
    cv::Point2d position; // full-resolution px
    double phi = 0; // degrees, counter-clockwise on screen
    double scale = 1;
};

struct Pose
{
    cv::Point2d t;
    double phi = 0;
    double scale = 1;
};

// Time is that of the calling thread alone; work that OpenCV hands to other threads does not
// count.
double threadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

cv::Point2d apply(const Pose& pose, const cv::Point2d& p)
{
    return pose.t + turn(p, pose.phi, pose.scale);
}

} // namespace

// Stands outside the unnamed namespace because Cache names it in its interface. Everything in it
// is derived from one version of a model by prepare, and locate treats it as read-only.
struct PreparedModel
{
    int version = -1;
    bool usable = false;
    std::vector<Feature> all; // every edge point, for the quality
    std::vector<Feature> refine; // the feature selection's points, for the refinement
    int level = 0; // coarse pyramid level
    std::vector<Feature> coarse; // at the coarse level, in coarse pixels
    double radius = 1; // coarse px, the farthest coarse point from the origin
    double size = 1; // full px, the larger side of the points' box
};

namespace {

void prepare(const HSModel& model, PreparedModel& pm)
{
    const HSModelAccess::Data& data = HSModelAccess::data(model);
    const std::vector<HSEdgel>& edgels = model.GetSceneOutline()->Edgels();
    const std::vector<HSEdgePath>& paths = model.GetSceneOutline()->EdgePaths();
    pm.all.clear();
    for (const HSEdgePath& path : paths)
        for (int i = path.first; i <= path.last && i < static_cast<int>(edgels.size()); ++i)
            pm.all.push_back({cv::Point2d(edgels[i].x - data.originX, edgels[i].y - data.originY), edgels[i].direction});
    // Fewer than 8 points count as too few to search with, and a model that is not built is left
    // out in the same way.
    pm.usable = data.built && pm.all.size() >= 8;
    if (!pm.usable)
        return;
    // Few keeps every fifth point, less every fourth, normal every second, and more and all keep
    // each one. The selection thins only the refinement; quality and the coarse points still draw
    // on the full outline.
    static const int steps[] = {5, 4, 2, 1, 1};
    const int step = steps[std::clamp(data.featureSelection, 0, 4)];
    std::vector<Feature> selected;
    for (size_t i = 0; i < pm.all.size(); i += static_cast<size_t>(step))
        selected.push_back(pm.all[i]);
    pm.refine = evenly(selected, MaxRefinePoints);

    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const Feature& f : pm.all) {
        minX = std::min(minX, f.p.x);
        maxX = std::max(maxX, f.p.x);
        minY = std::min(minY, f.p.y);
        maxY = std::max(maxY, f.p.y);
    }
    pm.size = std::max({maxX - minX, maxY - minY, 1.0});
    // The level is chosen so that the outline still spans at least 24 coarse pixels: a size of 200
    // gives log2(8.33) = 3.06, so level 3 and 25 pixels. Outlines under 24 pixels come out
    // negative and are clamped to level 0. A level set by hand counts from 1, hence the
    // subtraction.
    if (data.automaticLevels)
        pm.level = std::clamp(static_cast<int>(std::floor(std::log2(pm.size / 24.0))), 0, MaxLevel);
    else
        pm.level = std::clamp(data.outlineLevel - 1, 0, MaxLevel);
    // One coarse point per coarse pixel.
    const double f = 1.0 / (1 << pm.level);
    std::vector<Feature> coarse;
    cv::Mat seen;
    // The grid has room for the rounded index, which reaches at most the ceiling plus 1, and for a
    // free cell beyond it.
    const int w = static_cast<int>(std::ceil((maxX - minX) * f)) + 3, h = static_cast<int>(std::ceil((maxY - minY) * f)) + 3;
    seen = cv::Mat(h, w, CV_8U, cv::Scalar(0));
    for (const Feature& feature : pm.all) {
        const int cx = static_cast<int>(std::lround((feature.p.x - minX) * f)) + 1;
        const int cy = static_cast<int>(std::lround((feature.p.y - minY) * f)) + 1;
        if (seen.at<uchar>(cy, cx))
            continue;
        seen.at<uchar>(cy, cx) = 1;
        // The first point to fall into a cell stands for it, with its exact scaled position and
        // not the cell's centre.
        coarse.push_back({feature.p * f, feature.direction});
    }
    pm.coarse = evenly(coarse, MaxCoarsePoints);
    pm.radius = 1;
    for (const Feature& c : pm.coarse)
        pm.radius = std::max(pm.radius, std::hypot(c.p.x, c.p.y));
}

cv::Mat truncatedDistance(const cv::Mat& edges)
{
    cv::Mat inverse, distance;
    // distanceTransform measures to the nearest zero pixel, so the edges have to be the zeros.
    cv::bitwise_not(edges, inverse);
    cv::distanceTransform(inverse, distance, cv::DIST_L2, cv::DIST_MASK_5);
    cv::min(distance, Truncation, distance);
    return distance;
}

// Range of angles or scales sampled with a step, the ends included.
std::vector<double> samples(double from, double to, double step)
{
    std::vector<double> out;
    if (to < from)
        std::swap(from, to);
    // The step is shortened until it divides the range evenly: 0 to 10 by 3 gives n = 4 and the
    // samples 0, 2.5, 5, 7.5 and 10. The tiny subtraction keeps rounding noise from adding a step.
    // With n at least 1 the division holds for equal ends too, which then give the same value
    // twice.
    const int n = std::max(1, static_cast<int>(std::ceil((to - from) / step - 1e-9)));
    for (int i = 0; i <= n; ++i)
        out.push_back(from + (to - from) * i / n);
    return out;
}

// Correspondences of the model's points under a pose: the nearest image edge
// within the radius whose edge runs the same way (either polarity), moved
// onto the edge's tangent through the point, so the fit slides along edges.
void correspond(const std::vector<Feature>& points, const Pose& pose, const Fine& fine, double radius,
                std::vector<cv::Point2f>& source, std::vector<cv::Point2f>& target)
{
    source.clear();
    target.clear();
    for (const Feature& f : points) {
        const cv::Point2d q = apply(pose, f.p);
        const int x = static_cast<int>(std::lround(q.x)) - fine.roi.x, y = static_cast<int>(std::lround(q.y)) - fine.roi.y;
        if (x < 0 || y < 0 || x >= fine.distance.cols || y >= fine.distance.rows)
            continue;
        if (fine.distance.at<float>(y, x) > radius)
            continue;
        const int k = fine.nearest.at<int>(y, x);
        if (k < 0)
            continue;
        const HSEdgel& e = fine.map.edgels[k];
        // Folding at 180 degrees makes opposite gradients count as the same edge line: a
        // difference of 170 is 10 away and passes, one of 90 is rejected.
        const double turned = std::fmod(hsengine::angleDifference(f.direction + pose.phi, e.direction), 180.0);
        if (std::min(turned, 180 - turned) > 35)
            continue;
        // The edge's gradient direction as a unit vector, with the sine negated because y points
        // down. For an edge point (10, 5) with direction 0 and a model point landing at (8, 9),
        // along is 2 and the target is (10, 9): only the offset across the edge is closed.
        const cv::Point2d n(std::cos(e.direction * RadPerDeg), -std::sin(e.direction * RadPerDeg));
        const double along = n.dot(cv::Point2d(e.x, e.y) - q);
        const cv::Point2d t = q + n * along;
        // The source is the unposed model point, so the fit yields the full pose from model to
        // image and not a correction to the current one.
        source.emplace_back(static_cast<float>(f.p.x), static_cast<float>(f.p.y));
        target.emplace_back(static_cast<float>(t.x), static_cast<float>(t.y));
    }
}

bool refine(const PreparedModel& pm, const Fine& fine, const Settings& settings, Pose& pose)
{
    // The first radius covers the coarse grid's uncertainty: at level 3 it is 8 * 1.5 + 2 = 14
    // pixels. It then shrinks to 8.4, 5.04 and so on, down to 1.5 times the conformity tolerance.
    const double start = (1 << pm.level) * 1.5 + 2;
    const int iterations = 6 + settings.positioningLevel;
    std::vector<cv::Point2f> source, target;
    // The radius shrinks once a step moves the outline little against it:
    // point-to-tangent steps close only part of an offset that half the
    // points (a corner's other arm) hold against.
    int shrunk = 0;
    // The number of shrinks is the real budget; the factor 4 bounds the passes when the pose keeps
    // moving and the radius stays. Positioning level 5 allows 11 shrinks and at most 44 passes.
    for (int i = 0; i < iterations * 4 && shrunk < iterations; ++i) {
        const double radius = std::max(settings.conformity * 1.5, start * std::pow(0.6, shrunk));
        correspond(pm.refine, pose, fine, radius, source, target);
        if (source.size() < 6)
            return false;
        cv::Mat inliers;
        cv::Mat m = cv::estimateAffinePartial2D(source, target, inliers, cv::RANSAC, std::max(1.0, radius * 0.5), 500,
                                                0.99, 10);
        if (m.empty())
            return false;
        const double a = m.at<double>(0, 0), b = m.at<double>(1, 0);
        Pose next;
        next.scale = std::hypot(a, b);
        // The matrix turns clockwise on screen for a positive sine (y down).
        next.phi = -std::atan2(b, a) * DegPerRad;
        next.t = cv::Point2d(m.at<double>(0, 2), m.at<double>(1, 2));
        // A scale the fit leaves open (a corner's arms slide along their
        // edges) must not drift out of the range searched: the nominal scale,
        // or the nearest end of the range, is kept and the translation refit
        // over the inliers.
        double heldScale = 0;
        if (settings.nominalScaleEnabled)
            heldScale = settings.nominalScale;
        else if (next.scale < std::min(settings.minScale, settings.maxScale))
            heldScale = std::min(settings.minScale, settings.maxScale);
        else if (next.scale > std::max(settings.minScale, settings.maxScale))
            heldScale = std::max(settings.minScale, settings.maxScale);
        if (heldScale > 0) {
            cv::Point2d sum(0, 0);
            int n = 0;
            for (size_t k = 0; k < source.size(); ++k) {
                if (!inliers.empty() && !inliers.at<uchar>(static_cast<int>(k)))
                    continue;
                // With rotation and scale fixed, the best translation in the least squares sense
                // is the mean offset between the targets and the turned, scaled sources.
                sum += cv::Point2d(target[k]) - turn(cv::Point2d(source[k]), next.phi, heldScale);
                ++n;
            }
            if (n == 0)
                return false;
            next.scale = heldScale;
            next.t = sum / n;
        }
        if (!std::isfinite(next.t.x) || !std::isfinite(next.t.y) || !std::isfinite(next.phi) || next.scale <= 0)
            return false;
        const bool settled = cv::norm(next.t - pose.t) < 0.01 && std::fabs(next.phi - pose.phi) < 0.005 &&
                             std::fabs(next.scale - pose.scale) < 1e-5;
        // Puts shift, turn and scale change on one scale, pixels at the outline's far side: on a
        // size of 200 a turn of 1 degree counts as about 3.5 pixels.
        const double moved = cv::norm(next.t - pose.t) + std::fabs(next.phi - pose.phi) * RadPerDeg * pm.size +
                             std::fabs(next.scale - pose.scale) * pm.size;
        pose = next;
        // A pose at rest under a wide radius may still rest on distant matches, so the loop may
        // end early only once the radius is at its smallest.
        if (settled && radius <= settings.conformity * 1.5)
            break;
        if (moved < radius * 0.1)
            ++shrunk;
    }
    // Running out of passes is no failure; the last pose is returned and quality decides whether
    // it is good enough.
    return true;
}

// Match quality under each polarity and the fit quality.
struct Quality
{
    double normal = 0, reverse = 0, either = 0, fit = 0;
};

Quality quality(const PreparedModel& pm, const Fine& fine, const Pose& pose, double conformity)
{
    Quality q;
    const std::vector<Feature> points = evenly(pm.all, MaxQualityPoints);
    int normal = 0, reverse = 0, either = 0;
    double residual = 0;
    for (const Feature& f : points) {
        const cv::Point2d p = apply(pose, f.p);
        const int x = static_cast<int>(std::lround(p.x)) - fine.roi.x, y = static_cast<int>(std::lround(p.y)) - fine.roi.y;
        if (x < 0 || y < 0 || x >= fine.distance.cols || y >= fine.distance.rows)
            continue;
        // The field gives the distance between pixels, while edge points lie between them, so this
        // quick test leaves a pixel of slack. The exact distance is checked below.
        if (fine.distance.at<float>(y, x) > conformity + 1)
            continue;
        const int k = fine.nearest.at<int>(y, x);
        if (k < 0)
            continue;
        const HSEdgel& e = fine.map.edgels[k];
        const double d = std::hypot(e.x - p.x, e.y - p.y);
        if (d > conformity)
            continue;
        const double turned = hsengine::angleDifference(f.direction + pose.phi, e.direction);
        const bool same = turned <= 30, opposite = turned >= 150;
        normal += same;
        reverse += opposite;
        if (same || opposite) {
            ++either;
            residual += d;
        }
    }
    // Points outside the fields or without a match stay in the divisor, so a partly covered
    // outline scores lower: 80 matches out of 100 points give 0.8.
    const double n = std::max<size_t>(1, points.size());
    q.normal = normal / n;
    q.reverse = reverse / n;
    q.either = either / n;
    // The mean distance is taken relative to the tolerance: 0.3 pixels at a tolerance of 1.5 gives
    // a fit of 0.8.
    q.fit = either ? std::clamp(1.0 - residual / either / conformity, 0.0, 1.0) : 0;
    return q;
}

// Mode 2 wants one polarity for the whole instance, while mode 3 lets it change from point to
// point. With 40 normal and 35 reversed matches out of 100, mode 2 gives 0.40 and mode 3 gives
// 0.75.
double byPolarity(const Quality& q, int polarity)
{
    switch (polarity) {
    case 1:
        return q.reverse;
    case 2:
        return std::max(q.normal, q.reverse);
    case 3:
        return q.either;
    default:
        return q.normal;
    }
}

} // namespace

// Entries are keyed by the model's address and renewed when its version differs. A renewed entry
// is a new object, not the old one refilled, so a caller still holding the former pointer keeps a
// consistent set.
std::shared_ptr<PreparedModel> Cache::prepared(const HSModel& model)
{
    std::shared_ptr<PreparedModel>& slot = m_models[&model];
    if (!slot || slot->version != HSModelAccess::data(model).version) {
        slot = std::make_shared<PreparedModel>();
        slot->version = HSModelAccess::data(model).version;
        prepare(model, *slot);
    }
    return slot;
}

Result locate(const cv::Mat& grey, const std::vector<const HSModel*>& models, const Settings& settings, Cache& cache)
{
    Result result;
    if (grey.empty() || grey.type() != CV_8UC1)
        return result;
    // The guard counts the search's own processor time, so a loaded machine
    // does not end a search that a quiet one completes.
    const double started = threadMilliseconds();
    auto pastGuard = [&] {
        return settings.timeoutEnabled &&
               threadMilliseconds() - started > double(settings.timeoutMs) * GuardFactor;
    };

    // The search area: the tool rectangle (upright) or the whole image.
    cv::Rect2d area(0, 0, grey.cols, grey.rows);
    // The position is the rectangle's centre: x = 100 and width 40 cover 80 to 120. A width or
    // height of zero falls back to the whole image.
    if (!settings.entireImage && settings.toolWidth > 0 && settings.toolHeight > 0)
        area = cv::Rect2d(settings.toolX - settings.toolWidth / 2, settings.toolY - settings.toolHeight / 2,
                          settings.toolWidth, settings.toolHeight) &
               area;
    if (area.width <= 0 || area.height <= 0)
        return result;

    // The contrast statistics need no full resolution.
    cv::Mat small = grey;
    // Halving both sides quarters the pixels: 1600 x 1200 goes over 800 x 600 to 400 x 300, where
    // it stops.
    while (small.total() > 400000) {
        cv::Mat down;
        cv::pyrDown(small, down);
        small = down;
    }
    const double threshold = hsengine::contrastThreshold(small, HSModel::ContrastLow, 0);
    std::vector<cv::Mat> pyramid{grey};
    std::vector<Level> levels;
    Fine fine;
    // Builds the levels on first use and keeps them for the following models. The reference points
    // into a vector that a later call may grow, so it must not be used after the next call.
    auto level = [&](int l) -> const Level& {
        while (static_cast<int>(pyramid.size()) <= l) {
            cv::Mat down;
            cv::pyrDown(pyramid.back(), down);
            pyramid.push_back(down);
        }
        while (static_cast<int>(levels.size()) <= l) {
            const int k = static_cast<int>(levels.size());
            cv::Mat smoothed, edges;
            cv::GaussianBlur(pyramid[k], smoothed, cv::Size(5, 5), 1.0);
            cv::Mat gx, gy;
            cv::Sobel(smoothed, gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
            cv::Sobel(smoothed, gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
            const double t = threshold * (k == 0 ? 1.0 : 0.8);
            // A 3x3 Sobel answers a grey step of g with 4g, so the upper limit matches a step of t
            // and the lower one half of that, before blurring. Canny takes its gradients as 16-bit
            // signed images.
            cv::Canny(gx, gy, edges, 2 * t, 4 * t, true);
            levels.push_back(Level{truncatedDistance(edges)});
        }
        return levels[l];
    };
    // The fine fields cover only the neighbourhood of the candidates.
    auto prepareFine = [&](const cv::Rect& roi) {
        fine.roi = roi & cv::Rect(0, 0, grey.cols, grey.rows);
        const cv::Mat part = grey(fine.roi);
        fine.map = hsengine::edgeMap(part, threshold);
        // The map was made from the cut-out part, so its points are moved back into coordinates of
        // the whole image.
        for (HSEdgel& e : fine.map.edgels) {
            e.x += fine.roi.x;
            e.y += fine.roi.y;
        }
        cv::Mat inverse, labels;
        cv::bitwise_not(fine.map.edges, inverse);
        cv::distanceTransform(inverse, fine.distance, labels, cv::DIST_L2, cv::DIST_MASK_5, cv::DIST_LABEL_PIXEL);
        // Labels number the edge pixels; map each to its edge point.
        std::vector<int> byLabel(static_cast<size_t>(part.total()) + 1, -1);
        for (int r = 0; r < part.rows; ++r) {
            const uchar* e = fine.map.edges.ptr<uchar>(r);
            const int* lab = labels.ptr<int>(r);
            const int* idx = fine.map.index.ptr<int>(r);
            for (int c = 0; c < part.cols; ++c)
                if (e[c] && lab[c] >= 0 && static_cast<size_t>(lab[c]) < byLabel.size())
                    byLabel[lab[c]] = idx[c];
        }
        fine.nearest = cv::Mat(part.size(), CV_32S);
        for (int r = 0; r < part.rows; ++r) {
            const int* lab = labels.ptr<int>(r);
            int* out = fine.nearest.ptr<int>(r);
            for (int c = 0; c < part.cols; ++c)
                out[c] = lab[c] >= 0 && static_cast<size_t>(lab[c]) < byLabel.size() ? byLabel[lab[c]] : -1;
        }
    };

    const double rotationTolerance = 0.5; // degrees
    const double scaleTolerance = 0.005;
    std::vector<HSInstancePose> accepted;
    for (size_t mi = 0; mi < models.size() && !result.timedOut; ++mi) {
        const HSModel& model = *models[mi];
        std::shared_ptr<PreparedModel> pm = cache.prepared(model);
        if (!pm->usable || static_cast<int>(pm->all.size()) < settings.minRequiredFeatures)
            continue;
        const double originRotation = model.GetOriginRotation();
        // Keeps the image's shorter side at 16 coarse pixels or more: 480 / 16 = 30 allows level 4
        // at most. An image smaller than that gives a negative value, which the next line raises
        // to 0.
        const int L = std::min(pm->level, static_cast<int>(std::floor(std::log2(std::max(1, std::min(grey.cols, grey.rows)) / 16.0))));
        const int lv = std::max(0, L);
        const double f = 1.0 / (1 << lv);
        const Level& coarseLevel = level(lv);
        // Coarse features at the chosen level (the model's own level may be
        // deeper than a small image allows).
        std::vector<Feature> coarse = pm->coarse;
        double radius = pm->radius;
        if (lv != pm->level) {
            // The points are rescaled in the copy, as the prepared model is shared through the
            // cache. A model at level 5 searched at level 4 has k = 2, so (3, 1) becomes (6, 2).
            const double k = double(1 << pm->level) / (1 << lv);
            for (Feature& c : coarse)
                c.p *= k;
            radius *= k;
        }

        // Falls from 1.5 at recognition level 0 over 1.0 at level 5 to 0.5 at level 10, and
        // multiplies both step sizes.
        const double effort = 1.5 - 0.1 * settings.recognitionLevel;
        // Steps sized for the outline's reach, but no finer than a mid-sized
        // outline needs: the acceptance allows the far points a pixel's slack.
        const double stepRadius = std::min(radius, 24.0);
        std::vector<double> phis, scales;
        // phi turns the model's points as they lie in its picture, while reported rotations
        // include the origin's. With an origin rotation of 10, a range of -5 to 5 is searched as
        // -15 to -5. One step moves a point at the step radius by about a coarse pixel: 57.3 / 24
        // is 2.4 degrees at effort 1.
        if (settings.nominalRotationEnabled)
            phis = {settings.nominalRotation - originRotation};
        else
            phis = samples(settings.minRotation - originRotation, settings.maxRotation - originRotation,
                           std::clamp(DegPerRad / stepRadius * effort, 0.25, 15.0));
        if (settings.nominalScaleEnabled)
            scales = {settings.nominalScale};
        else
            scales = samples(settings.minScale, settings.maxScale, std::clamp(1.0 / stepRadius * effort, 0.005, 0.2));

        // Search rectangle at the coarse level, and the padded distance.
        const cv::Rect region = cv::Rect(static_cast<int>(std::floor(area.x * f)), static_cast<int>(std::floor(area.y * f)),
                                         static_cast<int>(std::ceil(area.width * f)) + 1,
                                         static_cast<int>(std::ceil(area.height * f)) + 1) &
                                cv::Rect(0, 0, coarseLevel.distance.cols, coarseLevel.distance.rows);
        if (region.area() <= 0)
            continue;
        const double largest = *std::max_element(scales.begin(), scales.end());
        // The margin is as wide as the farthest point can reach at the largest scale, so an
        // outline may hang over the image border; points out there cost the full truncation.
        const int pad = static_cast<int>(std::ceil(radius * largest)) + 2;
        cv::Mat padded;
        cv::copyMakeBorder(coarseLevel.distance, padded, pad, pad, pad, pad, cv::BORDER_CONSTANT, cv::Scalar(Truncation));

        std::vector<Candidate> candidates;
        cv::Mat accumulator(region.size(), CV_32F), eroded;
        // Sums are compared instead of means, which saves a division per cell: 100 points may add
        // up to 150.
        const float limit = static_cast<float>(CoarseAcceptance * coarse.size());
        const long long poseWork = static_cast<long long>(coarse.size()) * region.area();
        for (double s : scales) {
            for (double phi : phis) {
                // The cost of a pose is known beforehand, so the limit is checked before it is
                // spent: 128 points over 160 x 120 cells cost 2,457,600. Candidates found up to
                // here are still refined.
                if (result.work + poseWork > settings.workLimit || pastGuard()) {
                    result.timedOut = true;
                    break;
                }
                result.work += poseWork;
                accumulator.setTo(0);
                for (const Feature& c : coarse) {
                    const cv::Point2d o = turn(c.p, phi, s);
                    const int ox = static_cast<int>(std::lround(o.x)), oy = static_cast<int>(std::lround(o.y));
                    // Shifting the whole field by one point's offset and adding it handles all
                    // origin positions at once; after the last point each cell holds the distance
                    // sum for an origin placed there.
                    const cv::Rect window(region.x + pad + ox, region.y + pad + oy, region.width, region.height);
                    if ((window & cv::Rect(0, 0, padded.cols, padded.rows)) != window) {
                        accumulator += Truncation;
                        continue;
                    }
                    accumulator += padded(window);
                }
                // An empty kernel means 3x3, so eroded holds the least sum of each neighbourhood
                // and only local minima become candidates. Equal neighbours all pass and are
                // thinned out below.
                cv::erode(accumulator, eroded, cv::Mat());
                for (int r = 0; r < accumulator.rows; ++r) {
                    const float* a = accumulator.ptr<float>(r);
                    const float* e = eroded.ptr<float>(r);
                    for (int c = 0; c < accumulator.cols; ++c)
                        if (a[c] <= limit && a[c] <= e[c])
                            candidates.push_back({a[c] / coarse.size(),
                                                  cv::Point2d((region.x + c) / f, (region.y + r) / f), phi, s});
                }
            }
            // The break above leaves only the loop over the angles.
            if (result.timedOut)
                break;
        }
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
        // One candidate per place: the best pose there.
        std::vector<Candidate> distinct;
        // Angle and scale play no part here, so of several poses at one place only the best is
        // refined. At level 3 with a size of 200 the places are max(16, 30) = 30 pixels apart.
        const double apart = std::max(2.0 / f, pm->size * 0.15);
        // More places are kept than instances wanted, since some fail the refinement or the
        // limits: one wanted instance gives up to 10 places. This relies on the candidates being
        // sorted.
        const size_t most = static_cast<size_t>(settings.maxInstancesEnabled ? settings.maxInstances * 4 + 6 : 40);
        for (const Candidate& c : candidates) {
            bool near = false;
            for (const Candidate& d : distinct)
                if (cv::norm(c.position - d.position) < apart) {
                    near = true;
                    break;
                }
            if (!near)
                distinct.push_back(c);
            if (distinct.size() >= most)
                break;
        }
        if (distinct.empty())
            continue;
        // Every point of the model at any pose sampled lies within reach of
        // its candidate's position.
        double reach = 0;
        for (const Feature& feature : pm->all)
            reach = std::max(reach, std::hypot(feature.p.x, feature.p.y));
        // Two coarse pixels and 8 more leave room for the refinement to move: a farthest point at
        // 100, scale 1.2 and level 3 give 120 + 16 + 8 = 144.
        reach = reach * largest + (1 << lv) * 2 + 8;
        cv::Rect roi;
        for (const Candidate& c : distinct) {
            const cv::Rect around(static_cast<int>(c.position.x - reach), static_cast<int>(c.position.y - reach),
                                  static_cast<int>(2 * reach) + 1, static_cast<int>(2 * reach) + 1);
            roi = roi.area() ? (roi | around) : around;
        }
        prepareFine(roi);
        for (const Candidate& c : distinct) {
            if (pastGuard()) {
                result.timedOut = true;
                break;
            }
            Pose pose{c.position, c.phi, c.scale};
            if (!refine(*pm, fine, settings, pose))
                continue;
            const Quality q = quality(*pm, fine, pose, settings.conformity);
            const double match = byPolarity(q, settings.polarity);
            if (match * 100 < settings.minModelPercentage)
                continue;
            HSInstancePose instance;
            instance.x = pose.t.x;
            instance.y = pose.t.y;
            instance.rotation = normalised(pose.phi + originRotation);
            instance.scale = pose.scale;
            instance.matchQuality = match;
            instance.fitQuality = q.fit;
            instance.modelIndex = static_cast<int>(mi);
            // Inside the ranges and the tool.
            if (settings.nominalRotationEnabled) {
                if (hsengine::angleDifference(instance.rotation, settings.nominalRotation) > rotationTolerance)
                    continue;
            } else if (settings.maxRotation - settings.minRotation < 360) {
                const double lo = settings.minRotation - rotationTolerance, hi = settings.maxRotation + rotationTolerance;
                const double r = instance.rotation;
                // The rotation is also tried a full turn up and down, as the range may cross 180:
                // for 170 to 190, an instance at -175 fits as 185.
                if (!((r >= lo && r <= hi) || (r + 360 >= lo && r + 360 <= hi) || (r - 360 >= lo && r - 360 <= hi)))
                    continue;
            }
            // A nominal scale needs no check, since refine holds it fixed.
            if (!settings.nominalScaleEnabled &&
                (instance.scale < settings.minScale - scaleTolerance || instance.scale > settings.maxScale + scaleTolerance))
                continue;
            if (!area.contains(cv::Point2d(instance.x, instance.y)))
                continue;
            accepted.push_back(instance);
        }
    }
    std::sort(accepted.begin(), accepted.end(),
              [](const HSInstancePose& a, const HSInstancePose& b) { return a.matchQuality > b.matchQuality; });
    for (const HSInstancePose& instance : accepted) {
        bool near = false;
        for (const HSInstancePose& kept : result.instances) {
            // Instances of different models compete here too, and the better match keeps the
            // place. The distance is a quarter of the kept instance's size: 50 pixels for a size
            // of 200 at scale 1.
            std::shared_ptr<PreparedModel> pm = cache.prepared(*models[kept.modelIndex]);
            if (std::hypot(instance.x - kept.x, instance.y - kept.y) < pm->size * kept.scale * 0.25) {
                near = true;
                break;
            }
        }
        if (!near)
            result.instances.push_back(instance);
        if (settings.maxInstancesEnabled && static_cast<int>(result.instances.size()) >= settings.maxInstances)
            break;
    }
    return result;
}

std::vector<cv::Point2d> referencePoints(const HSModel& model, const HSInstancePose& pose)
{
    std::vector<cv::Point2d> out;
    // The offsets lie in the axes of the model's picture, so the origin's rotation is taken out
    // again. An offset of (10, 0) with phi 90 and scale 2 ends 20 pixels above the instance's
    // origin.
    const double phi = pose.rotation - model.GetOriginRotation();
    for (int i = 0; i < model.GetReferencePointCount(); ++i) {
        const cv::Point2d offset = turn(cv::Point2d(model.GetReferencePointX(i), model.GetReferencePointY(i)), phi, pose.scale);
        out.emplace_back(pose.x + offset.x, pose.y + offset.y);
    }
    return out;
}

} // namespace hssearch
