/*
 * Sorts path pieces into a flying order that favours short jumps, turning some of them end for end
 * on the way. There are two approaches: a greedy walk over end points, and sweeps that peel bands
 * off the remaining bounding boxes and chain the pieces inside each band. Boost R-trees hold what
 * is still to be placed, and entries are removed as they are taken, so an empty tree ends the
 * loops. The sweeps reorder box records and at most reverse the paths in place, because the
 * records find them by position; the paths are moved last. A shared reference point passes from
 * band to band and steers where the next one starts.
 */
#include "ifovorder.h"

#include "planmath.h"

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace NS_ORV_OTV2 {

namespace {

using Box = bg::model::box<PlanPoint>;
using BoxEntry = std::pair<Box, int>; // box, position in the caller's box list
using EndEntry = std::pair<PlanPoint, int>; // end point, position
// Entries are removed by their exact values: the default comparison takes points
// a rounding error apart as equal, so removing one end of an almost closed piece
// could take the other end and leave a stale entry behind.
struct ExactBox
{
    // The position takes part too, so two pieces with identical boxes stay separate entries and
    // removing one leaves the other.
    bool operator()(const BoxEntry &a, const BoxEntry &b) const
    {
        return a.second == b.second && a.first.min_corner().x == b.first.min_corner().x &&
            a.first.min_corner().y == b.first.min_corner().y && a.first.max_corner().x == b.first.max_corner().x &&
            a.first.max_corner().y == b.first.max_corner().y;
    }
};
struct ExactEnd
{
    // A closed piece can put two identical entries into the tree. One removal takes only one of
    // them, so a piece needs two removals whether it is open or closed.
    bool operator()(const EndEntry &a, const EndEntry &b) const
    {
        return a.second == b.second && a.first.x == b.first.x && a.first.y == b.first.y;
    }
};
using BoxTree = bgi::rtree<BoxEntry, bgi::quadratic<16>, bgi::indexable<BoxEntry>, ExactBox>;
using EndTree = bgi::rtree<EndEntry, bgi::quadratic<16>, bgi::indexable<EndEntry>, ExactEnd>;

Box BoxOf(const TPieceBox &b)
{
    return Box({b.fMinX, b.fMinY}, {b.fMaxX, b.fMaxY});
}

Box Window(double x0, double y0, double x1, double y1)
{
    return Box({x0, y0}, {x1, y1});
}

// Bounds of everything still in the tree.
Box Bounds(const BoxTree &tree)
{
    // The tree's own bounds type is not Box, so the corners are copied over one by one. The tree
    // must not be empty, as the bounds of no entries are an inverted box.
    const auto b = tree.bounds();
    return Box({bg::get<bg::min_corner, 0>(b), bg::get<bg::min_corner, 1>(b)},
               {bg::get<bg::max_corner, 0>(b), bg::get<bg::max_corner, 1>(b)});
}

// Takes the band the window selects out of the tree, in the tree's order.
std::vector<TPieceBox> TakeBand(BoxTree &tree, const Box &window, const std::vector<TPieceBox> &all)
{
    // Intersects also selects boxes that merely touch the window or reach beyond it, so a piece
    // wider than the band goes whole into the first band it meets. The matches are collected
    // before anything is removed, because the tree must not change during a query.
    std::vector<BoxEntry> found;
    tree.query(bgi::intersects(window), std::back_inserter(found));
    std::vector<TPieceBox> band;
    band.reserve(found.size());
    for (const BoxEntry &e : found) {
        tree.remove(e);
        band.push_back(all[size_t(e.second)]);
    }
    return band;
}

BoxTree TreeOf(const std::vector<TPieceBox> &boxes)
{
    // The number beside each box is its index in this list, not nPiece; callers use it to get back
    // to the record.
    std::vector<BoxEntry> entries;
    entries.reserve(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        entries.emplace_back(BoxOf(boxes[i]), int(i));
    return BoxTree(entries);
}

// The side from which bands are cut; a band starts at the outermost edge still left there.
enum class Side { Left, Right, Bottom, Top };
enum class Rule { NearestEnd, NearestBox };

// Each pass measures the boxes still in the tree and cuts the next band from their outer edge, so
// empty stretches cost no pass. For columns from the left with left edges at 0, 0.3 and 5 and w =
// 0.4, the first band takes the first two and the second starts at 5. ref runs on through the
// bands, and boxes ends up with the same records in sweep order.
void BandSweep(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces, PlanPoint &ref,
               Side side, bool columns, Rule rule)
{
    BoxTree tree = TreeOf(boxes);
    std::vector<TPieceBox> out;
    out.reserve(boxes.size());
    // The margin moves the window just past the outermost edge, so that a box lying on that edge
    // is still found after rounding.
    const double margin = rule == Rule::NearestEnd ? 1e-6 : 0.001;
    while (!tree.empty()) {
        const Box b = Bounds(tree);
        const PlanPoint m = b.min_corner(), M = b.max_corner();
        Box window;
        // Only w bounds the band: it limits x for columns and y for rows. The 1e10 leaves the
        // other direction practically unlimited.
        if (side == Side::Left || side == Side::Bottom)
            window = columns ? Window(m.x - margin, m.y - margin, m.x + w, m.y + 1e10)
                             : Window(m.x - margin, m.y - margin, m.x + 1e10, m.y + w);
        else
            window = columns ? Window(M.x - w, M.y - 1e10, M.x + margin, M.y + margin)
                             : Window(M.x - 1e10, M.y - w, M.x + margin, M.y + margin);
        std::vector<TPieceBox> band = TakeBand(tree, window, boxes);
        if (band.empty()) {
            // Rounding left the window empty: take what remains so the sweep ends.
            std::vector<BoxEntry> rest(tree.begin(), tree.end());
            // The entries were copied out first because removing one invalidates the tree's
            // iterators.
            for (const BoxEntry &e : rest) {
                tree.remove(e);
                band.push_back(boxes[size_t(e.second)]);
            }
        }
        if (rule == Rule::NearestEnd)
            ChainByNearestEnd(band, pieces, ref);
        else
            ChainByNearestBox(band, pieces, ref);
        out.insert(out.end(), band.begin(), band.end());
    }
    boxes = std::move(out);
}

// The end nearest to p; of equally near ends the one of the earliest path,
// so that the order never rests on how the tree was built.
EndEntry NearestEnd(const EndTree &tree, const PlanPoint &p)
{
    EndEntry nearest;
    // Returns a single entry, whichever of several equally near ones the tree settles on, so it
    // mainly supplies the distance for the second search. The tree must not be empty, or nearest
    // keeps no useful value.
    tree.query(bgi::nearest(p, 1), &nearest);
    auto d2 = [&](const PlanPoint &q) { return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y); };
    // Slightly more than the nearest distance, so rounding cannot push an equally near end out of
    // the window. The window is a square and also returns farther ends in its corners, so the
    // squared distances decide. With p at the origin, (3, 4) of path 2 and (5, 0) of path 1 both
    // give 25, and path 1 wins.
    const double r = std::sqrt(d2(nearest.first)) * (1 + 1e-9) + 1e-300;
    std::vector<EndEntry> near;
    tree.query(bgi::intersects(Window(p.x - r, p.y - r, p.x + r, p.y + r)), std::back_inserter(near));
    for (const EndEntry &e : near) {
        const double de = d2(e.first), dn = d2(nearest.first);
        if (de < dn || (de == dn && e.second < nearest.second))
            nearest = e;
    }
    return nearest;
}

// Two points are required, which keeps dots and empty paths out of the joining of loops.
bool Closed(const PlanPolyline &p, double tolerance)
{
    return p.size() >= 2 && dist(p.front(), p.back()) <= tolerance;
}

} // namespace

std::vector<TPieceBox> PieceBoxes(const std::vector<PlanPolyline> &pieces)
{
    std::vector<TPieceBox> out;
    out.reserve(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        TPieceBox b;
        b.nPiece = int(i);
        // An empty piece keeps the box that TPieceBox starts with but still gets its record, so
        // record i belongs to piece i.
        if (!pieces[i].empty()) {
            b.fMinX = b.fMaxX = pieces[i][0].x;
            b.fMinY = b.fMaxY = pieces[i][0].y;
        }
        for (const PlanPoint &p : pieces[i]) {
            b.fMinX = std::min(b.fMinX, p.x);
            b.fMaxX = std::max(b.fMaxX, p.x);
            b.fMinY = std::min(b.fMinY, p.y);
            b.fMaxY = std::max(b.fMaxY, p.y);
        }
        out.push_back(b);
    }
    return out;
}

// Both ends of each path go into one tree. The nearest end picks its path and both ends leave
// together, so a path is placed once. Without allowReverse the choice still weighs both ends, but
// the path keeps its direction.
void orderByNearestEndpoint(std::vector<PlanPolyline> &paths, PlanPoint &start, std::vector<int> &index,
                            bool allowReverse)
{
    index.clear();
    if (paths.empty())
        return;
    if (paths.size() == 1) {
        PlanPolyline &p = paths[0];
        if (!p.empty()) {
            // The 0.001 keeps a path whose ends are about equally far away, such as a closed one,
            // in its given direction.
            if (allowReverse && dist(start, p.front()) > dist(start, p.back()) + 0.001)
                std::reverse(p.begin(), p.end());
            start = p.back();
        }
        index.push_back(0);
        return;
    }
    std::vector<EndEntry> ends;
    ends.reserve(2 * paths.size());
    std::vector<int> empties;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) {
            empties.push_back(int(i));
            continue;
        }
        ends.emplace_back(paths[i].front(), int(i));
        ends.emplace_back(paths[i].back(), int(i));
    }
    EndTree tree(ends);
    std::vector<PlanPolyline> out;
    out.reserve(paths.size());
    while (!tree.empty()) {
        const EndEntry nearest = NearestEnd(tree, start);
        PlanPolyline &h = paths[size_t(nearest.second)];
        // Both ends must go while h still holds its points, since the move below takes them away.
        // They are compared exactly, so they have to be the very values that were inserted.
        tree.remove(EndEntry(h.front(), nearest.second));
        tree.remove(EndEntry(h.back(), nearest.second));
        // nearest.first is the chosen end. If it lies more than 0.01 from the front it is the
        // back, and the path turns; a path closed to within 0.01 keeps its direction.
        if (allowReverse && dist(nearest.first, h.front()) > 0.01)
            std::reverse(h.begin(), h.end());
        start = h.back();
        index.push_back(nearest.second);
        out.push_back(std::move(h));
    }
    // Paths without points have no end to be near; they keep their place at the end.
    for (int i : empties) {
        index.push_back(i);
        out.push_back(std::move(paths[size_t(i)]));
    }
    paths = std::move(out);
}

// Takes the piece with an end nearest to ref, turns it so that it stops there, and goes on from
// that stop. The boxes stay valid, because reversing a piece moves none of its points. Empty
// pieces have no end to search for and go to the front of the band.
void ChainByNearestEnd(std::vector<TPieceBox> &band, std::vector<PlanPolyline> &pieces, PlanPoint &ref)
{
    std::vector<EndEntry> ends;
    std::vector<TPieceBox> out;
    out.reserve(band.size());
    for (size_t i = 0; i < band.size(); ++i) {
        const PlanPolyline &p = pieces[size_t(band[i].nPiece)];
        if (p.empty()) {
            out.push_back(band[i]);
            continue;
        }
        ends.emplace_back(p.front(), int(i));
        ends.emplace_back(p.back(), int(i));
    }
    EndTree tree(ends);
    while (!tree.empty()) {
        EndEntry e;
        tree.query(bgi::nearest(ref, 1), &e);
        PlanPolyline &p = pieces[size_t(band[size_t(e.second)].nPiece)];
        tree.remove(EndEntry(p.front(), e.second));
        tree.remove(EndEntry(p.back(), e.second));
        // The chosen end has to become the back, so a piece chosen by its front is reversed. Where
        // both ends coincide the distances are equal and the direction stays.
        if (dist(e.first, p.back()) > dist(e.first, p.front()))
            std::reverse(p.begin(), p.end());
        out.push_back(band[size_t(e.second)]);
        ref = p.back();
    }
    band = std::move(out);
    // Mirrors the first piece's start in the last stop to aim the next band. A lone line flown
    // from (0, 10) to (0, 0) gives ref (0, -10), so the next band again prefers ends on the low
    // side. A band led by an empty piece leaves ref at the last stop.
    if (!band.empty()) {
        const PlanPolyline &first = pieces[size_t(band.front().nPiece)];
        if (!first.empty())
            ref = {2 * ref.x - first.front().x, 2 * ref.y - first.front().y};
    }
}

// Takes the box nearest to ref together with the boxes touching it, then moves ref to the end of
// the last piece placed. The nearest box intersects itself, so a pass removes at least one entry
// and out has an element when its back is read.
void ChainByNearestBox(std::vector<TPieceBox> &band, std::vector<PlanPolyline> &pieces, PlanPoint &ref)
{
    BoxTree tree = TreeOf(band);
    std::vector<TPieceBox> out;
    out.reserve(band.size());
    while (!tree.empty()) {
        BoxEntry nearest;
        tree.query(bgi::nearest(ref, 1), &nearest);
        std::vector<BoxEntry> group;
        tree.query(bgi::intersects(nearest.first), std::back_inserter(group));
        std::vector<TPieceBox> closed;
        for (const BoxEntry &e : group) {
            tree.remove(e);
            const TPieceBox &b = band[size_t(e.second)];
            const PlanPolyline &p = pieces[size_t(b.nPiece)];
            // The size is tested first because an empty piece has no front. Empty pieces and dots
            // end up in the closed list.
            if (p.size() >= 1 && dist(p.front(), p.back()) > 0.01)
                out.push_back(b);
            else
                closed.push_back(b);
        }
        // A small loop inside a larger one is placed before it: a 1 x 1 box with area 1 goes ahead
        // of a 3 x 2 box with area 6. The order of equal areas is not defined.
        std::sort(closed.begin(), closed.end(), [](const TPieceBox &a, const TPieceBox &b) {
            return (a.fMaxX - a.fMinX) * (a.fMaxY - a.fMinY) < (b.fMaxX - b.fMinX) * (b.fMaxY - b.fMinY);
        });
        out.insert(out.end(), closed.begin(), closed.end());
        const PlanPolyline &last = pieces[size_t(out.back().nPiece)];
        if (!last.empty())
            ref = last.back();
    }
    band = std::move(out);
}

void SweepColumnsNearestEnd(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                            PlanPoint &ref)
{
    BandSweep(boxes, w, pieces, ref, Side::Left, true, Rule::NearestEnd);
}

void SweepRowsNearestEnd(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                         PlanPoint &ref)
{
    BandSweep(boxes, w, pieces, ref, Side::Bottom, false, Rule::NearestEnd);
}

void SweepColumnsFromLeft(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                          PlanPoint &ref)
{
    BandSweep(boxes, w, pieces, ref, Side::Left, true, Rule::NearestBox);
}

void SweepColumnsFromRight(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                           PlanPoint &ref)
{
    BandSweep(boxes, w, pieces, ref, Side::Right, true, Rule::NearestBox);
}

void SweepRowsFromBottom(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                         PlanPoint &ref)
{
    BandSweep(boxes, w, pieces, ref, Side::Bottom, false, Rule::NearestBox);
}

void SweepRowsFromTop(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                      PlanPoint &ref)
{
    BandSweep(boxes, w, pieces, ref, Side::Top, false, Rule::NearestBox);
}

// Peels a strip off one side of the remaining boxes, sweeps it in cells and appends it, until
// nothing is left. Pattern 1 stays on one side and reverses every second strip to run back and
// forth; pattern 2 stays there without reversing; the other patterns move on to the next side
// after each strip and so circle inwards. With size 5 the strips are 10 deep and the cells 4 wide.
void orderInStrips(std::vector<PlanPolyline> &paths, double size, std::vector<int> &index, int pattern,
                   bool allowReverse, bool flip)
{
    if (pattern == 3 || pattern >= 256) {
        // This start lies so far to the lower left that the first path is in effect the one whose
        // end has the smallest x + y: (1, 5) goes before (4, 4).
        PlanPoint start {-1e10, -1e10};
        orderByNearestEndpoint(paths, start, index, allowReverse);
        return;
    }
    index.clear();
    if (paths.empty())
        return;
    const std::vector<TPieceBox> boxes = PieceBoxes(paths);
    BoxTree tree = TreeOf(boxes);
    const Box all = Bounds(tree);
    const double width = all.max_corner().x - all.min_corner().x, height = all.max_corner().y - all.min_corner().y;
    int side = 0; // 0 bottom, 1 right, 2 top, 3 left
    // Without flip the strips run along the longer side: a box 30 wide and 20 high gives side 0,
    // horizontal strips. flip picks the other direction.
    if (pattern != 0)
        side = (!flip && width <= height) || (flip && width > height) ? 1 : 0;
    const double d = 2 * size, cell = 0.8 * size;
    PlanPoint ref = all.min_corner();
    std::vector<TPieceBox> order;
    order.reserve(boxes.size());
    int strips = 0;
    while (!tree.empty()) {
        const Box b = Bounds(tree);
        const PlanPoint m = b.min_corner(), M = b.max_corner();
        Box window;
        switch (side) {
        case 0:
            window = Window(m.x - 0.001, m.y - 0.001, m.x + 1e10, m.y + d);
            break;
        case 1:
            window = Window(M.x - d, M.y - 1e10, M.x + 0.001, M.y + 0.001);
            break;
        case 2:
            window = Window(M.x - 1e10, M.y - d, M.x + 0.001, M.y + 0.001);
            break;
        default:
            window = Window(m.x - 0.001, m.y - 0.001, m.x + d, m.y + 1e10);
            break;
        }
        std::vector<BoxEntry> found;
        // Boxes that stick out of the strip wait for a later one. Only when none fits, as with a
        // piece deeper than the strip, are those that touch it taken. The last fallback takes
        // everything, so a pass cannot leave the tree unchanged and loop forever.
        tree.query(bgi::covered_by(window), std::back_inserter(found));
        if (found.empty())
            tree.query(bgi::intersects(window), std::back_inserter(found));
        if (found.empty())
            found.assign(tree.begin(), tree.end());
        std::vector<TPieceBox> strip;
        for (const BoxEntry &e : found) {
            tree.remove(e);
            strip.push_back(boxes[size_t(e.second)]);
        }
        // The sweep directions go round with the sides: rightwards along the bottom, up the right,
        // leftwards along the top, down the left.
        switch (side) {
        case 0:
            SweepColumnsFromLeft(strip, cell, paths, ref);
            break;
        case 1:
            SweepRowsFromBottom(strip, cell, paths, ref);
            break;
        case 2:
            SweepColumnsFromRight(strip, cell, paths, ref);
            break;
        default:
            SweepRowsFromTop(strip, cell, paths, ref);
            break;
        }
        ++strips;
        if (pattern == 1) {
            // Only the list is turned. The pieces keep their direction until
            // joinLoopsThroughOneStart turns them where that is allowed.
            if (strips % 2 == 0)
                std::reverse(strip.begin(), strip.end());
        } else if (pattern != 2) {
            side = (side + 1) % 4;
        }
        order.insert(order.end(), strip.begin(), strip.end());
    }

    std::vector<PlanPolyline> ordered;
    ordered.reserve(paths.size());
    // The paths move only now, because the sweeps read their points and nPiece means the position
    // on entry.
    for (const TPieceBox &b : order) {
        index.push_back(b.nPiece);
        ordered.push_back(std::move(paths[size_t(b.nPiece)]));
    }
    paths = std::move(ordered);
    joinLoopsThroughOneStart(paths, allowReverse);
}

void joinLoopsThroughOneStart(std::vector<PlanPolyline> &paths, bool allowReverse)
{
    std::vector<PlanPolyline> out;
    out.reserve(paths.size());
    // A first path with points begins at distance 0 from current and therefore keeps its
    // direction.
    PlanPoint current = paths.empty() || paths.front().empty() ? PlanPoint {} : paths.front().front();
    for (PlanPolyline &q : paths) {
        if (q.empty()) {
            out.push_back(std::move(q));
            continue;
        }
        if (allowReverse && dist(q.front(), current) > dist(q.back(), current) + 0.001)
            std::reverse(q.begin(), q.end());
        // Joining drops the first point of q, which repeats the shared start: A B C A and A D E A
        // become A B C A D E A. Only the last output is compared, so an empty path in between
        // prevents a join.
        if (!out.empty() && Closed(q, 0.001) && Closed(out.back(), 0.001) &&
            dist(q.front(), out.back().front()) <= 0.001)
            out.back().insert(out.back().end(), q.begin() + 1, q.end());
        else
            out.push_back(std::move(q));
        current = out.back().back();
    }
    paths = std::move(out);
}

void sweepOrderLines(std::vector<PlanPolyline> &lines, bool vertical, double width)
{
    if (lines.empty())
        return;
    std::vector<TPieceBox> boxes = PieceBoxes(lines);
    double minX = boxes[0].fMinX, minY = boxes[0].fMinY;
    for (const TPieceBox &b : boxes) {
        minX = std::min(minX, b.fMinX);
        minY = std::min(minY, b.fMinY);
    }
    PlanPoint ref {minX, minY};
    if (vertical)
        SweepColumnsNearestEnd(boxes, width, lines, ref);
    else
        SweepRowsNearestEnd(boxes, width, lines, ref);
    // The chaining has already reversed the lines in place, so moving them out in box order
    // carries their directions along.
    std::vector<PlanPolyline> out;
    out.reserve(lines.size());
    for (const TPieceBox &b : boxes)
        out.push_back(std::move(lines[size_t(b.nPiece)]));
    lines = std::move(out);
}

} // namespace NS_ORV_OTV2
