#pragma once

#include "otvexport.h"
#include "otvsharedptr.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace NS_ORV_OTV2 {

// One path point. Point 0 is the start of its drill; point i >= 1 ends the
// segment from point i-1, straight or along the arc around (fCx, fCy).
struct TDrillElem
{
    double fX; // mm
    double fY; // mm
    int32_t nType; // 0 straight, 1 clockwise arc, 2 counter-clockwise arc
    double fCx; // mm, arc centre; 0 for straight segments
    double fCy; // mm
};

// One element of a drill's fill pattern; its coordinates are relative to the
// point where the pattern is placed.
struct TFillElement
{
    int32_t nKind;
    float fW1;
    float fW2;
    float fW3;
    float fW4;
    float fW5; // the first byte is a flag for some kinds
};

struct TFillElemList
{
    std::vector<TFillElement> vElems;
    double fEndX = 0; // mm, end point after the last element
    double fEndY = 0; // mm
};

// A box in the order max y, max x, min y, min x. The empty box has the max
// corner at -1e10 and the min corner at +1e10, so that any point widens it.
struct TOutsideRect
{
    double fMaxY = -1e10;
    double fMaxX = -1e10;
    double fMinY = 1e10;
    double fMinX = 1e10;
};

// One contour the laser cuts out: a start point, then straight and arc
// segments. Path points may be shared with other drills (repetitions of one
// contour), so an operation that changes a point's data copies it first.
class CDrill
{
public:
    CDrill() = default;
    ~CDrill() = default;

    // Appends a path point; (cx, cy) is the arc centre for arc types.
    void AddElem(double x, double y, int32_t type, double cx, double cy)
    {
        dqElems.push_back(shared_ptr<TDrillElem>(new TDrillElem {x, y, type, cx, cy}));
        bBoundValid = 0;
    }

    // The path's box, recomputed when force is set or the cache is stale.
    ORV_EXPORT TOutsideRect GetBounds(bool force);
    // Index of the path point nearest to (x, y); the lowest index wins ties.
    ORV_EXPORT int NearestElem(double x, double y) const;
    // Makes path point n the start; 1 <= n < count, otherwise nothing changes.
    ORV_EXPORT void RotateStart(int n);
    // Runs the same segments backwards; shared points are copied first.
    ORV_EXPORT void Reverse();
    // At least two points, and the ends at most 1e-6 mm apart.
    ORV_EXPORT bool IsClosed() const;
    // Chooses start and direction for a tool that comes from (prevX, prevY).
    ORV_EXPORT void AdjustStart(double prevX, double prevY);

    std::deque<shared_ptr<TDrillElem>> dqElems;
    int32_t nFillKind = 0; // nonzero: processed by its fill elements, not its path
    shared_ptr<TFillElemList> spFillElems;
    double fMaxY = 0; // mm, cached box of the path
    double fMaxX = 0;
    double fMinY = 0;
    double fMinX = 0;
    int32_t bBoundValid = 0;
    int32_t nLayer = 0; // 0 ... 12, record of the layer parameters
    double fDrillPara = 0.5;
    int32_t nDrillPara = 100; // spot count in the spot work mode
};

} // namespace NS_ORV_OTV2
