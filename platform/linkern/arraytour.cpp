/*
 * Reverses paths of a cyclic tour in place, writing the node array and its inverse table together
 * in each swap, so that m_order[m_pos[v]] == v still holds afterwards.
 */
#include "arraytour.h"

#include <utility>

namespace linkern {

void ArrayTour::assign(const std::vector<int> &order)
{
    m_order = order;
    m_pos.assign(order.size(), 0);
    for (int i = 0; i < int(order.size()); ++i)
        m_pos[order[i]] = i;
}

void ArrayTour::reverseRange(int first, int count)
{
    const int n = size();
    int i = first;
    int j = first + count - 1;
    if (j >= n)
        j -= n;
    // An odd count leaves its middle node where it is.
    for (int k = 0; k < count / 2; ++k) {
        const int a = m_order[i];
        const int b = m_order[j];
        m_order[i] = b;
        m_pos[b] = i;
        m_order[j] = a;
        m_pos[a] = j;
        if (++i == n)
            i = 0;
        if (--j < 0)
            j = n - 1;
    }
}

ArrayTour::Range ArrayTour::reversePath(int a, int b)
{
    const int n = size();
    int first = m_pos[a];
    int count = m_pos[b] - first;
    if (count < 0)
        count += n;
    ++count;
    // With n = 10, a at 7 and b at 2, count is 6, so positions 3 to 6 are reversed instead.
    if (2 * count > n) {
        first = m_pos[b] + 1;
        if (first == n)
            first = 0;
        count = n - count;
    }
    reverseRange(first, count);
    return {first, count};
}

} // namespace linkern
