/*
 * Turns the recent-file list into separator-joined UTF-8 text and back. The functions that change
 * the list work on copies, so a change reaches the disk only when the caller passes the result to
 * save.
 */
#include "recentfiles.h"

#include "settings/jsonfile.h"

#include <QFile>

namespace RecentFiles {

const char *const fileName = "recentFiles.dat";
const QChar separator = QLatin1Char('|');

bool isStorable(const QString &name)
{
    return !name.isEmpty() && !name.contains(separator);
}

QStringList parse(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).split(separator, Qt::SkipEmptyParts);
}

QByteArray serialize(const QStringList &names)
{
    QStringList kept;
    for (const QString &name : names) {
        if (isStorable(name))
            kept.append(name);
    }
    return kept.join(separator).toUtf8();
}

QStringList opened(QStringList names, const QString &name)
{
    if (!isStorable(name))
        return names;
    // Removing every copy first keeps a reopened name unique: opening b in a|b|c gives b|a|c.
    names.removeAll(name);
    names.prepend(name);
    while (names.size() > maxCount)
        names.removeLast();
    return names;
}

QStringList removed(QStringList names, const QString &name)
{
    names.removeAll(name);
    return names;
}

bool load(QStringList *names)
{
    QFile file(QString::fromLatin1(fileName));
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("最近文件列表 \"%s\" 无法打开：%s", fileName, qUtf8Printable(file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll reports a failure only through error(), so a partly read file is caught here, before
    // *names is touched.
    if (file.error() != QFileDevice::NoError) {
        qWarning("最近文件列表 \"%s\" 读取失败：%s", fileName, qUtf8Printable(file.errorString()));
        return false;
    }
    *names = parse(bytes);
    return true;
}

bool save(const QStringList &names)
{
    for (const QString &name : names) {
        // An empty name is dropped without a warning; serialize leaves out both kinds.
        if (!name.isEmpty() && !isStorable(name))
            qWarning("最近文件 \"%s\" 的名称含有 \"|\"，未记入 \"%s\"", qUtf8Printable(name), fileName);
    }
    return jsonfile::writeBytes(QString::fromLatin1(fileName), serialize(names));
}

} // namespace RecentFiles
