#pragma once

#include <QString>

#include <functional>

class QObject;

// What the folders below the job controller ask of it: start, hold and stop
// jobs, homing and jogs, the card buffer, and the cutting thread's stop
// request. The job controller implements it; ins() is that one instance.
class JobControl
{
public:
    virtual ~JobControl() = default;

    static JobControl &ins();

    virtual void cut() = 0;
    virtual void begineCut() = 0;
    virtual void runTrack() = 0;
    virtual void runBorder() = 0;
    virtual bool startJob(const QString &mode) = 0;
    virtual bool checkAllState() = 0;
    virtual bool checkMotorStatus() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void dellStop() = 0;
    virtual void searchHome() = 0;
    virtual void stopSearchHome() = 0;
    virtual void jogHandleStep(double length, int direct, int axis) = 0;
    virtual bool manualMoveRefused(const char *what) const = 0;
    virtual void laserShort() = 0;
    virtual void karOpenBuffer() = 0;
    virtual void karCloseBuffer() = 0;
    virtual void handleCaPixeMT() = 0;
    // The layer page reads the layers again (notifyFreshLayer).
    virtual void refreshLayer() = 0;
    // Runs work on every stop, on the stopping thread, while context lives.
    virtual void onStopped(QObject *context, std::function<void()> work) = 0;

    // The cutting thread: its stop request, and the send gate through which
    // every card command of a job goes (nothing is sent after a stop request).
    virtual bool jobThreadRunning() const = 0;
    virtual bool stopRequested() const = 0;
    virtual void clearStopRequest() = 0;
    virtual bool sendThroughGate(const std::function<void()> &send) = 0;
};
