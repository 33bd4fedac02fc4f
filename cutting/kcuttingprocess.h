#pragma once

#include "settings/propertystore.h"

#include <QString>
#include <QThread>

#include <atomic>

// The cutting thread: one job per start, held by the job controller and never
// replaced. Every wait of a job polls stopRequest. The job body (mode
// dispatch, card preparation, the job programs) joins run() with the job
// programs; until then a start runs an empty job.
class KCuttingProcess : public QThread
{
    Q_OBJECT

public:
    KCuttingProcess() = default;

    // Set by a stop; cleared when a job begins.
    std::atomic<bool> stopRequest {false};

    // The mode of the job to run, given before the thread starts: the job
    // works on this copy whatever the controller's mode does meanwhile.
    void setJobMode(const QString &mode);
    QString jobMode() const;

    // Every X and Y a job writes into a program line goes through these: the
    // card's axes count trunc(c) per mm, so mm are stretched by c / trunc(c),
    // with c the counts per mm of motor 1 (X) and motor 2 (Y, also when Y is
    // motor 4) at the moment of the call.
    static double scaleX(double x);
    static double scaleY(double y);

    // Empty when the counts per mm of the job's axes (motors 1 and 2, and 4 on
    // the second platform) can drive the card; otherwise what is wrong, naming
    // the motor, for the operator.
    static QString countPerUnitProblem(bool secondPlatform);

protected:
    void run() override;

private:
    mutable settingsstore::Mutex m_jobModeMutex;
    QString m_jobMode;
};
