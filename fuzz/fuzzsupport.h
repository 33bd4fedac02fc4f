#pragma once

// Shared by the fuzz targets: logged texts are dropped (they are expected for
// bad input), and a broken invariant ends the run so the fuzzer keeps the input.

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
