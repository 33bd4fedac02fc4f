/*
 * Cuts the focus test's row of lines on a worker thread and keeps the test's parameters in a JSON
 * file. start takes the machine's hold and hands its ticket to focusDell, which sets up the laser
 * and then sends a move and a cut for each line through the job controller's door. Stops arrive
 * from other threads as the atomic m_stop, which the two wait methods poll between these steps.
 * Once lines have begun, finish puts the laser, buffer and running state back, however the loop
 * ended.
 */
#include "kfocushightdebugpro.h"

#include "devices/editorreset.h"
#include "devices/klaseralltyep.h"
#include "motion/kmotionmanager.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"
#include "settings/jsonfile.h"
#include "settings/klayerparameter.h"

#include <QDebug>

namespace {

const QString focusFile = QStringLiteral("FocusHightDebugPro.json");
const QString workModesKey = QStringLiteral("f_workModle");

} // namespace

const QString KFocusHightDebugPro::hold = QStringLiteral("焦点测试");

KFocusHightDebugPro::KFocusHightDebugPro(QObject *parent)
    : KFocusHightDebugProBase(parent)
{
    // Set before loadSetup, so a missing file, or one without this key, leaves these two modes in
    // place.
    set_f_workModle({QStringLiteral("连续模式"), QStringLiteral("脉冲模式")});
    loadSetup();
    // The job controller's stop and the emergency stop end a running test too.
    // The stop sequence may empty the card's buffer before it ends, so the test stops when it begins.
    connect(&cutterSettings(), &KCutterBase::isCutStopingChanged, this, [this] {
        // Just the change to true counts. The flag is not cleared when the stop sequence ends, but
        // by focusDell when the next test begins.
        if (cutterSettings().isCutStoping())
            m_stop = true;
    }, Qt::DirectConnection);
    JobControl::ins().onStopped(this, [this] { m_stop = true; });
    // Direct, so the flag is set in the emitting thread at once and does not wait for an event
    // loop.
    connect(&cutterSettings(), &KCutterBase::stopFlagChanged, this, [this] {
        if (cutterSettings().stopFlag())
            m_stop = true;
    }, Qt::DirectConnection);
}

KFocusHightDebugPro::~KFocusHightDebugPro()
{
    // The thread's code uses this object, so it is told to stop and given up to 10 s before the
    // members go. Its wait loops look at the flag every 20 ms.
    m_stop = true;
    waitForEnd(10000);
    delete m_thread;
}

KFocusHightDebugPro *KFocusHightDebugPro::ins()
{
    static KFocusHightDebugPro *instance = onApplicationThread(new KFocusHightDebugPro);
    return instance;
}

bool KFocusHightDebugPro::loadSetup()
{
    const jsonfile::ReadResult read = jsonfile::readObject(focusFile);
    if (read.status != jsonfile::ReadStatus::Ok) {
        // A damaged file is moved aside; the defaults stay.
        if (read.status == jsonfile::ReadStatus::Damaged)
            jsonfile::moveAside(focusFile);
        return false;
    }
    readStoredJson(read.object);
    const auto modes = read.object.constFind(workModesKey);
    // The list is stored as one text, "A|B" for the modes A and B, so a mode's name must not
    // contain "|".
    if (modes != read.object.constEnd())
        set_f_workModle(modes->toString().split(QLatin1Char('|')));
    return true;
}

bool KFocusHightDebugPro::saveSetup()
{
    QJsonObject object;
    writeStoredJson(object);
    object.insert(workModesKey, f_workModle().join(QLatin1Char('|')));
    return jsonfile::writeObject(focusFile, object);
}

bool KFocusHightDebugPro::waitForEnd(int timeoutMs)
{
    return !m_thread || m_thread->wait(unsigned(timeoutMs));
}

void KFocusHightDebugPro::start()
{
    if (testRunning())
        return;
    const quint64 ticket = JobControl::ins().beginHeldTask(hold);
    if (!ticket)
        return;
    // The previous thread has finished, as testRunning was false. Its object is kept until now so
    // that testRunning and waitForEnd can still ask it.
    delete m_thread;
    m_thread = QThread::create([this, ticket] {
        focusDell(ticket);
        // Ended here and not in finish, because focusDell can return before it reaches finish and
        // the machine would stay held.
        JobControl::ins().endHeldAction(hold);
    });
    m_thread->start();
}

bool KFocusHightDebugPro::stopRequested() const
{
    return m_stop || cutterSettings().stopFlag();
}

bool KFocusHightDebugPro::waitForBuffer()
{
    KMotionManager *card = KMotionManager::ins();
    // The stop is looked at before the count: a buffer emptied by the stop sequence must not pass
    // for a finished line.
    while (!stopRequested()) {
        if (card->getBufferCount() <= 0)
            return true;
        QThread::msleep(bufferPollMs);
    }
    return false;
}

bool KFocusHightDebugPro::waitWhilePaused() const
{
    while (cutterSettings().isPaused() && !stopRequested())
        QThread::msleep(bufferPollMs);
    return !stopRequested();
}

void KFocusHightDebugPro::focusDell(quint64 ticket)
{
    flowticket::Carry test(ticket, flowticket::Flow::FocusTest);
    // This may wipe out a stop that came after start took the ticket. The emergency stop is
    // therefore read again below, and the door judges the lines by the older ticket.
    m_stop = false;
    if (cutterSettings().stopFlag()) {
        qWarning().noquote() << QStringLiteral("急停中，焦点调试不开始");
        return;
    }
    KMotionManager *card = KMotionManager::ins();
    KCutterBase *cutter = &cutterSettings();
    const double x0 = card->currentX();
    const double y0 = card->currentY();
    // The heights count from the startHight setting, while X and Y count from where the head
    // stands.
    const double z0 = startHight();
    JobControl::ins().karOpenBuffer();
    // The laser first: a set-up that did not reach the laser ends the test
    // before anything moves; the buffer's close drops its line.
    if (KLaserAllTyep::ins()->laserOneSendCmd(f_moPaPlusWidth(), frequency(), duty(),
                                              KLaserAllTyep::ins()->contryLaserPower(), f_moPapower(),
                                              f_workModleInde(), 2) != LaserSetupResult::Sent) {
        qWarning().noquote() << QStringLiteral("焦点调试未开始：激光设置被拒绝");
        card->getResponse(QStringLiteral("SPWM CLOSE"));
        JobControl::ins().karCloseBuffer();
        return;
    }
    card->sendLine(QString::asprintf("G07X%f", lineAcceleration()));
    // Set once the laser has accepted its set-up; the returns above have no running state to undo
    // and so do not call finish.
    cutter->set_isRunning(true);
    for (int i = 0; i < lineCount() && waitWhilePaused(); ++i) {
        // Each line is placed from the start point, not from the line before. With x0 100, y0 50,
        // spacing 2, length 10 and lineType 1, line i = 3 runs from (106, 50) to (106, 60). With
        // startHight 10 and hightLevel 0.5 its Z is 11.5.
        const double across = i * lineSpacing();
        const bool alongY = lineType() == 1;
        const double sx = alongY ? x0 + across : x0;
        const double sy = alongY ? y0 : y0 + across;
        const double ex = alongY ? sx : x0 + lineLength();
        const double ey = alongY ? y0 + lineLength() : sy;
        // A stop of the machine between two lines: nothing more goes out after its axis stop.
        if (!JobControl::ins().door({QStringLiteral("焦点测试移动"), JobControl::Door::Moves, ticket, [&] {
                card->sendLine(QString::asprintf("G06D%f", KLayerParameter::ins()->layerJumpSpeed()));
                card->sendLine(QString::asprintf("G01X%fY%f", sx, sy));
                card->sendLine(QStringLiteral("G04D10"));
                card->sendLine(QString::asprintf("G06D%f", cutter->jogRunSpeed().value(3)));
                card->sendLine(QString::asprintf("G01Z%f", i * hightLevel() + z0));
            }}))
            break;
        // The head must have reached the line's start and height before the cut is sent, and a
        // pause that came during the move holds it here.
        if (!waitForBuffer() || !waitWhilePaused())
            break;
        // The cut goes through the door as one piece, so M1 is not sent without the M2 that closes
        // it.
        if (!JobControl::ins().door({QStringLiteral("焦点测试出光"), JobControl::Door::Moves, ticket, [&] {
                card->sendLine(QStringLiteral("M1"));
                card->sendLine(QString::asprintf("G06D%f", processSpeed()));
                card->sendLine(QString::asprintf("G01X%fY%f", ex, ey));
                card->sendLine(QStringLiteral("M2"));
            }}))
            break;
        // Needed after the last line too: finish closes the buffer, and the cut must have run out
        // of it by then.
        if (!waitForBuffer())
            break;
    }
    finish();
}

void KFocusHightDebugPro::finish()
{
    KCutterBase *cutter = &cutterSettings();
    // A pause it was held by ends with it: the next job does not begin paused.
    cutter->set_isPaused(false);
    cutter->set_isRunning(false);
    KMotionManager::ins()->getResponse(QStringLiteral("SPWM CLOSE"));
    JobControl::ins().karCloseBuffer();
    resetEditorOperation();
}

void KFocusHightDebugPro::stop()
{
    if (!testRunning()) {
        JobControl::ins().operatorActionRefused("焦点测试停止");
        return;
    }
    // Set before the laser and buffer are closed, so the test thread finds the stop at its next
    // look. The thread is not waited for here, and its finish sends the same closing commands
    // again.
    m_stop = true;
    KMotionManager::ins()->getResponse(QStringLiteral("SPWM CLOSE"));
    JobControl::ins().karCloseBuffer();
    if (cutterSettings().isRunning())
        resetEditorOperation();
}
