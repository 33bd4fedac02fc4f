#pragma once

#include "drilllist.h"

namespace NS_ORV_OTV2 {

// Orders the drills of a drill list block by block (a serpentine over a grid, a tour inside
// each block) and plans the split windows and platform path of work mode 1. Each engine owns
// one, so engines planning on their own threads never share the distance ratio.
class CDrillOrdering
{
public:
    // Weight of x differences in the cost; kept in single precision.
    void SetRatio(double ratio) { m_fRatio = float(ratio); }
    float Ratio() const { return m_fRatio; }

    // cost = (int)(sqrt(dy² + (ratio·dx)²) · 100000 + 0.5) between the centres of the drills'
    // boxes (mm), clamped to the int range.
    int Cost(double xa, double ya, double xb, double yb) const;

    // Fills vOrder, vCells and each drill's start and direction, beginning at (startX, startY)
    // mm. Returns 0 with an entry on the stack when the list's block sizes cannot make a grid;
    // the list is then unchanged.
    int Order(CDrillList &list, double startX, double startY, CErrInfoStack &errors) const;

    // Windows, platform path and trajectory of work mode 1 over the ordered drills; shifts
    // vTimes (ms, one per drill, increasing along the order) by the platform's travel between
    // windows. False when a drill lies outside the scanner field around its platform position,
    // and false with an entry on the stack when the times or the velocity cannot be planned
    // with (the list is then unchanged).
    bool PlanSplit(CDrillList &list, CErrInfoStack &errors) const;

    // mm, between the reference points of consecutive ordered drills.
    static double DrillPathLength(const CDrillList &list);
    // mm, along the platform curve sampled 10000 times; 0 without a curve.
    static double PlatformPathLength(const CPlatformPath &path);

private:
    float m_fRatio = 0.6f;
};

} // namespace NS_ORV_OTV2
