#pragma once

// The program as main() brings it up: the services' start-up once per
// process, in a working folder of its own, then the main window on the
// published services. Tests reach the window's dialogs and controls by name
// and press them as the operator does.
#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "logcapture.h"
#include "platform/mccdll/mccsim.h"
#include "qmlwindow.h"
#include "settings/koperatornotice.h"
#include "testsupport/startedprogram.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>

namespace started {

inline void settle(int ms = 60)
{
    waitFor([] { return false; }, ms);
}

// The program started once for the whole run (testsupport/startedprogram.h),
// in a working folder of its own: its log and settings files are there.
class Program : public testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        folder = m_folder.path();
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_folder.path());
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        // The customer whose machines have two motion cards, as its settings
        // file says: both cards' consoles are reachable.
        QFile cutter(QStringLiteral("Cutter.json"));
        ASSERT_TRUE(cutter.open(QIODevice::WriteOnly));
        cutter.write("{\"customerName\": \"sarquelin\"}");
        cutter.close();
        startedprogram::window();
        QDir::setCurrent(previous);
    }

    static QQuickWindow *window() { return startedprogram::window(); }

    static inline std::unique_ptr<QQmlApplicationEngine> &engine = startedprogram::engine();
    // Where the start-up ran: its log and settings files.
    static inline QString folder;

private:
    QTemporaryDir m_folder;
};

// Registered once by the first test file that includes this.
inline testing::Environment *const program = testing::AddGlobalTestEnvironment(new Program);

// File dialogs and boxes answered as a test says; the rest logged.
class AnsweringNotice : public KOperatorNotice
{
public:
    QString fileAnswer; // empty: cancelled
    QString proposed; // what the save dialog proposed
    QStringList boxes;
    QStringList warnings;

    void informationBox(const QString &, const QString &text) override { boxes << text; }
    void warning(const QString &text, int) override { warnings << text; }
    int questionBox(const QString &, const QString &text, int buttons) override
    {
        boxes << text;
        return buttons;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return fileAnswer; }
    QString saveFileName(const QString &, const QString &, const QString &proposedName) override
    {
        proposed = proposedName;
        return fileAnswer;
    }
};

// The questions answered as the test says; while one is asked, whileAsked
// runs first (the operator's other hand meanwhile).
class QuestionNotice : public AnsweringNotice
{
public:
    int answer = QMessageBox::No;
    std::function<void()> whileAsked;

    int questionBox(const QString &, const QString &text, int) override
    {
        boxes << text;
        if (whileAsked)
            std::exchange(whileAsked, nullptr)();
        return answer;
    }
};

// The questions answered as QuestionNotice does; with handAnswer, a missed
// mark is answered "手动", so that the identification waits for the hand.
class HandNotice : public QuestionNotice
{
public:
    bool handAnswer = false;
    int customQuestionBox(const QString &title, const QString &text, const QStringList &buttons) override
    {
        if (handAnswer && text == QStringLiteral("识别失败,确定重新识别吗？"))
            return QMessageBox::Help;
        return QuestionNotice::customQuestionBox(title, text, buttons);
    }
};

// A test with the started program, its window loaded, and a user logged in.
class StartedWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        m_window = Program::window();
        ASSERT_NE(m_window, nullptr);
        KCutter::ins()->set_userPermission(1);
    }
    void TearDown() override
    {
        for (QQuickWindow *w : m_opened)
            QMetaObject::invokeMethod(w, "closeWindow");
        settle(20);
        KCutter::ins()->set_userPermission(0);
    }

    // The loaded document of a loader of the window ("ribbon", "dialog:X.qml" ...).
    QObject *loaded(const QString &loaderName) const
    {
        QObject *loader = findNamed(m_window, loaderName);
        return loader ? loader->property("item").value<QObject *>() : nullptr;
    }
    QQuickWindow *dialog(const char *document) const
    {
        return qobject_cast<QQuickWindow *>(loaded(QStringLiteral("dialog:") + QLatin1String(document)));
    }
    // A control by name, in a dialog or in a document of the main window.
    // Waits a little for it: a view creates its delegates on a later turn of
    // the event loop, as after a table's rows changed.
    static QObject *control(QObject *in, const char *name)
    {
        QObject *found = nullptr;
        if (in)
            waitFor([&] { return (found = findNamed(in, QString::fromUtf8(name))) != nullptr; });
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QObject *ribbonCommand(const char *text) const
    {
        return control(loaded(QStringLiteral("ribbon")), (std::string("cmd:") + text).c_str());
    }
    static bool enabled(QObject *o) { return o && o->property("enabled").toBool(); }
    static bool shown(QObject *o)
    {
        auto *item = qobject_cast<QQuickItem *>(o);
        return item && item->isVisible();
    }
    // Presses a button as the operator can: only when it is enabled.
    static void click(QObject *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(enabled(button)) << qPrintable(button->objectName());
        QMetaObject::invokeMethod(button, "clicked");
        settle(20);
    }
    // A ribbon command that opens a dialog: the dialog it opened.
    QQuickWindow *openFromRibbon(const char *text, const char *document)
    {
        click(ribbonCommand(text));
        QQuickWindow *w = dialog(document);
        EXPECT_TRUE(w && w->isVisible()) << document;
        if (w)
            m_opened << w;
        return w;
    }
    QQuickWindow *openDialog(const char *document)
    {
        QMetaObject::invokeMethod(m_window, "openDialog", Q_ARG(QVariant, QString::fromLatin1(document)));
        settle(20);
        QQuickWindow *w = dialog(document);
        if (w)
            m_opened << w;
        return w;
    }
    // Logs in as the operator does: "帮助" -> "用户登入", the level, its
    // password and Enter; true when the dialog took it and closed.
    bool logIn(int level, const char *password)
    {
        click(ribbonCommand("用户登入"));
        QQuickWindow *login = dialog("UserSelectDialog.qml");
        if (!login || !login->isVisible())
            return false;
        QObject *levels = control(login, "levelBox"), *field = control(login, "passwordField");
        if (!levels || !field)
            return false;
        levels->setProperty("currentIndex", level);
        field->setProperty("text", QString::fromUtf8(password));
        QMetaObject::invokeMethod(field, "accepted");
        settle(20);
        return !login->isVisible() && KCutter::ins()->userPermission() == level;
    }
    // Types text into a field and leaves it.
    static void type(QObject *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        field->setProperty("text", text);
        QMetaObject::invokeMethod(field, "editingFinished");
    }

    static void mouse(QQuickWindow *w, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, at, w->mapToGlobal(at.toPoint()), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &event);
    }

    // A press and release in the middle of an item, as a click of the mouse.
    static void clickItem(QObject *o)
    {
        auto *item = qobject_cast<QQuickItem *>(o);
        ASSERT_NE(item, nullptr);
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        mouse(item->window(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(item->window(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        settle(20);
    }
    LogCapture m_log;
    QQuickWindow *m_window = nullptr;
    QList<QQuickWindow *> m_opened;
};

} // namespace started
