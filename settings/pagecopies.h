#pragma once

#include <QList>

#include <cmath>

// The dialog copies of a settings page and their owners: a copy remembers the
// value it was loaded with, and a save hands the owner only what the dialog
// changed since then, so that an owner value changed meanwhile by another
// dialog or a worker is not set back to the old one.
namespace pagecopies {

template<typename T> struct Loaded
{
    bool known = false; // false until the copy was first loaded
    T value {};
};

// "Unchanged since the load": a NaN left as it was counts as unchanged.
inline bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
template<typename T> bool same(const T &a, const T &b)
{
    return a == b;
}
template<typename T> bool same(const QList<T> &a, const QList<T> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!same(a.at(i), b.at(i)))
            return false;
    return true;
}

template<typename T> const T &remember(Loaded<T> &loaded, const T &value)
{
    loaded.known = true;
    loaded.value = value;
    return value;
}

// What the owner gets: a single value whole; of a list the owner's current
// entries with the ones the dialog changed replaced, unless a length changed.
template<typename T> T merged(const T &, const T &copy, const T &)
{
    return copy;
}
template<typename T> QList<T> merged(const QList<T> &loaded, const QList<T> &copy, const QList<T> &owner)
{
    if (loaded.size() != copy.size() || owner.size() != copy.size())
        return copy;
    QList<T> out = owner;
    for (int i = 0; i < copy.size(); ++i)
        if (!same(copy.at(i), loaded.at(i)))
            out[i] = copy.at(i);
    return out;
}

// Writes the copy back through store (the owner's setter, which notifies only
// on a change); ownerValue is read only when entries must be merged.
template<typename T, typename Get, typename Set>
void writeBack(Loaded<T> &loaded, const T &copy, Get ownerValue, Set store)
{
    if (loaded.known && same(copy, loaded.value))
        return;
    store(loaded.known ? merged(loaded.value, copy, ownerValue()) : copy);
    remember(loaded, copy);
}

} // namespace pagecopies
