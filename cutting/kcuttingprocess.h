#pragma once

#include "cutting/flight2d.h"
#include "devices/lasersetupresult.h"
#include "document/kentity.h"
#include "geometry/kcutpath.h"
#include "settings/flowticket.h"
#include "settings/propertystore.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

namespace motionlines {
struct PathStyle;
}

// The cutting thread: one job per start, held by the job controller and never
// replaced. run() is the frame of every job (entities, range, vacuum, mark
// groups, card preparation) and hands the work to the program of the job's
// mode; every job ends in KCutter::finishJob. Every wait of a job polls
// stopRequest (and the card's link, see jobGoesOn).
//
// The job programs live one file each: the frame in kcuttingprocess.cpp, the
// per-layer dispatch in layerdispatch.cpp, the waits and focus moves in
// jobwaits.cpp, the unload and splitting moves in unloadmove.cpp, motor
// cutting in motorcutting.cpp, height-follow cutting in heightfollow.cpp, the
// test shapes and the support-point check in testshapes.cpp, the flying cut
// in flycut.cpp, the 2D flight in flight2d.cpp, the border run, the dry run
// and the simulation in borderrun.cpp, dryrun.cpp and simulation.cpp, the
// camera's scale calibration in scalecalibration.cpp.
class KCuttingProcess : public QThread
{
    Q_OBJECT

public:
    KCuttingProcess() = default;

    // Set by a stop; cleared when a job is accepted, before its thread
    // starts (KCutter::acceptStart). A stop sets it through
    // requestStop, under the send gate.
    std::atomic<bool> stopRequest {false};

    // The send gate: from a stop request on, the job sends nothing more to
    // the card. Each card command of the cutting thread runs through
    // sendThroughGate, which checks the request under the lock that
    // requestStop takes to set it, so a command either went out before the
    // request or never goes. The stop sequence itself, when it runs on the
    // cutting thread, passes (StopSequenceScope).
    void requestStop();
    template <typename Send>
    bool sendThroughGate(Send &&send)
    {
        if (QThread::currentThread() != this || t_stopSequence) {
            send();
            return true;
        }
        settingsstore::Lock gate(m_sendGate);
        if (stopRequest)
            return false;
        send();
        return true;
    }
    // Its sends pass every door too, and a hop it makes carries that.
    struct StopSequenceScope
    {
        StopSequenceScope() : previous(t_stopSequence) { t_stopSequence = true; }
        ~StopSequenceScope() { t_stopSequence = previous; }
        bool previous;
        flowticket::Passes passes;
    };
    static bool inStopSequence() { return t_stopSequence; }
    // The job's closing steps (cutEndPinChange and what follows a group's
    // cut): their switch-offs pass the gate after a stop too
    // (KCutter::sendSwitchOff); what they would switch on stays gated.
    struct ClosingStepsScope
    {
        ClosingStepsScope() : previous(t_closingSteps) { t_closingSteps = true; }
        ~ClosingStepsScope() { t_closingSteps = previous; }
        bool previous;
    };
    static bool inClosingSteps() { return t_closingSteps; }

    // The ticket of the job's acceptance, given before the thread starts:
    // the thread carries it (flowticket.h).
    void setTicket(quint64 ticket) { m_ticket = ticket; }
    quint64 ticket() const { return m_ticket.load(); }

    // The mode of the job to run, given before the thread starts: the job
    // works on this copy whatever the controller's mode does meanwhile.
    void setJobMode(const QString &mode);
    QString jobMode() const;

    // The mark group the job works now. The job sets it and maps its points
    // with it; the facade's currentCutGP only shows it, so a vision task that
    // writes currentCutGP cannot move the job to another group.
    int jobGroup() const { return m_jobGroup.load(); }
    void setJobGroup(int group);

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

    // --- lists the job programs share; the cutting thread alone uses them ---
    KEntityList jobEntities; // the entities of the current job, in cut order
    QList<KEntityList> galvoBlockList; // filled by partitionGalvoBlocks, one list per block
    KEntityList galvoOverRangeList; // entities that fit no galvo block
    // The 2D flight's last plan, layer by layer: a job with the same key
    // flies without planning again.
    flight2d::PlanKey flightPlanCache;
    int heightFollowPieces = 0; // entities the height-follow job has cut in this job

    // --- the frame (kcuttingprocess.cpp, layerdispatch.cpp) ---
    // The "cut" work of the current group: splits its entities by the work
    // type of their layer and runs the programs in their fixed order, then the
    // splitting pass. previousLayer goes unchanged to motor cutting (-1: the
    // first entity sends its laser settings).
    void dispatchLayers(int previousLayer);
    // Keeps, in order, the entities of the job's group; true when any remain.
    bool keepCurrentGroup(KEntityList &list) const;
    // Coordinate system, axis assignment, motion buffer and jump accelerations.
    void prepareCard();
    // Coordinate system 1 with the platform's motors (Y of the current table).
    void selectPlatformSystem();
    // One attempt to position the current group with the camera: "break",
    // "return" or "continue".
    QString positionCurrentGroup(bool cutByGroups);
    // The group loop's positioning of group groupIndex: "continue" skips the
    // group, "return" ends the job, anything else goes on.
    QString positionGroups(int groupIndex);
    // A polyline entity with the vertices of a non-empty cut path.
    static KEntityPtr pathToPolyline(const KCutPath &path);
    // True when box (drawing mm) lies in the platform's cut range; otherwise
    // "超出切割范围" is logged.
    static bool insideCutRange(const QRectF &box);

    // --- waits and focus moves (jobwaits.cpp) ---
    // False once the job must end: a stop was requested, the program is
    // ending or card 1's link is lost.
    bool jobGoesOn() const;
    // Holds while the job is paused; false when the job must end meanwhile.
    bool waitWhilePaused();
    // Polls card 1's buffer every 20 ms until it is empty; false when the job
    // must end first.
    bool waitBufferDrained();
    // The entities' box inside the cutting range ("超出切割范围" logged
    // otherwise, false) and shown on the canvas.
    bool showJobInRange(const KEntityList &entities);
    // Moves Z to the focus height of layer, lowered by descend (mm); extra is
    // added on a sphere face with smooth cutting.
    void moveToFocus(int layer, double descend, double extra);
    void moveToTestFocus();
    // Z's speed (jogRunSpeed[3]) and a short dwell, ahead of a Z move.
    static void sendZSpeed();

    // --- unload and splitting moves (unloadmove.cpp) ---
    // At the end of a job that was not stopped: to the unload position of the
    // current table, on ceramic machines by the two splitting positions.
    void moveToUnload();
    // Called by the end of every job: the unload move, only after a job that
    // ran to its end on the cutting thread (never after a stop or an error).
    void unloadAtJobEnd();
    // To the splitting position (x, y) mm, both cylinders down and up again;
    // true when they are back home.
    bool moveToSplitPosition(double x, double y);

    // --- motor cutting (motorcutting.cpp) ---
    // Cuts the motor entities of the group in order, every pass one program
    // line; lastLaserLayer is the layer whose laser settings the card holds.
    void runMotorCutting(const KEntityList &entities, int lastLaserLayer);
    // The jump's accelerations and speed, and start: where the entity's cut
    // begins, mapped, less offset (mm). False when the job ends instead.
    bool beginJump(const KEntityPtr &entity, const QPointF &offset, QPointF &start);
    // "false": cut the entity normally; "continue": the hole was drilled;
    // "mStop": a stop was requested.
    QString drillSmallEntity(const KEntityPtr &entity, int &lastLaserLayer);

    // --- motion lines, laser settings and repeat descents ---
    // Motion lines (motionlines.cpp): the entity's cut path appended to text
    // (begun with "$"), after its speed line; full texts are sent on the way.
    // False when the text must not be sent: a stop, or a value that is not
    // finite (the job then ends with a warning naming it).
    bool sendPathLines(const KEntityPtr &entity, QString &text);
    // The path through the interpolation as "G30" points; channel 0 is laser
    // channel 1 (M1/M2), any other laser channel 2 (M3/M4). offset (mm) is
    // taken from every mapped point: a laser mounted beside the head.
    bool buildLaserPathLines(const KEntityPtr &entity, QString &text, int channel,
                             const QPointF &offset = QPointF());
    // The builder's style for layer's paths in mark group group: channel as
    // above with its delays, the mark mapping less offset, the card's scale.
    static motionlines::PathStyle layerStyle(int layer, int channel, int group, const QPointF &offset = QPointF());

    // Laser values of the entity's layer (lasersettings.cpp), unless that
    // layer is lastLaserLayer; the caller then sets lastLaserLayer.
    void sendLayerLaserSettings(const KEntityPtr &entity, int lastLaserLayer);
    void sendLayerLaserSettings(int layer, int lastLaserLayer);
    // Empty when the laser values the cut of layer sends give a finite pulse
    // line; otherwise the reason, naming layer and setting.
    static QString layerLaserProblem(int layer);
    // True when a laser set-up for what (a layer's name, a figure) reached
    // the laser; otherwise the job ends, naming what (and the port the laser
    // is not connected on).
    bool laserReached(LaserSetupResult result, const QString &what);
    // "图层 n", as the job's messages name a layer.
    static QString layerName(int layer);
    // The card's speed curves of the layer.
    void sendCurveSelect(int layer);
    // The laser power (%): a register write to a laser under its own control,
    // otherwise the card's power command.
    void sendLaserPower(double power);
    // Z to height at speed zSpeed, then the card's buffer drained; command
    // sends "G04D0" with a reply first. False when the job must end.
    bool moveZForLayer(double zSpeed, double height, bool command);

    // The repeat descents (repeatdescent.cpp): before a pass, the descent
    // (mm below the focus height) the cycle or pass count asks for; sets
    // changed when the focus height must be sent again.
    void descendForRepeat(bool &changed, int cycle, int pass, double &descent, int &stepIndex,
                          int &previousLayer, KEntityPtr entity);

    // Ends the job as failed: the warning logged and shown, then the
    // controller's stop from this thread (every loop polls its request).
    // A failed job logs no "完成".
    void failJob(const QString &warning);
    // True when value is finite; otherwise the job ends naming setting.
    bool finiteOrFail(double value, const char *setting);

    // --- height-follow cutting (heightfollow.cpp) ---
    // The "cut" job of the current group on a machine whose head rides a
    // height controller: entity by entity, each pierced after the head
    // found the surface. Returns on a stop.
    void runHeightFollowCutting();
    // The controller's leapfrog from (prevX, prevY) to start (mm, mapped)
    // for the counter-th entity of the job; nothing for the first.
    void leapfrogBeforeEntity(int counter, const KEntityPtr &entity, double prevX, double prevY,
                              const QPointF &start);
    // Switch the controller to following at the test height (testModelFocusZ)
    // and wait until the head stands on the surface; on a silent controller
    // the job is stopped.
    void followOnAtTestHeight();
    // The same at the nozzle height of the entity's layer.
    void followOnAtLayerHeight(const KEntityPtr &entity);
    // The range finder's check before a job: measures the sheet at its points
    // inside range and sets the range finder's cutDistance to the mean
    // deviation. False (with its reason logged) when the job must not cut.
    bool checkHeightBeforeCut(const QRectF &range, const KEntityList &entities);

    // --- test shapes and support points (testshapes.cpp) ---
    // A cross, circle or square (selectModel, size testModelParam) around the
    // relative zero with the laser's test values.
    void cutTestShapes();
    // Steps the head through the point entities on the operator's requests
    // (nextPoit, previousPoint) until the job is stopped; the laser stays off.
    void checkSupportPoints();

    // --- the flying cut (flycut.cpp): the current group's figures of the
    // type flyCutType, cut without stopping between them ---
    void runFlyingCut();

    // --- the border run, the dry run and the simulation ---
    // (borderrun.cpp) Round the box of every entity, layer 0 included, laser off.
    void runBorder();
    // (dryrun.cpp) Every piece's cut path with the laser off at its layer's
    // speed; with errorMeasure the card gathers positions along each piece.
    void runTrack();
    // After a piece whose positions the card gathered: the gathered path as an
    // auxiliary polyline on layer 0, and with roundness a circle's figures in
    // the measurement results.
    static void addMeasurementTrace(const KEntityPtr &piece, bool roundness);
    // (simulation.cpp) The job played as the published simulated position.
    void simulate();
    // Publishes each point as the simulated cutter position, interval ms
    // apart; false once the job is stopped.
    bool stepSimulatedPath(int interval, QList<QPointF> points);

    // --- path rework on the selection, outside jobs (curverepair.cpp) ---
    // The enabled primitives of the job's entities on layers above 0, groups
    // and other composites exploded, in the job's order.
    static KEntityList collectCutPrimitives();
    // The test step on the selection: 1 to 3 a smoothed copy of the first
    // selected entity (simplified on layer 12, long segments split on layer
    // 13, spline-fitted on layer 11), 4 the selection fixed, 5 the curve
    // repair of every selected entity as one undo step. Asked of the edit rule.
    void runTestStep(int step);
    // The entity's path simplified within 0.01 mm, as a polyline on layer 12;
    // entity then holds it; withUndo adds it to the drawing.
    static void simplifySmoothEntity(KEntityPtr &entity, bool withUndo);
    // The same with the segments longer than 3 mm split into 0.01 mm pieces, on layer 13.
    static void smoothEntitySegments(KEntityPtr &entity, bool withUndo);
    // A spline fitted through the flattened path, sampled as a polyline on
    // layer 11; a path of fewer than two points is left alone.
    static void smoothEntityBySpline(const KEntityPtr &entity, bool withUndo);

    // --- the camera's scale calibration (scalecalibration.cpp) ---
    // A small cross or circle cut at the relative zero (or, with
    // pixelsPerMMTNoCut, a mark already there) seen by the camera before and
    // after a 1 mm move in X; the facade's pixelsPerMMT becomes the shift in
    // pixels per mm when that is a finite 100 or more.
    void cutMarkFigure();

    // --- the 2D flight (flight2d.cpp) ---
    // The entities' layers planned (or the last plan kept) and flown in
    // ascending order; false when a plan or a flight failed or the job was
    // stopped (no layer starts after a stop).
    bool run2DFlight(const KEntityList &entities);
    // Every layer list's drills to its manager and planned there; true when
    // every layer has a plan, made now or kept from the last one.
    bool plan2DFlight(const QList<KEntityList> &groups);
    // (startcheck.cpp) Empty when the cut of entities can start; otherwise
    // why not, naming layer and setting: a serial laser whose port is closed,
    // sphere settings that give no sphere, a layer whose cutting, splitting or
    // ink-removal laser values give no finite pulse line.
    static QString startRefusal(const KEntityList &entities);
    // Empty when every 2D-flight entity of the job has a manager; otherwise
    // the operator's text naming the layers that have none.
    static QString flightLayersRefused(const KEntityList &entities);
    // The managers the flight drives, by layer (the flying-scan bridge's
    // unless set otherwise; an empty lookup restores them).
    void setFlightManagers(flight2d::ManagerLookup lookup);

    // --- galvo work: the scanner cuts while the platform stands over a block ---
    // (galvoblocks.cpp) galvoBlockList and galvoOverRangeList for these
    // entities and a block of width x height mm.
    void partitionGalvoBlocks(KEntityList entities, double width, double height);
    // (galvocutting.cpp) The blocks, then the over-range entities on the
    // platform axes. buildGalvoCutLines: every pass of one entity, relative
    // to the field centre; "break" when done, "return" when the job ends or
    // the entity has no path.
    void runGalvoBlockCutting(KEntityList entities);
    QString buildGalvoCutLines(KEntityPtr entity, int &lastLaserLayer);
    // The frame both galvo runs share: the scanner's coordinate system and
    // buffer with the scanner at the field centre (false when the job ends);
    // the platform over centre (machine mm), waiting until it stands there
    // (false on a stop, with both buffers closed); back to the platform axes.
    bool enterScannerSystem();
    // Coordinate system 2 with the scanner's motors 9 and 10.
    static void selectScannerSystem();
    bool platformOverBlock(const QPointF &centre);
    void enterPlatformSystem();
    // The blocks of galvoBlockList: the platform over each one's centre (less
    // offset, drawing mm), build for each entity, the scanner home after it;
    // false when the job ends. Then the over-range entities on the platform
    // axes, the field centre (0, 0), logLine logged when there are any.
    bool runGalvoBlocks(const QPointF &offset, const std::function<void(const KEntityPtr &)> &build);
    void runGalvoOverRange(const char *logLine, const std::function<void(const KEntityPtr &)> &build);
    // The scanner back to the field centre after an entity; false when the job ends.
    bool scannerHome();
    // The mapped centre of the block's entities less offset (drawing mm);
    // false, ending the job, when it is not finite.
    bool blockCentre(const KEntityList &block, const QPointF &offset, QPointF &centre);
    // KCutter's vibrationMmirrorZero, written only when it changes.
    static void setFieldCentre(const QPointF &centre);
    // (galvosplitting.cpp) The same frame with the splitting laser; output 9
    // is on while the blocks are split and off on every way out.
    void runGalvoSplitting(KEntityList entities);
    void buildGalvoSplitLines(KEntityPtr entity, int &lastLaserLayer);
    // The builder's styles of the galvo passes for layer's paths: every point
    // mapped less zero, the field centre (machine mm). Cutting: laser channel
    // 1 with the galvo delays, switches on the fly where a lead or fly-cut
    // piece begins or ends; splitting: the splitting channel without delays,
    // every switch joined to the motion, tied to it where a lead changes.
    motionlines::PathStyle galvoCutStyle(int layer, const QPointF &zero) const;
    motionlines::PathStyle galvoSplitStyle(int layer, const QPointF &zero) const;
    // (galvodrilling.cpp) Every entity a hole at its centre, the scanner
    // circling the hole's radius while the laser is on.
    void runGalvoDrilling(KEntityList entities);
    // Whole counts per mm motor is given on the card ("#9->%dX").
    static int wholeCountsOf(int motor);

    // --- second laser passes on the platform axes ---
    // Splitting (motorsplitting.cpp): every entity again with its layer's
    // splitting laser, at the splitting laser's offset from the head.
    void runMotorSplitting(const KEntityList &entities);
    // Ink removal (inkremoval.cpp): the coating burnt off along every cut
    // line with laser channel 2, before the cut.
    void runInkRemoval(KEntityList entities);

protected:
    void run() override;

private:
    // The job of one start, after the stop request was cleared.
    void runJob();
    // Ends the job through the controller; completed: it ran to its end
    // (the unload move is due, "完成" is logged unless the card was lost).
    void endJob(bool completed);
    // The drawing job's group loop; false when the job ended early (finishJob called).
    bool runGroups(const KEntityList &entities, const QString &mode);
    // The program of a setup mode, or of the current group of a drawing job;
    // false when the job ends after it.
    bool runModeProgram(const QString &mode);

    static thread_local bool t_stopSequence;
    std::atomic<quint64> m_ticket {0};
    static thread_local bool t_closingSteps;
    settingsstore::Mutex m_sendGate;
    mutable settingsstore::Mutex m_jobModeMutex;
    QString m_jobMode;
    std::atomic<int> m_jobGroup {0};
    std::atomic<bool> m_unloadDue {false};
    std::atomic<bool> m_failed {false}; // the job ended through failJob
    flight2d::ManagerLookup m_flightManagers = flight2d::bridgeManager;
};
