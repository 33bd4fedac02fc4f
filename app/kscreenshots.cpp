#include "app/kscreenshots.h"

#include "platform/win/messagebox.h"
#include "vision/hexsight/buildmodel.h"
#include "vision/hexsight/visiontoolkits.h"
#include "vision/kcreatemodel.h"
#include "vision/kvisionview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace shell {
namespace {

constexpr const char *folderVariable = "PRANIX_SCREENSHOTS";
// The password of the highest level: the dialogs are pictured as that
// operator sees them, not greyed behind the login.
constexpr const char *passwordVariable = "PRANIX_SCREENSHOTS_PASSWORD";
constexpr int highestLevel = 2;
constexpr const char *dialogPrefix = "dialog:";
constexpr int settleMs = 300;       // lets bindings, loaders and layouts finish
constexpr int startDelayMs = 1500;  // the main window's first frames

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QQuickWindow *window, const QString &path)
{
    // The offscreen platform hands out what the window last drew; the window's
    // own grab re-renders, which the software backend there refuses.
    window->update();
    settle(settleMs);
    QImage image = window->screen() ? window->screen()->grabWindow(window->winId()).toImage() : QImage();
    if (image.isNull())
        image = window->grabWindow();
    if (image.isNull() || !image.save(path)) {
        qWarning().noquote() << "截图失败:" << path;
        return false;
    }
    return true;
}

// "dialog:LaserDialog.qml" -> "LaserDialog"
QString baseName(const QString &objectName)
{
    QString name = objectName.mid(int(qstrlen(dialogPrefix)));
    if (name.endsWith(QLatin1String(".qml")))
        name.chop(4);
    return name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

QQuickWindow *dialogWindow(QObject *loader)
{
    const QVariant item = loader->property("item");
    return qobject_cast<QQuickWindow *>(item.value<QObject *>());
}

int saveDialog(QQuickWindow *dialog, const QString &folder, const QString &name)
{
    int written = 0;
    const bool wasVisible = dialog->isVisible();
    dialog->show();
    settle(settleMs);
    const int pages = dialog->property("count").isValid() && dialog->property("currentIndex").isValid()
                          ? dialog->property("count").toInt()
                          : 0;
    // Pages with functions of their own ("functionCount", "functionIndex"):
    // one picture per page and function.
    const int functions = dialog->property("functionIndex").isValid() ? dialog->property("functionCount").toInt() : 0;
    if (pages > 1) {
        const QVariant before = dialog->property("currentIndex");
        const QVariant functionBefore = dialog->property("functionIndex");
        for (int page = 0; page < pages; ++page) {
            dialog->setProperty("currentIndex", page);
            for (int function = 0; function < std::max(functions, 1); ++function) {
                QString file = QStringLiteral("%1-%2").arg(name).arg(page + 1);
                if (functions > 1) {
                    dialog->setProperty("functionIndex", function);
                    file += QStringLiteral("-%1").arg(function + 1);
                }
                settle(settleMs);
                written += save(dialog, QDir(folder).filePath(file + QStringLiteral(".png")));
            }
        }
        if (functions > 1)
            dialog->setProperty("functionIndex", functionBefore);
        dialog->setProperty("currentIndex", before);
    } else {
        written += save(dialog, QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    if (!wasVisible)
        dialog->hide();
    return written;
}

// The contour model editor, a widget window: on the vision view's current
// picture (a drawn ring mark where there is none) with a box drawn round the middle.
int saveContourEditor(const QString &folder)
{
    KVisionView *view = KVisionView::ins();
    QImage picture = view->cameraImage(view->cameraIndex());
    if (picture.isNull()) {
        picture = QImage(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::lightGray);
        QPainter painter(&picture);
        painter.setPen(QPen(Qt::black, 30));
        painter.drawEllipse(QPoint(320, 240), 80, 80);
    }
    KCreateModel editor(picture);
    editor.frame(QRect(picture.width() / 4, picture.height() / 4, picture.width() / 2, picture.height() / 2));
    editor.show();
    settle(settleMs);
    const QString path = QDir(folder).filePath(QStringLiteral("KCreateModel.png"));
    const bool saved = editor.grab().toImage().save(path);
    if (!saved)
        qWarning().noquote() << "截图失败:" << path;
    editor.hide();
    return saved ? 1 : 0;
}

// The locator's model builder and the tool kits, opened the way the vision
// dialog opens them, on the camera's picture (a drawn mark and edge where
// there is none); the builder shows the contours of a build round the mark.
int saveModelTools(const QString &folder)
{
    KVisionView *view = KVisionView::ins();
    QImage picture = view->cameraImage(view->cameraIndex());
    const bool drawn = picture.isNull();
    if (drawn) {
        picture = QImage(800, 600, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRect(300, 220, 30, 110);
        painter.drawRect(300, 300, 90, 30);
        painter.drawEllipse(QPointF(380, 250), 12, 12);
        painter.drawRect(520, 150, 200, 300);
    }
    const bool wasHexsight = view->byHexsight();
    view->set_byHexsight(true);
    view->createModel();
    view->openVTK();
    view->set_byHexsight(wasHexsight);
    int written = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *builder = qobject_cast<BuildModel *>(window);
        auto *kits = qobject_cast<VisionToolKits *>(window);
        if (!builder && !kits)
            continue;
        std::unique_ptr<QWidget> stand;
        if (drawn) {
            // The camera gave no picture: the same window on the drawn one.
            stand.reset(builder ? static_cast<QWidget *>(new BuildModel(picture)) : new VisionToolKits(picture));
            builder = qobject_cast<BuildModel *>(stand.get());
            window = stand.get();
            window->show();
        }
        if (builder)
            builder->startBuild();
        settle(settleMs);
        const QString path =
            QDir(folder).filePath(builder ? QStringLiteral("BuildModel.png") : QStringLiteral("VisionToolKits.png"));
        if (window->grab().toImage().save(path))
            ++written;
        else
            qWarning().noquote() << "截图失败:" << path;
        window->hide();
    }
    return written;
}

// The login dialog as the program opens on it ("login.png"), then the
// highest level logged in through it.
int saveLoginAndLogIn(QQmlApplicationEngine &engine, const QString &folder)
{
    QQuickWindow *login = nullptr;
    for (QObject *root : engine.rootObjects()) {
        if (QObject *loader = root->findChild<QObject *>(QStringLiteral("dialog:UserSelectDialog.qml")))
            login = dialogWindow(loader);
    }
    if (!login) {
        qWarning().noquote() << "对话框未创建: dialog:UserSelectDialog.qml";
        return 0;
    }
    login->show();
    settle(settleMs);
    const int written = save(login, QDir(folder).filePath(QStringLiteral("login.png"))) ? 1 : 0;
    QObject *level = login->findChild<QObject *>(QStringLiteral("levelBox"));
    QObject *password = login->findChild<QObject *>(QStringLiteral("passwordField"));
    QVariant accepted;
    if (level && password) {
        level->setProperty("currentIndex", highestLevel);
        password->setProperty("text", qEnvironmentVariable(passwordVariable));
        QMetaObject::invokeMethod(login, "login", Q_RETURN_ARG(QVariant, accepted));
    }
    if (!accepted.toBool()) {
        qWarning().noquote() << "截图登录失败:" << passwordVariable;
        login->hide();
    }
    settle(settleMs);
    return written;
}

} // namespace

int saveScreenshots(QQmlApplicationEngine &engine, const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "无法创建截图目录:" << folder;
        return 0;
    }
    int written = 0;
    for (QObject *root : engine.rootObjects()) {
        auto *main = qobject_cast<QQuickWindow *>(root);
        if (main) {
            settle(settleMs);
            written += save(main, QDir(folder).filePath(QStringLiteral("main.png")));
        }
        const QList<QObject *> loaders = root->findChildren<QObject *>();
        for (QObject *loader : loaders) {
            if (!loader->objectName().startsWith(QLatin1String(dialogPrefix)))
                continue;
            QQuickWindow *dialog = dialogWindow(loader);
            if (!dialog) {
                qWarning().noquote() << "对话框未创建:" << loader->objectName();
                continue;
            }
            written += saveDialog(dialog, folder, baseName(loader->objectName()));
        }
    }
    return written;
}

bool scheduleScreenshots(QQmlApplicationEngine &engine)
{
    const QString folder = qEnvironmentVariable(folderVariable);
    if (folder.isEmpty())
        return false;
    QTimer::singleShot(startDelayMs, &engine, [&engine, folder] {
        // Showing and hiding every dialog runs their open and close actions (the
        // login dialog's close offers homing); nobody is there to answer a box.
        pranixwin::setNobodyAnswers(true);
        int written = saveLoginAndLogIn(engine, folder);
        written += saveScreenshots(engine, folder);
        written += saveContourEditor(folder);
        written += saveModelTools(folder);
        qInfo().noquote() << "截图" << written << "张:" << folder;
        QCoreApplication::exit(written > 0 ? 0 : 1);
    });
    return true;
}

} // namespace shell
