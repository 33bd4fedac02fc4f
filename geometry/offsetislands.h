#pragma once

// Offset of a region given as closed outer loops (counter-clockwise) and
// islands (clockwise): the outer loops shrink and the islands grow by one
// distance, and where the moved loops run into each other they are cut and
// joined again into closed loops. Fed back in, the result gives the next
// concentric pass of a fill.

#include "bulgepolyline.h"
#include "hilbertboxindex.h"
#include "offsetstatus.h"

#include <utility>
#include <vector>

// A closed loop with the index of its segments (built with buildSegmentIndex).
struct KOffsetLoop
{
    std::size_t parentLoopIndex = 0; // input loop it came from (outer loops first); 0 when stitched
    KBulgePolyline polyline;
    KHilbertBoxIndex spatialIndex;
};

KOffsetLoop makeOffsetLoop(KBulgePolyline polyline, std::size_t parentLoopIndex = 0);

struct KOffsetLoopSet
{
    std::vector<KOffsetLoop> ccwLoops; // outer boundaries, counter-clockwise
    std::vector<KOffsetLoop> cwLoops; // islands, clockwise

    bool empty() const { return ccwLoops.empty() && cwLoops.empty(); }
};

// Offsets the set by |delta| (mm). The result is empty when nothing is left
// or the input is unusable (status tells which); every loop of a non-empty
// result is closed and indexed, so it can be passed back in.
KOffsetLoopSet offsetIslands(const KOffsetLoopSet &input, double delta, KOffsetStatus *status = nullptr);

// Where two offset loops cross: positions in the combined list of offset
// loops (counter-clockwise first) and the points with their segments.
struct KLoopIntersect
{
    struct Point
    {
        std::size_t sIndex1 = 0; // segment in loop 1
        std::size_t sIndex2 = 0; // segment in loop 2
        KVec2 pos;
    };
    std::size_t loopIndex1 = 0;
    std::size_t loopIndex2 = 0;
    std::vector<Point> points;
};

// The working state of one island offset; reusable, each step clears what it fills.
class KIslandOffsetter
{
public:
    KOffsetLoopSet compute(const KOffsetLoopSet &input, double delta);

    void createOffsetLoops(const KOffsetLoopSet &input, double a);
    void buildLoopIndex();
    void findLoopIntersects();
    void sliceOffsetLoop(std::size_t loop, double a, std::vector<KBulgePolyline> &slices);
    bool pointValidForLoops(std::size_t parentLoopIndex, KVec2 point, double a);
    static std::vector<KBulgePolyline> stitchLoopSlices(const std::vector<KBulgePolyline> &slices,
                                                        double joinDistance);

    std::size_t offsetLoopCount() const { return m_ccwOffsets.size() + m_cwOffsets.size(); }
    const KOffsetLoop &offsetLoop(std::size_t i) const;
    const std::vector<KLoopIntersect> &loopIntersects() const { return m_intersects; }
    // A loop of a piece that failed for another reason than being consumed.
    KOffsetStatus offsetStatus() const { return m_offsetStatus; }

private:
    const KOffsetLoop &inputLoop(std::size_t i) const;
    void setInput(const KOffsetLoopSet &input);

    const KOffsetLoopSet *m_input = nullptr;
    KHilbertBoxIndex m_inputLoopIndex; // boxes of the input loops, combined order
    std::vector<KOffsetLoop> m_ccwOffsets;
    std::vector<KOffsetLoop> m_cwOffsets;
    KHilbertBoxIndex m_loopIndex;
    std::vector<KLoopIntersect> m_intersects;
    std::vector<std::vector<std::size_t>> m_loopRecords; // per offset loop, its record numbers
    std::vector<std::pair<std::size_t, KVec2>> m_dissection;
    std::vector<std::size_t> m_stack;
    std::vector<std::size_t> m_loopStack;
    std::vector<std::size_t> m_hits;
    KOffsetStatus m_offsetStatus = KOffsetStatus::Ok;
};
