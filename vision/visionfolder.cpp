/*
 * Turns a model name into a path directly inside the vision folder: filePath joins a name only
 * after isPlainName accepts it. The folder is worked out from the working directory at each call,
 * so changing that directory moves it.
 */
#include "vision/visionfolder.h"

#include <QDebug>
#include <QDir>

namespace visionfolder {

QString path()
{
    return QDir::cleanPath(QDir::currentPath() + QStringLiteral("/../vision"));
}

QString ensure()
{
    const QString folder = path();
    QDir().mkpath(folder);
    return folder;
}

bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QStringLiteral("..")) || name.contains(QChar(0)))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;
    // The name "." passes the checks above but cleans to the folder itself, which lacks the
    // trailing slash asked for here.
    const QString folder = path();
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + name);
    return joined.startsWith(folder + QLatin1Char('/')) && joined.size() > folder.size() + 1
           && !joined.mid(folder.size() + 1).contains(QLatin1Char('/'));
}

QString filePath(const QString &name)
{
    if (!isPlainName(name)) {
        qInfo().noquote() << QStringLiteral("模型名称不合法, 不在视觉文件夹内: ") + QString(name).replace(QChar(0), QStringLiteral("\\0"));
        return QString();
    }
    return path() + QLatin1Char('/') + name;
}

} // namespace visionfolder
