/*
 * Loads one QML dialog at a time into an engine of its own, so that a test can press its buttons
 * and read its fields like a user. The dialogs read and write process-wide singletons, which are
 * therefore put back to known values before and after a test. open() has to succeed first, because
 * child() and field() search the window it stores and do not check for null.
 */
#pragma once

// A dialog of src/resource loaded offscreen with the real services under
// their published names, created hidden and then opened.

#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "editor/kactiondispatch.h"
#include "facade/kaddnewfunction.h"
#include "settings/klayersortmodel.h"
#include "settings/kusersetting.h"
#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

class DialogFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        shell::initResources();
        restore();
    }
    void TearDown() override
    {
        // The window's objects and bindings run on the engine, so the window has to go first.
        m_window.reset();
        m_engine.reset();
        restore();
    }
    static void restore()
    {
        KActionDispatch::ins()->clear();
        KDocument::ins()->clear();
        KCutter::ins()->set_useBowType(true);
        KCutter::ins()->set_oneLineNumber(3);
        KCutter::ins()->set_accuracy(0.01);
        KCutter::ins()->set_closeLineTol(0.05);
    }

    QQuickWindow *open(const char *file)
    {
        // Same order as in TearDown(): assigning the new engine below destroys the old one, and no
        // window may still be using it.
        m_window.reset();
        m_engine = std::make_unique<QQmlEngine>();
        // The names must be set before create(), since the dialog's bindings are evaluated while
        // it is being built.
        QQmlContext *c = m_engine->rootContext();
        c->setContextProperty(QStringLiteral("cutter"), KCutter::ins());
        c->setContextProperty(QStringLiteral("actionDispatch"), KActionDispatch::ins());
        c->setContextProperty(QStringLiteral("layerSortModel"), KLayerSortModel::ins());
        c->setContextProperty(QStringLiteral("userSetting"), KUserSetting::ins());
        c->setContextProperty(QStringLiteral("addNewFunction"), KAddNewFunction::ins());
        QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/src/resource/") + file));
        // The cast gives null both for a load error and for a root object that is not a window.
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        EXPECT_TRUE(m_window) << qPrintable(component.errorString());
        if (!m_window)
            return nullptr;
        EXPECT_FALSE(m_window->isVisible()) << "created hidden";
        QMetaObject::invokeMethod(m_window.get(), "openWindow");
        QCoreApplication::processEvents();
        return m_window.get();
    }
    QObject *child(const char *name) const
    {
        QObject *o = m_window->findChild<QObject *>(QString::fromLatin1(name));
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
    // Emits the signal by name, so the handler runs without a mouse event, even if the button is
    // hidden or disabled.
    static void click(QObject *button) { QMetaObject::invokeMethod(button, "clicked"); }
    // The text field inside a numeric field.
    QObject *field(const char *name) const { return child(name)->findChild<QObject *>("valueField"); }

    LogCapture m_log;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

