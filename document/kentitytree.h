#pragma once

// The spatial index of the document: an R* tree of (box, entity) entries, at
// most 16 and at least 4 entries per node. An entry's box is the entity's box
// when it went in; entities never change geometry while they are indexed, so
// removal finds the entry again by the entity's current box.

#include "document/kentity.h"
#include "document/kentitytreefwd.h"

#include <QRectF>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <utility>
#include <vector>

using KTreePoint = boost::geometry::model::d2::point_xy<double>;
using KTreeBox = boost::geometry::model::box<KTreePoint>; // mm, drawing coordinates

// A (box, entity) pair; a named type so that other headers can declare it
// without the R-tree (kentitytreefwd.h).
struct KTreeEntry : std::pair<KTreeBox, KEntityPtr>
{
    using Pair = std::pair<KTreeBox, KEntityPtr>;

    KTreeEntry() = default;
    KTreeEntry(const KTreeBox &box, const KEntityPtr &entity) : Pair(box, entity) {}
    KTreeEntry(const Pair &pair) : Pair(pair) {}
};

// The tree indexes an entry by its box. Two entries are equal when their
// boxes are equal and they hold the same object, compared as the tree
// compares a plain pair.
struct KTreeEntryBox
{
    using result_type = const KTreeBox &;
    result_type operator()(const KTreeEntry &entry) const { return entry.first; }
};
struct KTreeEntryEqual
{
    bool operator()(const KTreeEntry &a, const KTreeEntry &b) const
    {
        return boost::geometry::index::equal_to<KTreeEntry::Pair>()(a, b);
    }
};

class KEntityTree
    : public boost::geometry::index::rtree<KTreeEntry, boost::geometry::index::rstar<16, 4>, KTreeEntryBox, KTreeEntryEqual>
{
public:
    using rtree::rtree;
    KEntityTree() = default;
};

KTreeBox treeBox(double xmin, double ymin, double xmax, double ymax);
KTreeBox treeBox(const QRectF &rect);
// The entity's own box (xmin, ymin, xmax, ymax).
KTreeBox entityTreeBox(const KEntity &entity);
QRectF boxRect(const KTreeBox &box);

// Entries whose box meets the rectangle (closed: touching counts), in tree order.
KTreeEntries queryIntersects(const KEntityTree &tree, const KTreeBox &window);
// The same as addresses of the tree's own entries, into out (cleared first):
// no entity is copied, and the addresses hold until the tree changes.
void queryIntersects(const KEntityTree &tree, const KTreeBox &window, std::vector<const KTreeEntry *> &out);
// Entries whose box lies inside the rectangle, its edges included, in tree order.
KTreeEntries queryCoveredBy(const KEntityTree &tree, const KTreeBox &window);
// Every entity, in the order of a depth-first walk: tree order.
KEntityList treeEntities(const KEntityTree &tree);
