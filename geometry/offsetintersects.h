#pragma once

// Where bulge polylines cross themselves or each other, found through their
// segment box indexes. Segment i runs from vertex i to the next wrapping one.

#include "bulgepolyline.h"
#include "hilbertboxindex.h"

#include <vector>

struct KSegmentIntersect
{
    std::size_t sIndex1 = 0; // segment in the first polyline
    std::size_t sIndex2 = 0; // segment in the second (or the same) polyline
    KVec2 pos;
};

struct KSegmentOverlap
{
    std::size_t sIndex1 = 0;
    std::size_t sIndex2 = 0;
    KVec2 point1;
    KVec2 point2;
};

struct KIntersectSet
{
    std::vector<KSegmentIntersect> intersects;
    std::vector<KSegmentOverlap> overlaps;
};

// Neighbouring segments that fold back or coincide.
std::vector<KSegmentIntersect> localSelfIntersects(const KBulgePolyline &polyline);
// Segments that are not neighbours.
std::vector<KSegmentIntersect> globalSelfIntersects(const KBulgePolyline &polyline,
                                                    const KHilbertBoxIndex &index);
// Local ones first.
std::vector<KSegmentIntersect> allSelfIntersects(const KBulgePolyline &polyline,
                                                 const KHilbertBoxIndex &index);
// Indices: first = p1, second = p2.
KIntersectSet findIntersects(const KBulgePolyline &p1, const KBulgePolyline &p2,
                             const KHilbertBoxIndex &index1);

struct KEndCircleIntersect
{
    std::size_t segment = 0; // raw offset segment
    KVec2 pos;
};
// Crossings of the raw offset with the circle of radius |d| about centre
// (an open source's end), not at a segment's start.
std::vector<KEndCircleIntersect> endCircleIntersects(const KBulgePolyline &raw, double d, KVec2 centre,
                                                     const KHilbertBoxIndex &rawIndex);
