/*
 * Numbers marks in one pass, with counters that start at zero on each call.
 */
#include "editor/kmarknumbers.h"

#include <array>

QVector<int> markNumbers(const KEntityList &marks)
{
    std::array<int, MarkGroupCount> counters {};
    QVector<int> out;
    out.reserve(marks.size());
    for (const KEntityPtr &mark : marks) {
        const int group = mark->groupId();
        // Groups 3, 3, 250, 3 give 1, 2, 0, 3.
        out.append(group >= 0 && group < MarkGroupCount ? ++counters[std::size_t(group)] : 0);
    }
    return out;
}
