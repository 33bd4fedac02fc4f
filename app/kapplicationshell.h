#pragma once

#include <QString>
#include <QStringList>

class QQmlContext;
class QQmlEngine;

// The start-up and shutdown steps of the program around its event loop, and
// what the user interface is given. main() runs them in their order; tests run
// the pieces they need.
namespace shell {

constexpr const char *mainWindowUrl = "qrc:/main.qml";
constexpr const char *workingFolderName = "data";
constexpr const char *splashPicture = "start.png";
constexpr const char *qtTranslationName = "qtbase_zh_CN";
constexpr int threadPoolLimit = 100;
constexpr int emergencyLockTimeoutMs = 500;
// The longest the ordinary shutdown waits for a card another thread holds:
// a call stuck on a card must not keep the program from ending.
constexpr int shutdownLockTimeoutMs = 10000;

// "V<verType>-<customer>-<machine word>-20250617"; machine types 0, 1, 2 give
// "glass", "die", "ceramics", any other type an empty word.
QString versionText(const QString &verType, const QString &customerName, int machineType);

// Installs Qt's own Chinese texts (qtbase_zh_CN.qm of Qt's translations
// folder), so that standard buttons and the file dialog read as the rest of
// the program; without the file they stay in English, with a warning.
// Once per application, before the first box or window; later calls do nothing.
void translateQtTexts();

// Makes the folder "data" beside the executable (created when missing) the
// working folder; false when it cannot be made or entered.
bool enterWorkingFolder();

// The resources of the user interface ("qrc:/main.qml" and the rest).
void initResources();

// Quick windows draw with OpenGL where a context can be made, and with the
// software renderer elsewhere (no GPU, a virtual display), so that the window
// appears either way.
void chooseSceneGraphBackend();

// Writes the version text of the job controller's values to the dispatcher.
void storeVersionText();

// The services' start-up operations, in their fixed order.
void startServices();

// 500 ms after the main window has loaded: the facade's start-up step, then
// the flying-scan bridge's init.
constexpr int startupStepMs = 500;
void scheduleStartupStep();

// The canvas as the QML singleton "KDrawingView" of module "Pranix" 1.0;
// once per process, later calls do nothing.
void registerQmlTypes();

// Publishes the services on the engine's root context under their fixed
// names, in their fixed order (creating those not yet created).
void publishServices(QQmlContext *context);
QStringList publishedNames();

// The ordinary shutdown after the event loop, in its fixed order.
void shutdown();

// The subset of the shutdown that the crash handler runs after writing the
// dump: it takes no lock without a time-out.
void emergencyShutdown();

} // namespace shell
