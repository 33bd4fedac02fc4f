#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QSharedPointer>
#include <QThread>

#include <utility>

// Work of the cutting thread that touches the drawing, the view or the
// editor runs on the GUI thread. The caller waits until it has run, at most
// waitMs: a GUI thread that is itself waiting (for the job to end, at exit)
// never deadlocks the job; the work, which owns copies of what it needs,
// then runs when the GUI thread comes back. On the GUI thread itself, or
// without an application, it runs at once.
namespace jobgui {

constexpr int waitMs = 2000;

template <typename F>
void run(F work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    auto done = QSharedPointer<QSemaphore>::create();
    QMetaObject::invokeMethod(
        app,
        [work = std::move(work), done]() mutable {
            work();
            done->release();
        },
        Qt::QueuedConnection);
    done->tryAcquire(1, waitMs);
}

} // namespace jobgui
