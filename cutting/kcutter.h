#pragma once

#include "cutting/kcuttingprocess.h"
#include "cutting/khomingaxis.h"
#include "cutting/operatortravel.h"
#include "settings/cuttersettings.h"
#include "settings/jobcontrol.h"
#include "settings/propertystore.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// The job controller. Reached through ins(); its properties come from
// settings/tables/kcutter.table, where every property that another thread
// reads is held under a mutex (strings, lists) or atomically (numbers, flags).
// The stored ones live in "Cutter.json" in the working folder.
class KCutter : public KCutterBase, public JobControl
{
    Q_OBJECT

public:
    static const char *const fileName; // "Cutter.json"
    static constexpr int stopRestWaitMs = 3000; // the longest a stopped travel holds the machine

    static KCutter *ins();

    // The customer variant of customerName; cached, so any thread may ask.
    CustomerVariant customer() const { return m_customer.load(); }
    // verType is the height-follow machine ("TGQ").
    bool heightFollowMachine() const { return m_heightFollow.load(); }

    // Start-up: loads "Cutter.json" and gives the layers the flags of the
    // machine variant. Runs once, after the working folder is set.
    void init();
    // Shutdown and the crash handler's emergency path: saves "Cutter.json",
    // asks the cutting thread to stop and waits for it a bounded time, then
    // switches the laser modulation off. False when the save failed.
    bool deInit();

    // The one cutting thread; it runs one job per start.
    KCuttingProcess &cuttingProcess() { return m_process; }

    // The job is cut mark group by mark group; the job sets it before its group loop.
    bool markGroupJob() const { return m_markGroupJob.load(); }
    void setMarkGroupJob(bool on) { m_markGroupJob = on; }
    // mm: the cutting range of the device configuration, normalised.
    QRectF cutRange() const;
    // A mark group can be cut: its one-mark record is set or a fitted
    // registration is stored.
    bool groupRegistered(int group) const;
    // Empty when the entities of group, mapped with its registration, lie
    // inside the cutting range and the switched-on soft limits; otherwise the
    // text for the operator.
    QString mappedRangeProblem(const KEntityList &entities, int group) const;
    // Empty when the work in box (mm) reaches no switched-on soft limit of X
    // or of the current table's Y (softlimits::limitsReached); otherwise the
    // limits named, then "在切割范围之内".
    QString softLimitProblem(const QRectF &box) const;
    // Maps p in place from drawing to machine coordinates with the
    // registration of the job's group (of group); unchanged without mark groups.
    void getMappingPoint(QPointF &p) const;
    void getMappingPoint(QPointF &p, int group) const;

    // sendDifferentCmd without the operator's level: for the program's own callers.
    QString cardCommand(const QString &cmd, int boardCardN);

    // The homing records, as copies: homed first, then homed after every
    // record of the first group is done.
    KHomingGroup homingGroup1() const;
    KHomingGroup homingGroup2() const;
    // The motor definitions, the soft limits and their switching off, sent to
    // card 1 without the operator's level: for the program's own callers
    // (start-up, homing, settings pages after saving).
    void writeCountPerUnit();
    void writeSoftLimits();
    void writeSoftLimitsOff();

    // The common start of the run modes: a start that is accepted sets
    // cuttingMode to mode, sets isRunning and starts the cutting thread, which
    // copies the mode. A refused start changes nothing. "simulate" starts
    // without checks, nothing of the machine moving, but never while a stop
    // is claimed ("停止中"): the stop's request is the stop's until then.
    bool startJob(const QString &mode) override;
    bool startJobSince(const QString &mode, quint64 ticket) override;
    // The end of every job, on the cutting thread: the idle state again.
    void finishJob();

    void onStopped(QObject *context, std::function<void()> work) override;
    void onStopTask(QObject *context, std::function<void(bool homingOnIt)> work) override;
    bool jobThreadRunning() const override { return m_process.isRunning(); }
    // A start past its last look, not yet running its job.
    bool startAccepted() const { return m_startAccepted.load(); }
    bool stopRequested() const override { return m_process.stopRequest; }
    bool clearStopRequest(quint64 ticket) override;

    QString machineBusy() const override;
    QString tableSwitchWaitsFor() const override;

    // What holds the machine: one entry a cause, in the order the interlock
    // names them. The interlock's answer is the first entry seen, and a stop
    // ends every entry that is on.
    struct HoldQuery
    {
        QString ownHold; // the asker's own hold, which does not hold it
        const QThread *asker = nullptr; // null: nobody's own
        bool handsFree = false; // a hand move while a mark is centred by hand
    };
    enum class StopStage { BeforeAxisStop, AfterAxisStop };
    struct HoldEntry
    {
        QString name; // tests key their tables by it
        // The interlock's text while the entry holds the machine, "" when it does not.
        std::function<QString(const KCutter &, const HoldQuery &)> seen;
        // Its end at a stop; empty where it ends by itself (the job's closing
        // after the stop's request, the stop itself, a test that watches the stop).
        std::function<void(KCutter &)> end;
        StopStage stage = StopStage::BeforeAxisStop;
        // An operator's hold or travel: it comes first while a mark is centred by hand.
        bool held = false;
        // Its end stops its own motors: the stop's card part is not for it.
        bool ownAxisStop = false;
        // The stop does not lift the head to its safe height after ending it.
        bool keepsHead = false;
        // "选中平台2" waits for it.
        bool holdsTable = false;
    };
    static const std::vector<HoldEntry> &holdList();
    // The operator's travel besides ownHold, as "<hold>中"; "" when none.
    QString travelBesides(const QString &ownHold) const;
    // The stop's part for the operator's travel, after its axis stop.
    void endTravel();
    // The homing's part of a stop: as "停止回零", with its settle and the
    // soft limits' rewrite on a task of the pool (still homing until done).
    void endHomingByStop();
    // The load or unload travel's part of a stop: every motor it moves
    // stopped, held as a travel until they report at rest.
    void endButtonTravel();

    bool operatorActionRefused(const char *what, const QString &ownHold = QString()) const override;
    // Reachable from the documents too: a control that acts while held (the
    // jog pad, the roll feed) begins and ends its hold itself.
    Q_INVOKABLE bool beginHeldAction(const QString &what) override;
    Q_INVOKABLE void endHeldAction(const QString &what) override;
    // A hold whose end ends only the hold this begin took (not one taken
    // after a stop ended it): the take's number, 0 when refused.
    Q_INVOKABLE int beginHeldTake(const QString &what);
    Q_INVOKABLE void endHeldTake(const QString &what, int take);
    // The held action as the interlock sees it; heldAction shows it.
    QString heldNow() const;
    quint64 beginOperatorMove(const char *what, const QString &hold, unsigned motors) override;
    quint64 beginHeldTask(const QString &what, int *take = nullptr) override;
    quint64 taskTicket() override;
    quint64 ticketWhereFree(const char *what, const QString &ownHold = QString()) override;
    quint64 stopCount() const override { return m_stops.load(); }
    bool handMoveRefused(const char *what, const QString &ownHold = QString()) const override;
    Q_INVOKABLE bool beginHeldJog(const QString &hold) override;
    bool handMoveUnderway() override;
    bool jogHandleStep(double length, int direct, int axis, const QString &hold) override;
    bool sendThroughGate(const std::function<void()> &send) override
    {
        return m_process.sendThroughGate(send);
    }
    void sendSwitchOff(const std::function<void()> &send) override;
    bool door(const Door &door) override;
    // Tests watch the doors: before runs where a flow's ticket is about to be
    // checked (a stop given there comes between the flow's last look and its
    // send), sent after each command that moved, fired or switched on went
    // out, with what its thread carried.
    struct DoorWatch
    {
        std::function<void(const QString &command)> before;
        // With the device in hand, just before the judgement: on the thread
        // that writes to the device.
        std::function<void(const QString &command)> judging;
        std::function<void(const QString &command, const flowticket::Carried &carried)> sent;
        // On the stop's thread, just after its count.
        std::function<void()> stopCounted;
        // A job's closing waits for a stop on its way to its axis stop.
        std::function<void()> closingWaits;
    };
    static void setDoorWatch(DoorWatch watch);

public slots:
    void cut() override;
    void simulate();
    void runTrack() override;
    // The accuracy measurement's start: errorMeasure set, then on the
    // operator's Yes a dry run that gathers the samples.
    void errorMeasureFunction();
    void runBorder() override;
    void cutTestModel();
    void checkPoint();
    void handleCaPixeMT(quint64 ticket = 0) override;
    // Test slots no control is bound to, asked of the edit rule: the
    // curve-smoothing step (see KCuttingProcess::runTestStep), sharp corners
    // of the selected polylines rounded into splines ("splineHorn"), the
    // selection resampled into polylines without sharp kinks ("testspline"),
    // and the document's four point queries at p logged.
    void testAA5(int stepType);
    void testAA6();
    void testAA7();
    void testNera(QPointF p);
    // The start button, the start input, the cyclic-cutting dialog, the touch
    // panel: refused with a logged text while a job runs.
    void begineCut() override;
    // The machine's alarm inputs and the soft limits allow a start.
    bool checkAllState() override;
    // True when the start is refused because the operator chose to home
    // first; asks at the first start after the program started, and whenever
    // an axis is not homed.
    bool checkMotorStatus() override;
    // Starts homing of the main axes on a task of the global pool; refused
    // (logged) without a connected height controller where one is fitted, or
    // while homing runs; dolvemar's open safety gate refuses it silently.
    void searchHome() override;
    // The next start asks the homing question as the first one after the
    // program started does.
    void askHomingAgain() { m_homingNeverAsked = true; }
    // Holds a running job between entities.
    void pause() override;
    // Continues a held job; sends "R" to card 1 (twice for a flying-scan job).
    void resume() override;
    // The stop sequence: the idle state at once, the stop request to the job,
    // the laser modulation switched off by a task of the thread pool, which
    // clears isCutStoping when done. It also ends what the operator started:
    // a laser on by hand goes off, and after the axis stop the held jogs and
    // the operator's travel end (the travel once its motors rest, or after
    // stopRestWaitMs). Counted by stopCount even while a stop is running,
    // which it otherwise leaves alone.
    void stop() override;
    // Alarm handlers' stop: ends a running job.
    void dellStop() override;
    // The card part of the stop: axes, buffers, then the stop task.
    void closeCardParameter(bool liftHead = true);
    // 1 pause, 2 resume, 3 stop of the flying-scan manager of layer 0.
    void createEntsList(int index);
    // Sets planEntLayerChange when the layer page's copies differ from the
    // lists a 2D flight plan was made with; never clears it.
    void checkePlanEntLayerChange();
    // Closes the motor loops of card 1 once per run of the program.
    void closedLoop();
    // Customer outputs around the laser work of a pass.
    void cutStartPinChange();
    void cutEndPinChange();
    void refreshLayer() override;
    // Opens card 1's motion buffer; bufferIsOpen is set on the card's exact
    // confirmation. Does nothing while another open runs.
    void karOpenBuffer() override;
    // Closes card 1's motion buffer with the feed limits of motors 1 to 3
    // lifted for the moment of closing, then restores the values the card
    // gave. Does nothing while another buffer operation runs.
    void karCloseBuffer() override;
    // Manual jog of one card-1 motor by direct x length (mm), relative,
    // shortened to the soft limits; closes the motor loops first. Refused
    // (logged) while a job, homing or the exchange table's automation runs.
    // The jog pad's and the dialogs' jogs: the hold jogHold.
    bool jogHandleStep(double length, int direct, int axis);
    // Aborts homing: the homed motors stop ("#nJS:", the height controller
    // for Z where fitted), then the soft limits and the jog speeds that
    // homing overwrote are restored. Blocks about a second.
    void stopSearchHome() override;
    // Starts homing of the auxiliary axis (otherAxsiNumb) where the interlock
    // lets it, setting backZeroStatus; it runs until backZeroStatus is cleared
    // (its button, "停止") or it ends by itself.
    void otherAxsiSearchHome();
    // Moves X and the current table's Y to the work zero; refused (logged)
    // while a job, homing or the exchange table's automation runs.
    void moveToZero();
    // The positioning check's moves: forwarded to the feature facade.
    void moveToSelectEnt(int selectFlag);
    // Starts the follower that publishes the tool position while a job runs
    // (not when simulating).
    void updateXY();
    // Rebuilds both homing groups for the machine variant; limitAxsiNumb
    // becomes their total count. Refused (logged) while homing runs.
    void initAxis();
    // The operator's forms of writeCountPerUnit, writeSoftLimits and
    // writeSoftLimitsOff: refused (logged) below level 1 and while the machine is busy.
    void setUpCountPerUnit();
    void setSoftLimits();
    void disableSoftLimit();
    // Inverts general input input (0 .. 15) before use, or no longer; refused
    // (logged) while the machine is busy.
    void setInputNegation(int input, bool inverted);
    // The limit switches of motors 1 .. limitAxsiNumb: an alarm that stops a
    // running job, or else the exchange table's automation.
    void getSoftLimitBitV();
    // mm: the jog distance direct x length of motor contryAxi, shortened to
    // the switched-on soft limits from its position on card 1.
    double getActualValue(double length, int direct, int contryAxi);
    // The operator's calibration file (a file dialog) becomes the galvo
    // correction table; refused (logged) below level 1 and while the machine is busy.
    void downLoadMirrorPa();
    // Split lines of a calibration file: writes "CorTable.txt" in the
    // program's folder (atomically), downloads it to card 1 and sends "save".
    // A file that cannot make a table is refused (logged); the old table stays.
    void parsingTextInfo(const QList<QStringList> &textInfo);
    // The card's log files into a folder the operator chooses.
    void getMccLog();
    // functionName after the machine's fitted options.
    void functionNameChangeS();

public:
    // Advances every homing record of group by one step (the homing task's step).
    void homingStep(KHomingGroup &group, quint64 ticket, quint64 run);
    // The load or unload travel of the exchange table's buttons: begun where
    // the interlock lets it (buttonEnterMov set), its ticket for its moves;
    // 0, logged, when refused.
    quint64 beginButtonTravel(const char *what);
    // The travel as the interlock sees it; buttonEnterMov shows it.
    bool buttonTravelNow() const;
    // The travel's task has ended: its flag clears unless a stop ended it first.
    void buttonTravelDone(quint64 ticket);
    // The hold of the load or unload travel's motors after a stop, while they come to rest.
    static const QString buttonTravelHold; // "上下料移动"
    // A homing or auxiliary homing task is running on the pool.
    bool axisTaskRunning() const { return m_axisTasks.load() > 0; }
    // Moves the clock of the homing time-outs on by ms (tests).
    void advanceHomingClock(qint64 ms) { m_homingClockOffsetMs += ms; }
    // Publishes machineBusy anew; called whenever one of its sources changes.
    void refreshMachineBusy();
    // The held action that the jog pad's presses hold.
    static const QString jogHold; // "点动"
    // The homing's closing moves while they travel.
    static const QString homingHold; // "回零"
    // The panel's "激光" while held, and the timed shot of laserShort.
    static const QString laserHold; // "激光"
    static const QString shotHold;  // "点射"
    // The laser dialog's shot while it lasts.
    static const QString manualShotHold; // "手动出光"

public slots:
    // The galvo buffer; vibrationMmirrorOpen follows the card's confirmations.
    void karOpenGmBuffer();
    void karCloseGmBuffer();
    // Wait until card 1's buffer has run empty: "" (waitCmdOver: "break"), or
    // on a stop (or a lost link) "mStop" (waitCmdOver: "return", the galvo
    // sent home when its buffer is open).
    QString waitCmdExecute();
    QString waitCmdOver();
    // Laser power in percent of the layers' maxVoltage; air pressure as given.
    void sendLaserPowrCmd(double powerValue);
    void sendAirPressCmd(double airPressValue);
    // An on-line command to card 1 (boardCardN 1) or card 2 (any other
    // value) and its reply. The operator's console: refused below level 1.
    QString sendDifferentCmd(const QString &cmd, int boardCardN);
    // Laser modulation on while the button is held (true), off on release (false).
    void buttonOpen_Closelaser(bool buttonState);
    // A timed laser shot of the laser's holdTime on a pool thread; a second
    // shot while one is held closes the laser at once.
    void laserShort() override;
    // The laser dialog's shot on the PWM output ("SPWM" or "SPWM2") with the
    // laser's stored power, pulse and hold time: held as manualShotHold, it
    // closes itself once the hold time has passed. False when refused.
    bool manualShot(const QString &output);
    // "关闭激光": switches off whatever laser is on by hand (the dialog's
    // shot or source, the panel's "激光", a timed shot) and ends its hold;
    // the pendant's shot goes off and keeps its hold until the key's release.
    // With none on it sends the stored laser's off (for the PWM kinds
    // output's closing commands), unless the machine is busy.
    void endManualShot(const QString &output);
    // Closing the laser dialog: only the dialog's own shot or source goes off,
    // so no off command ever reaches a job.
    void endDialogLaser();
    // The laser on by hand goes off and its hold ends, the pendant's shot's
    // too: the stop's first step, and the program's end while card and port
    // still answer. Sends nothing where none is on. Only waitForOff (the
    // program's end) waits for an HCHD source's frame and its pause.
    void endHandLaser(bool waitForOff = false);

    // Applies the keys "Cutter.json" holds; afterwards flyCut is false and
    // circulateNumber at least 2, whether or not the file could be read.
    void loadSetup();
    // Writes every stored key, atomically under "Cutter.lock" (5000 ms); false,
    // with the failing step logged, when nothing was written.
    bool saveSetup();

    // True, and userPermission set to level, when text is the password of that
    // level. A password of an older file is stored hashed at once.
    bool verifyPassword(int level, const QString &text);
    // Replaces the password of level when oldText is its password or an
    // administrator is logged in, then saves; every refusal is logged.
    bool changePassword(int level, const QString &oldText, const QString &newText);

signals:
    void notifyFreshLayer();
    void notifyUserPermission();
    // What the machine inputs and alarms asked of the job controller.
    void stopped();
    // In the stop's task (onStopTask).
    void stopTaskReachesDevices(bool homingOnIt);
    void pauseRequested();
    void dellStopRequested();
    void begineCutRequested();

private:
    KCutter();

    // m_cardStateMutex taken, and this thread counted as its holder.
    struct CardStateLock
    {
        explicit CardStateLock(std::recursive_mutex &mutex);
        ~CardStateLock();
        std::lock_guard<std::recursive_mutex> lock;
    };
    // A stop from its count until its axis stop is on the card (or it gave
    // way to a stop already running); while one is on its way, a job's
    // closing switch-offs wait (awaitStopsOnTheirWay), so that they follow
    // its axis stop, even where the job's closing began at a command the
    // count dropped before the stop set its request.
    class StopOnItsWay
    {
    public:
        explicit StopOnItsWay(KCutter &cutter);
        ~StopOnItsWay() { arrived(); }
        void arrived();

    private:
        KCutter &m_cutter;
        bool m_arrived = false;
    };
    void awaitStopsOnTheirWay() const;
    std::atomic<int> m_stopsOnTheirWay {0};
    // The job accepted under ticket (its stop request cleared then) starts.
    void acceptStart(const QString &mode, quint64 ticket);
    // True, logged, when a stop came since stopsAtStart: the start is cancelled.
    bool startStopped(quint64 stopsAtStart) const;
    // checkMotorStatus for a start accepted under ticket: a stop since then
    // cancels what its question's "是" would start.
    bool checkMotorStatusSince(quint64 ticket);
    // What the operator's start of mode is called in a refusal ("开始", "空走" ...).
    static const char *startAction(const QString &mode);
    static QString linkLostText();
    // General outputs 2 off, 3 on, 4 off.
    void idleStatusOutputs();
    // The panel's "激光" off: modulation closed, its hold ended.
    void closePanelLaser();
    // Switches off the laser on by hand (the dialog's shot, the timed shot,
    // the MOPA or HCHD source, the panel's "激光", the pendant's shot) and
    // ends its hold; the pendant's shot keeps its hold unless pendantShotHold.
    // False when none is on. An HCHD source whose off never reached it keeps
    // its hold.
    bool switchOffHandLaser(bool pendantShotHold, bool waitForOff = true);
    // Laser modulation, air and vacuum off on card 1; then, outside the
    // card-state lock, the stop's commands to the devices that can wait
    // (card 2's axis stops, the height controller's stop) and the head to its
    // safe height (unless liftHead is false). On a pool thread; the stop's
    // claim ends with it.
    void runStopTask(bool liftHead, bool card2Axes);
    void stopDevicesThatWait(bool card2Axes);
    // The first text of the entries of the list which picks that hold the machine; "" when none.
    QString firstSeen(const HoldQuery &query, bool (*which)(const HoldEntry &)) const;
    // The entries of the list that hold the machine now.
    std::vector<const HoldEntry *> holdsOn() const;
    // The homing axes stopped and no further homing command, unless the
    // homing run run has ended already (false); the settle and the restore
    // follow (restoreAfterHoming). With deferDevices (a stop, "停止回零")
    // card 2's and the height controller's stops are left to a task
    // (stopDevicesThatWait): the caller never waits for card 2.
    bool stopHomingAxes(quint64 run, bool deferDevices = false);
    void restoreAfterHoming();
    // Sends a command of the homing task run, unless a stop or "停止回零"
    // came since it began (logged as any dropped command).
    void homingCommand(quint64 ticket, quint64 run, const QString &cmd, int card);
    // A step of a homing (stillOn: the homing still runs): card 1's under the
    // stop's lock, card 2's judged by its own door with card 2 in hand.
    void homingStepCommand(quint64 ticket, const QString &cmd, int card, const std::function<bool()> &stillOn = {});
    // The height controller raises, and its stop stops, the homing axis of
    // motor axis on card: the head's Z of card 1 on a machine with one.
    bool controllerRaises(int axis, int card) const;
    // The homing run run still runs; once it has ended (a stop, "停止回零",
    // its time-out) a command it would send is dropped, logged once for the run.
    bool homingRunOn(quint64 run);
    std::atomic<quint64> m_droppedRunLogged {~quint64(0)};

    qint64 homingClockMs() const;
    // The bus flag of motor axis on card ("i%d06"); 0, a pulse drive, when the query fails.
    int busFlag(int axis, int card);
    void homingTask(quint64 ticket, quint64 run);
    void finishHoming(quint64 ticket, quint64 run);
    void otherAxisHomingTask(quint64 ticket);
    void followerTask();

    void readVariantKeys(const QJsonObject &object);
    void writeVariantKeys(QJsonObject &object) const;
    void readPasswords(const QJsonObject &object);
    // The passwords, hashing the defaults on first use (hashing is slow, and
    // most runs never need them).
    QStringList passwordEntries() const;
    void storePasswordEntry(int level, const QString &entry);
    void applyCustomer();
    void applyVerType();
    void applyVerTypeToLayers();
    // What holds the machine, leaving out the held action or travel ownHold;
    // for a hand move, also leaving out an identification waiting for the
    // operator's hand and the job it belongs to.
    QString busyBesides(const QString &ownHold, bool handMove = false) const;
    // The same as the thread asker sees it: the exchange table's thread does
    // not hold the machine against its own start checks (null: nobody's own).
    QString busyFor(const QString &ownHold, const QThread *asker, bool handMove = false) const;
    // Runs take where the interlock lets what (of hold) start, as one step
    // with the check; false, logged "<busy>，<what>被拒绝", when not.
    // The answer is the ticket of what was taken (see beginHeldTask), 0 when refused.
    quint64 takeWhereFree(const QString &what, const QString &hold, bool handMove,
                          const std::function<void()> &take);
    // The door's check; runs under m_stopCountMutex.
    bool ticketValid(quint64 ticket) const;
    quint64 beginMove(const char *what, const QString &hold, unsigned motors, bool handMove);
    // A move of the program's own that travels as hold (no interlock asked);
    // travelSent once its commands went out.
    void holdTravel(const QString &hold, unsigned motors);
    void travelSent();
    OperatorTravel::Card cardNow() const;
    void connectBusySources();

    KCuttingProcess m_process;
    // Serialises the buffer changes, the stop's card part, the stop task and
    // the end of a job.
    std::recursive_mutex m_cardStateMutex;
    // A stop claims the sequence (isCutStoping) in one step; a second one
    // meanwhile does nothing. The sequence's end gives the claim back.
    bool claimStop();
    void endStopClaim();
    std::atomic<bool> m_stopClaimed {false};
    // What the stop's task sends to card 2 and the height controller besides
    // its axis stops: the homing axes of card 2 ("#nJS:"), the controller's stop.
    struct StopDevices
    {
        QList<int> homingAxes;
        bool controllerStop = false;
    };
    std::mutex m_stopDevicesMutex;
    StopDevices m_stopDevices;
    std::atomic<quint64> m_stops {0};
    // A stop is counted under it; what must not straddle that count (an
    // operator's move going out, a start's last check and acceptance) runs
    // under it too.
    std::mutex m_stopCountMutex;
    // m_stopCountMutex taken, and this thread marked as its holder: a door
    // met under it decides without taking it again.
    struct StopCountLock
    {
        explicit StopCountLock(std::mutex &mutex);
        ~StopCountLock();
        std::lock_guard<std::mutex> lock;
        bool previous;
    };
    static bool holdsStopCount();
    // "已停止，停止前的命令未发送" once for each stopped ticket.
    void logDropped(quint64 ticket);
    std::atomic<quint64> m_droppedLogged {0};
    // Taken by the operator's start from its first check until the job's
    // thread runs: a second start meanwhile is refused.
    std::atomic<bool> m_startClaimed {false};
    std::atomic<bool> m_homingNeverAsked {true};
    std::atomic<bool> m_markGroupJob {false};
    // Taken by the buffer operation that runs; bufferIsOpenIsBusy shows it.
    std::atomic<bool> m_bufferClaimed {false};
    // Taken by the buffer open that runs; vibrationMmirrorOpenIsBusy shows it.
    std::atomic<bool> m_openClaimed {false};
    std::atomic<CustomerVariant> m_customer {CustomerVariant::Ordinary};
    std::atomic<bool> m_heightFollow {false};

    // The check and the taking of a held action or a move are one step.
    std::mutex m_heldMutex;
    void setHeldNow(const QString &what);
    // heldAction set to heldNow and buttonEnterMov to m_buttonTravel, outside
    // the interlock's locks.
    void publishHeld();
    std::atomic<bool> m_buttonTravel {false};
    std::recursive_mutex m_publishHeldMutex;
    mutable std::mutex m_heldNowMutex;
    QString m_heldNow;
    quint64 m_heldTakes = 0; // under m_heldNowMutex: holds taken so far
    mutable OperatorTravel m_travel;
    std::atomic<int> m_axisTasks {0};
    // From the start's last look to its job running: the interlock sees the job.
    std::atomic<bool> m_startAccepted {false};
    // Advanced by every end of the homing (a stop, "停止回零", its time-out)
    // under m_stopCountMutex: a homing task's command checks it in one step.
    std::atomic<quint64> m_homingRuns {0};
    std::atomic<qint64> m_homingClockOffsetMs {0};
    mutable settingsstore::Mutex m_homingMutex;
    KHomingGroup m_homingGroup1;
    KHomingGroup m_homingGroup2;

    mutable settingsstore::Mutex m_passwordMutex;
    mutable QStringList m_passwords;
    mutable bool m_passwordsSet = false; // false: the hashed defaults, made on first use
};
