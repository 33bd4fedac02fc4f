#pragma once

// Static index of axis-aligned boxes packed along a Hilbert curve, 16
// entries per node. Built once (add every item, then finish), never changed.

#include "bulgepolyline.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Position of (x, y) of a 65536 x 65536 grid along the Hilbert curve.
std::uint32_t hilbertXYToIndex(std::uint32_t x, std::uint32_t y);

class KHilbertBoxIndex
{
public:
    static constexpr std::size_t NodeSize = 16;

    KHilbertBoxIndex() = default;
    explicit KHilbertBoxIndex(std::size_t itemCount);

    // The item's number is its order of addition.
    void add(double minX, double minY, double maxX, double maxY);
    void add(const KBox &box) { add(box.xMin, box.yMin, box.xMax, box.yMax); }
    void finish();

    std::size_t itemCount() const { return m_itemCount; }
    KBox extent() const { return m_extent; }
    // Per stored leaf, in stored order.
    KBox leafBox(std::size_t position) const;
    std::size_t leafItem(std::size_t position) const { return m_indices[position]; }

    // Reports every item whose box meets the query box (touching counts);
    // the visitor returns false to end the query. stack is reused storage.
    template<typename Visitor>
    void visitQuery(double minX, double minY, double maxX, double maxY, std::vector<std::size_t> &stack,
                    Visitor &&visitor) const;
    void query(double minX, double minY, double maxX, double maxY, std::vector<std::size_t> &results,
               std::vector<std::size_t> &stack) const;
    void query(const KBox &box, std::vector<std::size_t> &results, std::vector<std::size_t> &stack) const
    {
        query(box.xMin, box.yMin, box.xMax, box.yMax, results, stack);
    }

private:
    std::size_t m_itemCount = 0;
    std::size_t m_fill = 0; // in doubles
    std::vector<std::size_t> m_levelBounds; // end of each level, in doubles
    std::vector<double> m_boxes; // leaves first, then each level of parents
    std::vector<std::size_t> m_indices; // leaf: item number; parent: position of its first child
    KBox m_extent;
};

// One item per segment, item i = segment i (the closing segment last).
KHilbertBoxIndex buildSegmentIndex(const KBulgePolyline &polyline);

template<typename Visitor>
void KHilbertBoxIndex::visitQuery(double minX, double minY, double maxX, double maxY,
                                  std::vector<std::size_t> &stack, Visitor &&visitor) const
{
    stack.clear();
    if (m_itemCount == 0 || m_levelBounds.empty())
        return;
    std::size_t position = m_boxes.size() - 4;
    std::size_t level = m_levelBounds.size() - 1;
    const std::size_t leafEnd = 4 * m_itemCount;
    while (true) {
        const std::size_t end = std::min(position + 4 * NodeSize, m_levelBounds[level]);
        for (std::size_t pos = position; pos < end; pos += 4) {
            if (maxX < m_boxes[pos] || maxY < m_boxes[pos + 1] || minX > m_boxes[pos + 2] ||
                minY > m_boxes[pos + 3])
                continue;
            const std::size_t index = m_indices[pos / 4];
            if (position < leafEnd) {
                if (!visitor(index))
                    return;
            } else {
                stack.push_back(index);
                stack.push_back(level - 1);
            }
        }
        if (stack.size() < 2)
            return;
        level = stack.back();
        stack.pop_back();
        position = stack.back();
        stack.pop_back();
    }
}
