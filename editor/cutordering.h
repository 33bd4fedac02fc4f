#pragma once

// Cut ordering of entity lists: a nearest-neighbour chain over a spatial
// index, and the band, ring and size orderings built on it. Each ordering
// reorders a list in place; an open entity may come back as its reversed copy
// (a new object). No order numbers are written: the caller numbers the result
// and records the change. The flying-cut layouts call these too, so they read
// no service: the switches come as arguments.
//
// Ties (equal distances, areas or sizes, the order of window answers) follow
// the spatial index, which is built the same way from the same list, so a
// drawing gives the same sequence on every run.

#include "document/kentity.h"

#include <QPointF>

struct KOrderingSwitches
{
    bool sortByLayer = true; // every list ordering ends with the layer pass
    bool useBowType = true; // clusters of the chain run in rows, back and forth
    int oneLineNumber = 3; // clusters per row in bow mode
};

// The switches as the user and job-controller settings hold them.
KOrderingSwitches currentOrderingSwitches();

namespace cutorder {
constexpr double OutlineTolerance = 0.1; // mm, chord tolerance of the outline whose ends decide reversal
constexpr double ReverseMargin = 0.01; // mm, how much nearer the far end must be to reverse
constexpr double BandHeight = 0.01; // mm, the strip along the extreme edge that makes a band
constexpr double RingStep = 0.01; // mm, growth or shrink of the ring window per step
const QPointF FarLowerLeft(-1e10, -1e10);
const QPointF FarUpperRight(1e10, 1e10);
} // namespace cutorder

// Orders list[first, last) by nearest neighbour from reference and leaves
// reference where the chain ended. An entity whose box meets others opens a
// cluster (the boxes meeting the union of those), placed smallest box area
// first and never reversed; a lone entity is reversed when its last point is
// nearer to the reference point by at least ReverseMargin.
void chainNearest(KEntityList &list, int first, int last, QPointF &reference, const KOrderingSwitches &switches);

// Bands along an extreme edge, chained back and forth.
void sortListLeftToRight(KEntityList &list, const KOrderingSwitches &switches);
void sortListRightToLeft(KEntityList &list, const KOrderingSwitches &switches);
void sortListTopToBottom(KEntityList &list, const KOrderingSwitches &switches);
void sortListBottomToTop(KEntityList &list, const KOrderingSwitches &switches);
// A square growing from the centre, or the box shrinking from its edges.
void sortListInToOut(KEntityList &list, const KOrderingSwitches &switches);
void sortListOutToIn(KEntityList &list, const KOrderingSwitches &switches);
// By box size (width + height), runs of equal size chained.
void sortListSmallToBig(KEntityList &list, const KOrderingSwitches &switches);
void sortListBigToSmall(KEntityList &list, const KOrderingSwitches &switches);
// One chain over the whole list from the far lower-left point.
void sortListNearest(KEntityList &list, const KOrderingSwitches &switches);
// With sortByLayer, lower layers first, each keeping its sequence.
void layerPass(KEntityList &list, bool sortByLayer);
// The list ordering of a layer-order sort type (0 .. 8); false, and the list
// as it was, for 9 ("custom") or any other code.
bool sortListByType(KEntityList &list, int sortType, const KOrderingSwitches &switches);

// A copy of list in which each group is a new group of the same members
// carrying the old one's attributes; every other entry is the same object.
KEntityList rebuildGroups(const KEntityList &list);

// Strict weak orderings by KEntity::startPoint, for sorting.
// Rows from the bottom, left to right within a row; tolerance in mm.
struct orderStartRowKey
{
    explicit orderStartRowKey(double tolerance)
        : tolerance(tolerance)
    { }
    bool operator()(const KEntityPtr &a, const KEntityPtr &b) const;
    double tolerance;
};
// Columns from the left, bottom to top within a column; tolerance in mm.
struct orderStartColumnKey
{
    explicit orderStartColumnKey(double tolerance)
        : tolerance(tolerance)
    { }
    bool operator()(const KEntityPtr &a, const KEntityPtr &b) const;
    double tolerance;
};
struct orderStartXKey
{
    explicit orderStartXKey(bool ascending)
        : ascending(ascending)
    { }
    bool operator()(const KEntityPtr &a, const KEntityPtr &b) const;
    bool ascending;
};
struct orderStartYKey
{
    explicit orderStartYKey(bool descending)
        : descending(descending)
    { }
    bool operator()(const KEntityPtr &a, const KEntityPtr &b) const;
    bool descending;
};
