// The galvo block partition, in its plain form (one scan of the remaining
// entities per block) and an indexed form that gives the same blocks.

#include "cutting/galvoblocks.h"

#include "cutting/kcuttingprocess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace galvoblocks {

bool contains(double left, double bottom, double width, double height, double x, double y)
{
    if (!(width > 0) || !(height > 0))
        return false;
    return x >= left && x <= left + width && y >= bottom && y <= bottom + height;
}

namespace {

// Both corners of the entity's box in the block rectangle at (left, bottom).
bool inside(const KEntity &e, double left, double bottom, double width, double height)
{
    return contains(left, bottom, width, height, e.xmin, e.ymin) &&
        contains(left, bottom, width, height, e.xmax, e.ymax);
}

// Splits entities into the fitting candidates and the over-range list.
KEntityList candidatesOf(const KEntityList &entities, double width, double height, KEntityList &overRange)
{
    KEntityList candidates;
    for (const KEntityPtr &e : entities) {
        if (fits(*e, width, height))
            candidates.append(e);
        else
            overRange.append(e);
    }
    return candidates;
}

bool stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

} // namespace

bool fits(const KEntity &entity, double width, double height)
{
    return inside(entity, entity.xmin, entity.ymin, width, height);
}

Partition partition(const KEntityList &entities, double width, double height, const std::atomic<bool> *stop)
{
    Partition out;
    KEntityList candidates = candidatesOf(entities, width, height, out.overRange);
    while (!candidates.isEmpty()) {
        const KEntity &anchor = *candidates.first();
        const double left = anchor.xmin;
        const double bottom = anchor.ymin;
        KEntityList block, rest;
        for (const KEntityPtr &e : qAsConst(candidates))
            (inside(*e, left, bottom, width, height) ? block : rest).append(e);
        out.blocks.append(block);
        if (rest.isEmpty() || stopped(stop))
            break;
        candidates.swap(rest);
    }
    return out;
}

Partition partitionIndexed(const KEntityList &entities, double width, double height,
                           const std::atomic<bool> *stop)
{
    Partition out;
    const KEntityList candidates = candidatesOf(entities, width, height, out.overRange);
    const int n = candidates.size();
    if (n == 0)
        return out;

    // Grid cells of one block size over the smallest corners. A member of
    // the block at (left, bottom) has its smallest corner within
    // [left, left + W] x [bottom, bottom + H]; floor((v - origin) / size) is
    // monotone in v, so the cells of left and of left + W (the same rounded
    // sum the containment test uses) bound its cell exactly.
    double x0 = INFINITY, y0 = INFINITY;
    for (const KEntityPtr &e : candidates) {
        x0 = std::min(x0, e->xmin);
        y0 = std::min(y0, e->ymin);
    }
    constexpr double cellLimit = 1 << 30;
    bool usable = std::isfinite(x0) && std::isfinite(y0);
    auto cellX = [&](double x) { return std::floor((x - x0) / width); };
    auto cellY = [&](double y) { return std::floor((y - y0) / height); };
    std::vector<std::int64_t> cx(size_t(n), 0), cy(size_t(n), 0);
    for (int i = 0; i < n && usable; ++i) {
        const KEntity &e = *candidates.at(i);
        const double a = cellX(e.xmin), b = cellY(e.ymin);
        const double top = cellX(e.xmin + width), right = cellY(e.ymin + height);
        usable = std::isfinite(a) && std::isfinite(b) && std::isfinite(top) && std::isfinite(right) &&
            std::fabs(a) < cellLimit && std::fabs(b) < cellLimit && top < cellLimit && right < cellLimit;
        cx[size_t(i)] = std::int64_t(a);
        cy[size_t(i)] = std::int64_t(b);
    }
    // Coordinates too far apart for a grid: the plain form gives the answer.
    if (!usable)
        return partition(entities, width, height, stop);

    auto key = [](std::int64_t x, std::int64_t y) { return (std::uint64_t(x) << 32) ^ std::uint64_t(std::uint32_t(y)); };
    std::unordered_map<std::uint64_t, std::vector<int>> cells;
    cells.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        cells[key(cx[size_t(i)], cy[size_t(i)])].push_back(i);

    std::vector<char> placed(size_t(n), 0);
    int remaining = n;
    int next = 0; // the first candidate not yet placed
    std::vector<int> members;
    while (remaining > 0) {
        while (placed[size_t(next)])
            ++next;
        const KEntity &anchor = *candidates.at(next);
        const double left = anchor.xmin;
        const double bottom = anchor.ymin;
        const std::int64_t xFrom = cx[size_t(next)], xTo = std::int64_t(cellX(left + width));
        const std::int64_t yFrom = cy[size_t(next)], yTo = std::int64_t(cellY(bottom + height));
        members.clear();
        for (std::int64_t x = xFrom; x <= xTo; ++x) {
            for (std::int64_t y = yFrom; y <= yTo; ++y) {
                const auto it = cells.find(key(x, y));
                if (it == cells.end())
                    continue;
                std::vector<int> &cell = it->second;
                // Placed entries leave the cell as it is scanned.
                size_t kept = 0;
                for (int i : cell) {
                    if (placed[size_t(i)])
                        continue;
                    if (inside(*candidates.at(i), left, bottom, width, height))
                        members.push_back(i);
                    else
                        cell[kept++] = i;
                }
                cell.resize(kept);
            }
        }
        std::sort(members.begin(), members.end());
        KEntityList block;
        block.reserve(int(members.size()));
        for (int i : members) {
            placed[size_t(i)] = 1;
            block.append(candidates.at(i));
        }
        remaining -= int(members.size());
        out.blocks.append(block);
        if (remaining == 0 || stopped(stop))
            break;
    }
    return out;
}

} // namespace galvoblocks

void KCuttingProcess::partitionGalvoBlocks(KEntityList entities, double width, double height)
{
    galvoBlockList.clear();
    galvoOverRangeList.clear();
    if (!(width > 0) || !(height > 0))
        qInfo("振镜分块大小 %g x %g mm 不大于 0：%d 个图形都超出振镜范围", width, height, int(entities.size()));
    galvoblocks::Partition result = galvoblocks::partitionIndexed(entities, width, height, &stopRequest);
    galvoBlockList.swap(result.blocks);
    galvoOverRangeList.swap(result.overRange);
}
