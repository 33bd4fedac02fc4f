/*
 * Runs one machining job on its own thread: runJob admits or refuses it, runGroups walks the
 * entity groups, and runModeProgram picks the work for the mode. Modes that do not work the
 * drawing skip the entity checks and the group loop. A job passes through endJob once, called
 * either by runJob or by runGroups before it returns false. The card is given whole counts per
 * unit only, so the scale functions correct coordinates for the dropped fraction. Stops are
 * noticed by polling jobGoesOn between steps.
 */
#include "kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/kmodbusserialport.h"
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/facadesettings.h"
#include "settings/jobgui.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"
#include "vision/koutcprojection.h"
#include "vision/kvisionview.h"
#include "vision/marklists.h"
#include "vision/measureresults.h"

#include <QSet>

#include <cmath>

namespace {

constexpr int vacuumInput = 12;
constexpr int vacuumPollMs = 50;

const QString cutMode = QStringLiteral("cut");
const QString trackMode = QStringLiteral("runTrack");
const QString noEntitiesText = QStringLiteral("没有加工图形");
const QString outOfRangeText = QStringLiteral("超出切割范围");

double countPerUnit(int motor)
{
    // The motor number indexes the list directly; a motor past its end yields 0, which
    // countPerUnitProblem reports for the motors it checks.
    const QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    return motor < counts.size() ? counts.at(motor) : 0.0;
}

// Whole counts per mm the card is given; 0 for a value it cannot take.
double wholeCounts(double counts)
{
    // Truncates rather than rounds, so 0.8 becomes 0 and counts as unusable, as do NaN and
    // infinity.
    return std::isfinite(counts) ? std::trunc(counts) : 0.0;
}

// Makes up for the truncated counts. With 1000.5 counts configured the card is told 1000, so a
// value of 10 is sent as 10.005, and 10.005 * 1000 gives the 10005 counts that 10 really needs.
double scaled(double value, int motor)
{
    const double counts = countPerUnit(motor);
    const double whole = wholeCounts(counts);
    // A start refuses such a configuration; never send an infinity meanwhile.
    return whole == 0.0 ? value : value * counts / whole;
}

// For these modes runJob demands entities that lie within the cut range; the others go straight to
// their program.
bool isDrawingMode(const QString &mode)
{
    return mode == cutMode || mode == simulateMode || mode == trackMode;
}

} // namespace

int KCuttingProcess::wholeCountsOf(int motor)
{
    return int(wholeCounts(countPerUnit(motor)));
}

double KCuttingProcess::scaleX(double x)
{
    return scaled(x, motorX);
}

double KCuttingProcess::scaleY(double y)
{
    return scaled(y, motorY);
}

// Returns an empty string when the counts are usable, otherwise the message for the first bad
// motor. The second Y motor is checked only when the caller says the second platform is in play.
QString KCuttingProcess::countPerUnitProblem(bool secondPlatform)
{
    for (int motor : {motorX, motorY, motorSecondY}) {
        if (motor == motorSecondY && !secondPlatform)
            continue;
        const double counts = countPerUnit(motor);
        if (wholeCounts(counts) == 0.0)
            return QStringLiteral("电机%1的每毫米脉冲数为 %2，不能加工：须至少为 1").arg(motor).arg(counts);
    }
    return QString();
}

thread_local bool KCuttingProcess::t_stopSequence = false;
thread_local bool KCuttingProcess::t_closingSteps = false;

// The flag is raised while holding the send gate, so it cannot change in the middle of a section
// that holds the same gate.
void KCuttingProcess::requestStop()
{
    settingsstore::Lock gate(m_sendGate);
    stopRequest = true;
}

void KCuttingProcess::setJobMode(const QString &mode)
{
    settingsstore::replaceIfChanged(m_jobModeMutex, m_jobMode, mode);
}

QString KCuttingProcess::jobMode() const
{
    return settingsstore::lockedCopy(m_jobModeMutex, m_jobMode);
}

// The group is kept here for keepCurrentGroup and also passed to the facade settings, so both must
// change through this one call.
void KCuttingProcess::setJobGroup(int group)
{
    m_jobGroup = group;
    facadeSettings().set_currentCutGP(group);
}

void KCuttingProcess::run()
{
    flowticket::Carry job(m_ticket.load(), flowticket::Flow::Job);
    qInfo("开始");
    m_failed = false;
    setPriority(QThread::TimeCriticalPriority);
    // The last job's measurement results and traces go, as the job's own edit.
    {
        const editrule::ProgramEdit own;
        MeasureResults::ins().clearErrorMeasurResual();
    }
    // The block above has closed its edit by now, so the job itself does not run inside it.
    runJob();
}

void KCuttingProcess::runJob()
{
    KCutter *cutter = KCutter::ins();
    // The list is taken once, so the checks, the grouping and the jobEntities field all work from
    // the same selection.
    const KEntityList entities = KUserSetting::ins()->onlyCutSelected() ? KDocument::ins()->selectedCutEntities()
                                                                        : KDocument::ins()->cutEntities();
    jobEntities = entities;
    const QString mode = jobMode();

    if (!isDrawingMode(mode)) {
        prepareCard();
        runModeProgram(mode);
        endJob(true);
        return;
    }

    if (entities.isEmpty()) {
        KWarning::ins()->showWarningDelay(noEntitiesText, true);
        endJob(false);
        return;
    }
    const QRectF box = entitiesBoundingRect(entities);
    const QRectF range = cutter->cutRange();
    // For upright rectangles, two opposite corners inside the range prove that the whole box is
    // inside.
    if (!range.contains(box.topLeft()) || !range.contains(box.bottomRight())) {
        qInfo("超出切割范围");
        KWarning::ins()->showWarningDelay(outOfRangeText, true);
        endJob(false);
        return;
    }
    if (mode == cutMode) {
        // The flight layer check applies only when neither height following nor the flying cut is
        // on, the case in which runModeProgram dispatches the layers.
        QString refused = startRefusal(entities);
        if (refused.isEmpty() && !cutter->heightFollowMachine() && !cutter->flyCut())
            refused = flightLayersRefused(entities);
        if (!refused.isEmpty()) {
            qWarning().noquote() << refused;
            // An exchange-table run that started this job ends with it.
            KDualPlatform::ins()->set_isRunning(false);
            endJob(false);
            // Shown once the outputs are at rest: an alarm would keep them as the start set them.
            KWarning::ins()->showWarningDelay(refused, true);
            return;
        }
    }
    jobgui::run([box] { KDrawingView::ins()->fitRect(box); });
    QThread::msleep(fitSettleMs);
    if (KModBusSerialPort::ins()->useLaserRang() && !checkHeightBeforeCut(range, entities)) {
        endJob(false);
        return;
    }
    // The marks are cleared only after the refusals above, so a job turned away there leaves the
    // earlier marks as they were.
    for (const KEntityPtr &e : entities)
        e->setFlag(KEntity::AlreadyCut, false);
    emit KActionDispatch::ins()->notifyReset();

    // The vacuum must hold the sheet before anything moves.
    while (!cutter->mainThreadStop() && KLayerParameter::ins()->useVacuumCheckWarn() &&
           KMachineSetting::ins()->currentMachineType() == 0 && !card()->getInputPinState(vacuumInput)) {
        // Without this test a stopped job would wait here for as long as the vacuum input stays
        // off.
        if (!jobGoesOn()) {
            endJob(false);
            return;
        }
        QThread::msleep(vacuumPollMs);
    }
    if (cutter->mainThreadStop()) {
        endJob(false);
        return;
    }

    if (mode == simulateMode) {
        simulate();
        endJob(true);
        return;
    }
    // prepareCard opens a buffer only when none is open, so one left over from earlier would
    // otherwise be carried into this job.
    if (cutter->bufferIsOpen())
        cutter->karCloseBuffer();
    if (cutter->vibrationMmirrorOpen())
        cutter->karCloseGmBuffer();

    // A false return means runGroups has already called endJob; calling it again here would finish
    // the job twice.
    if (runGroups(entities, mode))
        endJob(true);
}

void KCuttingProcess::endJob(bool completed)
{
    KMotionManager *mm = card();
    const bool lost = mm->linkLost();
    if (lost) {
        // The card may still listen though its replies failed: its laser goes off now.
        mm->laserOffThroughLatch();
        KWarning::ins()->showWarning(QStringLiteral("板卡 %1 连接不上").arg(KMotionManager::Card), true);
    }
    // The flag is up only while finishJob runs, so unloadAtJobEnd can move the table only within
    // that call. A stopped job reaches here with completed true as well, hence the extra jobGoesOn
    // test.
    m_unloadDue = completed && jobGoesOn();
    KCutter::ins()->finishJob();
    m_unloadDue = false;
    if (completed && !lost && !m_failed)
        qInfo("完成");
}

void KCuttingProcess::unloadAtJobEnd()
{
    // The exchange reads and clears the flag in one step, so repeated calls in the same job end
    // unload at most once.
    if (m_unloadDue.exchange(false))
        moveToUnload();
}

// Returns true when the caller still has to end the job, even after a stop. With global
// positioning, three groups are visited as 0, 1, 2 to position them, then f goes back to 0 with
// positioning off and they are visited again to be worked. Otherwise each group is positioned and
// worked in the same visit.
bool KCuttingProcess::runGroups(const KEntityList &entities, const QString &mode)
{
    KCutter *cutter = KCutter::ins();
    KLayerParameter *layers = KLayerParameter::ins();

    bool positioning = true;
    if (KVisionView::ins()->useAutoResult())
        positioning = false;
    else
        KOutCProjection::ins()->clearJection();

    const MarkLists marks = MarkStore::ins().markSnapshot();
    const QList<int> markGroups = marks.groupN;
    const bool markJob = !marks.markGroupN.isEmpty();
    cutter->setMarkGroupJob(markJob);
    QList<int> groups;
    if (markJob) {
        groups = markGroups;
    } else {
        // Without marks the groups run in order of first appearance: entities with ids 3, 1, 3
        // give the list 3, 1. Two or more such groups switch positioning off.
        QSet<int> seen;
        for (const KEntityPtr &e : entities) {
            if (!seen.contains(e->groupId())) {
                seen.insert(e->groupId());
                groups.append(e->groupId());
            }
        }
        if (groups.size() >= 2)
            positioning = false;
        else
            groups = {groups.value(0, 0)};
    }
    const int count = markJob ? marks.markGroupN.size() : groups.size();
    heightFollowPieces = 0;

    auto hasEntities = [&entities](int group) {
        for (const KEntityPtr &e : entities)
            if (e->groupId() == group)
                return true;
        return false;
    };

    int f = 0;
    while (f < count) {
        const bool last = f == count - 1;
        const bool global = layers->globalPositioning();
        // A pass that only positioned every group starts again, now working them.
        auto restartAfterPositioning = [&]() {
            positioning = false;
            qInfo("全部定位完成");
            f = 0;
        };
        const int group = groups.value(f, 0);
        // A mark job needs a source for its positions, either automatic locating or stored
        // automatic results; with neither it ends before any group is worked.
        if (markJob && !KUserSetting::ins()->autoLocate() && !KVisionView::ins()->useAutoResult()) {
            setJobGroup(group);
            qInfo("该组存在mark点，但是没勾选加工前自动定位，也没勾选应用自动结果");
            endJob(false);
            return false;
        }
        setJobGroup(group);

        if (!hasEntities(group)) {
            qInfo("%d组没有加工数据", group);
            KWarning::ins()->showWarningDelay(QStringLiteral("%1组没有加工数据").arg(group), true);
            // An empty last group must still trigger the working pass, or the groups positioned
            // before it would never be worked.
            if (last && global && count > 1 && positioning)
                restartAfterPositioning();
            else
                ++f;
            continue;
        }
        // Outside global positioning, each group after the first starts with the buffers closed,
        // so that prepareCard opens a new one for it.
        if (f > 0 && !global) {
            if (cutter->bufferIsOpen())
                cutter->karCloseBuffer();
            if (cutter->vibrationMmirrorOpen())
                cutter->karCloseGmBuffer();
        }
        if (positioning) {
            // The answer is matched by content: "continue" skips this group, "return" ends the
            // job, and anything else lets it go on. The stop test comes first, so an answer given
            // during a stop is not acted on.
            const QString answer = positionGroups(f);
            if (!jobGoesOn())
                return true;
            if (answer.contains(QLatin1String("continue"))) {
                if (last && global)
                    restartAfterPositioning();
                else
                    ++f;
                continue;
            }
            if (answer.contains(QLatin1String("return"))) {
                endJob(false);
                return false;
            }
            // In the global pass a group is only positioned here; its work waits for the restart
            // after the last group.
            if (global) {
                if (last)
                    restartAfterPositioning();
                else
                    ++f;
                continue;
            }
        }
        // A group skipped during positioning may come back in the working pass without a result,
        // so it is passed over here rather than worked unplaced.
        if (markJob && !cutter->groupRegistered(group)) {
            qWarning("%d组没有定位结果，跳过", group);
            KWarning::ins()->showWarningDelay(QStringLiteral("%1组没有定位结果，跳过").arg(group), true);
            ++f;
            continue;
        }
        if (markJob) {
            const QString problem = cutter->mappedRangeProblem(entities, group);
            if (!problem.isEmpty()) {
                KWarning::ins()->showWarningDelay(problem, true);
                endJob(false);
                return false;
            }
        }
        qInfo("currentCutGP==%d", group);
        prepareCard();
        if (!runModeProgram(mode))
            return true;
        // A mark job goes on to its next group only with useOrientationGroup set; groups without
        // marks follow one another regardless.
        if (!jobGoesOn() || (markJob && !layers->useOrientationGroup()))
            return true;
        ++f;
    }
    return true;
}

// The result tells runGroups whether further groups may follow: true after a cut, false after a
// program that runs once per job. runJob ignores it for modes outside the drawing.
bool KCuttingProcess::runModeProgram(const QString &mode)
{
    KCutter *cutter = KCutter::ins();
    if (mode == cutMode) {
        if (cutter->heightFollowMachine()) {
            runHeightFollowCutting();
        } else if (cutter->flyCut()) {
            // The flying cut works every group itself; the after-group rule
            // still ends a stopped job or a single mark group.
            runFlyingCut();
        } else {
            dispatchLayers(-1);
        }
        return true;
    }
    if (mode == trackMode) {
        runTrack();
        // Error measuring covers a single track run, so it is switched off here and the next run
        // starts without it.
        if (cutter->errorMeasure())
            cutter->set_errorMeasure(false);
        return false;
    }
    if (mode == QLatin1String("cutTestModel")) {
        if (cutter->testModelParam() == 0.0) {
            qInfo("请输入有效的长度");
            KWarning::ins()->waitSelect(KWarning::okButton, QStringLiteral("请输入有效的长度"));
        } else {
            cutTestShapes();
        }
        return false;
    }
    if (mode == QLatin1String("checkPointtModel")) {
        checkSupportPoints();
        return false;
    }
    if (mode == QLatin1String("runBorder")) {
        runBorder();
        return false;
    }
    if (mode == QLatin1String("handleCalculatePixelsPerMMTT")) {
        cutMarkFigure();
        return false;
    }
    return true;
}

// Called before each group is worked, so it must bear repetition: the buffer is opened and R sent
// only when none is open, while the axis assignment and jump accelerations are sent again every
// time.
void KCuttingProcess::prepareCard()
{
    KMotionManager *mm = card();
    selectPlatformSystem();
    if (!KCutter::ins()->bufferIsOpen()) {
        KCutter::ins()->karOpenBuffer();
        mm->getResponse(QStringLiteral("R"));
    }
    KLayerParameter *layers = KLayerParameter::ins();
    mm->sendLine(QString::asprintf("G07X%fY%f", layers->jump_lineAccelerate(), layers->jump_arcAccelerate()));
    mm->sendLine(QStringLiteral("G08X0Y0"));
}

// Assigns motors to axes with truncated counts, the same ones scaleX and scaleY divide by;
// changing one side alone would put sizes off. Y goes to the motor of the active platform, but on
// the second platform with gantry_dual_driver set no Y assignment is sent from here.
void KCuttingProcess::selectPlatformSystem()
{
    KMotionManager *mm = card();
    mm->getResponse(QStringLiteral("&1"));
    mm->getResponse(QStringLiteral("#%1->%2X").arg(motorX).arg(wholeCountsOf(motorX)));
    const bool secondPlatform = KDualPlatform::ins()->isPlatform2();
    if (!secondPlatform)
        mm->getResponse(QStringLiteral("#%1->%2Y").arg(motorY).arg(wholeCountsOf(motorY)));
    else if (!KCutter::ins()->gantry_dual_driver())
        mm->getResponse(QStringLiteral("#%1->%2Y").arg(motorSecondY).arg(wholeCountsOf(motorSecondY)));
    mm->getResponse(QStringLiteral("#%1->%2Z").arg(motorZ).arg(wholeCountsOf(motorZ)));
}

// Filters the caller's list in place, keeping its order, and returns false when nothing of the
// current group is left. The copy is needed because the list is cleared before it is refilled.
bool KCuttingProcess::keepCurrentGroup(KEntityList &list) const
{
    const int group = jobGroup();
    const KEntityList copy = list;
    list.clear();
    for (const KEntityPtr &e : copy)
        if (e->groupId() == group)
            list.append(e);
    return !list.isEmpty();
}

// Each segment gives its start point and the last one adds its end, so n segments make n + 1
// vertices and an empty path makes none. Only the last end point is kept, so the segments must
// join up. The third value is the bulge, the tangent of a quarter of the sweep in radians: a half
// circle gives tan(pi/4) = 1, a straight segment 0.
KEntityPtr KCuttingProcess::pathToPolyline(const KCutPath &path)
{
    QList<KPolylineVertex> vertices;
    for (const KCutSegment &segment : path.segments) {
        const QPointF p = segment.startPoint();
        vertices.append({p.x(), p.y(), segment.isArc() ? std::tan(segment.sweep / 4.0) : 0.0});
    }
    if (!path.segments.empty()) {
        const QPointF end = path.segments.back().endPoint();
        vertices.append({end.x(), end.y(), 0.0});
    }
    return KEntityPtr(new KEntityPolyline(vertices));
}

// Points on the edge of the range count as inside, while a range without width or height contains
// nothing. A failure is only logged, so telling the operator is left to the caller.
bool KCuttingProcess::insideCutRange(const QRectF &box)
{
    const QRectF range = KCutter::ins()->cutRange();
    if (range.contains(box.topLeft()) && range.contains(box.bottomRight()))
        return true;
    qInfo("超出切割范围");
    return false;
}
