/*
 * Builds a list of close neighbours for each node, from points in a plane or from explicit edges.
 * Both routes gather one node's entries as Near values and hand them to appendSorted, so node i's
 * neighbours lie in the flat arrays from first[i] up to first[i + 1]. nearestPoints searches a
 * bucket grid outwards in rings. For graphs, build must succeed before cheapest, which reads
 * whichever of the matrix or the hash and edge list was filled.
 */
#include "candidates.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>

namespace linkern {

namespace {

// Matrix form up to this many nodes (64 MB of lengths).
constexpr int kMatrixLimit = 4096;

struct Near
{
    std::int64_t length;
    int node;
    bool operator<(const Near &o) const { return length != o.length ? length < o.length : node < o.node; }
};

// Called once per node, in node order, since the offset pushed last closes that node's slice. An
// empty near still pushes one, giving an empty slice.
void appendSorted(Candidates &c, std::vector<Near> &near)
{
    std::sort(near.begin(), near.end());
    for (const Near &x : near) {
        c.node.push_back(x.node);
        c.length.push_back(x.length);
    }
    c.first.push_back(int(c.node.size()));
}

} // namespace

Candidates nearestPoints(const std::vector<Point> &points, const PointMetric &metric, int k)
{
    const int n = int(points.size());
    Candidates c;
    c.first.push_back(0);
    // A node has at most n - 1 neighbours. With no points, a single point or k <= 0, all slices
    // are empty and points[0] is never read.
    k = std::min(k, n - 1);
    if (k <= 0) {
        c.first.assign(std::size_t(n) + 1, 0);
        return c;
    }

    // The search runs in the scaled plane, where the metric is plain Euclidean.
    const double xs = metric.xScale;
    double minX = points[0].x * xs, maxX = minX, minY = points[0].y, maxY = minY;
    for (const Point &p : points) {
        minX = std::min(minX, p.x * xs);
        maxX = std::max(maxX, p.x * xs);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double w = std::max(maxX - minX, 1e-9);
    const double h = std::max(maxY - minY, 1e-9);
    // About two points per bucket.
    double cell = std::sqrt(w * h * 2.0 / n);
    if (!(cell > 0.0))
        cell = std::max(w, h);
    // Keeps the grid within 4096 cells a side when points lie nearly on a line: w = 1000, h = 1e-9
    // and n = 1000 give a cell of about 4.5e-5, raised here to about 0.24.
    cell = std::max(cell, std::max(w, h) / 4096.0);
    const int gx = std::max(1, std::min(4096, int(w / cell) + 1));
    const int gy = std::max(1, std::min(4096, int(h / cell) + 1));
    auto cellOf = [&](const Point &p, int &cx, int &cy) {
        cx = std::min(gx - 1, std::max(0, int((p.x * xs - minX) / cell)));
        cy = std::min(gy - 1, std::max(0, int((p.y - minY) / cell)));
    };
    // Counts are stored one slot late so the running sum yields start offsets: bucket sizes 2, 0,
    // 3 go in as 0, 2, 0, 3 and become 0, 2, 2, 5.
    std::vector<int> bucketStart(std::size_t(gx) * gy + 1, 0);
    std::vector<int> inBucket(static_cast<std::size_t>(n));
    for (const Point &p : points) {
        int cx, cy;
        cellOf(p, cx, cy);
        ++bucketStart[std::size_t(cy) * gx + cx + 1];
    }
    for (std::size_t i = 1; i < bucketStart.size(); ++i)
        bucketStart[i] += bucketStart[i - 1];
    {
        std::vector<int> fill(bucketStart.begin(), bucketStart.end() - 1);
        for (int i = 0; i < n; ++i) {
            int cx, cy;
            cellOf(points[i], cx, cy);
            inBucket[std::size_t(fill[std::size_t(cy) * gx + cx]++)] = i;
        }
    }

    // The worst of the k kept is on top, ready to be replaced; equal distances favour the lower
    // node number.
    std::priority_queue<std::pair<double, int>> best; // squared scaled distance, node
    std::vector<Near> near;
    for (int i = 0; i < n; ++i) {
        int cx, cy;
        cellOf(points[i], cx, cy);
        const double px = points[i].x * xs, py = points[i].y;
        auto visit = [&](int bx, int by) {
            if (bx < 0 || by < 0 || bx >= gx || by >= gy)
                return;
            const std::size_t b = std::size_t(by) * gx + bx;
            for (int s = bucketStart[b]; s < bucketStart[b + 1]; ++s) {
                const int j = inBucket[std::size_t(s)];
                if (j == i)
                    continue;
                const double dx = points[j].x * xs - px, dy = points[j].y - py;
                const std::pair<double, int> e {dx * dx + dy * dy, j};
                if (int(best.size()) < k)
                    best.push(e);
                else if (e < best.top()) {
                    best.pop();
                    best.push(e);
                }
            }
        };
        const int maxRing = std::max(gx, gy);
        for (int r = 0; r <= maxRing; ++r) {
            if (r == 0) {
                visit(cx, cy);
            } else {
                for (int x = cx - r; x <= cx + r; ++x) {
                    visit(x, cy - r);
                    visit(x, cy + r);
                }
                for (int y = cy - r + 1; y <= cy + r - 1; ++y) {
                    visit(cx - r, y);
                    visit(cx + r, y);
                }
            }
            // Every point beyond ring r lies at least r cells away.
            const double reach = r * cell;
            // The top is the farthest point kept, so once it is within reach no outer ring can
            // improve the set. Until k are found the search has to go on.
            if (int(best.size()) == k && best.top().first <= reach * reach)
                break;
        }
        // The heap empties farthest first, so appendSorted has to put the entries in ascending
        // order, now by the metric's own distance.
        near.clear();
        while (!best.empty()) {
            const int j = best.top().second;
            best.pop();
            near.push_back({pointDistance(points[i], points[j], metric), j});
        }
        appendSorted(c, near);
    }
    return c;
}

// Checks all edges before storing any, so a failure leaves no lengths behind; error must be
// non-null then. Self-loops are dropped and repeated edges keep their shortest length.
bool GraphLengths::build(int nodeCount, const std::vector<Edge> &edges, std::string *error)
{
    m_n = nodeCount;
    m_matrix.clear();
    m_hash.clear();
    m_edges.clear();
    for (const Edge &e : edges) {
        if (e.a < 0 || e.b < 0 || e.a >= nodeCount || e.b >= nodeCount) {
            *error = "edge (" + std::to_string(e.a) + ", " + std::to_string(e.b) +
                ") names a node outside 0.." + std::to_string(nodeCount - 1);
            return false;
        }
        if (e.length < 0) {
            *error = "edge (" + std::to_string(e.a) + ", " + std::to_string(e.b) + ") has a negative length";
            return false;
        }
    }
    if (nodeCount <= kMatrixLimit) {
        // -1 marks a missing edge and cannot clash with a length, as negative ones were refused
        // above.
        m_matrix.assign(std::size_t(nodeCount) * std::size_t(nodeCount), -1);
        for (const Edge &e : edges) {
            if (e.a == e.b)
                continue;
            int &ab = m_matrix[std::size_t(e.a) * nodeCount + e.b];
            if (ab < 0 || e.length < ab) {
                ab = e.length;
                m_matrix[std::size_t(e.b) * nodeCount + e.a] = e.length;
            }
        }
        return true;
    }
    m_hash.reserve(edges.size());
    for (const Edge &e : edges) {
        if (e.a == e.b)
            continue;
        auto ins = m_hash.emplace(key(e.a, e.b), e.length);
        if (ins.second)
            m_edges.push_back(e);
        else
            ins.first->second = std::min(ins.first->second, e.length);
    }
    return true;
}

Candidates GraphLengths::cheapest(int k) const
{
    Candidates c;
    c.first.push_back(0);
    std::vector<Near> near;
    auto keepK = [&]() {
        // Only the k smallest need to come first here, in any order, because appendSorted sorts
        // what remains. Nodes with fewer edges keep them all.
        if (int(near.size()) > k) {
            std::nth_element(near.begin(), near.begin() + k, near.end());
            near.resize(std::size_t(k));
        }
    };
    if (!m_matrix.empty()) {
        for (int i = 0; i < m_n; ++i) {
            near.clear();
            const int *row = &m_matrix[std::size_t(i) * m_n];
            for (int j = 0; j < m_n; ++j)
                if (j != i && row[j] >= 0)
                    near.push_back({row[j], j});
            keepK();
            appendSorted(c, near);
        }
        return c;
    }
    std::vector<std::vector<Near>> adjacent(static_cast<std::size_t>(m_n));
    for (const Edge &e : m_edges) {
        // m_edges holds the first copy of a repeated edge, so e.length may be too long: after
        // lengths 9 and 5 it still says 9, while m_hash has 5.
        const std::int64_t len = (*this)(e.a, e.b);
        adjacent[std::size_t(e.a)].push_back({len, e.b});
        adjacent[std::size_t(e.b)].push_back({len, e.a});
    }
    for (auto &a : adjacent) {
        near.swap(a);
        keepK();
        appendSorted(c, near);
        near.clear();
    }
    return c;
}

} // namespace linkern
