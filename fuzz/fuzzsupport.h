#pragma once

// Shared by the fuzz targets: logged texts are dropped (they are expected for
// bad input), and a broken invariant ends the run so the fuzzer keeps the input.

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdlib>

inline void fuzzQuietLog()
{
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    (void)previous;
}

inline void fuzzCheck(bool condition)
{
    if (!condition)
        std::abort();
}

// Targets that read and write files in the working folder get one of their own
// for the whole run.
inline void fuzzEnterTemporaryFolder()
{
    static QTemporaryDir folder;
    static const bool entered = folder.isValid() && QDir::setCurrent(folder.path());
    fuzzCheck(entered);
}
