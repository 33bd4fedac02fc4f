#pragma once

// The partition of galvo work into scanner fields. A block is a list of
// entities that fit together into one W x H field; the platform moves once per
// block and the scanner does the rest. Every block's entities lie within a
// W x H rectangle anchored at its first entity's smallest corner, so the
// centre of their common bounding box is at most W / 2 and H / 2 from every
// point of them. Pure: the job thread and the canvas overlay call it alike.

#include "document/kentity.h"

#include <QList>

#include <atomic>

namespace galvoblocks {

struct Partition
{
    QList<KEntityList> blocks; // in the order they were formed; entities in input order
    KEntityList overRange; // entities larger than a block, in input order
};

// Inclusive: x in [left, left + width] and y in [bottom, bottom + height]; a
// rectangle of zero or negative width or height contains no point.
bool contains(double left, double bottom, double width, double height, double x, double y);
// The W x H rectangle at the entity's smallest corner holds its bounding box.
bool fits(const KEntity &entity, double width, double height);

// Each entity ends in exactly one list, unless stop is set between two
// blocks: the partition then ends after the block just formed and the
// entities not yet placed are in neither list.
Partition partition(const KEntityList &entities, double width, double height,
                    const std::atomic<bool> *stop = nullptr);

// The same blocks in the same order, found through a grid of the entities'
// smallest corners instead of a scan of all remaining entities per block.
Partition partitionIndexed(const KEntityList &entities, double width, double height,
                           const std::atomic<bool> *stop = nullptr);

} // namespace galvoblocks
