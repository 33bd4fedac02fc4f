#pragma once

// Distances and candidate lists of the two input forms of the solver.

#include "linkern.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace linkern {

// For every node its nearest nodes, nearest first (ties by node number).
struct Candidates
{
    std::vector<int> first; // node i's candidates are node[first[i]] .. node[first[i+1]-1]
    std::vector<int> node;
    std::vector<std::int64_t> length;
};

class PointLengths
{
public:
    PointLengths(const std::vector<Point> &points, const PointMetric &metric)
        : m_points(points.data())
        , m_metric(metric)
    { }
    std::int64_t operator()(int a, int b) const { return pointDistance(m_points[a], m_points[b], m_metric); }

private:
    const Point *m_points;
    PointMetric m_metric;
};

// The k nearest points of every point, found through a bucket grid.
Candidates nearestPoints(const std::vector<Point> &points, const PointMetric &metric, int k);

// Lengths of a graph given as an edge list: a full matrix for graphs of up to a few
// thousand nodes, a hash of the listed pairs beyond.
class GraphLengths
{
public:
    // Returns false (with the reason) for an edge outside the node range or a negative length.
    bool build(int nodeCount, const std::vector<Edge> &edges, std::string *error);

    std::int64_t operator()(int a, int b) const
    {
        if (a == b)
            return 0;
        if (!m_matrix.empty()) {
            const int v = m_matrix[std::size_t(a) * std::size_t(m_n) + std::size_t(b)];
            return v < 0 ? kMissingEdgeLength : v;
        }
        const auto it = m_hash.find(key(a, b));
        return it == m_hash.end() ? kMissingEdgeLength : it->second;
    }

    // The k shortest listed edges of every node.
    Candidates cheapest(int k) const;

private:
    std::uint64_t key(int a, int b) const
    {
        if (a > b)
            std::swap(a, b);
        return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
    }

    int m_n = 0;
    std::vector<int> m_matrix; // -1: no edge
    std::unordered_map<std::uint64_t, int> m_hash;
    std::vector<Edge> m_edges; // the listed pairs, for the sparse form's candidate lists
};

} // namespace linkern
