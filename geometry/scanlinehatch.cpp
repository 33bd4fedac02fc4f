#include "geometry/scanlinehatch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double ScanOverhang = 1.0; // mm beyond the contours at both ends of a scan line
constexpr double TopMargin = 0.000097; // mm: no line is started this close below the top
constexpr double ParallelThreshold = 1e-7;
constexpr double PointMerge = 1e-7; // mm, per coordinate
constexpr double BowScanTolerance = 1e-4; // mm: crossings this close in y share a scan line
// Contour vertices are kept at least this far from a grid line, so that no
// vertex counts as a crossing and a scan line never grazes a corner.
constexpr double BowGridClearance = 2e-4; // mm

struct Edge
{
    QPointF p;
    QPointF q;
};

// Rotation about the origin by an angle given by its cosine and sine.
struct Rotation
{
    double c = 1;
    double s = 0;
    QPointF apply(const QPointF &p) const { return {p.x() * c - p.y() * s, p.x() * s + p.y() * c}; }
};

bool usableContour(const KHatchPolyline &contour)
{
    return contour.closed && contour.points.size() >= 3;
}

bool finiteInput(const std::vector<KHatchPolyline> &contours)
{
    for (const KHatchPolyline &c : contours)
        for (const QPointF &p : c.points)
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                return false;
    return true;
}

// The edges of all usable contours, turned so that the lines run along +x.
std::vector<Edge> rotatedEdges(const std::vector<KHatchPolyline> &contours, const Rotation &toScan)
{
    std::vector<Edge> edges;
    for (const KHatchPolyline &c : contours) {
        if (!usableContour(c))
            continue;
        const std::size_t n = c.points.size();
        for (std::size_t i = 0; i < n; ++i)
            edges.push_back({toScan.apply(c.points[i]), toScan.apply(c.points[(i + 1) % n])});
    }
    return edges;
}

// Where edge p -> q meets the horizontal scan line s -> e. An edge counts
// from its lower end up to, not including, its upper end: a line through a
// vertex then crosses once where the contour passes through and twice or
// not at all at a turning point, so the pairs keep the even-odd inside.
// Counting both ends would drop a whole line at a vertex passed through.
bool intersectScanLine(const Edge &edge, const QPointF &s, const QPointF &e, QPointF &hit)
{
    const QPointF &p = edge.p;
    const QPointF &q = edge.q;
    const double u = (q.y() - p.y()) * (s.x() - e.x()) + (q.x() - p.x()) * (e.y() - s.y());
    if (std::fabs(u) <= ParallelThreshold)
        return false;
    if (!(s.y() >= std::min(p.y(), q.y()) && s.y() < std::max(p.y(), q.y())))
        return false;
    const double w = -((p.x() - s.x()) * (e.y() - s.y()) + (p.y() - s.y()) * (s.x() - e.x())) / u;
    hit = p + w * (q - p);
    const double len = e.x() - s.x();
    const double t = len != 0 ? (hit.x() - s.x()) / len : 0;
    return t >= 0 && t <= 1;
}

bool nearSame(const QPointF &a, const QPointF &b)
{
    return std::fabs(a.x() - b.x()) <= PointMerge && std::fabs(a.y() - b.y()) <= PointMerge;
}

void appendPoint(KHatchPolyline &pl, const QPointF &p)
{
    if (pl.points.empty() || !nearSame(pl.points.back(), p))
        pl.points.push_back(p);
}

void rotateBack(std::vector<KHatchPolyline> &out, std::size_t from, const Rotation &back)
{
    for (std::size_t i = from; i < out.size(); ++i)
        for (QPointF &p : out[i].points)
            p = back.apply(p);
}

} // namespace

const char *hatchStatusMessage(KHatchStatus status)
{
    switch (status) {
    case KHatchStatus::Ok:
        return "ok";
    case KHatchStatus::BadSpacing:
        return "hatch spacing below 0.001 mm or not finite";
    case KHatchStatus::BadInput:
        return "hatch contour or angle not finite";
    case KHatchStatus::TooManyLines:
        return "too many hatch lines for the spacing";
    case KHatchStatus::TooManyCrossings:
        return "too many hatch crossings for the spacing";
    }
    return "unknown hatch status";
}

KHatchStatus KHatchLineGenerator::generateHatchLines(const std::vector<KHatchPolyline> &contours,
                                                     std::vector<KHatchPolyline> &out) const
{
    out.clear();
    if (!std::isfinite(spacing) || spacing < MinSpacing)
        return KHatchStatus::BadSpacing;
    if (!std::isfinite(angle) || !finiteInput(contours))
        return KHatchStatus::BadInput;
    const KHatchStatus status = mode == Bow ? joinedLines(contours, out) : separateLines(contours, out);
    if (status != KHatchStatus::Ok)
        out.clear();
    return status;
}

KHatchStatus KHatchLineGenerator::separateLines(const std::vector<KHatchPolyline> &contours,
                                                std::vector<KHatchPolyline> &out) const
{
    const Rotation toScan {std::cos(-angle), std::sin(-angle)};
    std::vector<Edge> edges = rotatedEdges(contours, angle != 0 ? toScan : Rotation());
    if (edges.empty())
        return KHatchStatus::Ok;

    double minX = edges.front().p.x(), maxX = minX, minY = edges.front().p.y(), maxY = minY;
    for (const Edge &e : edges)
        for (const QPointF &p : {e.p, e.q}) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    const double height = maxY - minY;
    double step = spacing;
    double first = std::fmod(height, spacing) * 0.5; // the leftover split between bottom and top
    if (evenSpacing) {
        const double n = std::trunc(height / spacing);
        if (n >= 1)
            step = first = height / n;
    }
    const double limit = maxY - TopMargin;
    if ((limit - minY - first) / step + 1 > double(MaxScanLines))
        return KHatchStatus::TooManyLines;

    // Every edge is tested only while the scan lines pass its height: the
    // edges sorted by their low end enter the active list in turn.
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) {
        return std::min(a.p.y(), a.q.y()) < std::min(b.p.y(), b.q.y());
    });
    const double slack = 1e-9 * std::max(1.0, std::max(std::fabs(minY), std::fabs(maxY)));
    std::vector<std::size_t> active;
    std::size_t nextEdge = 0;
    std::vector<QPointF> hits;
    std::size_t crossings = 0;
    bool reverse = false;
    for (double y = minY + first;; y += step) {
        while (nextEdge < edges.size() && std::min(edges[nextEdge].p.y(), edges[nextEdge].q.y()) <= y + slack)
            active.push_back(nextEdge++);
        active.erase(std::remove_if(
                         active.begin(), active.end(),
                         [&](std::size_t i) { return std::max(edges[i].p.y(), edges[i].q.y()) < y - slack; }),
                     active.end());
        std::sort(active.begin(), active.end()); // input order, as the stable sort by x expects

        const QPointF s(minX - ScanOverhang, y);
        const QPointF e(maxX + ScanOverhang, y);
        hits.clear();
        QPointF hit;
        for (std::size_t i : active)
            if (intersectScanLine(edges[i], s, e, hit))
                hits.push_back(hit);
        std::stable_sort(hits.begin(), hits.end(),
                         [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
        if (mode == TwoWay && reverse)
            std::reverse(hits.begin(), hits.end());
        reverse = !reverse;

        crossings += hits.size();
        if (crossings > MaxCrossings)
            return KHatchStatus::TooManyCrossings;
        for (std::size_t i = 0; i + 1 < hits.size(); i += 2) {
            if (hits[i].x() == hits[i + 1].x())
                continue;
            KHatchPolyline piece;
            piece.points.push_back(hits[i]);
            appendPoint(piece, hits[i + 1]);
            out.push_back(std::move(piece));
        }
        if (y + step > limit)
            break;
    }
    if (!out.empty() && angle != 0)
        rotateBack(out, 0, Rotation {std::cos(angle), std::sin(angle)});
    return KHatchStatus::Ok;
}

namespace {

// The joined lines' graph: contour vertices, crossings of contour edges with
// the scan lines, the contour edge pieces between them (running upward) and
// the hatch edges that pair crossings along a scan line. Held in two flat
// lists and released together.
struct BowVertex
{
    double x = 0;
    double y = 0;
    int contourEdge[2] = {-1, -1}; // pieces of the contour that meet here
    int hatchEdge = -1;
    bool onContour = true; // false: a crossing with a scan line
    bool visited = false;
};

struct BowEdge
{
    int from = -1;
    int to = -1;
    int other(int v) const { return v == from ? to : from; }
};

struct BowGraph
{
    std::vector<BowVertex> vertices;
    std::vector<BowEdge> edges;

    int addEdge(int from, int to)
    {
        edges.push_back({from, to});
        return int(edges.size() - 1);
    }
};

// Moves a contour vertex's height off the scan-line grid y = k * spacing.
double nudgeOffGrid(double y, double spacing)
{
    const long long s = std::max(1LL, static_cast<long long>(std::trunc(spacing * 1000)));
    auto onGrid = [s](double v) { return static_cast<long long>(std::trunc(v * 1000)) % s == 0; };
    if (onGrid(y)) {
        y += 0.005;
    } else {
        if (onGrid(y + 0.0003))
            y -= 0.005;
        if (y < 0 && onGrid(y - 0.0003))
            y += 0.005;
    }
    // The millimetre grid above misses spacings that are no whole number of
    // micrometres and can land a vertex on the next line; settle it clear.
    const double k = std::round(y / spacing);
    if (std::fabs(y - k * spacing) < BowGridClearance)
        y = k * spacing + BowGridClearance;
    return y;
}

} // namespace

KHatchStatus KHatchLineGenerator::joinedLines(const std::vector<KHatchPolyline> &contours,
                                              std::vector<KHatchPolyline> &out) const
{
    const Rotation toScan {std::cos(-angle), std::sin(-angle)};
    BowGraph g;
    std::size_t crossingCount = 0;

    for (const KHatchPolyline &c : contours) {
        if (!usableContour(c))
            continue;
        const int base = int(g.vertices.size());
        const int n = int(c.points.size());
        for (const QPointF &p : c.points) {
            const QPointF r = angle != 0 ? toScan.apply(p) : p;
            BowVertex v;
            v.x = r.x();
            v.y = nudgeOffGrid(r.y(), spacing);
            g.vertices.push_back(v);
        }
        // Each contour edge becomes a chain of upward pieces through its crossings.
        for (int i = 0; i < n; ++i) {
            const int a = base + i;
            const int b = base + (i + 1) % n;
            const BowVertex va = g.vertices[a];
            const BowVertex vb = g.vertices[b];
            const bool aLower = va.y < vb.y || (va.y == vb.y && va.x <= vb.x);
            const int lo = aLower ? a : b;
            const int hi = aLower ? b : a;
            const double x0 = g.vertices[lo].x, y0 = g.vertices[lo].y;
            const double x1 = g.vertices[hi].x, y1 = g.vertices[hi].y;
            const double lines = std::floor(y1 / spacing) - std::floor(y0 / spacing) + 1;
            if (double(crossingCount) + lines > double(MaxCrossings))
                return KHatchStatus::TooManyCrossings;
            int prev = lo;
            int firstPiece = -1;
            for (double k = std::floor(y0 / spacing) + 1; k * spacing < y1; ++k) {
                const double h = k * spacing;
                BowVertex cross;
                cross.onContour = false;
                cross.y = h;
                cross.x = x0 + (x1 - x0) * (h - y0) / (y1 - y0);
                g.vertices.push_back(cross);
                const int cv = int(g.vertices.size() - 1);
                const int piece = g.addEdge(prev, cv);
                if (firstPiece < 0)
                    firstPiece = piece;
                else
                    g.vertices[prev].contourEdge[1] = piece;
                g.vertices[cv].contourEdge[0] = piece;
                prev = cv;
                ++crossingCount;
            }
            const int last = g.addEdge(prev, hi);
            if (firstPiece < 0)
                firstPiece = last;
            else
                g.vertices[prev].contourEdge[1] = last;
            // Slot 1 of a contour vertex leads on to its successor, slot 0 back.
            g.vertices[a].contourEdge[1] = aLower ? firstPiece : last;
            g.vertices[b].contourEdge[0] = aLower ? last : firstPiece;
        }
    }
    if (g.edges.empty())
        return KHatchStatus::Ok;

    // The low end of every piece, bottom-up and left to right. Crossings of
    // one scan line share their height exactly; contour vertices keep clear
    // of the lines, so a plain order gives the scan-line order.
    std::vector<int> order;
    order.reserve(g.edges.size());
    for (const BowEdge &e : g.edges)
        order.push_back(e.from);
    std::sort(order.begin(), order.end(), [&g](int a, int b) {
        const BowVertex &va = g.vertices[a];
        const BowVertex &vb = g.vertices[b];
        return va.y < vb.y || (va.y == vb.y && va.x < vb.x);
    });
    order.erase(std::unique(order.begin(), order.end()), order.end());

    // Pair the crossings of each scan line into hatch edges: 1st-2nd, 3rd-4th ...
    {
        double lineY = 0;
        int open = -1;
        bool first = true;
        for (int v : order) {
            BowVertex &bv = g.vertices[v];
            if (bv.onContour)
                continue;
            if (first || std::fabs(bv.y - lineY) > BowScanTolerance)
                open = -1;
            first = false;
            lineY = bv.y;
            if (open < 0) {
                open = v;
            } else {
                const int h = g.addEdge(open, v);
                g.vertices[open].hatchEdge = h;
                bv.hatchEdge = h;
                open = -1;
            }
        }
    }

    // Trace: along a scan line, up the contour to the next line, back along
    // it, and so on, until the walk meets a vertex it has passed.
    int arrival = g.vertices[order.front()].contourEdge[0];
    for (int start : order) {
        if (g.vertices[start].onContour || g.vertices[start].visited)
            continue;
        std::vector<std::pair<int, int>> chain; // (from, to) per walked edge
        int cur = start;
        bool metVisited = false;
        for (;;) {
            BowVertex &v = g.vertices[cur];
            v.visited = true;
            int take = -1;
            if (v.hatchEdge < 0) {
                take = v.contourEdge[0] != arrival ? v.contourEdge[0] : v.contourEdge[1];
            } else if (v.hatchEdge != arrival) {
                take = v.hatchEdge;
            } else {
                for (int c : v.contourEdge)
                    if (c >= 0 && g.vertices[g.edges[c].other(cur)].y > v.y) {
                        take = c;
                        break;
                    }
            }
            if (take < 0)
                break;
            const int next = g.edges[take].other(cur);
            chain.emplace_back(cur, next);
            arrival = take;
            if (g.vertices[next].visited) {
                metVisited = true;
                break;
            }
            cur = next;
        }
        // End on the last hatch line crossed, not on a run along the contour
        // towards a vertex already covered.
        if (metVisited) {
            if (!chain.empty() && !g.vertices[chain.back().second].onContour)
                chain.pop_back();
            while (!chain.empty() && g.vertices[chain.back().second].onContour)
                chain.pop_back();
        }
        if (chain.empty())
            continue;
        KHatchPolyline piece;
        const BowVertex &s = g.vertices[chain.front().first];
        piece.points.emplace_back(s.x, s.y);
        for (const auto &step : chain) {
            const BowVertex &t = g.vertices[step.second];
            appendPoint(piece, QPointF(t.x, t.y));
        }
        if (piece.points.size() >= 2)
            out.push_back(std::move(piece));
    }
    if (!out.empty() && angle != 0)
        rotateBack(out, 0, Rotation {std::cos(angle), std::sin(angle)});
    return KHatchStatus::Ok;
}
