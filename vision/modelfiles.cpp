/*
 * Turns a model name into a path inside the vision folder in two stages: the name is first tested
 * as text, then the cleaned path is checked to lie directly in that folder. A refused name comes
 * back as an empty string, which callers must test for.
 */
#include "vision/modelfiles.h"

#include <QDir>
#include <QFileInfo>

namespace modelfiles {

QString visionFolder()
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(QStringLiteral("../vision")));
}

QString fileNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("名称为空");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("名称含路径分隔符");
    if (name.contains(QLatin1String("..")))
        return QStringLiteral("名称含\"..\"");
    if (name.contains(QLatin1Char(':')))
        return QStringLiteral("名称含盘符");
    if (name.contains(QChar(0)))
        return QStringLiteral("名称含空字符");
    // A lone dot passes the ".." test above, yet would resolve to the folder itself.
    if (name == QLatin1String("."))
        return QStringLiteral("名称为\".\"");
    return QString();
}

QString fileInFolder(const QString &folder, const QString &name)
{
    if (!fileNameProblem(name).isEmpty())
        return QString();
    // Cleaned like the path below, because the two are compared as text.
    const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(cleanFolder + QLatin1Char('/') + name);
    // The one name must stay one entry of the folder itself, not of a parent or child.
    if (QFileInfo(path).absolutePath() != cleanFolder)
        return QString();
    return path;
}

QString modelFile(const QString &name)
{
    return fileInFolder(visionFolder(), name);
}

} // namespace modelfiles
