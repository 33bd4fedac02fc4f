#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// Waits, running the event loop, until condition() holds or timeoutMs passes;
// true when it held. The default only bounds a failing wait.
template<typename F> bool waitFor(F condition, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}
