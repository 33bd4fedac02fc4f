/*
 * Builds a packed tree of bounding boxes whose leaves are sorted along a Hilbert curve, so that
 * boxes close together tend to share a node. The constructor sizes the arrays for a fixed item
 * count, add fills the leaves, and finish sorts them and appends the parent levels up to a single
 * root. m_fill is the shared write position, counted in doubles, and runs on from the leaves into
 * the nodes. The order is therefore construct, add, finish, then query.
 */
#include "hilbertboxindex.h"

#include <algorithm>
#include <cmath>
#include <utility>

// x and y must fit in 16 bits; the result uses all 32. The rounds with shifts 1, 2, 4 and 8 each
// double the number of curve levels combined, which covers 16 levels without a loop.
std::uint32_t hilbertXYToIndex(std::uint32_t x, std::uint32_t y)
{
    // Branch-free walk of the 16 levels of the curve, two bits at a time.
    std::uint32_t a = x ^ y;
    std::uint32_t b = 0xFFFF ^ a;
    std::uint32_t c = 0xFFFF ^ (x | y);
    std::uint32_t d = x & (y ^ 0xFFFF);

    std::uint32_t A = a | (b >> 1);
    std::uint32_t B = (a >> 1) ^ a;
    std::uint32_t C = ((c >> 1) ^ (b & (d >> 1))) ^ c;
    std::uint32_t D = ((a & (c >> 1)) ^ (d >> 1)) ^ d;

    a = A;
    b = B;
    c = C;
    d = D;
    A = (a & (a >> 2)) ^ (b & (b >> 2));
    B = (a & (b >> 2)) ^ (b & ((a ^ b) >> 2));
    C ^= (a & (c >> 2)) ^ (b & (d >> 2));
    D ^= (b & (c >> 2)) ^ ((a ^ b) & (d >> 2));

    a = A;
    b = B;
    c = C;
    d = D;
    A = (a & (a >> 4)) ^ (b & (b >> 4));
    B = (a & (b >> 4)) ^ (b & ((a ^ b) >> 4));
    C ^= (a & (c >> 4)) ^ (b & (d >> 4));
    D ^= (b & (c >> 4)) ^ ((a ^ b) & (d >> 4));

    a = A;
    b = B;
    c = C;
    d = D;
    // The last round updates only C and D, because the final step no longer reads A and B.
    C ^= (a & (c >> 8)) ^ (b & (d >> 8));
    D ^= (b & (c >> 8)) ^ ((a ^ b) & (d >> 8));

    a = C ^ (C >> 1);
    b = D ^ (D >> 1);

    std::uint32_t i0 = x ^ y;
    std::uint32_t i1 = b | (0xFFFF ^ (i0 | a));

    // Moves the 16 low bits to the even positions, so 3 (binary 11) becomes 5 (binary 101). i1
    // then goes to the odd bits and i0 to the even ones.
    auto spread = [](std::uint32_t v) {
        v = (v | (v << 8)) & 0x00FF00FF;
        v = (v | (v << 4)) & 0x0F0F0F0F;
        v = (v | (v << 2)) & 0x33333333;
        v = (v | (v << 1)) & 0x55555555;
        return v;
    };
    return (spread(i1) << 1) | spread(i0);
}

namespace {

// Grid cell of a box centre; non-finite or out-of-range values clamp.
std::uint32_t gridCell(double centre, double lo, double size)
{
    if (!(size > 0))
        return 0;
    const double cell = std::floor((centre - lo) * 65535.0 / size);
    // Written as a negated comparison so that NaN also lands in cell 0 and never reaches the
    // integer conversion. With lo 0 and size 100, a centre of 50 gives 32767.5 and thus cell
    // 32767.
    if (!(cell > 0))
        return 0;
    return cell >= 65535.0 ? 65535u : std::uint32_t(cell);
}

// The three arrays are parallel, with four doubles of boxes per entry, so an exchange has to move
// all of them together or items lose their boxes.
struct SortArrays
{
    std::vector<std::uint32_t> &values;
    std::vector<double> &boxes;
    std::vector<std::size_t> &indices;

    void swap(std::size_t i, std::size_t j)
    {
        std::swap(values[i], values[j]);
        for (std::size_t k = 0; k < 4; ++k)
            std::swap(boxes[4 * i + k], boxes[4 * j + k]);
        std::swap(indices[i], indices[j]);
    }
};

// Hoare quicksort that leaves the order inside each node-sized block open.
// The smaller side recurses, so the depth stays logarithmic.
void sortByHilbert(SortArrays &arrays, std::size_t left, std::size_t right)
{
    const std::size_t block = KHilbertBoxIndex::NodeSize;
    while (left / block < right / block) {
        // The pivot is copied because the swaps may move its element. Afterwards left to j holds
        // no value above it and j + 1 to right none below; rounding the middle down keeps j below
        // right, so both parts shrink.
        const std::uint32_t pivot = arrays.values[(left + right) / 2];
        std::size_t i = left - 1; // wraps at 0; the first ++ brings it back
        std::size_t j = right + 1;
        while (true) {
            do
                ++i;
            while (arrays.values[i] < pivot);
            do
                --j;
            while (arrays.values[j] > pivot);
            if (i >= j)
                break;
            arrays.swap(i, j);
        }
        if (j - left < right - j) {
            sortByHilbert(arrays, left, j);
            left = j + 1;
        } else {
            sortByHilbert(arrays, j + 1, right);
            right = j;
        }
    }
}

} // namespace

KHilbertBoxIndex::KHilbertBoxIndex(std::size_t itemCount)
    : m_itemCount(itemCount)
{
    if (itemCount == 0)
        return;
    std::size_t n = itemCount;
    std::size_t nodeTotal = n;
    m_levelBounds.push_back(4 * n);
    // The bounds are running ends in doubles, not in nodes. The body runs at least once, so even a
    // single item gets a root: 3 items that fit one node give the bounds 12 and 16.
    do {
        n = (n + NodeSize - 1) / NodeSize;
        nodeTotal += n;
        m_levelBounds.push_back(4 * nodeTotal);
    } while (n != 1);
    m_boxes.assign(4 * nodeTotal, 0.0);
    m_indices.assign(nodeTotal, 0);
}

void KHilbertBoxIndex::add(double minX, double minY, double maxX, double maxY)
{
    if (m_fill >= 4 * m_itemCount)
        return; // more items than announced: ignored rather than written past the end
    const std::size_t item = m_fill / 4;
    m_indices[item] = item;
    m_boxes[m_fill++] = minX;
    m_boxes[m_fill++] = minY;
    m_boxes[m_fill++] = maxX;
    m_boxes[m_fill++] = maxY;
    m_extent.add(minX, minY);
    m_extent.add(maxX, maxY);
}

// Call it once, after the last add: it leaves m_fill at the end of the arrays, with no room for
// another pass.
void KHilbertBoxIndex::finish()
{
    if (m_itemCount == 0)
        return;
    // Items never added keep an empty box that no query meets.
    while (m_fill < 4 * m_itemCount) {
        const std::size_t item = m_fill / 4;
        m_indices[item] = item;
        m_boxes[m_fill++] = KBox().xMin;
        m_boxes[m_fill++] = KBox().yMin;
        m_boxes[m_fill++] = KBox().xMax;
        m_boxes[m_fill++] = KBox().yMax;
    }
    // A single node holds all items, so the root is simply the total extent and sorting would gain
    // nothing.
    if (m_itemCount <= NodeSize) {
        m_indices[m_fill / 4] = 0;
        m_boxes[m_fill++] = m_extent.xMin;
        m_boxes[m_fill++] = m_extent.yMin;
        m_boxes[m_fill++] = m_extent.xMax;
        m_boxes[m_fill++] = m_extent.yMax;
        return;
    }

    const double width = m_extent.xMax - m_extent.xMin;
    const double height = m_extent.yMax - m_extent.yMin;
    std::vector<std::uint32_t> values(m_itemCount);
    for (std::size_t i = 0; i < m_itemCount; ++i) {
        const double *box = &m_boxes[4 * i];
        const std::uint32_t hx = gridCell((box[0] + box[2]) / 2, m_extent.xMin, width);
        const std::uint32_t hy = gridCell((box[1] + box[3]) / 2, m_extent.yMin, height);
        values[i] = hilbertXYToIndex(hx, hy);
    }
    SortArrays arrays {values, m_boxes, m_indices};
    // Has to come before the nodes are built, since each parent takes the next NodeSize
    // consecutive boxes as its children.
    sortByHilbert(arrays, 0, m_itemCount - 1);

    std::size_t pos = 0;
    // The last bound is left out because it belongs to the root, which has no parent. Parents are
    // appended while pos is still reading the level below.
    for (std::size_t level = 0; level + 1 < m_levelBounds.size(); ++level) {
        const std::size_t end = m_levelBounds[level];
        while (pos < end) {
            const std::size_t first = pos;
            KBox node;
            for (std::size_t k = 0; k < NodeSize && pos < end; ++k, pos += 4) {
                node.add(m_boxes[pos], m_boxes[pos + 1]);
                node.add(m_boxes[pos + 2], m_boxes[pos + 3]);
            }
            // For a node this is the offset in doubles of its first child in m_boxes, while for a
            // leaf m_indices holds the item number.
            m_indices[m_fill / 4] = first;
            m_boxes[m_fill++] = node.xMin;
            m_boxes[m_fill++] = node.yMin;
            m_boxes[m_fill++] = node.xMax;
            m_boxes[m_fill++] = node.yMax;
        }
    }
}

// position is the place after sorting, not the number of the item; m_indices at the same position
// gives that number.
KBox KHilbertBoxIndex::leafBox(std::size_t position) const
{
    const double *b = &m_boxes[4 * position];
    KBox box;
    box.xMin = b[0];
    box.yMin = b[1];
    box.xMax = b[2];
    box.yMax = b[3];
    return box;
}

void KHilbertBoxIndex::query(double minX, double minY, double maxX, double maxY,
                             std::vector<std::size_t> &results, std::vector<std::size_t> &stack) const
{
    // Matches are appended, so earlier contents of results stay.
    visitQuery(minX, minY, maxX, maxY, stack, [&](std::size_t item) {
        results.push_back(item);
        return true;
    });
}

KHilbertBoxIndex buildSegmentIndex(const KBulgePolyline &polyline)
{
    KHilbertBoxIndex index(polyline.segmentCount());
    const std::size_t n = polyline.size();
    // Items are added in segment order, so item i is the segment starting at vertex i. In a closed
    // polyline of 4 vertices, item 3 runs from vertex 3 back to vertex 0.
    for (std::size_t i = 0; i + 1 < n; ++i)
        index.add(segmentApproxBox(polyline[i], polyline[i + 1]));
    if (polyline.isClosed() && n >= 2)
        index.add(segmentApproxBox(polyline[n - 1], polyline[0]));
    index.finish();
    return index;
}
