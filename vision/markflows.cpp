// Automatic mark location: the camera visits the marks of the current group
// for the cutting thread, or of every group for the vision page, measures
// them (searching the eight neighbours when asked), and the group is fitted.
// What a missed mark or a failed fit leads to is set by the layer settings
// or asked of the operator.

#include "vision/kmodifyfunction.h"

#include "vision/markflow.h"

#include "devices/kdualplatform.h"
#include "editor/editrule.h"
#include "motion/kiochangedell.h"
#include "motion/machinecontrols.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/customervariant.h"
#include "settings/cuttersettings.h"
#include "settings/facadesettings.h"
#include "settings/jobcontrol.h"
#include "settings/klayerparameter.h"
#include "settings/listentry.h"
#include "settings/pooltasks.h"
#include "vision/koutcprojection.h"
#include "vision/kvisionview.h"
#include "vision/marklists.h"
#include "vision/measureresults.h"

#include <QThread>

#include <cmath>

using markflow::Wait;
using markflow::waitForHead;

namespace {

constexpr int movePollMs = 20;
constexpr int manualPollMs = 10;
constexpr int neighbourSettleMs = 100; // the all-groups flow, after a neighbour move
constexpr int settleExtraMs = 10;
constexpr double arrivedWithin = 0.1; // mm, |dx| + |dy|
constexpr int imageCentreType = 3;

const QString breakWord = QStringLiteral("break");
const QString continueWord = QStringLiteral("continue");
const QString returnWord = QStringLiteral("return");

// The nine-cell search, in units of searchLength: the eight neighbours, then
// back to the expected place.
constexpr int neighbours[9][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {0, 0}};

bool stopRequested()
{
    return JobControl::ins().stopRequested();
}

enum class Measured { Found, NotFound, Stopped };

// The head at rest on the card's last poll, X and the working table's Y:
// arrival within arrivedWithin still leaves the last of the move, and a
// frame grabbed then is not where the position read with it says the head
// stands. Bounded by the delivery time, as the arrival is; false on a stop.
bool waitForRest()
{
    KMotionManager *mm = KMotionManager::ins();
    const int yMotor = KDualPlatform::ins()->isPlatform2() ? 4 : 2;
    const qint64 limitMs = qint64(KLayerParameter::ins()->deliveryTime()) * 1000;
    for (qint64 waitedMs = 0; waitedMs <= limitMs; waitedMs += movePollMs) {
        if (stopRequested())
            return false;
        const QList<int> state = mm->motorState();
        if ((entryOf(state, 1) & markflow::inPositionBit) && (entryOf(state, yMotor) & markflow::inPositionBit))
            return true;
        QThread::msleep(movePollMs);
    }
    return !stopRequested();
}

// One mark measured where the camera stands, then, while it is not found and
// the search is on, at the eight neighbours of p and back at p.
// allGroups: the all-groups flow's habits (a settle after each neighbour
// move, no log line when a stop ends the search).
Measured measureMark(int mark, const QPointF &p, bool allGroups)
{
    KModifyFunction *modify = KModifyFunction::ins();
    KVisionView *view = KVisionView::ins();
    KMotionManager *mm = KMotionManager::ins();
    QThread::msleep(ulong(view->identifyWaitTime() + settleExtraMs));
    const int group = facadeSettings().currentCutGP();
    const bool search = view->useLengthSearch();
    const double step = view->searchLength(); // mm
    const int tries = search ? 9 : 1;
    for (int i = 0; i < tries; ++i) {
        if (!waitForRest())
            return Measured::Stopped;
        const bool found = modify->identifyAt(mark, group, false);
        view->set_typeIndex(modify->lastVisionType());
        if (stopRequested())
            return Measured::Stopped;
        if (found)
            return Measured::Found;
        if (!search)
            break;
        const QPointF next = p + QPointF(neighbours[i][0] * step, neighbours[i][1] * step);
        mm->moveToXY(next);
        const Wait w = waitForHead(next, {true, false, true});
        if (w == Wait::Stopped) {
            if (!allGroups)
                qInfo("九宫格等待移到mark点未到位退出");
            return Measured::Stopped;
        }
        if (allGroups && w == Wait::Arrived)
            QThread::msleep(neighbourSettleMs);
    }
    return Measured::NotFound;
}

enum class Answer { Again, Skip, Manual, Stopped };

Answer askAboutMissedMark()
{
    KWarning *warning = KWarning::ins();
    warning->contryBuzzerDelay_SecondTime();
    const int pressed = warning->waitSelectCustomBox(QStringLiteral("识别失败,确定重新识别吗？"), QStringLiteral("确定"),
                                                     QStringLiteral("跳过"), QStringLiteral("手动"));
    // A stop while the box was open ends the flow, whatever the answer.
    if (stopRequested())
        return Answer::Stopped;
    if (pressed == KWarning::okButton)
        return Answer::Again;
    if (pressed == KWarning::helpButton)
        return Answer::Manual;
    return Answer::Skip;
}

enum class Manual { Again, Ended, PressedEnd };

bool locationEnds(const KCutterBase *cutter)
{
    return stopRequested() || !KVisionView::ins()->isAutoMarkLoc() || cutter->mainThreadStop();
}

Manual waitForResume(bool punch)
{
    KCutterBase *cutter = &cutterSettings();
    for (;;) {
        if (locationEnds(cutter))
            return Manual::Ended;
        if (punch) {
            const KDualPlatform *table = KDualPlatform::ins();
            const KIoChangeDell *inputs = KIoChangeDell::ins();
            if ((inputs->pin3_longEnter() && table->plat1_cameraWork()) ||
                (inputs->pin4_longEnter() && table->plat2_cameraWork()))
                return Manual::PressedEnd;
        }
        if (!cutter->isPaused())
            return Manual::Again;
        QThread::msleep(manualPollMs);
    }
}

// The operator centres the mark by hand while the job is held: meanwhile the
// hand moves (jogs and Z steps) are the operator's. Resuming measures it
// again where the head comes to rest. A stop, the end of the location or of
// the program ends the wait; so does, for the marking edition, a long press
// of the start input of the table whose camera works.
Manual waitForHandAlignment(bool punch)
{
    KCutterBase *cutter = &cutterSettings();
    cutter->set_isPaused(true);
    KVisionView::ins()->set_typeIndex(imageCentreType);
    cutter->set_handAlignment(true);
    const Manual end = waitForResume(punch);
    cutter->set_handAlignment(false);
    if (end != Manual::Again)
        return end;
    // A jog still held, or a move still travelling, would be measured on the way.
    while (JobControl::ins().handMoveUnderway()) {
        if (locationEnds(cutter))
            return Manual::Ended;
        QThread::msleep(manualPollMs);
    }
    return Manual::Again;
}

// Where the group with id `group` starts in the flat mark lists; its position
// in groupN; -1 when no group has that id.
int findGroup(const MarkLists &marks, int group, int &firstMark)
{
    firstMark = 0;
    for (int l = 0; l < marks.groupN.size(); ++l) {
        if (marks.groupN.at(l) == group)
            return l;
        firstMark += entryOf(marks.markGroupN, l, 0);
    }
    return -1;
}

// The current-group flow; runs on a pool thread while the cutting thread waits.
QString locateCurrentGroup()
{
    KAddNewFunctionBase &facade = facadeSettings();
    KModifyFunction *modify = KModifyFunction::ins();
    KVisionView *view = KVisionView::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    if (!MachineControls::ins().moveSafeHeightZ()) {
        qInfo("识别前未移到安全高度退出");
        return returnWord;
    }
    const MarkLists marks = MarkStore::ins().markSnapshot();
    if (marks.theoryNew.size() != marks.actualNew.size()) {
        qWarning("实际值与理论值个数不一致，自动识别失败，请正确添加mark点");
        return returnWord;
    }
    int first = 0;
    const int ordinal = findGroup(marks, facade.currentCutGP(), first);
    if (ordinal < 0)
        return breakWord;
    const int count = entryOf(marks.markGroupN, ordinal, 0);
    for (int k = 0; k < count; ++k) {
        const int t = first + k;
        QPointF p; // mm, where the camera is to see the mark
        bool move = true;
        for (;;) {
            view->set_markIndex(t);
            if (move) {
                p = modify->markCameraPosition(ordinal, t);
                KModifyFunction::ins()->setIdentifyParame(t);
                qInfo(" 移到目的坐标==(%.4f, %.4f)", p.x(), p.y());
                KMotionManager::ins()->moveToXY(p);
                const Wait w = waitForHead(p, {true, true, false});
                if (w == Wait::Stopped) {
                    qInfo("等待移到mark点未到位退出");
                    return returnWord;
                }
                if (w == Wait::Unlocated) {
                    qInfo("未自动定位退出");
                    return returnWord;
                }
            }
            if (k == 0 && !MachineControls::ins().moveClearPosion()) {
                qInfo("未移到清晰高度退出");
                return returnWord;
            }
            const Measured m = measureMark(t, p, false);
            if (m == Measured::Stopped)
                return returnWord;
            if (m == Measured::Found) {
                if (view->isAutoMarkLoc())
                    break;
                qInfo("不自动识别退出");
                return continueWord;
            }
            if (layers->notPrompting()) {
                if (layers->finishNow())
                    return returnWord;
                qInfo("识别失败，跳到下一组");
                return continueWord;
            }
            const Answer answer = askAboutMissedMark();
            if (answer == Answer::Stopped)
                return returnWord;
            if (answer == Answer::Skip) {
                qInfo("按跳过");
                return continueWord;
            }
            // An unmeasured mark must not be fitted: the program's end while
            // the operator aligns by hand ends the job.
            if (answer == Answer::Manual && waitForHandAlignment(false) != Manual::Again) {
                qInfo("暂停过程收到停止或者不自动识别退出");
                return returnWord;
            }
            move = false;
        }
    }
    return breakWord;
}

// The end of the all-groups flow: the location is over; failed tells the
// page (and the marking edition's table) that not every group was placed.
void endLocation(bool failed, bool restoreType)
{
    KVisionView *view = KVisionView::ins();
    if (failed)
        view->set_isAutoMarkLocFail(true);
    view->set_isAutoMarkLoc(false);
    if (restoreType)
        view->set_typeIndex(KModifyFunction::ins()->lastVisionType());
}

enum class GroupEnd { Measured, Skipped, Ended, EndedKeepType };

// The marks of the group at position `ordinal` (first flat index `first`)
// measured one after the other, for the all-groups flow.
GroupEnd measureGroup(int ordinal, int first, int count)
{
    KModifyFunction *modify = KModifyFunction::ins();
    KVisionView *view = KVisionView::ins();
    KCutterBase *cutter = &cutterSettings();
    const KLayerParameter *layers = KLayerParameter::ins();
    const bool punch = cutterCustomer() == CustomerVariant::BexRaPunch;
    for (int k = 0; k < count; ++k) {
        const int t = first + k;
        QPointF p;
        bool move = true;
        for (;;) {
            if (view->isAutoMarkLocFail())
                view->set_isAutoMarkLocFail(false);
            view->set_markIndex(t);
            if (move) {
                p = modify->markCameraPosition(ordinal, t);
                KModifyFunction::ins()->setIdentifyParame(t);
                if (!punch)
                    qInfo(" 移到目的坐标==(%.4f, %.4f)", p.x(), p.y());
                KMotionManager::ins()->moveToXY(p);
                const Wait w = waitForHead(p, {true, true, true});
                if (w == Wait::Stopped || w == Wait::Unlocated)
                    return GroupEnd::Ended;
            }
            if (k == 0 && !punch)
                MachineControls::ins().autoIdentifyMoveClearPosion();
            const Measured m = measureMark(t, p, true);
            if (m == Measured::Stopped)
                return GroupEnd::Ended;
            if (m == Measured::Found) {
                if (!view->isAutoMarkLoc())
                    return GroupEnd::Ended;
                break;
            }
            if (layers->notPrompting()) {
                if (layers->finishNow())
                    return GroupEnd::Ended;
                view->set_isAutoMarkLocFail(true);
                qInfo("识别失败，跳到下一组");
                return GroupEnd::Skipped;
            }
            const Answer answer = askAboutMissedMark();
            if (answer == Answer::Stopped)
                return GroupEnd::Ended;
            if (answer == Answer::Skip) {
                view->set_isAutoMarkLocFail(true);
                qInfo("按跳过");
                return GroupEnd::Skipped;
            }
            if (answer == Answer::Manual) {
                const Manual hand = waitForHandAlignment(punch);
                if (hand != Manual::Again) {
                    cutter->set_isPaused(false);
                    if (!punch)
                        KDualPlatform::ins()->set_isRunning(false);
                    return hand == Manual::PressedEnd ? GroupEnd::EndedKeepType : GroupEnd::Ended;
                }
            }
            move = false;
        }
    }
    return GroupEnd::Measured;
}

// The all-groups flow, on a pool thread.
void locateAllGroups()
{
    KAddNewFunctionBase &facade = facadeSettings();
    KModifyFunction *modify = KModifyFunction::ins();
    KVisionView *view = KVisionView::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    view->set_isAutoMarkLoc(true);
    const MarkLists marks = MarkStore::ins().markSnapshot();
    if (marks.theoryNew.isEmpty()) {
        // The drawing has no marks, or lost them since the start: the table's
        // steps log only the failure.
        qInfo("没有mark点，自动识别失败");
        endLocation(true, false);
        return;
    }
    if (cutterCustomer() != CustomerVariant::BexRaPunch)
        MachineControls::ins().moveSafeHeightZ();
    KOutCProjection::ins()->clearJection();
    modify->set_lastVisionType(view->typeIndex());

    int first = 0;
    for (int l = 0; l < marks.markGroupN.size(); ++l) {
        const int count = marks.markGroupN.at(l);
        facade.set_currentCutGP(entryOf(marks.groupN, l, 0));
        for (;;) {
            const GroupEnd end = measureGroup(l, first, count);
            if (end == GroupEnd::Ended || end == GroupEnd::EndedKeepType) {
                endLocation(true, end == GroupEnd::Ended);
                return;
            }
            if (view->isAutoMarkLocFail())
                break;
            const int group = facade.currentCutGP();
            qInfo("组号%d全部识别完成", group);
            if (modify->currentGroupcalTransForm())
                break;
            if (layers->calculationNotPrompting()) {
                if (layers->calculationReturn()) {
                    qInfo("%d组计算失败退出", group);
                    endLocation(true, false);
                    return;
                }
                qInfo("%d移到下一组", group);
                break;
            }
            KWarning *warning = KWarning::ins();
            warning->contryBuzzerDelay_SecondTime();
            const int pressed = warning->waitSelectCustomBox(QStringLiteral("计算失败，是否重新识别"),
                                                             QStringLiteral("yes"), QStringLiteral("no"),
                                                             QStringLiteral("next"));
            // A stop while the box was open ends the flow as a stop ends it.
            if (stopRequested()) {
                endLocation(true, true);
                return;
            }
            if (pressed == KWarning::okButton)
                continue;
            if (pressed == KWarning::cancelButton) {
                endLocation(true, true);
                return;
            }
            break;
        }
        first += count;
    }
    endLocation(false, true);
}

} // namespace

Wait markflow::waitForHead(const QPointF &target, Rules rules)
{
    KMotionManager *mm = KMotionManager::ins();
    KCutterBase *cutter = &cutterSettings();
    const qint64 limitMs = qint64(KLayerParameter::ins()->deliveryTime()) * 1000;
    qint64 waitedMs = 0;
    bool timedOut = false;
    for (;;) {
        QThread::msleep(movePollMs);
        if (rules.stopEnds && stopRequested())
            return Wait::Stopped;
        if (rules.unlocatedEnds && !KVisionView::ins()->isAutoMarkLoc())
            return Wait::Unlocated;
        if (rules.programEndEnds && cutter->mainThreadStop())
            return Wait::ProgramEnds;
        if (std::fabs(mm->currentX() - target.x()) + std::fabs(mm->currentY() - target.y()) < arrivedWithin)
            return Wait::Arrived;
        waitedMs += movePollMs;
        if (!timedOut && waitedMs > limitMs) {
            timedOut = true;
            JobControl::ins().stop();
            qInfo("1轴 #1V结果%s", qUtf8Printable(mm->getResponse(QStringLiteral("#1V"))));
            qInfo("2轴 #2V结果%s", qUtf8Printable(mm->getResponse(QStringLiteral("#2V"))));
            emit KWarning::ins()->notifyBoxYes(QStringLiteral("轴超时未到位，请先查看打印信息，排查电机"));
        }
    }
}

QString KModifyFunction::autoexecAutoMarkLoc()
{
    KVisionView *view = KVisionView::ins();
    set_lastVisionType(view->typeIndex());
    QString word;
    {
        // The job's positioning carries the job's ticket to the pool.
        flowticket::Carry positioning(flowticket::carried().ticket, flowticket::Flow::JobPositioning);
        settingsstore::runPooledAndWait([&word] { word = locateCurrentGroup(); });
    }
    view->set_typeIndex(lastVisionType());
    return word;
}

void KModifyFunction::execAutoMarkLoc()
{
    KVisionView *view = KVisionView::ins();
    KCutterBase *cutter = &cutterSettings();
    // The job's own location would race this one for the head and the lists;
    // a stopped job's thread may still be closing, its stop request in force.
    if (cutter->isRunning() || JobControl::ins().jobThreadRunning()) {
        qInfo("加工中，不允许自动识别");
        view->set_isAutoMarkLocFail(true);
        return;
    }
    {
        // The identification's own: the last measurement's results and traces go.
        const editrule::ProgramEdit own;
        MeasureResults::ins().clearErrorMeasurResual();
    }
    const MarkLists marks = MarkStore::ins().markSnapshot();
    if (marks.theoryNew.size() != marks.actualNew.size()) {
        qInfo("实际值与理论值个数不一致，自动识别失败，请正确添加mark点");
        view->set_isAutoMarkLocFail(true);
        return;
    }
    // Accepted now, unless the camera's raise before it was (its ticket goes on).
    const quint64 ticket = JobControl::ins().flowTicket();
    // A stop since the ticket keeps its request: the location ends, failed.
    if (!JobControl::ins().clearStopRequest(ticket)) {
        view->set_isAutoMarkLocFail(true);
        return;
    }
    // Set before the task starts, so that whoever waits for the location to
    // end never finds the flag still clear from before it began.
    view->set_isAutoMarkLocFail(false);
    view->set_isAutoMarkLoc(true);
    flowticket::Carry identification(ticket, flowticket::Flow::Identification);
    settingsstore::startPooled(locateAllGroups);
}
