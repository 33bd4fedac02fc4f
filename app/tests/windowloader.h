#pragma once

// The main window loaded offscreen with every published service, and
// stand-ins under the names of services not built yet.

#include "app/kapplicationshell.h"
#include "testsupport/waitfor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>

#include <memory>
#include <utility>
#include <vector>

inline void processEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

using StandIns = std::vector<std::pair<const char *, QObject *>>;

// The window, or null when it did not load; the engine is made anew.
inline QQuickWindow *loadMainWindow(std::unique_ptr<QQmlApplicationEngine> &engine, const StandIns &standIns)
{
    engine = std::make_unique<QQmlApplicationEngine>();
    shell::publishServices(engine->rootContext());
    for (const auto &standIn : standIns)
        engine->rootContext()->setContextProperty(QString::fromLatin1(standIn.first), standIn.second);
    engine->load(QUrl(QString::fromLatin1(shell::mainWindowUrl)));
    if (engine->rootObjects().size() != 1)
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    processEventsFor(300);
    return window;
}
