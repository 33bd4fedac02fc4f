#pragma once

#include "ifovtypes.h"

#include <vector>

namespace NS_ORV_OTV2 {

// Orderings of the fill planner's path pieces.

// Greedy flying order: from start, always the path whose free end lies nearest
// next, reversed (when allowed) to start at that end. index receives the input
// positions in output order; start ends at the last path's end.
void orderByNearestEndpoint(std::vector<PlanPolyline> &paths, PlanPoint &start, std::vector<int> &index,
                            bool allowReverse);

// Band sweeps over the pieces' boxes: bands of width w from one side of the
// remaining pieces, each ordered by a within-band rule from the shared
// reference point. boxes is replaced by the ordered list.
void SweepColumnsNearestEnd(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                            PlanPoint &ref);
void SweepRowsNearestEnd(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                         PlanPoint &ref);
void SweepColumnsFromLeft(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                          PlanPoint &ref);
void SweepColumnsFromRight(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                           PlanPoint &ref);
void SweepRowsFromBottom(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                         PlanPoint &ref);
void SweepRowsFromTop(std::vector<TPieceBox> &boxes, double w, std::vector<PlanPolyline> &pieces,
                      PlanPoint &ref);
// Within-band rules. Nearest end: each piece turned to end at its end nearer
// the reference, then the reference mirrored ahead through the band.
void ChainByNearestEnd(std::vector<TPieceBox> &band, std::vector<PlanPolyline> &pieces, PlanPoint &ref);
// Nearest box: the group of boxes touching the nearest box, open pieces first,
// then closed pieces and dots by growing area; nothing is reversed.
void ChainByNearestBox(std::vector<TPieceBox> &band, std::vector<PlanPolyline> &pieces, PlanPoint &ref);

// Strips 2 x size deep peeled off the sides of the paths' box, cells 0.8 x size
// wide inside a strip; pattern 3 and codes of 256 and more order by nearest end
// point instead. index receives the input positions in output order (one per
// input path, also where closed loops through one start are joined).
void orderInStrips(std::vector<PlanPolyline> &paths, double size, std::vector<int> &index, int pattern,
                   bool allowReverse, bool flip);

// Walks the paths from the first one's start, turning a path (when allowed)
// whose last point lies nearer by more than 0.001; a closed path that starts
// where the previous closed path started is appended to it (two loops
// through one start fly as one).
void joinLoopsThroughOneStart(std::vector<PlanPolyline> &paths, bool allowReverse);

// Scan lines column by column (vertical) or row by row from the lower-left
// corner of their box, each turned to end on the side where the sweep began.
void sweepOrderLines(std::vector<PlanPolyline> &lines, bool vertical, double width);

// The box of each piece with its position.
std::vector<TPieceBox> PieceBoxes(const std::vector<PlanPolyline> &pieces);

} // namespace NS_ORV_OTV2
