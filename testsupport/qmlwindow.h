#pragma once

// Dialog documents of the resources loaded in a test as the main window has
// them: created hidden, then opened by their open signal.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

// The window of the document src/resource/<file>, opened; null, with a test
// failure that carries the QML error, when it cannot be created.
inline std::unique_ptr<QQuickWindow> openResourceWindow(QQmlEngine &engine, const char *file)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/src/resource/") + QLatin1String(file)));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_NE(object.get(), nullptr) << file << ": " << qPrintable(component.errorString());
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    EXPECT_NE(window, nullptr) << file << " is no window";
    if (!window)
        return nullptr;
    object.release();
    QMetaObject::invokeMethod(window, "openWindow");
    return std::unique_ptr<QQuickWindow>(window);
}
