#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

// The write rule shared by every settings class: a property stores and
// notifies only on a real change, lists are read and written as whole copies
// under their own mutex, and a list keeps the length its readers index by.
namespace settingsstore {

template<typename T> QList<T> filled(int count, const T &value)
{
    QList<T> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(value);
    return list;
}

// Implicit sharing makes this one lock and one reference-count increment; the
// caller's copy detaches only if the caller changes it.
template<typename V> V lockedCopy(QMutex &mutex, const V &stored)
{
    QMutexLocker lock(&mutex);
    return stored;
}

// True when value differed and was stored; the caller emits after the mutex
// is released, so that a receiver may read the property again.
template<typename V> bool replaceIfChanged(QMutex &mutex, V &stored, const V &value)
{
    QMutexLocker lock(&mutex);
    if (stored == value)
        return false;
    stored = value;
    return true;
}

// NaN never equals itself, so writing NaN always counts as a change.
template<typename T> bool exchangeIfChanged(std::atomic<T> &stored, T value)
{
    return !(stored.exchange(value) == value);
}

// A list write of another length would break every reader that indexes by
// layer; it is refused with a warning naming the property.
bool acceptLength(const char *property, int size, int expected);

// A layer index outside 0 .. count-1 is refused with a warning.
bool acceptLayer(const char *owner, int layer, int count);

} // namespace settingsstore
