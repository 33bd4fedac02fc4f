// The main window loaded offscreen with every published service.
#include "app/kapplicationshell.h"

#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <memory>

namespace {

void processEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class MainWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        shell::initResources();
        static bool registered = false;
        if (!registered) {
            shell::registerQmlTypes();
            registered = true;
        }
        m_engine = std::make_unique<QQmlApplicationEngine>();
        shell::publishServices(m_engine->rootContext());
        m_engine->load(QUrl(QString::fromLatin1(shell::mainWindowUrl)));
        ASSERT_EQ(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        ASSERT_NE(m_window, nullptr);
        processEventsFor(300);
    }
    void TearDown() override { m_engine.reset(); }

    // A named object of the window's documents.
    QObject *find(const char *name) const
    {
        return m_window->findChild<QObject *>(QString::fromLatin1(name));
    }
    QObject *messageArea() const
    {
        QObject *loader = find("messageArea");
        return loader ? loader->property("item").value<QObject *>() : nullptr;
    }

    LogCapture m_log; // before the engine, so that it sees the load
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

} // namespace

TEST_F(MainWindow, LoadsWithoutAnyWarningAndShowsItsAreasAndTheCanvas)
{
    QStringList problems = m_log.messages(QtWarningMsg) + m_log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));

    EXPECT_TRUE(m_window->isVisible());
    for (const char *area : {"ribbon", "leftBar", "rightPanel", "statusBar", "messageArea", "mainView"}) {
        QObject *loader = find(area);
        ASSERT_NE(loader, nullptr) << area;
        EXPECT_NE(loader->property("item").value<QObject *>(), nullptr) << area;
    }
    if (shell::publishedNames().contains(QStringLiteral("drawingView"))) {
        auto *view =
            m_engine->rootContext()->contextProperty(QStringLiteral("drawingView")).value<QQuickItem *>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->parentItem(), find("canvasHost")) << "the canvas lives in the main view";
        EXPECT_GT(view->width(), 0);
    }

    // A picture of the window for a person to look at.
    // The offscreen screen hands out what the window last drew.
    m_window->update();
    processEventsFor(200);
    const QImage image = m_window->screen()->grabWindow(m_window->winId()).toImage();
    ASSERT_FALSE(image.isNull());
    const QString target = qEnvironmentVariableIsSet("PRANIX_GRAB_DIR")
        ? QDir(qEnvironmentVariable("PRANIX_GRAB_DIR")).filePath(QStringLiteral("mainwindow.png"))
        : QDir::current().filePath(QStringLiteral("mainwindow.png"));
    EXPECT_TRUE(image.save(target));
    std::printf("window picture: %s\n", qPrintable(target));
}

// Regression: device and peer texts were appended as rich text, so markup in
// them was interpreted.
TEST_F(MainWindow, MessagePagesShowTextsAsTheyCameAndDropTheirOldestPart)
{
    QObject *bottom = messageArea();
    ASSERT_NE(bottom, nullptr);
    QObject *page = find("systemPage");
    ASSERT_NE(page, nullptr);

    const QString markup = QStringLiteral("<b>bold</b> <img src=\"x.png\"> &amp; 'q'");
    QMetaObject::invokeMethod(bottom, "appendLine", Q_ARG(QVariant, 1),
                              Q_ARG(QVariant, QVariant::fromValue(page)), Q_ARG(QVariant, markup));
    EXPECT_TRUE(page->property("text").toString().endsWith(QStringLiteral(" >> ") + markup))
        << qPrintable(page->property("text").toString());

    const QString line(500, QLatin1Char('x'));
    for (int i = 0; i < 25; ++i)
        QMetaObject::invokeMethod(bottom, "appendLine", Q_ARG(QVariant, 1),
                                  Q_ARG(QVariant, QVariant::fromValue(page)), Q_ARG(QVariant, line));
    const int length = page->property("text").toString().size();
    EXPECT_LE(length, 10000 + 600);
    EXPECT_GT(length, 10000 - 1000 - 600);
    EXPECT_TRUE(page->property("text").toString().endsWith(line));
}

TEST_F(MainWindow, CardCommandLineIsClosedToOperatorsWithoutEditPermission)
{
    QObject *bottom = messageArea();
    ASSERT_NE(bottom, nullptr);
    // The job controller's permission starts at the operator's level 0.
    EXPECT_FALSE(bottom->property("commandAllowed").toBool());
    QObject *field = find("commandField");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->property("enabled").toBool());
}
