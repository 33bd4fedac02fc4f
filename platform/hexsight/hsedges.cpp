/*
 * Finds edge points finer than a pixel in a grey image and joins them into paths. Both the
 * threshold choice and the edge map start from the same blur and Sobel gradients; extractEdges
 * runs the edge map on a padded cut-out, walks from pixel to pixel through its index image, and
 * returns the points in full-image coordinates, longest path first. Thresholds and edgel
 * magnitudes are in grey levels, while the raw gradients are four times that.
 */
#include "platform/hexsight/hsengine.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace hsengine {

namespace {

constexpr double DegPerRad = 180.0 / CV_PI;

// Gradients in grey levels per pixel: a 3x3 Sobel sums four differences of
// two pixels, so a step of height h reads 4h before the division.
void gradients(const cv::Mat& smoothed, cv::Mat& gx16, cv::Mat& gy16)
{
    // Signed 16 bits are needed for falling edges and hold the largest response, 4 * 255 = 1020.
    cv::Sobel(smoothed, gx16, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(smoothed, gy16, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
}

// Blends the magnitudes of the four surrounding pixels. A point without a full set of four inside
// the image reads 0.
double magnitudeAt(const cv::Mat& gx, const cv::Mat& gy, double x, double y)
{
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    if (x0 < 0 || y0 < 0 || x0 + 1 >= gx.cols || y0 + 1 >= gx.rows)
        return 0;
    const double fx = x - x0, fy = y - y0;
    auto mag = [&](int xx, int yy) {
        const double a = gx.at<short>(yy, xx), b = gy.at<short>(yy, xx);
        return std::sqrt(a * a + b * b);
    };
    return (1 - fy) * ((1 - fx) * mag(x0, y0) + fx * mag(x0 + 1, y0)) + fy * ((1 - fx) * mag(x0, y0 + 1) + fx * mag(x0 + 1, y0 + 1));
}

} // namespace

double angleDifference(double a, double b)
{
    // The remainder drops whole turns, and the shorter way round is returned: 350 and 10 differ by
    // 340, which gives 20.
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

double contrastThreshold(const cv::Mat& grey, int mode, double fixedThreshold)
{
    if (mode == HSModel::ContrastFixed)
        return std::max(1.0, fixedThreshold);
    if (grey.empty())
        return 10;
    cv::Mat smoothed, gx, gy, mag;
    cv::GaussianBlur(grey, smoothed, cv::Size(5, 5), 1.0);
    gradients(smoothed, gx, gy);
    cv::Mat fx, fy;
    // The factor 0.25 undoes the Sobel gain, so the histogram bins are grey levels.
    gx.convertTo(fx, CV_32F, 0.25);
    gy.convertTo(fy, CV_32F, 0.25);
    cv::magnitude(fx, fy, mag);
    // Histogram of the contrast in whole grey levels.
    std::vector<int> histogram(257, 0);
    for (int r = 0; r < mag.rows; ++r) {
        const float* m = mag.ptr<float>(r);
        for (int c = 0; c < mag.cols; ++c)
            ++histogram[std::min(256, static_cast<int>(m[c]))];
    }
    const long total = static_cast<long>(mag.total());
    // The lowest level, counting from the given one, by which the share of the pixels is reached.
    // If no pixel lies at or above that level, it is returned itself, so an image without edges
    // still gives a usable value.
    auto percentile = [&](double share, int from) {
        long count = 0;
        for (int v = from; v <= 256; ++v)
            count += histogram[v];
        long seen = 0;
        for (int v = from; v <= 256; ++v) {
            seen += histogram[v];
            if (seen >= share * count)
                return v;
        }
        return 256;
    };
    (void)total;
    const double noise = percentile(0.5, 0); // most pixels lie off the edges
    // Only contrast clearly above the noise counts as an edge when the strong level is taken;
    // otherwise the many flat pixels would drag it down.
    const int edgeFloor = static_cast<int>(std::max(4.0, 3 * noise));
    const double strong = percentile(0.9, std::min(edgeFloor, 256));
    static const double share[] = {0.12, 0.25, 0.45};
    // With noise 2 and a strong level of 40, mode 1 gives 40 * 0.25 = 10, which beats 2.5 * 2 = 5
    // and is the result. Mode 0 gives 4.8, so there the noise limit of 5 wins.
    const double t = strong * share[std::clamp(mode, 0, 2)];
    return std::max({t, 2.5 * noise, 3.0});
}

EdgeMap edgeMap(const cv::Mat& grey, double threshold)
{
    EdgeMap map;
    cv::Mat smoothed, gx, gy;
    cv::GaussianBlur(grey, smoothed, cv::Size(5, 5), 1.0);
    gradients(smoothed, gx, gy);
    // Canny compares 4 x grey levels: its hysteresis keeps weak pixels joined
    // to strong ones, so a faint stretch of an outline is not lost.
    cv::Canny(gx, gy, map.edges, 2.0 * threshold, 4.0 * threshold, true);
    // Holds each pixel's position in edgels, or -1 where there is none. The chain walk relies on
    // this.
    map.index = cv::Mat(grey.size(), CV_32S, cv::Scalar(-1));
    // The outermost pixels are left out, as they lack a neighbour on one side for the
    // interpolation.
    for (int r = 1; r + 1 < grey.rows; ++r) {
        const uchar* e = map.edges.ptr<uchar>(r);
        int* idx = map.index.ptr<int>(r);
        const short* px = gx.ptr<short>(r);
        const short* py = gy.ptr<short>(r);
        for (int c = 1; c + 1 < grey.cols; ++c) {
            if (!e[c])
                continue;
            const double a = px[c], b = py[c];
            const double m = std::sqrt(a * a + b * b);
            if (m <= 0)
                continue;
            const double ux = a / m, uy = b / m;
            // Parabola through the magnitude across the edge puts the point
            // between pixels.
            const double m0 = m;
            const double mMinus = magnitudeAt(gx, gy, c - ux, r - uy);
            const double mPlus = magnitudeAt(gx, gy, c + ux, r + uy);
            // Negative only at a true peak; otherwise the point stays on the pixel. With 60, 100
            // and 80 it is -60, and the offset is 0.5 * (60 - 80) / -60 = 0.17 towards the
            // stronger side.
            const double denominator = mMinus - 2 * m0 + mPlus;
            double offset = denominator < 0 ? 0.5 * (mMinus - mPlus) / denominator : 0;
            // Within half a pixel, the point stays with the pixel that found it.
            offset = std::clamp(offset, -0.5, 0.5);
            HSEdgel edgel;
            edgel.x = c + offset * ux;
            edgel.y = r + offset * uy;
            edgel.direction = std::atan2(-b, a) * DegPerRad; // y down: counter-clockwise on screen
            edgel.magnitude = m * 0.25;
            idx[c] = static_cast<int>(map.edgels.size());
            map.edgels.push_back(edgel);
        }
    }
    return map;
}

EdgeSet extractEdges(const cv::Mat& grey, const cv::Rect& area, double threshold)
{
    EdgeSet out;
    // The blur reaches 2 pixels, the Sobel 1 and the interpolation 1, so with a margin of 4 the
    // cut-out's border does not alter edges inside the area.
    const int pad = 4;
    const cv::Rect outer = cv::Rect(area.x - pad, area.y - pad, area.width + 2 * pad, area.height + 2 * pad) &
                           cv::Rect(0, 0, grey.cols, grey.rows);
    if (outer.area() <= 0)
        return out;
    EdgeMap map = edgeMap(grey(outer), threshold);
    const cv::Rect inner(area.x - outer.x, area.y - outer.y, area.width, area.height);
    // Chains: start at an end of a curve where there is one, walk to the
    // next unvisited neighbour, the 4-neighbours first.
    cv::Mat visited(map.index.size(), CV_8U, cv::Scalar(0));
    // The bounds are tested first, because the walk asks about neighbours beyond the area.
    auto usable = [&](int x, int y) {
        return inner.contains(cv::Point(x, y)) && map.index.at<int>(y, x) >= 0 && !visited.at<uchar>(y, x);
    };
    static const int nx[8] = {1, 0, -1, 0, 1, -1, -1, 1};
    static const int ny[8] = {0, 1, 0, -1, 1, 1, -1, -1};
    auto neighbours = [&](int x, int y) {
        int n = 0;
        for (int k = 0; k < 8; ++k)
            if (usable(x + nx[k], y + ny[k]))
                ++n;
        return n;
    };
    struct Chain
    {
        // Positions in map.edgels, in walking order.
        std::vector<int> edgels;
        double perimeter = 0;
        bool closed = false;
    };
    std::vector<Chain> chains;
    auto trace = [&](int x, int y) {
        Chain chain;
        const cv::Point start(x, y);
        for (;;) {
            visited.at<uchar>(y, x) = 1;
            chain.edgels.push_back(map.index.at<int>(y, x));
            int k = 0;
            for (; k < 8; ++k)
                if (usable(x + nx[k], y + ny[k]))
                    break;
            if (k == 8)
                break;
            x += nx[k];
            y += ny[k];
        }
        // x and y stand on the last pixel here. The minimum length keeps a short stub, whose ends
        // are close anyway, from passing as a loop.
        chain.closed = chain.edgels.size() > 8 && std::abs(x - start.x) <= 1 && std::abs(y - start.y) <= 1;
        // Shorter chains are dropped, but their pixels stay visited and are not walked again.
        if (chain.edgels.size() >= 5)
            chains.push_back(std::move(chain));
    };
    // The first pass starts only at pixels with a single free neighbour, the ends of curves;
    // starting in the middle would split a curve in two. The second pass picks up what is left,
    // such as closed loops.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = inner.y; y < inner.y + inner.height; ++y)
            for (int x = inner.x; x < inner.x + inner.width; ++x)
                if (usable(x, y) && (pass == 1 || neighbours(x, y) == 1))
                    trace(x, y);
    // Stable, so chains of equal length keep their scan order and the result is repeatable.
    std::stable_sort(chains.begin(), chains.end(),
                     [](const Chain& a, const Chain& b) { return a.edgels.size() > b.edgels.size(); });
    for (Chain& chain : chains) {
        HSEdgePath path;
        path.first = static_cast<int>(out.edgels.size());
        for (size_t i = 0; i < chain.edgels.size(); ++i) {
            HSEdgel e = map.edgels[chain.edgels[i]];
            // From the cut-out's coordinates back to those of the whole image.
            e.x += outer.x;
            e.y += outer.y;
            if (i > 0)
                path.perimeter += std::hypot(e.x - out.edgels.back().x, e.y - out.edgels.back().y);
            out.edgels.push_back(e);
        }
        // Inclusive: the path's points run from first to last.
        path.last = static_cast<int>(out.edgels.size()) - 1;
        path.closed = chain.closed;
        // A closed path also counts the step from its last point back to its first.
        if (path.closed)
            path.perimeter += std::hypot(out.edgels[path.first].x - out.edgels[path.last].x,
                                         out.edgels[path.first].y - out.edgels[path.last].y);
        out.paths.push_back(path);
    }
    return out;
}

} // namespace hsengine
