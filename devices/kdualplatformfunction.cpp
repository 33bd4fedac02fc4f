/*
 * Puts the exchange tables' outputs and flags to rest, copies the chosen table's settings into the
 * working set, reads alarm inputs, and feeds roll material by piece or by hand. The methods here
 * keep their values in KDualPlatform and reach the card through KMotionManager, so what one call
 * leaves there is what the next one finds. rollFunction counts its feeds in processMargin, which
 * initState sets back to 0. rollJog takes the pullHold hold before it moves the roll axis, and
 * rollJogStop gives that hold back.
 */
#include "devices/kdualplatformfunction.h"

#include "devices/exchangeflow.h"
#include "devices/kdualplatform.h"
#include "motion/kiochangedell.h"
#include "motion/kmotionmanager.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"
#include "settings/kmachinesetting.h"
#include "settings/koperatornotice.h"
#include "settings/machinewaits.h"

#include <QMessageBox>
#include <QThread>

#include <initializer_list>

namespace {

constexpr int rollZeroSettleMs = 10; // after the roll axis' set-zero command
constexpr int jogZeroSettleMs = 20;
constexpr double jogStep = 1; // mm, step mode
constexpr double jogLong = 1000; // mm, ended by rollJogStop

// initState and rollFunction both ask this, so the count is reset under the same conditions under
// which it is kept. One missing condition is enough to turn the feed off.
bool rollFeedActive()
{
    KDualPlatform *table = KDualPlatform::ins();
    return KMachineSetting::ins()->currentMachineType() == FilmCuttingMachine && table->useAutomation() &&
        table->usePullingMaterial();
}

void outputsOff(std::initializer_list<int> pins)
{
    for (int pin : pins)
        KMotionManager::ins()->setOutputPinState(pin, false);
}

// With the axis zeroed just before a move, the target of that move is also the length fed. The
// settle time blocks the calling thread.
void zeroRollAxis(int settleMs)
{
    KMotionManager::ins()->getResponse(QStringLiteral("#%1hmz").arg(KDualPlatform::ins()->rollAxsi()));
    machinewaits::sleepMs(settleMs);
}

} // namespace

// rollJogStop compares the held action with this text, so taking, testing and ending the hold must
// use the same constant.
const QString KDualPlatFormFunction::pullHold = QStringLiteral("拉料");

KDualPlatFormFunction *KDualPlatFormFunction::ins()
{
    static KDualPlatFormFunction *instance = onApplicationThread(new KDualPlatFormFunction);
    return instance;
}

void KDualPlatFormFunction::initState()
{
    KDualPlatform *table = KDualPlatform::ins();
    if (cutterCustomer() == CustomerVariant::BexRaPunch) {
        for (int t : {1, 2}) {
            table->releaseMarker(t);
            table->releaseCamera(t);
        }
        table->set_plat1_gratingIsPause(false);
        table->set_plat2_gratingIsPause(false);
    } else {
        table->releaseHead(1);
        table->releaseHead(2);
    }
    // A count left by an interrupted load would shorten the next one: with processNumber 3 and 2
    // left over, the first feed would already ask for unloading.
    if (rollFeedActive())
        table->set_processMargin(0);
}

void KDualPlatFormFunction::autmationInitIo()
{
    if (cutterCustomer() == CustomerVariant::BexRaPunch) {
        outputsOff({0, 1, 5, 6, 7, 13});
        return;
    }
    // The pins of cases 0 and 1 are the notice outputs and currentRunPlatIo that
    // setAutomationParam assigns to the same table; change both places together. Case 2 is the two
    // lists joined, for both tables.
    switch (KDualPlatform::ins()->currentPlat()) {
    case 0:
        outputsOff({0, 5, 6, 8, 9});
        break;
    case 1:
        outputsOff({1, 10, 11, 12, 13});
        break;
    case 2:
        outputsOff({0, 5, 6, 8, 9, 1, 10, 11, 12, 13});
        break;
    default:
        break;
    }
}

void KDualPlatFormFunction::stopDellIo()
{
    if (cutterCustomer() != CustomerVariant::BexRa)
        return;
    KMotionManager *card = KMotionManager::ins();
    // The word is read afresh for each bit, and made unsigned so that the shift brings in zeros. A
    // word of 0x0820 has bits 5 and 11 set: general output 5 and extended output 11 are then
    // switched off, and nothing else.
    auto generalBit = [card](int bit) { return (quint32(card->getOutputState()) >> bit) & 1u; };
    for (int output : {5, 6, 9}) {
        if (generalBit(output))
            card->setOutputPinState(output, false);
    }
    // The machine's wiring: the extended outputs follow bits of the general word.
    for (int output : {11, 12, 13}) {
        if (generalBit(output))
            card->setExOutputPinState(output, false);
    }
}

// The first active input decides: with 12 and 15 both on, the log names 12 alone. An active alarm
// here is logged and answered with false; stopping is left to the caller.
bool KDualPlatFormFunction::otherIoCheck()
{
    KMotionManager *card = KMotionManager::ins();
    switch (cutterCustomer()) {
    case CustomerVariant::Dolvemar:
        if (card->getInputPinState(12)) {
            qInfo("激光器报警");
            return false;
        }
        if (card->getInputPinState(15)) {
            qInfo("漏水报警");
            return false;
        }
        return true;
    case CustomerVariant::BexRaGlassCutting:
        if (card->getInputPinState(12)) {
            qInfo("PLC报警");
            return false;
        }
        return true;
    default:
        return true;
    }
}

void KDualPlatFormFunction::setAutomationParam()
{
    KDualPlatform *t = KDualPlatform::ins();
    const int plat = t->currentPlat();
    // With both tables chosen (2) there is no single set to copy, so the values of the last single
    // table stay in place.
    if (plat != 0 && plat != 1)
        return;
    const bool one = plat == 0;
    t->set_loadX(one ? t->double_loadPosX1() : t->double_loadPosX2());
    t->set_loadY(one ? t->double_loadPosY1() : t->double_loadPosY2());
    t->set_unLoadX(one ? t->double_unloadPosX1() : t->double_unloadPosX2());
    t->set_unLoadY(one ? t->double_unloadPosY1() : t->double_unloadPosY2());
    t->set_cleanX(one ? t->plat1_cleanPX() : t->plat2_cleanPX());
    t->set_cleanY(one ? t->plat1_cleanPY() : t->plat2_cleanPY());
    t->set_brushX(one ? t->plat1_brushPX() : t->plat2_brushPX());
    t->set_brushY(one ? t->plat1_brushPY() : t->plat2_brushPY());
    t->set_clean_speed(one ? t->plat1_clean_speed() : t->plat2_clean_speed());
    t->set_vacuum_Time(one ? t->plat1_vacuum_Time() : t->plat2_vacuum_Time());
    t->set_axisY(one ? 2 : 4);
    // Pin numbers of the table's signals. For table one, 8, 9, 5, 6 and 0 are outputs that
    // autmationInitIo switches off; for table two, 10, 11, 12, 13 and 1.
    t->set_loadNoticeIo(one ? 8 : 10);
    t->set_unloadNoticeIo(one ? 9 : 11);
    t->set_airNoticeIo(one ? 5 : 12);
    t->set_adsorNoticeIo(one ? 6 : 13);
    t->set_loadFinishIo(one ? 3 : 13);
    t->set_unloadFinishIo(one ? 4 : 14);
    t->set_currentRunPlatIo(one ? 0 : 1);
}

bool KDualPlatFormFunction::collectAlarmText(QString &text)
{
    KIoChangeDell *inputs = KIoChangeDell::ins();
    // The order of this list is the order of the texts. Safety door and vacuum active together
    // give "安全门报警真空报警".
    const std::pair<bool, const char *> alarms[] = {
        {inputs->safetyDoorIsPause(), "安全门报警"},     {inputs->vacuumIsPause(), "真空报警"},
        {inputs->gratingIsPause(), "光栅检测报警"},      {inputs->coldWMIsPause(), "冷水机检测报警"},
        {inputs->laserCheckIsPause(), "激光器检测报警"}, {inputs->checkVacuumIsPause(), "真空检测"},
    };
    text.clear();
    for (const auto &alarm : alarms) {
        if (alarm.first)
            text += QString::fromUtf8(alarm.second);
    }
    return !text.isEmpty();
}

void KDualPlatFormFunction::updateGratingPause(int table)
{
    KDualPlatform *t = KDualPlatform::ins();
    // Setting and releasing differ: a held table stays held when the other one is asked about,
    // until a call finds the curtain clear and releases both. That release happens whatever table
    // number is given.
    if (!KIoChangeDell::ins()->gratingIsPause()) {
        t->set_plat1_gratingIsPause(false);
        t->set_plat2_gratingIsPause(false);
    } else if (table == 1) {
        t->set_plat1_gratingIsPause(true);
    } else if (table == 2) {
        t->set_plat2_gratingIsPause(true);
    }
}

bool KDualPlatFormFunction::isGratingPause(int table) const
{
    KDualPlatform *t = KDualPlatform::ins();
    // A number other than 1 or 2 is answered as not held.
    return table == 1 ? t->plat1_gratingIsPause() : table == 2 ? t->plat2_gratingIsPause() : false;
}

bool KDualPlatFormFunction::rollFunction()
{
    if (!rollFeedActive())
        return true;
    // The feed goes on under its flow's ticket in its own name.
    const flowticket::Carry feeding(flowticket::carried().ticket, flowticket::Flow::RollFeed);
    KDualPlatform *table = KDualPlatform::ins();
    const int axis = table->rollAxsi();
    // Zeroed before each piece, so materialWidth is the distance of this feed and does not add to
    // the earlier ones.
    zeroRollAxis(rollZeroSettleMs);
    ExchangeFlow feed;
    feed.moveTo(axis, table->materialWidth());
    KCutterBase *cutter = &cutterSettings();
    while (!feed.arrived(axis) && !cutter->mainThreadStop() && !JobControl::ins().stopRequested())
        QThread::msleep(1);
    // Counted per load: once the load has had its feeds it is unloaded and
    // the next load counts from 0.
    const int margin = table->processMargin() + 1;
    // With processNumber 3 the calls store 1, 2 and 0 and return false, false and true. A
    // processNumber of 1 or less unloads after each feed, and a number lowered in the middle of a
    // load still ends it, because the test is >= and not ==.
    const bool unload = margin >= table->processNumber();
    table->set_processMargin(unload ? 0 : margin);
    return unload;
}

int KDualPlatFormFunction::rollJog()
{
    // A step ends by itself; the long move lasts until the release. The press
    // holds the machine either way until it is let go.
    const bool stepMode = cutterSettings().handleStepEneble();
    JobControl &jobs = JobControl::ins();
    // The hold and the ticket with the look: a stop after it keeps the feed back.
    int take = 0;
    const quint64 ticket = jobs.beginHeldTask(pullHold, &take);
    if (!ticket)
        return 0;
    // Zeroing waits for the hold, so a refused press leaves the axis' zero as it was. It also
    // gives each long pull its full 1000 mm again.
    zeroRollAxis(jogZeroSettleMs);
    // A stop in the settle has ended the pull: nothing moves after it. A
    // step is a feed of the roll, the long move its pull.
    const flowticket::Carry jog(ticket, stepMode ? flowticket::Flow::RollFeed : flowticket::Flow::RollPull);
    jobs.door({QStringLiteral("拉料"), JobControl::Door::Moves, ticket, [stepMode] {
                   KMotionManager::ins()->moveTo(KDualPlatform::ins()->rollAxsi(), stepMode ? jogStep : jogLong);
               }});
    // The hold's number goes back whether or not the door let the move out, so the caller can end
    // its own hold in both cases.
    return take;
}

void KDualPlatFormFunction::rollJogStop()
{
    // A stop has stopped the axis and ended the pull already: nothing more goes out.
    if (cutterSettings().heldAction() != pullHold)
        return;
    // The axis is stopped before the hold ends; the other way round, another action could take the
    // machine while the roll still moves.
    KMotionManager::ins()->stopMoving(KDualPlatform::ins()->rollAxsi());
    JobControl::ins().endHeldAction(pullHold);
}

void KDualPlatFormFunction::rollRotate_90(bool direction)
{
    KDualPlatform::ins()->rotateSelection(direction ? 90.0 : -90.0);
    KOperatorNotice::current()->questionBox(
        QString(), direction ? QStringLiteral("旋转选中90°") : QStringLiteral("旋转选中-90°"),
        QMessageBox::Ok);
}
