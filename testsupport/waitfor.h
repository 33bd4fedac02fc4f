#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// The one limit of every wait in the tests. It only ends a wait whose event
// never comes, so that a hang fails the test instead of the whole run; it is
// long because a crowded machine may starve a test for many seconds, and no
// result may depend on it.
constexpr int hangGuardMs = 180000;

// Waits, running the event loop, until condition() holds; false only when it
// never did within the hang guard. Pass no limit of your own: a shorter one
// makes the result depend on how fast the machine runs.
template<typename F> bool waitFor(F condition, int timeoutMs = hangGuardMs)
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

// Waits as waitFor does but runs no event of this thread meanwhile: the
// window's thread, or a port's notifiers on it, stay busy or unserved.
template<typename F> bool waitWithoutEvents(F condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > hangGuardMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Lets the program run, its events served, for ms: before a check that
// nothing more happened meanwhile. Never a wait for something to happen.
inline void runEventsFor(int ms)
{
    waitFor([] { return false; }, ms);
}
