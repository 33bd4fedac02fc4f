#pragma once

// DXF fixtures written once per test run by an independent writer
// (testdata/dxf/make_fixtures.py), with that library's own view of each
// drawing: every curve exploded and flattened in world coordinates.

#include "document/dxfimport.h"
#include "sourcetree.h"
#include "testsupport/waitfor.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dxffixtures {

inline QString python()
{
    return QStringLiteral("/usr/bin/python3");
}

inline QString script(const char *name)
{
    return testDataPath(QStringLiteral("dxf/") + QString::fromUtf8(name));
}

// The folder of the fixtures; empty (with a test failure) when they could not be written.
inline QString folder()
{
    static QTemporaryDir dir;
    static const bool written = [] {
        QProcess p;
        p.start(python(), {script("make_fixtures.py"), dir.path()});
        const bool ok = p.waitForFinished(hangGuardMs) && p.exitCode() == 0;
        if (!ok)
            ADD_FAILURE() << p.readAllStandardError().constData();
        return ok;
    }();
    return written ? dir.path() : QString();
}

inline QString fixture(const char *name)
{
    return folder() + '/' + name;
}

// Imports a file with a fresh layer numbering; the entities in cut order.
inline KEntityList importFile(const QString &path, bool *ok = nullptr)
{
    KDxfImport receiver;
    const bool read = readDxfFile(path, receiver);
    if (ok)
        *ok = read;
    KDxfLayerNumbering numbering;
    return receiver.finish(numbering);
}

} // namespace dxffixtures
