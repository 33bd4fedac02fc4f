/*
 * Writes each text to standard error, then opens a modal box only if boxesCanBeShown agrees. That
 * check reads a process-wide switch first, then looks at the application object, the calling
 * thread and the platform name. The crash handler asks the same question before it calls
 * messageBox.
 */
#include "messagebox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace pranixwin {

namespace {
std::atomic<bool> nobodyAnswers {false};
}

void setNobodyAnswers(bool nobody)
{
    nobodyAnswers = nobody;
}

bool boxesCanBeShown()
{
    if (nobodyAnswers)
        return false;
    // A widget box needs the widget application and its thread.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    // The cast above fails on a null instance, so the application object exists from here on.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void messageBox(BoxIcon icon, const QString &title, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(title), qUtf8Printable(text));
    std::fflush(stderr);
    if (!boxesCanBeShown())
        return;
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    if (icon == BoxIcon::Warning)
        boxIcon = QMessageBox::Warning;
    else if (icon == BoxIcon::Critical)
        boxIcon = QMessageBox::Critical;
    QMessageBox box(boxIcon, title, text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

} // namespace pranixwin
