#include "app/kapplicationshell.h"
#include "app/kquitsignals.h"
#include "app/kscreenshots.h"
#include "app/ksingleinstance.h"
#include "cutting/kcutter.h"
#include "platform/win/crashhandler.h"
#include "platform/win/messagebox.h"
#include "platform/win/modulepath.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSplashScreen>
#include <QThreadPool>

#include <memory>

int main(int argc, char *argv[])
{
    // First, so that a crash during start-up already leaves a dump.
    pranixwin::installCrashHandler(shell::emergencyShutdown);
    // Next, so that a quit signal during start-up ends the program through
    // its shutdown rather than half started.
    KQuitSignals::catchEarly();

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    QApplication app(argc, argv);
    // Before the first box: the one below may be it.
    shell::translateQtTexts();

    // Keyed on the executable's name, as the application reports it before
    // the name is set.
    KSingleInstance instance(QCoreApplication::applicationName());
    if (!instance.tryAcquire()) {
        pranixwin::messageBox(pranixwin::BoxIcon::Information,
                              QString::fromUtf8(KSingleInstance::noticeTitle),
                              QString::fromUtf8(KSingleInstance::noticeText));
        QCoreApplication::quit();
        return -1;
    }

    // A quit asked for during start-up ends the event loop as soon as it runs.
    KQuitSignals quitSignals;

    QThreadPool::globalInstance()->setMaxThreadCount(shell::threadPoolLimit);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlor"));
    QCoreApplication::setApplicationName(QStringLiteral("Pranix"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QGuiApplication::setQuitOnLastWindowClosed(true);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QApplication::setStyle(QStringLiteral("Fusion"));

    if (!shell::enterWorkingFolder())
        pranixwin::messageBox(
            pranixwin::BoxIcon::Warning, QString(),
            QStringLiteral("无法进入工作目录 \"%1\"").arg(QString::fromLatin1(shell::workingFolderName)));
    shell::storeVersionText();

    std::unique_ptr<QSplashScreen> splash;
    if (QFile::exists(QString::fromLatin1(shell::splashPicture))) {
        splash = std::make_unique<QSplashScreen>(QPixmap(QString::fromLatin1(shell::splashPicture)));
        splash->show();
        app.processEvents();
    }

    shell::startServices();

    shell::initResources();
    shell::chooseSceneGraphBackend();
    int exitCode = -1;
    {
        QQmlApplicationEngine engine;
        // A quit asked for during start-up skips the rest of it: no window
        // loads, no event loop runs, and the shutdown follows at once.
        if (quitSignals.quitRequested()) {
            exitCode = 0;
        } else {
            engine.addImportPath(pranixwin::executableFolder() + QStringLiteral("/qml"));
            shell::registerQmlTypes();
            shell::publishServices(engine.rootContext());

            const QUrl url(QString::fromLatin1(shell::mainWindowUrl));
            // Queued, so that it runs inside the event loop and can end it.
            QObject::connect(
                &engine, &QQmlApplicationEngine::objectCreated, &app,
                [url](QObject *object, const QUrl &objectUrl) {
                    if (!object && objectUrl == url)
                        QCoreApplication::exit(-1);
                },
                Qt::QueuedConnection);
            engine.load(url);
            shell::scheduleStartupStep();

            if (splash)
                splash->close();
            KCutter *cutter = KCutter::ins();
            if (cutter->metaObject()->indexOfProperty("appNames") >= 0 &&
                cutter->property("appNames").toString() != QCoreApplication::applicationName())
                cutter->setProperty("appNames", QCoreApplication::applicationName());

            shell::scheduleScreenshots(engine);
            exitCode = quitSignals.quitRequested() ? 0 : app.exec();
        }
        shell::shutdown();
    }
    return exitCode;
}
