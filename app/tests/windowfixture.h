#pragma once

// The main window loaded offscreen with the published services, stand-ins
// under the names of services still to come, and helpers to reach and press
// its controls.
#include "app/kapplicationshell.h"
#include "standins.h"
#include "windowloader.h"

#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <memory>
#include <utility>
#include <vector>

// Every object below root: its QObject children, the items it shows (a
// Repeater's items have no QObject parent) and the entries of its menus.
inline void collectObjects(QObject *root, QList<QObject *> &out, QSet<QObject *> &seen)
{
    if (!root || seen.contains(root))
        return;
    seen.insert(root);
    out << root;
    for (QObject *child : root->children())
        collectObjects(child, out, seen);
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems())
            collectObjects(child, out, seen);
    }
    if (root->inherits("QQuickMenu")) {
        const int count = root->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(root, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
            collectObjects(entry, out, seen);
        }
    }
}
inline QList<QObject *> allObjects(QObject *root)
{
    QList<QObject *> out;
    QSet<QObject *> seen;
    collectObjects(root, out, seen);
    return out;
}
inline QObject *findObject(QObject *root, const QString &name)
{
    for (QObject *object : allObjects(root)) {
        if (object->objectName() == name)
            return object;
    }
    return nullptr;
}

// What the main window's loaders hold: a loader by name, the document it
// loaded ("ribbon", "rightPanel", "dialog:X.qml" ...) and a control of it.
inline QObject *windowLoader(QQuickWindow *window, const char *name)
{
    return window->findChild<QObject *>(QString::fromUtf8(name));
}
inline QObject *loadedDocument(QQuickWindow *window, const char *loaderName)
{
    QObject *loader = windowLoader(window, loaderName);
    return loader ? loader->property("item").value<QObject *>() : nullptr;
}
inline QObject *documentControl(QQuickWindow *window, const char *loaderName, const char *name)
{
    QObject *document = loadedDocument(window, loaderName);
    return document ? findObject(document, QString::fromUtf8(name)) : nullptr;
}

class WindowFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        shell::initResources();
        shell::registerQmlTypes();
    }
    void TearDown() override { m_engine.reset(); }

    // Loads the window with the published services, and stand-ins under the
    // names of services not built yet (or in place of built ones).
    void load(const StandIns &standIns = {})
    {
        m_window = loadMainWindow(m_engine, standIns);
        ASSERT_NE(m_window, nullptr);
    }

    QObject *find(const char *name) const { return windowLoader(m_window, name); }
    // The document a loader of the window holds ("ribbon", "rightPanel", "dialog:X.qml" ...).
    QObject *loaded(const char *loaderName) const { return loadedDocument(m_window, loaderName); }
    // A control of a loaded document by object name.
    QObject *control(const char *loaderName, const char *name) const
    {
        return documentControl(m_window, loaderName, name);
    }
    static bool enabled(QObject *control) { return control && control->property("enabled").toBool(); }
    // Presses a button as the operator can: only when it is enabled.
    static void click(QObject *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(enabled(button)) << qPrintable(button->objectName());
        QMetaObject::invokeMethod(button, "clicked");
    }

    QStringList problems() const { return m_log.messages(QtWarningMsg) + m_log.messages(QtCriticalMsg); }

    LogCapture m_log; // before the engine, so that it sees the load
    // Outlive the engine, whose bindings read them to the end.
    StandInWarning warning;
    StandInCutter cutter;
    StandInMotionManager motion;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};
