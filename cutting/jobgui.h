#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

// Work of the cutting thread that touches the drawing, the view or the
// editor runs on the GUI thread: the caller blocks until it has run. On the
// GUI thread itself, or without an application, it runs at once.
namespace jobgui {

template <typename F>
void run(F &&work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::forward<F>(work), Qt::BlockingQueuedConnection);
}

} // namespace jobgui
