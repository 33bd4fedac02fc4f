/*
 * Plans how the platform moves under the scanner. Consecutive drills are gathered into windows the
 * size of the scanner field, control points are laid through the windows, a curve is built on
 * them, and each drill gets the platform position that matches its time. The drills' running times
 * must be filled beforehand and are changed in place: travel between windows is added to them, so
 * planning again needs fresh times. Window bounds count positions in the drill order, while entry
 * and exit indices count control points. A separate method measures the length of the finished
 * curve.
 */
#include "drillorder.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace NS_ORV_OTV2 {

namespace {

const char *const kSplitPlanPlace = "Tolvane::PlanSplit";

struct SplitBox
{
    float minX, minY, maxX, maxY; // mm
};

// Where the segment P -> Q meets the line u = e of a box side whose other coordinate runs
// from lo to hi; u is the coordinate across the side, w the one along it.
bool CrossSide(float pu, float pw, float qu, float qw, float e, float lo, float hi, float &w, float &t)
{
    // Below 0.001 across the side the segment counts as parallel to it, which also keeps the
    // division away from a tiny divisor.
    if (std::fabs(qu - pu) >= 0.001f) {
        // t is the fraction of the way from P to Q. From u = 0 to 10 with the side at 4 it is 0.4,
        // and w running from 0 to 5 is then 2. The negated test also turns away NaN.
        t = (e - pu) / (qu - pu);
        if (!(t >= 0.0f && t <= 1.0f))
            return false;
        w = pw + t * (qw - pw);
        return lo <= w && w <= hi;
    }
    // Running along the side's line.
    if (std::fabs(qu - e) <= 1e-6f) {
        // Any point on the line would do, so an end of the segment inside the side's span is
        // taken, the start before the end.
        if (lo <= pw && pw <= hi) {
            w = pw;
            t = 0.0f;
            return true;
        }
        if (lo <= qw && qw <= hi) {
            w = qw;
            t = 1.0f;
            return true;
        }
    }
    return false;
}

// The first side of bottom, top, left, right that the segment crosses.
bool CrossBox(const TPlatPoint &p, const TPlatPoint &q, const SplitBox &b, TPlatPoint &at, float &t)
{
    float w;
    // Bottom and top are lines of constant y, so y is passed as the coordinate across and x as the
    // one along; the loop below passes them the other way round.
    for (float e : {b.minY, b.maxY})
        if (CrossSide(p.y, p.x, q.y, q.x, e, b.minX, b.maxX, w, t)) {
            at = {w, e};
            return true;
        }
    for (float e : {b.minX, b.maxX})
        if (CrossSide(p.x, p.y, q.x, q.y, e, b.minY, b.maxY, w, t)) {
            at = {e, w};
            return true;
        }
    return false;
}

SplitBox WindowBox(const TSplitWindow &w)
{
    return {w.fMinX, w.fMinY, w.fMaxX, w.fMaxY};
}

TPlatPoint WindowCentre(const TSplitWindow &w)
{
    return {(w.fMinX + w.fMaxX) / 2.0f, (w.fMinY + w.fMaxY) / 2.0f};
}

float PlatDistance(const TPlatPoint &a, const TPlatPoint &b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Consecutive drills of the order into windows that fit the scanner field (fx x fy mm).
std::vector<TSplitWindow> MakeWindows(const CDrillList &list, float fx, float fy)
{
    // Greedy: a drill joins the current window while the common box still fits, otherwise it opens
    // the next one. With a field 50 wide, drills at x = 0, 30, 60 and 70 give the windows 0 to 30
    // and 60 to 70. The order must not be empty, as the first drill is read at once.
    std::vector<TSplitWindow> windows;
    auto begin = [&](int p) {
        const TDrillEntry &e = list.vEntries[std::size_t(list.vOrder[std::size_t(p)])];
        TSplitWindow w {};
        w.fMinX = w.fMaxX = e.fX;
        w.fMinY = w.fMaxY = e.fY;
        w.nFirst = p;
        return w;
    };
    TSplitWindow cur = begin(0);
    const int n = int(list.vOrder.size());
    for (int p = 1; p < n; ++p) {
        const TDrillEntry &e = list.vEntries[std::size_t(list.vOrder[std::size_t(p)])];
        // The grown box is tried in separate variables and kept only if it fits, so the current
        // window never exceeds the field.
        const float minX = std::min(cur.fMinX, e.fX), maxX = std::max(cur.fMaxX, e.fX);
        const float minY = std::min(cur.fMinY, e.fY), maxY = std::max(cur.fMaxY, e.fY);
        if (maxX - minX <= fx && maxY - minY <= fy) {
            cur.fMinX = minX;
            cur.fMaxX = maxX;
            cur.fMinY = minY;
            cur.fMaxY = maxY;
            continue;
        }
        // A window without width or height gets a little of each, so that the path crosses it.
        if (cur.fMaxX - cur.fMinX == 0.0f) {
            // Comparing with exact zero works because both sides were set from the same
            // coordinates. A window at x = 20 becomes 19 to 21.
            cur.fMinX -= 1.0f;
            cur.fMaxX += 1.0f;
        }
        if (cur.fMaxY - cur.fMinY == 0.0f) {
            cur.fMinY -= 1.0f;
            cur.fMaxY += 1.0f;
        }
        // Windows follow each other without gaps and cover the whole order. PlanSplit depends on
        // that to get exactly one trajectory point per drill.
        cur.nLast = p - 1;
        windows.push_back(cur);
        cur = begin(p);
    }
    cur.nLast = n - 1;
    windows.push_back(cur);
    return windows;
}

// Control points of the platform path through the windows; fills the windows' entry and
// exit points and indices.
std::vector<TPlatPoint> MakeControlPoints(std::vector<TSplitWindow> &windows)
{
    std::vector<TPlatPoint> points;
    auto append = [&](const TPlatPoint &p) {
        // A point within 0.01 of the last one is merged into it, and the index returned is that of
        // the point standing for both. Indices kept in the windows therefore stay valid, and the
        // curve gets no nearly doubled points.
        if (points.empty() || PlatDistance(p, points.back()) > 0.01f)
            points.push_back(p);
        return int32_t(points.size()) - 1;
    };
    TPlatPoint cur = WindowCentre(windows[0]);
    append(cur);
    windows[0].entry = {cur.x, cur.y, 0};
    for (std::size_t k = 1; k < windows.size(); ++k) {
        const TPlatPoint next = WindowCentre(windows[k]);
        TPlatPoint exitAt, entryAt;
        float t1, t2;
        if (!CrossBox(cur, next, WindowBox(windows[k - 1]), exitAt, t1)) {
            // No side is crossed when the next centre still lies in the previous window. The value
            // 1.1 lies past the end of the segment, so the comparison below sees overlapping
            // windows.
            exitAt = next;
            t1 = 1.1f;
        }
        if (!CrossBox(cur, next, WindowBox(windows[k]), entryAt, t2)) {
            // The mirrored case: the path already starts inside the next window, and -0.1 places
            // the entry before the segment's start.
            entryAt = cur;
            t2 = -0.1f;
        }
        append(cur);
        int32_t idx;
        if (t1 < t2) {
            // Windows apart from each other get two points. Centres at 0 and 100 with a width of
            // 40 give the exit at 20 (t1 = 0.2) and the entry at 80 (t2 = 0.8).
            const int32_t exitIndex = append(exitAt);
            windows[k - 1].exit = {exitAt.x, exitAt.y, exitIndex};
            idx = append(entryAt);
        } else {
            // Overlapping windows: leave one where the next is entered.
            if (t1 > t2)
                exitAt = entryAt = {(exitAt.x + entryAt.x) / 2.0f, (exitAt.y + entryAt.y) / 2.0f};
            // Overlapping windows share one point, halfway between the two crossings. Centres at 0
            // and 30 with a width of 40 give the exit at 20 and the entry at 10, so both become
            // 15.
            idx = append(exitAt);
            windows[k - 1].exit = {exitAt.x, exitAt.y, idx};
        }
        windows[k].entry = {entryAt.x, entryAt.y, idx};
        cur = next;
    }
    const int32_t last = append(cur);
    windows.back().exit = {cur.x, cur.y, last};
    return points;
}

} // namespace

bool CDrillOrdering::PlanSplit(CDrillList &list, CErrInfoStack &errors) const
{
    const int n = int(list.vOrder.size());
    CPlatformPath &path = list.platPath;
    // An empty order is a valid plan; the old path is cleared so that nothing of it can be run.
    if (n == 0) {
        path.vWindows.clear();
        path.vTrajectory.clear();
        path.pSpline.reset();
        return true;
    }
    // Times are looked up by entry index below, so the two lists must match in length.
    if (list.vTimes.size() != list.vEntries.size()) {
        const std::string text = "加工时间数目(" + std::to_string(list.vTimes.size()) + ")与钻孔数目(" +
            std::to_string(list.vEntries.size()) + ")不符";
        errors.PushErr(kSplitPlanPlace, text.c_str());
        return false;
    }
    const float fx = float(list.skarvel.fScannerSizeX), fy = float(list.skarvel.fScannerSizeY);
    const float v = float(list.skarvel.fFlyProcDesVel / 1000); // mm/ms
    // The speed divides distances further down; the negated comparison refuses NaN along with zero
    // and negative values.
    if (!(v > 0.0f) || !std::isfinite(v)) {
        const std::string text =
            "加工速度必须为正数: fFlyProcDesVel=" + std::to_string(list.skarvel.fFlyProcDesVel);
        errors.PushErr(kSplitPlanPlace, text.c_str());
        return false;
    }

    std::vector<TSplitWindow> windows = MakeWindows(list, fx, fy);
    // The platform's place inside a window follows the drills' times from the first to the
    // last drill: those two times must differ.
    for (const TSplitWindow &w : windows) {
        // A window with one drill needs no time span: its only platform point is taken at the
        // window's exit.
        if (w.nFirst == w.nLast)
            continue;
        const int a = list.vOrder[std::size_t(w.nFirst)], b = list.vOrder[std::size_t(w.nLast)];
        const float ta = list.vTimes[std::size_t(a)], tb = list.vTimes[std::size_t(b)];
        if (!(tb > ta) || !std::isfinite(ta) || !std::isfinite(tb)) {
            const std::string text = "分割窗口内钻孔时间不递增: 第 " + std::to_string(w.nFirst) + " 至 " +
                std::to_string(w.nLast) + " 个钻孔的时间为 " + std::to_string(ta) + " 与 " +
                std::to_string(tb) + " ms";
            errors.PushErr(kSplitPlanPlace, text.c_str());
            return false;
        }
    }

    const std::vector<TPlatPoint> points = MakeControlPoints(windows);
    path.pSpline.reset(new CPlatformCurve(points));
    // Moved only after the control points are made, because that call writes the entry and exit
    // data into these windows.
    path.vWindows = std::move(windows);
    path.vTrajectory.clear();
    path.vTrajectory.reserve(std::size_t(n));

    const CPlatformCurve &curve = *path.pSpline;
    auto refOf = [&](int k) {
        const TDrillEntry &e = list.vEntries[std::size_t(k)];
        return TPlatPoint {e.fX, e.fY};
    };
    float sum = 0.0f; // ms, the platform's travel between windows so far
    TPlatPoint q = refOf(list.vOrder[0]);
    for (const TSplitWindow &w : path.vWindows) {
        const int a = list.vOrder[std::size_t(w.nFirst)], b = list.vOrder[std::size_t(w.nLast)];
        const float ta = list.vTimes[std::size_t(a)], tb = list.vTimes[std::size_t(b)];
        const float sa = curve.ParameterAt(w.entry.nIndex), sb = curve.ParameterAt(w.exit.nIndex);
        // Travel is measured between drills, from the last one of the previous window to the first
        // of this one, at processing speed. For the first window both are the same drill and
        // nothing is added.
        sum += PlatDistance(q, refOf(a)) / v;
        for (int p = w.nFirst; p < w.nLast; ++p) {
            const int k = list.vOrder[std::size_t(p)];
            // Equal shares of time become equal shares of curve parameter: with ta = 100 and tb =
            // 300, a drill at 150 sits a quarter of the way from sa to sb. The copies ta and tb
            // keep this right while the stored times are being shifted.
            path.vTrajectory.push_back(
                curve.At(sa + (list.vTimes[std::size_t(k)] - ta) / (tb - ta) * (sb - sa)));
            list.vTimes[std::size_t(k)] += sum;
        }
        // The last drill is placed exactly at the exit, without the division, which is what makes
        // single-drill windows work.
        path.vTrajectory.push_back(curve.At(sb));
        list.vTimes[std::size_t(b)] += sum;
        q = refOf(b);
    }

    const double rangeX = list.skarvel.fScannerSizeX, rangeY = list.skarvel.fScannerSizeY;
    for (int i = 0; i < n; ++i) {
        const TPlatPoint ref = refOf(list.vOrder[std::size_t(i)]);
        const TPlatPoint &plat = path.vTrajectory[std::size_t(i)];
        // The platform must be within the scanner size of each drill in both directions; NaN fails
        // too. At this point the path is already stored and the times are shifted, and they stay
        // so when false is returned.
        if (!(std::fabs(ref.x - plat.x) <= rangeX) || !(std::fabs(ref.y - plat.y) <= rangeY))
            return false;
    }
    return true;
}

double CDrillOrdering::PlatformPathLength(const CPlatformPath &path)
{
    if (!path.pSpline)
        return 0.0;
    const CPlatformCurve &curve = *path.pSpline;
    const float maxS = curve.MaxParameter();
    // The length is the sum of 10000 short chords, gathered in double because the single steps are
    // small against the total.
    double sum = 0.0;
    TPlatPoint prev = curve.At(0.0f);
    for (int i = 1; i <= 10000; ++i) {
        // The last sample uses the end parameter itself, so rounding cannot stop the measurement
        // short of the curve's end.
        const TPlatPoint p = curve.At(i == 10000 ? maxS : maxS * float(i) / 10000.0f);
        sum += std::hypot(double(p.x) - double(prev.x), double(p.y) - double(prev.y));
        prev = p;
    }
    return sum;
}

} // namespace NS_ORV_OTV2
