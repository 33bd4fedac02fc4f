#include <QGuiApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Pranix"));
    QGuiApplication::setApplicationName(QStringLiteral("Pranix"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // The user interface comes with the application shell; until then the
    // program proves that it links and starts, then leaves.
    QTimer::singleShot(0, &app, &QGuiApplication::quit);
    return app.exec();
}
