#pragma once

#include "settings/threadcall.h"

#include <QCoreApplication>

#include <functional>
#include <utility>

// Work of the cutting thread that touches the drawing, the view or the
// editor runs on the GUI thread. The caller waits until it has run, at most
// waitMs: a GUI thread that is itself waiting (for the job to end, at exit)
// never deadlocks the job; the work, which owns copies of what it needs,
// then runs when the GUI thread comes back. On the GUI thread itself, or
// without an application, it runs at once.
namespace jobgui {

constexpr int waitMs = 2000;

inline void run(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        work();
        return;
    }
    settingsstore::runOnThreadOf(app, std::move(work), waitMs);
}

} // namespace jobgui
