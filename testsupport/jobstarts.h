#pragma once

#include "cutting/kcutter.h"

#include <QObject>

#include <atomic>

// Counts the jobs that start (the job controller's isRunning set) while it
// lives, on whichever thread starts them.
class JobStarts : public QObject
{
public:
    JobStarts()
    {
        connect(
            KCutter::ins(), &KCutterBase::isRunningChanged, this,
            [this] {
                if (KCutter::ins()->isRunning())
                    ++count;
            },
            Qt::DirectConnection);
    }
    std::atomic<int> count {0};
};
