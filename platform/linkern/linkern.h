#pragma once

// A chained Lin-Kernighan tour solver: local search by sequences of 2-opt flips
// over candidate lists with don't-look bits, repeated after random segment-swap
// kicks. The tour it returns is never longer than the tour it was given.

#include <cstdint>
#include <string>
#include <vector>

namespace linkern {

// One undirected edge of a graph; lengths are non-negative.
struct Edge
{
    int a = 0;
    int b = 0;
    int length = 0;
};

struct Point
{
    double x = 0.0;
    double y = 0.0;
};

// length(p, q) = (int64)(sqrt((xScale * (p.x - q.x))^2 + (p.y - q.y)^2) * lengthScale + 0.5)
// xScale 1 and lengthScale 1 give the usual rounded Euclidean length.
struct PointMetric
{
    double xScale = 1.0;
    double lengthScale = 1.0;
};

// Cost of a pair of nodes the graph lists no edge for: larger than any sum of listed lengths
// a tour of fewer than 2^24 nodes can reach, so a tour avoids such pairs wherever it can.
constexpr std::int64_t kMissingEdgeLength = std::int64_t(1) << 56;

struct Options
{
    std::uint64_t seed = 1; // same seed and input give the same tour (without a time limit)
    std::int64_t maxKicks = -1; // < 0: as many kicks as nodes; 0: local search only
    double timeLimitSeconds = -1.0; // < 0: no limit
    std::int64_t lengthBound = -1; // stop once the tour is this short; < 0: no bound
    int neighbours = 10; // candidate edges per node
    // An edge of the start tour that every move keeps; -1: none. An edge from a node to
    // itself is no constraint.
    int forcedA = -1;
    int forcedB = -1;
};

struct Result
{
    bool ok = false;
    std::string error; // why the input was refused
    std::vector<int> tour; // a cyclic order of all nodes
    std::int64_t length = 0; // of the closed tour; beyond the int64 range its largest value
    std::int64_t kicks = 0; // kicks tried
    std::int64_t startLength = 0;
};

// The graph form: the edges give the lengths; a node pair may be listed once (a repeated pair
// keeps its shortest length), pairs of a node with itself are ignored. An empty start tour
// lets the solver build one greedily; otherwise the start tour must be a permutation of
// 0 .. nodeCount-1 that contains the forced edge.
Result solveGraph(int nodeCount, const std::vector<Edge> &edges, const std::vector<int> &startTour,
                  const Options &options);

// The geometric form: candidate edges are the nearest neighbours of each point. Points
// so far apart that a length would pass kMissingEdgeLength are refused.
Result solvePoints(const std::vector<Point> &points, const PointMetric &metric,
                   const std::vector<int> &startTour, const Options &options);

std::int64_t pointDistance(const Point &p, const Point &q, const PointMetric &metric);

} // namespace linkern
