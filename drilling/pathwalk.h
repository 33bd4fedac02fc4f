#pragma once

#include "arcgeom.h"
#include "otvparams.h"

#include <cstdint>
#include <vector>

namespace NS_ORV_OTV2 {

// One hole of a path-fill job: where one pattern is drawn along a path.
struct THolePoint
{
    float fX; // mm, workpiece coordinates
    float fY;
    float fDir; // rad, the path's direction at the hole
    int32_t nPath; // index of the path in the job
    int32_t nSeg; // index of the start point of the segment the hole lies on
    int32_t nNo; // the hole's number in its path
};

// Walks along a drill's path by given distances. Start with the defaults.
struct TPathWalker
{
    shared_ptr<CDrill> spDrill;
    double fPathLen = 0; // mm, set by the caller
    double fWalked = 0; // mm, positions left behind in earlier segments
    double fPos = 0; // mm, from the current segment's start to the last point
    double fSegLen = 0; // mm, the current segment's length
    double fCarry = 0; // mm, covered towards the next point on entering a segment
    bool bEnter = true; // the next step enters a new segment
    int32_t nSeg = 0; // start point of the current segment
};

// Sum of the segment lengths; 0 for fewer than two points. Zero-length
// segments count 0.
double PathLength(const CDrill &drill);

// Moves the walker a mm along the path and writes x, y, direction and segment
// of the point reached; false at the end of the path (the path's end point
// itself is never reached). Segments of length 0 are stepped over.
bool Advance(TPathWalker &walker, double a, THolePoint &result);

// One step of a drill's window profile in work mode 11.
struct TIfov3Point
{
    bool bNewWindow = false; // a new window starts here
    int32_t nSpare = 0;
    double fWinX = 0; // mm, centre of the window current after this point
    double fWinY = 0;
    bool bSplit = false; // an exit point before the end of its segment
    double fX = 0; // mm, a path point or an exit point
    double fY = 0;
    int32_t nType = 0; // type of the segment that ends here
    double fCx = 0; // mm, its arc centre
    double fCy = 0;
};

// Cuts each drill's path into scanner windows of the scanner field size.
class IFOV3Profiler
{
public:
    // One list of records per drill, in order; out is emptied first. A
    // missing drill or path point raises the library's null-pointer error.
    static bool Profile(const std::vector<shared_ptr<CDrill>> &drills, const TFlyPara &para,
                        std::vector<std::vector<TIfov3Point>> &out);
};

} // namespace NS_ORV_OTV2
