/*
 * Reads the running executable's path from /proc/self/exe and cuts folder and base name from it.
 */
#include "modulepath.h"

#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace pranixwin {

QString executablePath()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the returned length bounds the string.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return QString();
    return QString::fromLocal8Bit(buffer, int(length));
}

QString executableFolder()
{
    const QString path = executablePath();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

QString executableBaseName()
{
    return QFileInfo(executablePath()).completeBaseName();
}

} // namespace pranixwin
