#pragma once

#include <QList>

// Entry index of a per-motor (or per-layer) list, or fallback when the list
// is shorter.
template <typename T>
T entryOf(const QList<T> &list, int index, T fallback = T())
{
    return index >= 0 && index < list.size() ? list.at(index) : fallback;
}
