#pragma once

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QThread>

#include "settings/threadcall.h"

#include <atomic>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#define PRANIX_SETTINGS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PRANIX_SETTINGS_TSAN 1
#endif
#endif

// The write rule shared by every settings class: a property stores and
// notifies only on a real change, lists are read and written as whole copies
// under their own mutex, and a list keeps the length its readers index by.
namespace settingsstore {

// ThreadSanitizer cannot see the ordering that a contended QMutex gives inside an
// uninstrumented Qt, so under it the lists take a pthread mutex that it sees whole.
#ifdef PRANIX_SETTINGS_TSAN
using Mutex = std::mutex;
#else
using Mutex = QMutex;
#endif
using Lock = std::lock_guard<Mutex>;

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
template<typename V> V lockedCopy(Mutex &mutex, const V &stored)
{
    Lock lock(mutex);
    return stored;
}

// True when value differed and was stored; the caller emits after the mutex
// is released, so that a receiver may read the property again.
template<typename V> bool replaceIfChanged(Mutex &mutex, V &stored, const V &value)
{
    Lock lock(mutex);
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

// Sends object's change signal on object's own thread: at once there, queued
// from any other thread, so that what binds to it (QML) never runs on the
// writer's. Posted through runOnThreadOf's hand-over, which ThreadSanitizer
// follows (it cannot follow Qt's queue of a posted functor).
template<typename O, typename B> void notifyOnOwnThread(O *object, void (B::*signal)())
{
    if (QThread::currentThread() == object->thread()) {
        (object->*signal)();
        return;
    }
    postToThreadOf(object, [object, signal] { (object->*signal)(); });
}

// A list write of another length would break every reader that indexes by
// layer; it is refused with a warning naming the property.
bool acceptLength(const char *property, int size, int expected);

// A layer index outside 0 .. count-1 is refused with a warning.
bool acceptLayer(const char *owner, int layer, int count);

} // namespace settingsstore
