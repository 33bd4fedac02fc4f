#pragma once

#include <QCoreApplication>
#include <QThread>

// A service made first on a worker thread (a job's, a stop's, a task's)
// still belongs to the window's thread, where the interface binds to it and
// its queued calls run: QML refuses to bind to an object of another thread.
template<typename T> T *onApplicationThread(T *service)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && service->thread() != app->thread())
        service->moveToThread(app->thread());
    return service;
}
