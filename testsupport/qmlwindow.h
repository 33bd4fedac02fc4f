#pragma once

// Dialog documents of the resources loaded in a test as the main window has
// them: created hidden, then opened by their open signal.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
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

// The object called name under root, walking the visual children too: items a
// Repeater makes are no QObject children of anything. Null when there is none.
// The QObject children of o, a window's content and an item's visual children.
inline QObjectList visualChildren(QObject *o)
{
    QObjectList next = o->children();
    if (auto *window = qobject_cast<QQuickWindow *>(o))
        next.append(window->contentItem());
    if (auto *item = qobject_cast<QQuickItem *>(o))
        for (QQuickItem *c : item->childItems())
            if (!next.contains(c))
                next.append(c);
    return next;
}

inline QObject *findNamed(QObject *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    const QObjectList next = visualChildren(root);
    for (QObject *c : next)
        if (QObject *hit = findNamed(c, name))
            return hit;
    return nullptr;
}

// The control called name under root; a test failure naming it when there is none.
inline QObject *namedControl(QObject *root, const char *name)
{
    QObject *found = findNamed(root, QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Presses the button called name as the operator can: only while it is enabled.
inline void pressNamed(QObject *root, const char *name)
{
    QObject *button = namedControl(root, name);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->property("enabled").toBool()) << name;
    QMetaObject::invokeMethod(button, "clicked");
}
