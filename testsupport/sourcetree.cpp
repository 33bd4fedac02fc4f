/*
 * Joins the source folder fixed at compile time with a relative path.
 */
#include "sourcetree.h"

QString sourceTreePath(const QString &relative)
{
    return QStringLiteral(PRANIX_SOURCE_DIR "/") + relative;
}

QString testDataPath(const QString &relative)
{
    return sourceTreePath(QStringLiteral("testdata/") + relative);
}
