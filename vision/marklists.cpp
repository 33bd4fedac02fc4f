/*
 * Orders marks in one stable bucket pass, a list per group id, then joins the lists by ascending
 * id.
 */
#include "vision/marklists.h"

#include "editor/kmarknumbers.h"

#include <array>

KEntityList marksInListOrder(const KEntityList &marks, int *outside)
{
    std::array<KEntityList, MarkGroupCount> byGroup;
    int left = 0;
    for (const KEntityPtr &mark : marks) {
        const int g = mark->groupId();
        // Keeps the array index in range: ids 2, -1, 0 come out as 0, 2 with left at 1.
        if (g >= 0 && g < MarkGroupCount)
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
