#pragma once

// What the benchmarks that drive the simulated card share: only warnings
// reach stderr (the printed table is the output), the card library's boxes
// stay shut, and the run works in a temporary folder of its own.

#include "motion/kmccentrypoints.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>

class QuietRun
{
public:
    QuietRun()
    {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                std::fprintf(stderr, "%s\n", qPrintable(text));
        });
        setMccMessageBox([](const QString &, const QString &) {});
        QDir::setCurrent(m_dir.path());
    }

private:
    QTemporaryDir m_dir;
};
