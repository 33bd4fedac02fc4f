/*
 * Adds drills to the list and empties it, keeping the box of the reference points in step with the
 * entries.
 */
#include "drilllist.h"

namespace NS_ORV_OTV2 {

int CDrillList::AddDrill(const shared_ptr<CDrill> &drill, CErrInfoStack &errors)
{
    if (!drill) {
        errors.PushErr("Tolvane::AddDrill", "空的钻孔对象，已拒绝！");
        return 0;
    }
    const TOutsideRect box = drill.get()->GetBounds(false);
    // The index is the size before the entry is appended, so it equals the entry's position.
    TDrillEntry entry {float((box.fMinX + box.fMaxX) / 2), float((box.fMinY + box.fMaxY) / 2),
                       int32_t(vEntries.size()), drill};
    if (entry.fX < fMinX)
        fMinX = entry.fX;
    if (entry.fX > fMaxX)
        fMaxX = entry.fX;
    if (entry.fY < fMinY)
        fMinY = entry.fY;
    if (entry.fY > fMaxY)
        fMaxY = entry.fY;
    vEntries.push_back(entry);
    return 1;
}

void CDrillList::ClearDrills()
{
    vEntries.clear();
    // Reversed infinities let the first drill set all four limits.
    fMinX = fMinY = std::numeric_limits<float>::infinity();
    fMaxX = fMaxY = -std::numeric_limits<float>::infinity();
}

} // namespace NS_ORV_OTV2
