/*
 * Keeps the path of one drill as a row of shared points and chooses where that path begins for a
 * tool coming from a given place. A point carries the type and centre of the segment that leads to
 * it, so the first point's segment data means nothing. AdjustStart drives the rest: a closed path
 * is rotated to its nearest point, an open one is reversed if its far end is closer. Code that
 * rebuilds the path clears bBoundValid, and GetBounds then computes the box again.
 */
#include "otvdrill.h"

#include "arcgeom.h"

#include <algorithm>
#include <cmath>

namespace NS_ORV_OTV2 {

TOutsideRect CDrill::GetBounds(bool force)
{
    if (force || !bBoundValid) {
        const TOutsideRect box = OutsideRect(*this);
        fMaxY = box.fMaxY;
        fMaxX = box.fMaxX;
        fMinY = box.fMinY;
        fMinX = box.fMinX;
        bBoundValid = 1;
    }
    return {fMaxY, fMaxX, fMinY, fMinX};
}

// Compares squared distances, which order like the real ones; equal distances keep the lowest
// index. Without a usable point the result is 0, which RotateStart takes as nothing to do.
int CDrill::NearestElem(double x, double y) const
{
    int best = 0;
    double bestDistance = 0;
    bool found = false;
    for (size_t i = 0; i < dqElems.size(); ++i) {
        const TDrillElem *e = dqElems[i].get();
        if (!e)
            continue;
        const double d = (e->fX - x) * (e->fX - x) + (e->fY - y) * (e->fY - y);
        if (!found || d < bestDistance) {
            best = int(i);
            bestDistance = d;
            found = true;
        }
    }
    return best;
}

// Needs a closed path: old point 0 is dropped because the last point has its place. With points 0
// to 4 and n = 2 the new order is 2, 3, 4, 1, 2, again five points.
void CDrill::RotateStart(int n)
{
    const int count = int(dqElems.size());
    if (n < 1 || n > count - 1 || !dqElems[size_t(n)])
        return;
    const TDrillElem &at = *dqElems[size_t(n)].get();
    std::deque<shared_ptr<TDrillElem>> path;
    // A new point with type 0, since the original is used again at the end with the segment that
    // leads to it.
    path.push_back(shared_ptr<TDrillElem>(new TDrillElem {at.fX, at.fY, 0, 0, 0}));
    for (int i = n + 1; i < count; ++i)
        path.push_back(dqElems[size_t(i)]);
    for (int i = 1; i <= n; ++i)
        path.push_back(dqElems[size_t(i)]);
    dqElems.swap(path);
    bBoundValid = 0;
}

void CDrill::Reverse()
{
    const size_t m = dqElems.size();
    if (m < 2)
        return;
    if (std::any_of(dqElems.begin(), dqElems.end(), [](const shared_ptr<TDrillElem> &e) { return !e; }))
        return;
    auto swapped = [](int32_t type) { return type == 1 ? 2 : type == 2 ? 1 : type; };
    // Every point is rebuilt, so points shared with another drill stay as they were.
    std::deque<shared_ptr<TDrillElem>> path;
    const TDrillElem &last = *dqElems[m - 1].get();
    path.push_back(shared_ptr<TDrillElem>(new TDrillElem {last.fX, last.fY, 0, last.fCx, last.fCy}));
    for (size_t j = m - 1; j-- > 0;) {
        const TDrillElem &point = *dqElems[j].get();
        const TDrillElem &segment = *dqElems[j + 1].get();
        // The segment between two points moves to its other end and arcs change direction: A, B by
        // line, C by a type 1 arc becomes C, B by a type 2 arc, A by line.
        path.push_back(shared_ptr<TDrillElem>(
            new TDrillElem {point.fX, point.fY, swapped(segment.nType), segment.fCx, segment.fCy}));
    }
    dqElems.swap(path);
    bBoundValid = 0;
}

bool CDrill::IsClosed() const
{
    if (dqElems.size() < 2 || !dqElems.front() || !dqElems.back())
        return false;
    const TDrillElem &first = *dqElems.front().get();
    const TDrillElem &last = *dqElems.back().get();
    return std::hypot(first.fX - last.fX, first.fY - last.fY) <= 1e-6;
}

void CDrill::AdjustStart(double prevX, double prevY)
{
    const TOutsideRect box = GetBounds(false);
    // Drills of at most 5 in both width and height keep their start.
    if (!(box.fMaxX - box.fMinX > 5) && !(box.fMaxY - box.fMinY > 5))
        return;
    if (IsClosed()) {
        RotateStart(NearestElem(prevX, prevY));
        return;
    }
    if (dqElems.empty() || !dqElems.front() || !dqElems.back())
        return;
    const TDrillElem &first = *dqElems.front().get();
    const TDrillElem &last = *dqElems.back().get();
    if (std::hypot(first.fX - prevX, first.fY - prevY) > std::hypot(last.fX - prevX, last.fY - prevY))
        Reverse();
}

} // namespace NS_ORV_OTV2
