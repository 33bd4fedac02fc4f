#pragma once

#include "otvdrill.h"
#include "otverrstack.h"
#include "otvparams.h"
#include "platformpath.h"

#include <limits>
#include <vector>

namespace NS_ORV_OTV2 {

// One drill of the job with its reference point, the centre of its box.
struct TDrillEntry
{
    float fX; // mm
    float fY; // mm
    int32_t nIndex; // position in the list's entries
    shared_ptr<CDrill> spDrill; // never empty
};

// One block of the ordering grid: copies of the entries that lie in it, in list order.
struct TDrillCell
{
    std::vector<TDrillEntry> vEntries;
    std::vector<int32_t> vOrder; // nIndex values in drilling order
    int32_t nStart = 0; // positions in vEntries
    int32_t nEnd = 0;
    int32_t nTurn = 0; // 1: column turn going up, 2: going down
};

// The drills of one job in the order they were added, and what the ordering
// makes of them. Every entry holds a drill.
class CDrillList
{
public:
    // Shares the drill. A pointer without a drill is refused with an entry on
    // the stack; the result is then 0.
    int AddDrill(const shared_ptr<CDrill> &drill, CErrInfoStack &errors);
    // Keeps the ordering results for the next ordering to replace.
    void ClearDrills();
    int Count() const { return int(vEntries.size()); }

    std::vector<TDrillEntry> vEntries;
    std::vector<int32_t> vOrder; // indices into vEntries in drilling order
    std::vector<float> vTimes; // indexed like vEntries
    CPlatformPath platPath; // split windows, platform trajectory and platform path
    float fMinX = std::numeric_limits<float>::infinity(); // mm, box of the reference points
    float fMinY = std::numeric_limits<float>::infinity();
    float fMaxX = -std::numeric_limits<float>::infinity();
    float fMaxY = -std::numeric_limits<float>::infinity();
    std::vector<TDrillCell> vCells; // grid of the last ordering
    TSkarvelPara skarvel; // the sizes and velocities the ordering reads
};

} // namespace NS_ORV_OTV2
