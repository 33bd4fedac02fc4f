/*
 * Checks the input of both solver forms, prepares lengths and candidate lists, and hands them to
 * the search engine. Refusals come back as a Result whose ok is false and whose error gives the
 * reason. The order of checks matters: the start tour check relies on forced nodes already being
 * in range, and the extent check on finite coordinates. Once the input is accepted, both forms
 * meet in solve(), which builds a start tour if none was given.
 */
#include "linkern.h"

#include "candidates.h"
#include "chainedlk.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace linkern {

std::int64_t pointDistance(const Point &p, const Point &q, const PointMetric &metric)
{
    // Adding 0.5 and truncating rounds to the nearest integer: a distance of 1.414 at lengthScale
    // 10 gives 14.64, hence 14. The result must fit an int64, since the conversion is undefined
    // otherwise.
    const double dx = metric.xScale * (p.x - q.x);
    const double dy = p.y - q.y;
    return std::int64_t(std::sqrt(dy * dy + dx * dx) * metric.lengthScale + 0.5);
}

namespace {

bool checkOptions(int n, const Options &o, std::string *error)
{
    const bool noneA = o.forcedA < 0, noneB = o.forcedB < 0;
    // Both nodes must be given or neither. Equal nodes pass here and are later treated as no
    // constraint.
    if (noneA != noneB || o.forcedA >= n || o.forcedB >= n) {
        *error = "forced edge (" + std::to_string(o.forcedA) + ", " + std::to_string(o.forcedB) +
            ") is not an edge of nodes 0.." + std::to_string(n - 1);
        return false;
    }
    if (o.neighbours < 1) {
        *error = "neighbours must be at least 1";
        return false;
    }
    return true;
}

bool checkStart(int n, const std::vector<int> &start, const Options &o, std::string *error)
{
    if (int(start.size()) != n) {
        *error = "start tour has " + std::to_string(start.size()) + " nodes, the graph " + std::to_string(n);
        return false;
    }
    // With the size already equal to n, the absence of repeats and of out-of-range values means
    // every node occurs.
    std::vector<char> seen(std::size_t(n), 0);
    for (int v : start) {
        if (v < 0 || v >= n || seen[std::size_t(v)]) {
            *error = "start tour is not a permutation of 0.." + std::to_string(n - 1);
            return false;
        }
        seen[std::size_t(v)] = 1;
    }
    if (o.forcedA >= 0 && o.forcedA != o.forcedB) {
        bool kept = false;
        // The remainder also covers the closing edge from the last node to the first. n is not
        // zero here, because checkOptions() requires forcedA < n.
        for (int i = 0; i < n && !kept; ++i) {
            const int a = start[std::size_t(i)], b = start[std::size_t((i + 1) % n)];
            kept = (a == o.forcedA && b == o.forcedB) || (a == o.forcedB && b == o.forcedA);
        }
        if (!kept) {
            *error = "start tour does not contain the forced edge (" + std::to_string(o.forcedA) + ", " +
                std::to_string(o.forcedB) + ")";
            return false;
        }
    }
    return true;
}

template<class Lengths>
Result solve(int n, const Lengths &lengths, const Candidates &candidates, const std::vector<int> &start,
             const Options &options)
{
    // The engine only refers to the lengths and candidates, which the callers keep alive as locals
    // until this returns.
    ChainedLk<Lengths> engine(n, lengths, candidates, options);
    if (start.empty())
        return engine.run(engine.greedyStart());
    return engine.run(start);
}

// Every length of the point form stays below kMissingEdgeLength (so that the
// search's sums of a few lengths cannot overflow) when the scaled extent does.
bool lengthsFit(const std::vector<Point> &points, const PointMetric &metric)
{
    // minmax_element would return end iterators for no points, and these must not be dereferenced.
    if (points.empty())
        return true;
    const auto [minX, maxX] = std::minmax_element(points.begin(), points.end(),
                                                  [](const Point &a, const Point &b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(points.begin(), points.end(),
                                                  [](const Point &a, const Point &b) { return a.y < b.y; });
    const double dx = std::fabs(metric.xScale) * (maxX->x - minX->x);
    const double dy = maxY->y - minY->y;
    // The diagonal of the bounding box is at least as long as any distance between two points, so
    // one test covers all pairs. An extent beyond the double range becomes infinite, fails the
    // comparison and is refused.
    const double longest = std::hypot(dx, dy) * metric.lengthScale;
    return longest < double(kMissingEdgeLength) / 2;
}

Result refused(std::string error)
{
    Result r;
    r.error = std::move(error);
    return r;
}

} // namespace

Result solveGraph(int nodeCount, const std::vector<Edge> &edges, const std::vector<int> &startTour,
                  const Options &options)
{
    std::string error;
    if (nodeCount < 0)
        return refused("negative node count");
    if (!checkOptions(nodeCount, options, &error))
        return refused(error);
    if (!startTour.empty() && !checkStart(nodeCount, startTour, options, &error))
        return refused(error);
    // Must be built before cheapest() can draw the candidate lists from it.
    GraphLengths lengths;
    if (!lengths.build(nodeCount, edges, &error))
        return refused(error);
    const Candidates candidates = lengths.cheapest(options.neighbours);
    return solve(nodeCount, lengths, candidates, startTour, options);
}

Result solvePoints(const std::vector<Point> &points, const PointMetric &metric,
                   const std::vector<int> &startTour, const Options &options)
{
    std::string error;
    const int n = int(points.size());
    if (!checkOptions(n, options, &error))
        return refused(error);
    if (!startTour.empty() && !checkStart(n, startTour, options, &error))
        return refused(error);
    // Has to come before lengthsFit(), because a NaN breaks the ordering that minmax_element
    // needs.
    for (const Point &p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return refused("a point has a coordinate that is not finite");
    // A negative xScale is accepted, as it only enters the length squared.
    if (!std::isfinite(metric.xScale) || !std::isfinite(metric.lengthScale) || metric.lengthScale < 0.0)
        return refused("the metric's scales must be finite and the length scale non-negative");
    if (!lengthsFit(points, metric))
        return refused("the points lie too far apart for the metric's scales");
    const Candidates candidates = nearestPoints(points, metric, options.neighbours);
    // Holds a pointer into points rather than a copy, so the vector must stay unchanged while the
    // search runs.
    const PointLengths lengths(points, metric);
    return solve(n, lengths, candidates, startTour, options);
}

} // namespace linkern
