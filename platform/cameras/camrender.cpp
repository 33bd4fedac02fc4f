/*
 * Renders a grey camera frame of a scene by mapping every candidate pixel back into the drawing
 * and measuring how much of it a mark covers. rawToWorld describes the camera, the pose of a
 * mark's group describes the sheet, and their product links raw pixels to drawing mm. render
 * paints clutter, marks and cuts in that order on a float image, then applies blur, gain and noise
 * before rounding to 8 bits. pixelOf uses the same matrices, so its positions agree with what
 * render paints.
 */
#include "camrender.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace camsim {

namespace {

// A 3 x 3 projective matrix stored row by row, identity by default, so builders set only the
// elements that differ. In a product the right-hand factor acts first.
struct Homography
{
    double m[9] {1, 0, 0, 0, 1, 0, 0, 0, 1};

    Homography operator*(const Homography &o) const
    {
        Homography r;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                r.m[i * 3 + k] = m[i * 3] * o.m[k] + m[i * 3 + 1] * o.m[3 + k] + m[i * 3 + 2] * o.m[6 + k];
        return r;
    }
    Homography inverse() const
    {
        // Cofactors divided by the determinant, which must not be 0.
        const double *a = m;
        const double c0 = a[4] * a[8] - a[5] * a[7], c1 = a[5] * a[6] - a[3] * a[8], c2 = a[3] * a[7] - a[4] * a[6];
        const double det = a[0] * c0 + a[1] * c1 + a[2] * c2;
        Homography r;
        const double k = 1 / det;
        r.m[0] = c0 * k;
        r.m[1] = (a[2] * a[7] - a[1] * a[8]) * k;
        r.m[2] = (a[1] * a[5] - a[2] * a[4]) * k;
        r.m[3] = c1 * k;
        r.m[4] = (a[0] * a[8] - a[2] * a[6]) * k;
        r.m[5] = (a[2] * a[3] - a[0] * a[5]) * k;
        r.m[6] = c2 * k;
        r.m[7] = (a[1] * a[6] - a[0] * a[7]) * k;
        r.m[8] = (a[0] * a[4] - a[1] * a[3]) * k;
        return r;
    }
    // False when the point lies on or behind the line at infinity.
    bool apply(double x, double y, double &ox, double &oy) const
    {
        // Written as a negated comparison so that a NaN is refused too. On false, ox and oy keep
        // their old values.
        const double w = m[6] * x + m[7] * y + m[8];
        if (!(w > 1e-12))
            return false;
        ox = (m[0] * x + m[1] * y + m[2]) / w;
        oy = (m[3] * x + m[4] * y + m[5]) / w;
        return true;
    }
};

Homography fromPose(const Pose &p)
{
    Homography h;
    std::copy(p.m.begin(), p.m.end(), h.m);
    return h;
}

// Raw frame pixel -> machine mm: the mounting flips, then the view's turn
// (as cv::getRotationMatrix2D builds it), then the upright pixel's place.
Homography rawToWorld(const Scene &scene, const View &v)
{
    const double w = v.width, h = v.height;
    Homography flip;
    // A flip sends column u to w - 1 - u: at width 640, column 0 becomes 639, so pixel centres
    // stay on whole numbers.
    if (v.mirrorX)
        flip.m[0] = -1, flip.m[2] = w - 1;
    if (v.mirrorY)
        flip.m[4] = -1, flip.m[5] = h - 1;
    const double a = v.angle * degree, al = std::cos(a), be = std::sin(a);
    const double cx = w * 0.5, cy = h * 0.5;
    Homography turn;
    // The offsets keep the image centre fixed. For 640 x 480 at 90 degrees, m[2] is 320 - 240 = 80
    // and m[5] is 320 + 240 = 560, so (320, 240) maps to (240 + 80, -320 + 560), itself again.
    turn.m[0] = al, turn.m[1] = be, turn.m[2] = (1 - al) * cx - be * cy;
    turn.m[3] = -be, turn.m[4] = al, turn.m[5] = be * cx + (1 - al) * cy;
    const double k = 1 / scene.pixelsPerMM;
    Homography place;
    // At 20 pixels per mm k is 0.05, so in a 640 wide frame column 0 lies 16 mm left of v.cx and
    // column 320 on it. The y factor is negative because rows count downwards while machine y
    // grows upwards.
    place.m[0] = k, place.m[2] = v.cx - w / 2 * k;
    place.m[4] = -k, place.m[5] = v.cy + h / 2 * k;
    return place * turn * flip;
}

// Tests a point given in the mark's own drawing coordinates. Strokes and outlines use their points
// as they stand; the other kinds are measured from mark.at.
bool inside(const Mark &mark, double x, double y)
{
    const double dx = x - mark.at.x, dy = y - mark.at.y;
    switch (mark.kind) {
    case Mark::Circle: {
        const double r = mark.size / 2;
        return dx * dx + dy * dy <= r * r;
    }
    case Mark::Ring: {
        const double d2 = dx * dx + dy * dy, ro = mark.size / 2, ri = mark.inner / 2;
        return d2 <= ro * ro && d2 >= ri * ri;
    }
    case Mark::Cross:
    case Mark::Corner:
    case Mark::Edge:
    case Mark::Blob: {
        const double a = mark.angle * degree, c = std::cos(a), s = std::sin(a);
        // Turns the point back by the mark's angle, so the shapes below can be tested upright. At
        // 90 degrees the offset (0, 2) becomes lx = 2, ly = 0, on the mark's own x axis.
        const double lx = c * dx + s * dy, ly = -s * dx + c * dy;
        const double len = mark.size, w = mark.inner;
        if (mark.kind == Mark::Cross)
            return (std::abs(lx) <= w / 2 && std::abs(ly) <= len / 2) || (std::abs(ly) <= w / 2 && std::abs(lx) <= len / 2);
        if (mark.kind == Mark::Corner)
            return (lx >= 0 && lx <= len && ly >= 0 && ly <= w) || (lx >= 0 && lx <= w && ly >= 0 && ly <= len);
        if (mark.kind == Mark::Edge)
            return ly >= 0;
        // The tests for positive radii come first and keep a blob without width from dividing by
        // 0.
        const double rx = len / 2, ry = w / 2;
        return rx > 0 && ry > 0 && (lx * lx) / (rx * rx) + (ly * ly) / (ry * ry) <= 1;
    }
    case Mark::Stroke: {
        const double r2 = mark.inner * mark.inner / 4;
        const auto &p = mark.points;
        for (size_t i = 0; i < p.size(); ++i) {
            // The last point is paired with itself: the length is 0 and t stays 0, so a stroke of
            // one point is a disc.
            const Point &a = p[i], &b = p[i + 1 < p.size() ? i + 1 : i];
            const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
            // Clamping t to the segment gives round ends. For (0, 0) to (4, 0) with inner 0.2, the
            // point (4.05, 0) gets t = 1 and distance 0.05, within the half width of 0.1.
            const double t = len2 > 0 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / len2, 0.0, 1.0) : 0.0;
            const double qx = x - a.x - t * ex, qy = y - a.y - t * ey;
            if (qx * qx + qy * qy <= r2)
                return true;
        }
        return false;
    }
    case Mark::Outline: {
        // Even-odd rule: each side crossed to the right of the point toggles the result. Comparing
        // both ends with the same strict test counts a shared corner once and skips level sides,
        // which would divide by 0.
        bool in = false;
        const auto &p = mark.points;
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
                in = !in;
        }
        return in;
    }
    }
    return false;
}

// The mark's extent in drawing mm; false when it has none (an edge).
bool extent(const Mark &mark, double &x0, double &y0, double &x1, double &y1)
{
    double r = 0;
    switch (mark.kind) {
    case Mark::Edge:
        return false;
    case Mark::Outline:
    case Mark::Stroke: {
        // Needs at least one point; parseScene demands three for an outline.
        x0 = x1 = mark.points[0].x, y0 = y1 = mark.points[0].y;
        for (const Point &p : mark.points)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        const double half = mark.kind == Mark::Stroke ? mark.inner / 2 : 0;
        x0 -= half, y0 -= half, x1 += half, y1 += half;
        return true;
    }
    case Mark::Circle:
    case Mark::Ring:
    case Mark::Blob:
        r = std::max(mark.size, mark.inner) / 2;
        break;
    case Mark::Cross:
    case Mark::Corner:
        // Covers the mark at any angle: a corner of size 5 and line width 0.5 reaches about 5.02
        // from mark.at, and r is 7.07.
        r = std::max(mark.size, mark.inner) * std::sqrt(2.0);
        break;
    }
    x0 = mark.at.x - r, x1 = mark.at.x + r, y0 = mark.at.y - r, y1 = mark.at.y + r;
    return true;
}

// Paints one mark with its sub-pixel coverage: a 3 x 3 probe decides the
// plain pixels, 16 x 16 samples the ones an edge crosses.
void paint(cv::Mat &img, const Mark &mark, const Homography &rawToDrawing, const Homography &drawingToRaw)
{
    // The whole frame is the starting range. It stays so for an edge, which has no extent, and
    // when a corner of the extent cannot be projected.
    int u0 = 0, v0 = 0, u1 = img.cols - 1, v1 = img.rows - 1;
    double x0, y0, x1, y1;
    if (extent(mark, x0, y0, x1, y1)) {
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        bool finite = true;
        for (const Point &c : {Point {x0, y0}, Point {x1, y0}, Point {x0, y1}, Point {x1, y1}}) {
            double u, v;
            if (!drawingToRaw.apply(c.x, c.y, u, v)) {
                finite = false;
                break;
            }
            lo[0] = std::min(lo[0], u), hi[0] = std::max(hi[0], u);
            lo[1] = std::min(lo[1], v), hi[1] = std::max(hi[1], v);
        }
        if (finite) {
            // The margin of 2 pixels leaves room for samples taken up to half a pixel from the
            // centre.
            if (hi[0] < -2 || hi[1] < -2 || lo[0] > img.cols + 2 || lo[1] > img.rows + 2)
                return;
            u0 = std::max(u0, int(std::floor(lo[0])) - 2), u1 = std::min(u1, int(std::ceil(hi[0])) + 2);
            v0 = std::max(v0, int(std::floor(lo[1])) - 2), v1 = std::min(v1, int(std::ceil(hi[1])) + 2);
        }
    }
    const float level = float(mark.level);
    auto at = [&](double u, double v) {
        double x, y;
        return rawToDrawing.apply(u, v, x, y) && inside(mark, x, y);
    };
    for (int v = v0; v <= v1; ++v) {
        float *row = img.ptr<float>(v);
        for (int u = u0; u <= u1; ++u) {
            int hits = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    hits += at(u + i / 3.0, v + j / 3.0);
            double cover;
            // Nine equal answers settle the pixel, so the 256 samples are spent only where the
            // probe sees both sides.
            if (hits == 0 || hits == 9) {
                cover = hits / 9.0;
            } else {
                int n = 0;
                for (int j = 0; j < 16; ++j)
                    for (int i = 0; i < 16; ++i)
                        n += at(u - 0.5 + (i + 0.5) / 16, v - 0.5 + (j + 0.5) / 16);
                cover = n / 256.0;
            }
            // Blends by coverage: level 200 over grey 40 with 64 of 256 samples inside gives 40 *
            // 0.75 + 200 * 0.25 = 80. What is painted later therefore covers what came before.
            if (cover > 0)
                row[u] = float(row[u] * (1 - cover) + level * cover);
        }
    }
}

} // namespace

cv::Mat render(const Scene &scene, const View &view, const std::vector<Mark> &cuts)
{
    // Float pixels keep the fractions of coverage, blur and gain until the single rounding at the
    // end.
    cv::Mat img(view.height, view.width, CV_32F, cv::Scalar(scene.background));
    const Homography toWorld = rawToWorld(scene, view);
    const Homography toRaw = toWorld.inverse();
    for (const auto *list : {&scene.clutter, &scene.marks}) {
        for (const Mark &mark : *list) {
            // The pose maps drawing to machine, so its inverse stands on the left for raw to
            // drawing and the pose itself on the right for the way back.
            const Homography pose = fromPose(scene.poseOf(mark.group));
            paint(img, mark, pose.inverse() * toWorld, toRaw * pose);
        }
    }
    // Cuts lie where the machine made them, whatever the sheet's pose.
    for (const Mark &cut : cuts)
        paint(img, cut, toWorld, toRaw);
    // The empty size lets OpenCV derive the kernel from sigma, which is in pixels.
    if (scene.blur > 0)
        cv::GaussianBlur(img, img, cv::Size(0, 0), scene.blur, scene.blur, cv::BORDER_REPLICATE);
    // Gain comes before the noise, so the noise keeps its strength in grey levels whatever the
    // exposure.
    img *= view.gain;
    if (scene.noise > 0) {
        cv::Mat noise(img.size(), CV_32F);
        // The same seed and frame number repeat the same noise: seed 7 with frame 2 starts the
        // generator at 7000023.
        cv::RNG rng(scene.seed * 1000003ull + view.frame);
        rng.fill(noise, cv::RNG::NORMAL, 0, scene.noise);
        img += noise;
    }
    cv::Mat out;
    // The conversion rounds and saturates, so 260 becomes 255 and a negative grey becomes 0.
    img.convertTo(out, CV_8U);
    return out;
}

bool pixelOf(const Scene &scene, const View &view, Point drawing, int group, double &u, double &v)
{
    // A true result only means that the point can be projected; u and v may still lie outside the
    // frame.
    const Homography toRaw = rawToWorld(scene, view).inverse() * fromPose(scene.poseOf(group));
    return toRaw.apply(drawing.x, drawing.y, u, v);
}

} // namespace camsim
