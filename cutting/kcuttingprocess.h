#pragma once

#include "document/kentity.h"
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

    // Motor cutting (motorcutting.cpp): the entities of the motor layers in
    // cut order, in cycles and passes; lastLaserLayer is the layer whose laser
    // values the card holds (-1: none).
    void runMotorCutting(const KEntityList &entities, int lastLaserLayer);
    // A small entity of a motor drilling layer drilled at its centre:
    // "continue" when drilled, "false" when it is to be cut, "mStop" on a stop.
    QString drillSmallEntity(const KEntityPtr &entity, int &lastLaserLayer);

    // Motion lines (motionlines.cpp): the entity's cut path appended to text
    // (begun with "$"), after its speed line; full texts are sent on the way.
    // False when the text must not be sent: a stop, or a value that is not
    // finite (the job then ends with a warning naming it).
    bool sendPathLines(const KEntityPtr &entity, QString &text);
    // The path through the interpolation as "G30" points; channel 0 is laser
    // channel 1 (M1/M2), any other laser channel 2 (M3/M4).
    bool buildLaserPathLines(const KEntityPtr &entity, QString &text, int channel);

    // Laser values of the entity's layer (lasersettings.cpp), unless that
    // layer is lastLaserLayer; the caller then sets lastLaserLayer.
    void sendLayerLaserSettings(const KEntityPtr &entity, int lastLaserLayer);
    // The card's speed curves of the layer.
    void sendCurveSelect(int layer);

    // The repeat descents (repeatdescent.cpp): before a pass, the descent
    // (mm below the focus height) the cycle or pass count asks for; sets
    // changed when the focus height must be sent again.
    void descendForRepeat(bool &changed, int cycle, int pass, double &descent, int &stepIndex,
                          int &previousLayer, KEntityPtr entity);

    // Ends the job: the warning, then the stop request that every loop polls.
    void failJob(const QString &warning);

protected:
    void run() override;

private:
    mutable settingsstore::Mutex m_jobModeMutex;
    QString m_jobMode;
};
