/*
 * Puts the drills of a list into drilling order. The reference points are sorted into a grid of
 * blocks that is walked column by column, and each block is ordered for a tool coming from the end
 * drill of the block before. A block gets a greedy path first, which the tour solver improves when
 * there are more than five drills. Once the whole order is known, a second pass sets the start and
 * direction of each drill's own path.
 */
#include "drillorder.h"

#include "platform/linkern/linkern.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace NS_ORV_OTV2 {

namespace {

const char *const kOrderPlace = "Tolvane::OrderDrills";
// A grid this large is a mistake in the block sizes, not a job.
constexpr double kMaxCells = 16.0 * 1024 * 1024;
// Beyond this many drills in one block the tour solver gets the drills' positions instead of
// all n(n-1)/2 edges: the lengths are the same, the memory grows linearly.
constexpr int kMaxEdgeListDrills = 1000;

struct TCentre
{
    double x; // mm
    double y;
};

// Takes the centre from the drill's box and not from the entry's fX and fY, which are single
// precision.
TCentre CentreOf(const TDrillEntry &entry)
{
    const TOutsideRect box = entry.spDrill->GetBounds(false);
    return {(box.fMinX + box.fMaxX) / 2, (box.fMinY + box.fMaxY) / 2};
}

// The first value weighs x differences, the second turns the length into an integer with five
// decimals. At ratio 0.6 a step of 10 mm in x costs 600000, the same step in y 1000000.
linkern::PointMetric CostMetric(float ratio)
{
    return {double(ratio), 100000.0};
}

int ClampToInt(std::int64_t v)
{
    // Only the upper end needs a limit, as a distance is not negative. It is reached at a weighted
    // length of about 21474.8 mm; longer ones all cost the same.
    return v > INT_MAX ? INT_MAX : int(v);
}

// The greedy path from start through every position, ending at end; the cheapest next step
// wins, the lowest position among equals.
template<class Length> std::vector<int> GreedyPath(int n, int start, int end, const Length &length)
{
    std::vector<char> visited(static_cast<std::size_t>(n), 0);
    std::vector<int> path {start};
    visited[std::size_t(start)] = 1;
    for (int cur = start;;) {
        int best = -1;
        int bestLength = 0;
        for (int j = 0; j < n; ++j) {
            // The end is held back until the others are placed. If start and end are the same
            // drill it is already visited, and the path does not name it twice.
            if (visited[std::size_t(j)] || j == end)
                continue;
            const int l = length(cur, j);
            if (best < 0 || l < bestLength) {
                best = j;
                bestLength = l;
            }
        }
        if (best < 0)
            break;
        visited[std::size_t(best)] = 1;
        path.push_back(best);
        cur = best;
    }
    if (!visited[std::size_t(end)])
        path.push_back(end);
    return path;
}

} // namespace

int CDrillOrdering::Cost(double xa, double ya, double xb, double yb) const
{
    return ClampToInt(linkern::pointDistance({xa, ya}, {xb, yb}, CostMetric(m_fRatio)));
}

namespace {

// Orders the drills inside one block. Positions here count within the cell's vEntries; vOrder
// receives the list-wide nIndex values instead.
class CCellOrderer
{
public:
    CCellOrderer(const CDrillOrdering &ordering, float ratio)
        : m_ordering(ordering)
        , m_ratio(ratio)
    { }

    // Orders the cell for a tool that comes from prev; seed makes its tour reproducible.
    void Order(TDrillCell &cell, const TCentre &prev, std::uint64_t seed) const
    {
        const int n = int(cell.vEntries.size());
        std::vector<TCentre> c;
        c.reserve(std::size_t(n));
        for (const TDrillEntry &e : cell.vEntries)
            c.push_back(CentreOf(e));
        auto costToPrev = [&](int i) { return m_ordering.Cost(c[i].x, c[i].y, prev.x, prev.y); };
        cell.vOrder.clear();
        if (n == 1) {
            cell.vOrder.push_back(cell.vEntries[0].nIndex);
            cell.nEnd = 0;
            return;
        }
        if (n == 2) {
            // The drill nearer to prev comes first; equal costs keep the list order.
            const bool keep = costToPrev(1) >= costToPrev(0);
            cell.vOrder.push_back(cell.vEntries[keep ? 0 : 1].nIndex);
            cell.vOrder.push_back(cell.vEntries[keep ? 1 : 0].nIndex);
            cell.nEnd = keep ? 1 : 0;
            return;
        }

        // The start is the drill cheapest to reach from prev, the lowest position among equals.
        int start = 0;
        int startCost = costToPrev(0);
        for (int i = 1; i < n; ++i) {
            const int k = costToPrev(i);
            if (k < startCost) {
                startCost = k;
                start = i;
            }
        }
        // The end depends on the block. A turn block favours the drill furthest right, with y as a
        // weaker term, so the tool leaves towards the next column: for nTurn 1, (10, 0) scores
        // 9000 and beats (9, 8) with 8900, but (9, 10) wins with 9100. Other blocks end at the
        // drill furthest from prev. The last position wins among equals.
        int end = 0;
        int endKey = -2147483647;
        for (int i = 0; i < n; ++i) {
            const float x = cell.vEntries[std::size_t(i)].fX, y = cell.vEntries[std::size_t(i)].fY;
            int key;
            if (cell.nTurn == 1)
                key = int(900.0f * x + 100.0f * y);
            else if (cell.nTurn == 2)
                key = int(900.0f * x - 100.0f * y);
            else
                key = costToPrev(i);
            if (key >= endKey) {
                endKey = key;
                end = i;
            }
        }
        cell.nStart = start;
        cell.nEnd = end;

        // The start-end pair is made the cheapest edge, so that the tour closes through it.
        auto length = [&](int i, int j) {
            if ((i == start && j == end) || (i == end && j == start))
                return 1;
            return m_ordering.Cost(c[i].x, c[i].y, c[j].x, c[j].y);
        };
        const std::vector<int> path = GreedyPath(n, start, end, length);
        // Three to five drills keep the greedy path; larger blocks hand it to the solver as its
        // starting point.
        const std::vector<int> positions = n <= 5 ? path : Tour(c, path, start, end, length, seed);
        for (int p : positions)
            cell.vOrder.push_back(cell.vEntries[std::size_t(p)].nIndex);
    }

private:
    template<class Length>
    std::vector<int> Tour(const std::vector<TCentre> &c, const std::vector<int> &path, int start, int end,
                          const Length &length, std::uint64_t seed) const
    {
        const int n = int(c.size());
        linkern::Options options;
        options.seed = seed;
        // Names the start-end pair to the solver. When only positions are passed, the length of 1
        // from the caller's function is not used, so the pair has to be given here.
        if (start != end) {
            options.forcedA = start;
            options.forcedB = end;
        }
        linkern::Result tour;
        if (n <= kMaxEdgeListDrills) {
            // Every pair once, with the lower position first; 1000 drills make 499500 edges.
            std::vector<linkern::Edge> edges;
            edges.reserve(std::size_t(n) * std::size_t(n - 1) / 2);
            for (int i = 0; i + 1 < n; ++i)
                for (int j = i + 1; j < n; ++j)
                    edges.push_back({i, j, length(i, j)});
            tour = linkern::solveGraph(n, edges, path, options);
        } else {
            std::vector<linkern::Point> points;
            points.reserve(c.size());
            for (const TCentre &p : c)
                points.push_back({p.x, p.y});
            tour = linkern::solvePoints(points, CostMetric(m_ratio), path, options);
        }
        // Without a solver result the greedy path still is a complete order.
        if (!tour.ok)
            return path;
        // Walk away from the end, so that the block is left at its end drill.
        const std::vector<int> &t = tour.tour;
        // The tour is a ring that may begin anywhere and run either way. It is read from start,
        // forward if end lies just before start, else backward. With tour 2, 0, 3, 1, start 3 and
        // end 0 the order is 3, 1, 2, 0; with start 0 and end 3 it is 0, 2, 1, 3.
        int d = 0;
        while (t[std::size_t(d)] != start)
            ++d;
        const bool forward = t[std::size_t((d + n - 1) % n)] == end;
        std::vector<int> order;
        order.reserve(std::size_t(n));
        for (int k = 0; k < n; ++k)
            order.push_back(t[std::size_t(forward ? (d + k) % n : (d - k + n) % n)]);
        return order;
    }

    const CDrillOrdering &m_ordering;
    float m_ratio;
};

} // namespace

int CDrillOrdering::Order(CDrillList &list, double startX, double startY, CErrInfoStack &errors) const
{
    if (list.vEntries.empty()) {
        list.vOrder.clear();
        return 1;
    }
    const double bx = list.skarvel.fBlockSizeX, by = list.skarvel.fBlockSizeY;
    // Written as negated comparisons so that NaN is refused too.
    if (!(bx > 0.0) || !(by > 0.0) || !std::isfinite(bx) || !std::isfinite(by)) {
        const std::string text =
            "分块尺寸必须为正数: fBlockSizeX=" + std::to_string(bx) + ", fBlockSizeY=" + std::to_string(by);
        errors.PushErr(kOrderPlace, text.c_str());
        return 0;
    }
    const float spanX = list.fMaxX - list.fMinX, spanY = list.fMaxY - list.fMinY;
    // One block more than the whole ones that fit, so the point at the far edge has a block: a
    // span of 25 mm with blocks of 10 mm gives 3 columns, and so does a span of 20 mm.
    const double cols = std::floor(double(spanX) / bx) + 1, rows = std::floor(double(spanY) / by) + 1;
    // Tested in double, before the conversion to int could overflow.
    if (!(cols * rows <= kMaxCells)) {
        const std::string text =
            "分块尺寸过小，网格块数过多: " + std::to_string(cols) + " x " + std::to_string(rows);
        errors.PushErr(kOrderPlace, text.c_str());
        return 0;
    }
    const int nCols = int(cols), nRows = int(rows);

    // Both refusals come before this point; from here on the old results are gone.
    list.vOrder.clear();
    list.vCells.clear();
    list.platPath.vWindows.clear();
    list.vTimes.clear();

    // Up the even columns, down the odd ones, left to right.
    std::vector<TDrillCell> cells(std::size_t(nCols) * std::size_t(nRows));
    for (const TDrillEntry &e : list.vEntries) {
        const float dx = e.fX - list.fMinX, dy = e.fY - list.fMinY;
        // The limits keep a point at the edge inside the grid if rounding puts it just outside.
        const int col = std::min(nCols - 1, std::max(0, int(double(dx) / bx)));
        const int row = std::min(nRows - 1, std::max(0, int(double(dy) / by)));
        // Numbers the blocks in walking order. With 3 rows, column 0 row 2 has index 2 and column
        // 1 row 2 has index 3, so the walk goes on at the same height.
        const int index = col * nRows + (col % 2 == 0 ? row : nRows - 1 - row);
        cells[std::size_t(index)].vEntries.push_back(e);
    }
    for (int c = 0; c < nCols; ++c) {
        const int first = c * nRows, last = first + nRows - 1;
        // An even column marks its last filled block in walking order, unless that is the column's
        // first block; an odd column marks its first filled one. The mark selects the rule for the
        // end drill in the block.
        if (c % 2 == 0) {
            for (int i = last; i > first; --i)
                if (!cells[std::size_t(i)].vEntries.empty()) {
                    cells[std::size_t(i)].nTurn = 1;
                    break;
                }
        } else {
            for (int i = first; i <= last; ++i)
                if (!cells[std::size_t(i)].vEntries.empty()) {
                    cells[std::size_t(i)].nTurn = 2;
                    break;
                }
        }
    }

    const float sx = float(startX), sy = float(startY);
    TCentre prev {sx, sy};
    const CCellOrderer orderer(*this, m_fRatio);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        TDrillCell &cell = cells[i];
        if (cell.vEntries.empty())
            continue;
        // The seed comes from the block's index, so the same list gives the same order on each
        // run.
        orderer.Order(cell, prev, i + 1);
        list.vOrder.insert(list.vOrder.end(), cell.vOrder.begin(), cell.vOrder.end());
        prev = CentreOf(cell.vEntries[std::size_t(cell.nEnd)]);
    }
    list.vCells = std::move(cells);

    // Runs after all blocks are ordered, because each drill's start depends on where the path of
    // the one before really ends, not on its box centre. The drills are shared, so the change
    // shows in every holder of the pointer.
    double px = sx, py = sy;
    for (int32_t k : list.vOrder) {
        CDrill *drill = list.vEntries[std::size_t(k)].spDrill.operator->();
        drill->AdjustStart(px, py);
        if (drill->dqElems.empty()) {
            // An empty drill has no end point; the next one is then measured from the origin.
            px = py = 0.0;
        } else {
            px = drill->dqElems.back()->fX;
            py = drill->dqElems.back()->fY;
        }
    }
    return 1;
}

double CDrillOrdering::DrillPathLength(const CDrillList &list)
{
    // Real distances without the x weight of Cost, and without the drills' own contours. Fewer
    // than two ordered drills give 0.
    double sum = 0.0;
    for (std::size_t i = 1; i < list.vOrder.size(); ++i) {
        const TDrillEntry &a = list.vEntries[std::size_t(list.vOrder[i - 1])];
        const TDrillEntry &b = list.vEntries[std::size_t(list.vOrder[i])];
        sum += std::hypot(double(b.fX) - double(a.fX), double(b.fY) - double(a.fY));
    }
    return sum;
}

} // namespace NS_ORV_OTV2
