#pragma once

// The runway flying cut: slots and rectangles with horizontal top and bottom
// edges gathered into rows from the bottom up, each row cut in one direction
// with every runway re-started at the chosen corner; rows close together are
// joined, long jumps split them, and runs of two or more become fly-cut
// groups (kind 3). The settings come as arguments.

#include "document/kentity.h"
#include "editor/flycut.h"

struct KRunwayFlyCutSettings
{
    int startType =
        0; // corner where each runway starts: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    double disTol = 1; // mm, row step; must be positive
    double cornerJoinTol = 5; // mm, rows closer than this are joined
    double maxSpacing = 10; // mm, longest jump inside one group

    static KRunwayFlyCutSettings current();
};

// The longest horizontal straight segments of the cut path lying on the top
// and on the bottom of the entity's box; an index is -1 when none qualifies.
struct KRunwayEdges
{
    int topIndex = -1;
    KCutSegment top;
    int bottomIndex = -1;
    KCutSegment bottom;
};
KRunwayEdges findRunwayEdges(const KEntityPtr &entity);
// A polyline with both edges.
bool isRunway(const KEntityPtr &entity);

// Runways and fly-cut groups of runways, in cutting order.
KEntityList buildRunwayFlyCutGroups(const KEntityList &runways, const KRunwayFlyCutSettings &settings);
// Rows by a band growing upward by disTol, each sorted along its direction
// of travel and its runways re-started.
KEntityChains buildRunwayRows(const KEntityList &runways, const KRunwayFlyCutSettings &settings);
// The runway re-started at the corner startType names, turning so that the
// horizontal edge there runs toward +x (towardPlusX) or -x.
KEntityPtr restartRunway(const KEntityPtr &runway, bool towardPlusX, int startType);
// Clockwise or counter-clockwise, beginning with the top or bottom edge, or
// right after it.
KEntityPtr restartRunwayClockwise(const KEntityPtr &runway, bool topEdge, bool beginWithEdge);
KEntityPtr restartRunwayCounterClockwise(const KEntityPtr &runway, bool topEdge, bool beginWithEdge);
// Consecutive rows joined while the jump between them is shorter than cornerJoinTol (mm).
KEntityChains joinRunwayRows(const KEntityChains &rows, double cornerJoinTol);
