/*
 * Builds fill regions from loose outlines and cuts lines down to the parts inside them.
 * buildFillRegions closes and orients the outlines through CloseClockwise, then nests them by size
 * and containment into outer rings and holes. Lines can be cut in two ways: clipLinesToRegion
 * hands all of them to Clipper on an integer grid, while intersectLinesParallel uses Boost in
 * floating point, one line and polygon at a time, over shares of the lines.
 */
#include "ifovregions.h"

#include <clipper.hpp>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_linestring.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace bg = boost::geometry;

namespace NS_ORV_OTV2 {

namespace {

using Line = bg::model::linestring<PlanPoint>;
using Lines = bg::model::multi_linestring<Line>;

constexpr double kClipScale = 2000; // clipping grid: 0.5 um

// The margin is relative above 1 and absolute below it. Values that are not finite never match,
// not even themselves.
bool sameCoord(double u, double v)
{
    if (!std::isfinite(u) || !std::isfinite(v))
        return false;
    const double scale = std::max(1.0, std::max(std::fabs(u), std::fabs(v)));
    return std::fabs(u - v) <= std::numeric_limits<double>::epsilon() * scale;
}

// The cast cuts towards zero: 1.23456 becomes 2469 and comes back from fromGrid as 1.2345. A point
// thus moves by less than 0.0005 on each axis.
ClipperLib::Path toGrid(const PlanPolyline &points)
{
    ClipperLib::Path path;
    path.reserve(points.size());
    for (const PlanPoint &p : points)
        path.emplace_back(ClipperLib::cInt(p.x * kClipScale), ClipperLib::cInt(p.y * kClipScale));
    return path;
}

PlanPolyline fromGrid(const ClipperLib::Path &path)
{
    PlanPolyline points;
    points.reserve(path.size());
    for (const ClipperLib::IntPoint &p : path)
        points.push_back({double(p.X) / kClipScale, double(p.Y) / kClipScale});
    return points;
}

struct RingBox
{
    double minX, minY, maxX, maxY;
    double area() const { return (maxX - minX) * (maxY - minY); }
};

// Needs at least one point; buildFillRegions drops outlines of fewer than two beforehand.
RingBox boxOf(const PlanPolyline &ring)
{
    RingBox b {ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    for (const PlanPoint &p : ring) {
        b.minX = std::min(b.minX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxX = std::max(b.maxX, p.x);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

// The ring's inside lies in the region's area (holes excluded); a ring of
// fewer than four points has no inside, so its points are tested.
bool contains(const PlanPolygon &region, const PlanPolyline &ring)
{
    if (ring.size() < 4)
        return std::all_of(ring.begin(), ring.end(), [&](const PlanPoint &p) { return bg::covered_by(p, region); });
    PlanPolygon inner;
    inner.outer().assign(ring.begin(), ring.end());
    try {
        // covered_by accepts a shared border, so a ring touching the region's outline from inside
        // still counts as contained.
        return bg::covered_by(inner, region);
    } catch (const bg::exception &) {
        // A self-crossing outline: its points decide.
        return std::all_of(ring.begin(), ring.end(), [&](const PlanPoint &p) { return bg::covered_by(p, region); });
    }
}

} // namespace

// Holes lie inside their outer ring and cannot widen the box, so they are not visited.
TRegionBox RegionBox(const PlanMultiPolygon &regions)
{
    TRegionBox b;
    bool any = false;
    for (const PlanPolygon &polygon : regions)
        for (const PlanPoint &p : polygon.outer()) {
            // The first point replaces the default box, which would otherwise take part in the
            // minimum and maximum.
            if (!any)
                b = {p.x, p.y, p.x, p.y};
            any = true;
            b.minX = std::min(b.minX, p.x);
            b.minY = std::min(b.minY, p.y);
            b.maxX = std::max(b.maxX, p.x);
            b.maxY = std::max(b.maxY, p.y);
        }
    return b;
}

// Twice the signed area, positive for clockwise with y upwards: (0,0), (0,1), (1,1), (1,0), (0,0)
// gives 2. The edge from last to first point is not added, so the ring must be closed.
double RingArea2(const PlanPolyline &ring)
{
    double sum = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        sum += (ring[i].y - ring[i + 1].y) * (ring[i + 1].x + ring[i].x);
    return sum;
}

void CloseClockwise(PlanPolyline &ring)
{
    // Closing has to come first, since the sign from RingArea2 holds only for a closed ring. Two
    // points stay an open line.
    if (ring.size() >= 3 && !(sameCoord(ring.front().x, ring.back().x) && sameCoord(ring.front().y, ring.back().y)))
        ring.push_back(ring.front());
    if (ring.size() >= 4 && RingArea2(ring) < 0)
        std::reverse(ring.begin(), ring.end());
}

PlanMultiPolygon buildFillRegions(const std::vector<PlanPolyline> &outlines)
{
    std::vector<PlanPolyline> rings;
    for (const PlanPolyline &p : outlines) {
        if (p.size() < 2)
            continue;
        rings.push_back(p);
        CloseClockwise(rings.back());
    }
    std::vector<RingBox> boxes;
    for (const PlanPolyline &r : rings)
        boxes.push_back(boxOf(r));
    std::vector<size_t> order(rings.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A ring's box is never larger than that of the ring around it, so by falling area an outer
    // ring has its region before its holes are looked at. Only indices are sorted; equal areas
    // keep the input order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return boxes[a].area() > boxes[b].area(); });

    PlanMultiPolygon regions;
    for (size_t i : order) {
        PlanPolyline &ring = rings[i];
        // A hole is not part of its region, so an island in it finds no home and opens a new
        // region. Nested squares of side 100, 50 and 20 give two regions, the first with one hole.
        auto home = std::find_if(regions.begin(), regions.end(),
                                 [&](const PlanPolygon &region) { return contains(region, ring); });
        if (home != regions.end()) {
            // Holes run against their outer ring, which CloseClockwise left clockwise.
            std::reverse(ring.begin(), ring.end());
            home->inners().emplace_back(ring.begin(), ring.end());
        } else {
            regions.emplace_back();
            regions.back().outer().assign(ring.begin(), ring.end());
        }
    }
    return regions;
}

// Appends the pieces of lines[begin, end) to out. They carry no link to the line they came from.
void clipLinesToRegionWorker(const PlanMultiPolygon &region, const std::vector<PlanPolyline> &lines, size_t begin,
                             size_t end, std::vector<PlanPolyline> &out)
{
    // Clipper returns open paths only through a PolyTree, not through a plain list of paths.
    ClipperLib::PolyTree tree;
    try {
        ClipperLib::Clipper clipper;
        for (const PlanPolygon &polygon : region) {
            clipper.AddPath(toGrid({polygon.outer().begin(), polygon.outer().end()}), ClipperLib::ptClip, true);
            for (const auto &hole : polygon.inners())
                clipper.AddPath(toGrid({hole.begin(), hole.end()}), ClipperLib::ptClip, true);
        }
        for (size_t i = begin; i < end && i < lines.size(); ++i)
            clipper.AddPath(toGrid(lines[i]), ClipperLib::ptSubject, false);
        // Even-odd applies to the region, so a hole inside an outer ring is left out whichever way
        // it runs. The lines are added as open subjects and get no closing edge.
        clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftNonZero, ClipperLib::pftEvenOdd);
    } catch (const ClipperLib::clipperException &) {
        // What the tree holds so far is the result.
    }
    for (const ClipperLib::PolyNode *node = tree.GetFirst(); node; node = node->GetNext())
        out.push_back(fromGrid(node->Contour));
}

std::vector<PlanPolyline> clipLinesToRegion(const PlanMultiPolygon &region, const std::vector<PlanPolyline> &lines)
{
    std::vector<PlanPolyline> out;
    clipLinesToRegionWorker(region, lines, 0, lines.size(), out);
    return out;
}

// Pieces come out line by line, and within a line polygon by polygon. It reads region and lines
// and writes only out, so shares can run side by side when each has its own out.
void clipLinesWorker(const PlanMultiPolygon &region, const std::vector<PlanPolyline> &lines, size_t begin,
                     size_t end, std::vector<PlanPolyline> &out)
{
    for (size_t i = begin; i < end && i < lines.size(); ++i) {
        if (lines[i].size() < 2)
            continue;
        const Line line(lines[i].begin(), lines[i].end());
        for (const PlanPolygon &polygon : region) {
            Lines pieces;
            try {
                bg::intersection(line, polygon, pieces);
            } catch (const bg::exception &) {
                continue; // an outline Boost cannot overlay gives no piece
            }
            // A line that merely touches the outline leaves no piece of two points and is dropped.
            for (const Line &piece : pieces)
                if (piece.size() >= 2)
                    out.emplace_back(piece.begin(), piece.end());
        }
    }
}

std::vector<PlanPolyline> intersectLinesParallel(const std::vector<PlanPolyline> &lines,
                                                 const PlanMultiPolygon &region)
{
    // The lambda holds lines and region by reference, so both must live until ClipInShares has
    // finished with it.
    return ClipInShares(lines, [&](size_t begin, size_t end, std::vector<PlanPolyline> &out) {
        clipLinesWorker(region, lines, begin, end, out);
    });
}

} // namespace NS_ORV_OTV2
