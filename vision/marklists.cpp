#include "vision/marklists.h"

#include <array>

namespace {

constexpr int groupSlots = 200; // group ids 0 .. 199

} // namespace

KEntityList marksInListOrder(const KEntityList &marks, int *outside)
{
    std::array<KEntityList, groupSlots> byGroup;
    int left = 0;
    for (const KEntityPtr &mark : marks) {
        const int g = mark->groupId();
        if (g >= 0 && g < groupSlots)
            byGroup[size_t(g)] << mark;
        else
            ++left;
    }
    if (outside)
        *outside = left;
    KEntityList ordered;
    for (const KEntityList &group : byGroup)
        ordered << group;
    return ordered;
}
