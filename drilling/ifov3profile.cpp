#include "pathwalk.h"

#include <algorithm>
#include <cmath>

namespace NS_ORV_OTV2 {

namespace {

// The range of window centres along one axis: a window of half size h stays
// inside [lo, hi]; a drill narrower than the window gets its middle.
void centreRange(double lo, double hi, double h, double &from, double &to)
{
    from = lo + h;
    to = hi - h;
    if (from > to)
        from = to = (from + to) / 2;
}

std::vector<TIfov3Point> profileDrill(const CDrill &drill, double hx, double hy)
{
    const TOutsideRect box = OutsideRect(drill);
    double loX, hiX, loY, hiY;
    centreRange(box.fMinX, box.fMaxX, hx, loX, hiX);
    centreRange(box.fMinY, box.fMaxY, hy, loY, hiY);
    auto clampX = [&](double x) { return std::min(std::max(x, loX), hiX); };
    auto clampY = [&](double y) { return std::min(std::max(y, loY), hiY); };

    std::vector<TIfov3Point> out;
    double cx = 1e9, cy = 1e9;
    TPointD prev {0, 0};
    const size_t n = drill.dqElems.size();
    bool movedAtStart = false; // the window already moved on at the current segment's start
    for (size_t i = 0; i < n;) {
        const TDrillElem &e = *drill.dqElems[i];
        const TPointD point {e.fX, e.fY};
        TIfov3Point r;
        r.nType = e.nType;
        r.fCx = e.fCx;
        r.fCy = e.fCy;
        const bool inside = point.x >= cx - hx - 1e-6 && point.x <= cx + hx + 1e-6 && point.y >= cy - hy - 1e-6 &&
            point.y <= cy + hy + 1e-6;
        bool again = false;
        if (inside) {
            r.fX = point.x;
            r.fY = point.y;
        } else if (i == 0) {
            r.bNewWindow = true;
            cx = clampX(point.x);
            cy = clampY(point.y);
            r.fX = point.x;
            r.fY = point.y;
        } else {
            r.bNewWindow = true;
            const TOutsideRect window {cy + hy, cx + hx, cy - hy, cx - hx};
            TPointD exit;
            // Without an exit point beyond where the segment starts, the
            // segment leaves right at its start on the border: the window moves
            // on from there once; should that still find no exit, the
            // segment's end serves as the exit, so the walk always moves on.
            if (ExitPointFromRect(window, prev, point, SegDataOf(e), exit) && Distance(exit, prev) > 1e-6) {
                again = true;
            } else if (!movedAtStart && Distance(prev, point) > 1e-6) {
                exit = prev;
                movedAtStart = true;
                again = true;
            } else {
                exit = point;
            }
            const double ex = clampX(exit.x), ey = clampY(exit.y);
            const double dx = ex - cx, dy = ey - cy;
            if (std::fabs(dx) > std::fabs(dy)) {
                cx = dx > 0 ? std::min(ex + hx, hiX) : std::max(ex - hx, loX);
                cy = ey;
            } else {
                cx = ex;
                cy = dy > 0 ? std::min(ey + hy, hiY) : std::max(ey - hy, loY);
            }
            r.fX = exit.x;
            r.fY = exit.y;
            r.bSplit = Distance(point, exit) > 1e-6;
        }
        r.fWinX = cx;
        r.fWinY = cy;
        prev = {r.fX, r.fY};
        out.push_back(r);
        if (!again) {
            ++i;
            movedAtStart = false;
        }
    }
    return out;
}

} // namespace

bool IFOV3Profiler::Profile(const std::vector<shared_ptr<CDrill>> &drills, const TFlyPara &para,
                            std::vector<std::vector<TIfov3Point>> &out)
{
    out.clear();
    const double hx = para.tSkarvel.fScannerSizeX * 0.5, hy = para.tSkarvel.fScannerSizeY * 0.5;
    for (const shared_ptr<CDrill> &drill : drills)
        out.push_back(profileDrill(*drill, hx, hy));
    return true;
}

} // namespace NS_ORV_OTV2
