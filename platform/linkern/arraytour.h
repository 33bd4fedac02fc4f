#pragma once

#include <vector>

namespace linkern {

// A cyclic tour kept as an array of nodes plus each node's position in it, so that
// successor, predecessor and "between" are constant time and a flip costs the length
// of the shorter of the two paths it could reverse.
class ArrayTour
{
public:
    // order must be a permutation of 0 .. n-1.
    void assign(const std::vector<int> &order);

    int size() const { return int(m_order.size()); }
    int next(int node) const
    {
        const int p = m_pos[node] + 1;
        return m_order[p == size() ? 0 : p];
    }
    int prev(int node) const
    {
        const int p = m_pos[node];
        return m_order[p == 0 ? size() - 1 : p - 1];
    }
    int at(int position) const { return m_order[position]; }
    int position(int node) const { return m_pos[node]; }
    const std::vector<int> &order() const { return m_order; }

    // Reverses the nodes at positions first, first+1, ..., first+count-1 (cyclic).
    // Doing it again restores the array exactly.
    void reverseRange(int first, int count);

    // Reverses the successor path from a to b, or the rest of the tour when that is
    // shorter: either gives the same cyclic tour. Returns the range it reversed.
    struct Range
    {
        int first;
        int count;
    };
    Range reversePath(int a, int b);

private:
    std::vector<int> m_order;
    std::vector<int> m_pos;
};

} // namespace linkern
