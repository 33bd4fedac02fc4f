#pragma once

// A scenario on the running program: in a child process of its own (gtest's
// threadsafe death-test style starts the test afresh there), the machine's
// file is written, the shell's own start-up runs on the real services and the
// simulated card 1, and the main window loads. The scenario's failures are
// written to the child's error stream, which the parent matches.
//
//   EXPECT_EXIT(runStarted(files, body), testing::ExitedWithCode(0), scenarioPassed);
#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "devices/kserialports.h"
#include "motion/kmotionmanager.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kmachinesetting.h"
#include "windowfixture.h"

#include "testsupport/ptypeer.h"
#include "testsupport/startedprogram.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

constexpr const char *scenarioPassed = "scenario passed";

// Settings files of the working folder, by name, as the machine keeps them.
using SettingsFiles = std::vector<std::pair<const char *, QByteArray>>;

// The window of the started program, and what a scenario presses in it.
struct StartedProgram
{
    QQuickWindow *window = nullptr;

    QObject *loaded(const char *loaderName) const { return loadedDocument(window, loaderName); }
    QObject *control(const char *loaderName, const char *name) const
    {
        return documentControl(window, loaderName, name);
    }
    // A command of the ribbon, on the tab the operator chose for it (0 "常用",
    // 2 "优化", 3 "设备", 5 "高级" ...).
    QObject *ribbonCommand(int tab, const char *name) const
    {
        QObject *ribbon = loaded("ribbon");
        if (!ribbon)
            return nullptr;
        ribbon->setProperty("currentTab", tab);
        processEventsFor(50);
        return findObject(ribbon, QString::fromUtf8(name));
    }
    static bool enabled(QObject *control) { return control && control->property("enabled").toBool(); }
    static bool shown(QObject *control) { return control && control->property("visible").toBool(); }
    // Presses a button as the operator can: only when it is enabled.
    static bool click(QObject *button)
    {
        if (!enabled(button))
            return false;
        QMetaObject::invokeMethod(button, "clicked");
        return true;
    }
    // Ticks or clears a check box as the operator does.
    static bool tick(QObject *box, bool on)
    {
        if (!enabled(box))
            return false;
        if (box->property("checked").toBool() != on) {
            box->setProperty("checked", on);
            QMetaObject::invokeMethod(box, "toggled");
        }
        return true;
    }
    // Types into a field and leaves it.
    static bool type(QObject *field, const QString &text)
    {
        if (!enabled(field))
            return false;
        field->setProperty("text", text);
        QMetaObject::invokeMethod(field, "editingFinished");
        return true;
    }
};

// In the child: the working folder holds the settings files, the port scan
// lists ports, the services start as
// main() starts them, an operator with permission is signed in and the
// window is loaded; then the scenario, and its verdict on the error stream.
// keptFolder: the working folder, left as the run leaves it, so that a second
// child starts again on what the first one wrote.
[[noreturn]] inline void runStarted(const SettingsFiles &files, const std::function<void(StartedProgram &)> &scenario,
                                    const QStringList &ports = {}, const QString &keptFolder = {})
{
    // A folder of the child's own: it is removed by path at the end, since
    // the child ends without running destructors. The folder the child was
    // started in is the one the whole run was started in, and stays.
    const QString folder = !keptFolder.isEmpty()
                               ? keptFolder
                               : QDir::temp().absoluteFilePath(
                                     QStringLiteral("pranix-started-%1").arg(QCoreApplication::applicationPid()));
    if (!QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        std::fprintf(stderr, "no working folder\n");
        std::_Exit(1);
    }
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    mccsim_reset();
    for (const auto &f : files) {
        QFile file(QString::fromLatin1(f.first));
        if (!file.open(QIODevice::WriteOnly) || file.write(f.second) != f.second.size()) {
            std::fprintf(stderr, "%s not written\n", f.first);
            std::_Exit(1);
        }
    }
    serialports::setEnumerator([ports] { return ports; });
    QQuickWindow *window = startedprogram::window();
    if (!waitFor([] { return KMotionManager::ins()->motorPolls() > 0; })) {
        std::fprintf(stderr, "card 1 not linked\n");
        std::_Exit(1);
    }
    KCutter::ins()->set_userPermission(2);
    // Never destroyed: the child ends without running any destructor.
    auto *program = new StartedProgram;
    program->window = window;
    if (!program->window) {
        std::fprintf(stderr, "main window not loaded\n");
        std::_Exit(1);
    }
    scenario(*program);

    const testing::TestResult *result = testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
        const testing::TestPartResult &part = result->GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                         part.message());
    }
    const bool passed = !testing::Test::HasFailure();
    std::fprintf(stderr, "%s\n", passed ? scenarioPassed : "scenario failed");
    std::fflush(stderr);
    QDir::setCurrent(QDir::tempPath());
    if (keptFolder.isEmpty())
        QDir(folder).removeRecursively();
    std::_Exit(passed ? 0 : 1);
}
