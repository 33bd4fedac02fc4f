#pragma once

#include <functional>

class QObject;

namespace settingsstore {

// Runs work on context's thread and waits until it has run: at once on that
// thread, otherwise queued to its event loop. False when it never ran there
// (context gone first). With waitMs of 0 or more the wait ends after that
// long: false then when it has not run yet, and it runs when that thread
// comes back to its loop, so such work must own copies of what it uses. The
// work and its end are handed over under a std::mutex and a promise, and the
// queued call is made inside Qt from the slot's name alone, so that
// ThreadSanitizer sees the whole hand-over (it cannot see the semaphore of
// Qt's blocking queued call, nor the queue that carries a functor call).
// Queued work carries the caller's flow ticket (flowticket.h), as posted work does.
bool runOnThreadOf(QObject *context, std::function<void()> work, int waitMs = -1);

// Queues work to context's event loop and goes on at once (even when called
// on context's own thread); dropped when context is gone first. Posted work
// runs in the order it was posted. The same hand-over as above, so that
// ThreadSanitizer sees what the caller wrote before posting.
void postToThreadOf(QObject *context, std::function<void()> work);

} // namespace settingsstore
