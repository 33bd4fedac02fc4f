/*
 * Turns the hex text a serial touch panel sends into machine actions, and sends the machine's
 * state back to the panel. Incoming batches collect in m_pending, whole frames are cut out as key
 * texts, and key_function looks each one up and acts under the ticket of its batch. Continuous
 * jogs are remembered per axis, so that a release, a damaged frame or a lost link stops only what
 * the panel started. In the other direction a background loop emits a signal periodically, and the
 * queued slot writes the frames in the panel's own thread. link must tie port and panel together
 * before keys arrive.
 */
#include "ktouchscreenprocess.h"

#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "devices/klaseralltyep.h"
#include "devices/kserialport.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"

#include <QDebug>
#include <QTextCodec>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QByteArray header = QByteArrayLiteral("\x5A\xA5");
constexpr int headerBytes = 3; // 5A A5 and the length
constexpr int leastLength = 3; // command and address

// What a key does.
enum class Action {
    StepLength,
    JogXPlus,
    StopX,
    JogXMinus,
    JogYPlus,
    StopY,
    JogYMinus,
    StepMode,
    ContinuousMode,
    Laser,
    Home,
    Start,
    Stop,
    FixedPoint,
    ZUp,
    ZDown,
    LabelOnly,
};

// text is lower-case hex, as QByteArray::toHex writes it; a key entered in upper case would not
// match. label is only logged.
struct Key
{
    const char *text;
    const char *label;
    Action action;
};

// The first nine keys are matched by address and word count alone, the
// others by their whole text.
const Key keys[] = {
    {"000802", "步长", Action::StepLength},
    {"000901", "X1右按下", Action::JogXPlus},
    {"000a01", "X1右松开", Action::StopX},
    {"000b01", "X1左按下", Action::JogXMinus},
    {"000c01", "X1左松开", Action::StopX},
    {"000d01", "Y1上按下", Action::JogYPlus},
    {"000e01", "Y1上松开", Action::StopY},
    {"000f01", "Y1下按下", Action::JogYMinus},
    {"001001", "Y1下松开", Action::StopY},
    {"0011010000", "步进", Action::StepMode},
    {"0011010001", "连续移动", Action::ContinuousMode},
    {"0000010000", "激光", Action::Laser},
    {"0000010001", "原点", Action::Home},
    {"0000010002", "开始", Action::Start},
    {"0000010003", "停止", Action::Stop},
    {"0000010004", "定点", Action::FixedPoint},
    {"0000010005", "Z1上松开", Action::ZUp},
    {"0000010006", "Z1下松开", Action::ZDown},
    {"0000010020", "保存", Action::LabelOnly},
    {"0000010021", "参数导入", Action::LabelOnly},
    {"0000010022", "参数导出", Action::LabelOnly},
};
// Must equal the number of rows at the top of keys that match by prefix: a row added there without
// raising it pushes the last of them into whole-text matching.
constexpr int prefixKeys = 9;
constexpr int prefixLength = 6;

const Key *findKey(const QString &text)
{
    // "000802000003e8" matches the first row through its six leading digits, whatever value
    // follows, while "0000010003" must agree to the last digit.
    for (int i = 0; i < int(std::size(keys)); ++i) {
        const QLatin1String key(keys[i].text);
        if (i < prefixKeys ? text.left(prefixLength) == key : text == key)
            return &keys[i];
    }
    return nullptr;
}

void logTouchScreen(const QString &text)
{
    qInfo().noquote() << text;
}

// The variable frames: "5aa5", length, "82", address, data.
QString variableFrame(const char *lengthAndAddress, double mm)
{
    // The length byte 07 in these frames counts the command, two address bytes and the four value
    // bytes.
    return QLatin1String("5aa5") + QLatin1String(lengthAndAddress) + KTouchScreenProcess::micrometreWords(mm);
}

// text encoded, cut before the first character whose bytes pass limit.
QByteArray encodeWithin(QTextCodec *codec, const QString &text, int limit)
{
    QByteArray bytes = codec->fromUnicode(text);
    if (bytes.size() <= limit)
        return bytes;
    bytes.clear();
    for (int i = 0; i < text.size();) {
        // A surrogate pair is encoded as one character, so that the cut cannot fall between its
        // halves.
        const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray one = codec->fromUnicode(text.mid(i, n));
        if (bytes.size() + one.size() > limit)
            break;
        bytes += one;
        i += n;
    }
    return bytes;
}

} // namespace

// Names the panel's hold on the machine. The hold is begun and ended under this same text, and the
// jogs pass it along as well.
const QString KTouchScreenProcess::jogHold = QStringLiteral("触摸屏点动");

KTouchScreenProcess::KTouchScreenProcess(QObject *parent)
    : KTouchScreenProcessBase(parent)
{
    // Runs while part of a frame waits for its rest; functions starts and stops it.
    m_splitTimer.setSingleShot(true);
    m_splitTimer.setInterval(splitWaitMs);
    connect(&m_splitTimer, &QTimer::timeout, this, [this] { dropPending("触摸屏数据帧不完整，已丢弃"); });
}

KTouchScreenProcess::~KTouchScreenProcess()
{
    // Has to come before the wait: the loop runs as long as the flag is set, and waitAll would not
    // return.
    set_connectSuc(false);
    // The loop holds this object; it sees the flag within one period.
    m_loopTasks.waitAll();
}

KTouchScreenProcess *KTouchScreenProcess::ins()
{
    static KTouchScreenProcess *instance = onApplicationThread(new KTouchScreenProcess);
    return instance;
}

void KTouchScreenProcess::link(KSerialPort *port, KTouchScreenProcess *panel)
{
    port->setPanel(panel);
    panel->m_port = port;
    connect(port, &KSerialPort::notifyReadInfo, panel,
            [port, panel](const QString &data) { panel->functions(data.toLatin1(), port->batchTicket()); });
    // The loop emits from its worker thread; the queued connection moves the writing to the
    // panel's thread.
    connect(panel, &KTouchScreenProcess::notifySendCmd, panel, &KTouchScreenProcess::sendRealTimeData,
            Qt::QueuedConnection);
}

KSerialPort *KTouchScreenProcess::port() const
{
    return m_port ? m_port : KSerialPort::ins();
}

QString KTouchScreenProcess::micrometreWords(double mm)
{
    // Cut towards zero, not rounded: 1.5 mm gives 1500 and "000005dc".
    const double um = std::trunc(mm * 1000);
    // Beyond 64 bits the value has no meaning; 0 rather than undefined behaviour.
    const qint64 whole = std::isfinite(um) && std::fabs(um) < 9.2e18 ? qint64(um) : 0;
    // Keeps the low 32 bits, so a negative value goes out in two's complement: -1 mm is -1000,
    // "fffffc18".
    return QStringLiteral("%1").arg(quint32(quint64(whole)), 8, 16, QLatin1Char('0'));
}

QString KTouchScreenProcess::nameFrame(const QString &fileUrl)
{
    // Without a slash lastIndexOf gives -1, and the whole text is the name.
    const QString name = fileUrl.mid(fileUrl.lastIndexOf(QLatin1Char('/')) + 1);
    QTextCodec *codec = QTextCodec::codecForName("GBK");
    const QByteArray bytes = codec ? encodeWithin(codec, name, nameLimitBytes) : name.toLatin1().left(nameLimitBytes);
    // Length 2B is 43: command and address take three bytes, and the 80 zeros are the 40 bytes
    // that blank the name.
    if (bytes.isEmpty())
        return QStringLiteral("5aa52B820015") + QString(80, QLatin1Char('0'));
    // Adds the command and two address bytes: a five-byte name gives "08". Two digits hold the
    // length only while the name stays within 252 bytes.
    const QString length = QStringLiteral("%1").arg(bytes.size() + 3, 2, 16, QLatin1Char('0'));
    return QLatin1String("5aa5") + length + QLatin1String("820015") + QString::fromLatin1(bytes.toHex());
}

// Takes one batch of hex text, which may hold several frames, a part of one or stray bytes. What
// is incomplete stays in m_pending for the next call. A ticket of 0 means the batch brought none,
// and the current stop count plus one is used.
void KTouchScreenProcess::functions(const QByteArray &keyInfo, quint64 ticket)
{
    if (!cutterSettings().existTouchScreen())
        return;
    if (!ticket)
        ticket = JobControl::ins().stopCount() + 1;
    // A frame split over two batches was pressed when its first part came.
    if (!m_pending.isEmpty())
        ticket = std::min(ticket, m_pendingTicket);
    m_pending += QByteArray::fromHex(keyInfo.trimmed());
    QStringList found;
    bool malformed = false;
    for (;;) {
        const int at = m_pending.indexOf(header);
        if (at < 0) {
            // A lone 5A at the end may be the first half of a header.
            const bool keepLast = m_pending.endsWith('\x5A');
            // A 5A alone is no error yet, but 00 5A is: the 00 belongs to no frame.
            malformed |= m_pending.size() > (keepLast ? 1 : 0);
            m_pending = keepLast ? QByteArray("\x5A") : QByteArray();
            break;
        }
        if (at > 0) {
            malformed = true;
            m_pending.remove(0, at);
        }
        if (m_pending.size() < headerBytes)
            break;
        const int length = quint8(m_pending.at(2));
        // Such a length cannot even cover the address. Dropping the header is what lets the loop
        // move on; otherwise it would find the same one again.
        if (length < leastLength) {
            malformed = true;
            m_pending.remove(0, header.size());
            continue;
        }
        // The length is one byte, so at most 258 bytes are awaited before a frame is complete.
        if (m_pending.size() < headerBytes + length)
            break;
        // Address, word count and words, after the command.
        found.append(QString::fromLatin1(m_pending.mid(headerBytes + 1, length - 1).toHex()));
        m_pending.remove(0, headerBytes + length);
    }
    // A timer already running is not restarted, so bytes trickling in cannot put off the drop. A
    // lone 5A does not start it.
    if (m_pending.isEmpty() || m_pending == QByteArray("\x5A"))
        m_splitTimer.stop();
    else if (!m_splitTimer.isActive())
        m_splitTimer.start();
    if (malformed) {
        logTouchScreen(QStringLiteral("触摸屏数据帧格式错误，已丢弃"));
        // The lost bytes may have been the release of a jog key, so the axes are stopped. This
        // comes before the keys are carried out, so that a press found in the same batch is not
        // cancelled by it.
        stopPanelJogs();
    }
    m_pendingTicket = ticket;
    key_function(found, ticket);
}

// Reached when the rest of a frame did not come in time. As with a malformed frame, the missing
// part may have been a release, so the panel's jogs end.
void KTouchScreenProcess::dropPending(const char *why)
{
    m_pending.clear();
    logTouchScreen(QString::fromUtf8(why));
    stopPanelJogs();
}

void KTouchScreenProcess::key_function(const QStringList &cmd, quint64 ticket)
{
    KCutterBase *cutter = &cutterSettings();
    for (const QString &text : cmd) {
        const Key *key = findKey(text);
        if (!key)
            continue;
        logTouchScreen(QString::fromUtf8(key->label));
        // Read again for each key, since an earlier key of the same batch may have changed the
        // mode or the step.
        const bool stepping = cutter->handleStepEneble();
        const double length = stepping ? cutter->handleStepValue() : continuousJogMm;
        // A key is judged as it arrived: what it sends, and the look of a flow
        // it begins, carry its batch's ticket.
        flowticket::Carry read(ticket ? ticket : JobControl::ins().stopCount() + 1,
                               flowticket::Flow::TouchPanelKey);
        switch (key->action) {
        case Action::StepLength: stepLength(text); break;
        case Action::JogXPlus: jog(1, length, cutter->xJogReverse()); break;
        case Action::JogXMinus: jog(1, -length, cutter->xJogReverse()); break;
        case Action::JogYPlus: jog(2, length, cutter->yJogReverse()); break;
        case Action::JogYMinus: jog(2, -length, cutter->yJogReverse()); break;
        case Action::StopX: releaseJog(1); break;
        case Action::StopY: releaseJog(2); break;
        case Action::StepMode: cutter->set_handleStepEneble(true); break;
        case Action::ContinuousMode: cutter->set_handleStepEneble(false); break;
        case Action::Laser: laserKey(); break;
        case Action::Home:
            // The key works as a toggle: pressed during homing it ends the search.
            if (KMotionManager::ins()->homing())
                JobControl::ins().stopSearchHome();
            else
                JobControl::ins().searchHome();
            break;
        case Action::Start:
            if (!cutter->isRunning() && !KDualPlatform::ins()->isRunning())
                JobControl::ins().begineCut();
            break;
        case Action::Stop: JobControl::ins().stop(); break;
        case Action::FixedPoint: MachineControls::ins().moveToFixedPoint(1, 2); break;
        case Action::ZUp: stepZ(true); break;
        case Action::ZDown: stepZ(false); break;
        case Action::LabelOnly: break;
        }
    }
}

void KTouchScreenProcess::stepLength(const QString &key)
{
    bool ok = false;
    const QString digits = key.mid(prefixLength, 8);
    // Read as signed, so a value with the top bit set turns negative and is refused below:
    // "000003e8" is 1 mm, "ffffffff" is -0.001 mm.
    const qint32 count = qint32(digits.toUInt(&ok, 16));
    const double mm = count / 1000.0;
    KCutterBase *cutter = &cutterSettings();
    // The prefix match lets a frame with too few data words through to here; the digit count
    // catches it. A refused value leaves the old step in force.
    if (!ok || digits.size() != 8 || mm <= 0 || mm > largestStepMm) {
        logTouchScreen(QStringLiteral("触摸屏步长 %1 不在 (0, %2] mm 内，仍为 %3 mm")
                   .arg(ok ? QString::number(mm) : digits)
                   .arg(largestStepMm)
                   .arg(cutter->handleStepValue()));
        return;
    }
    cutter->set_handleStepValue(mm);
    logTouchScreen(QStringLiteral("value==%1").arg(mm));
}

// Clears the jog marks when the stop count has moved since the last look. Without this a late
// release would call stopMoving on an axis that a newer job may be using. Call it before reading
// or setting m_jogging, whose indices 1 and 2 are the axis numbers.
void KTouchScreenProcess::forgetWhatAStopEnded()
{
    const quint64 stops = JobControl::ins().stopCount();
    if (std::exchange(m_stopsSeen, stops) != stops)
        m_jogging[1] = m_jogging[2] = false;
}

void KTouchScreenProcess::jog(int axis, double length, bool reverse)
{
    forgetWhatAStopEnded();
    JobControl &jobs = JobControl::ins();
    const int direct = reverse ? -1 : 1;
    // A step takes no hold and sets no mark, so the release of the key finds nothing to stop.
    if (cutterSettings().handleStepEneble()) {
        jobs.jogHandleStep(length, direct, axis, jogHold);
        return;
    }
    // Held until its release, so that its stop never reaches a job started
    // meanwhile; only an accepted press is stopped later.
    if (!jobs.beginHeldJog(jogHold))
        return;
    // Both axes share one hold. If Y is refused while X still jogs, the hold stays for X.
    if (jobs.jogHandleStep(length, direct, axis, jogHold))
        m_jogging[axis] = true;
    else
        endJogHoldUnlessJogging();
}

void KTouchScreenProcess::releaseJog(int axis)
{
    // A step ends by itself; only a continuous jog the panel started, and a
    // stop has not ended, is stopped.
    forgetWhatAStopEnded();
    if (!m_jogging[axis])
        return;
    // Cleared before the hold is looked at, because endJogHoldUnlessJogging decides by these
    // marks.
    m_jogging[axis] = false;
    KMotionManager::ins()->stopMoving(axis);
    endJogHoldUnlessJogging();
}

void KTouchScreenProcess::stopPanelJogs()
{
    forgetWhatAStopEnded();
    for (int axis : {1, 2}) {
        if (m_jogging[axis]) {
            m_jogging[axis] = false;
            KMotionManager::ins()->stopMoving(axis);
        }
    }
    endJogHoldUnlessJogging();
}

void KTouchScreenProcess::endJogHoldUnlessJogging()
{
    if (!m_jogging[1] && !m_jogging[2])
        JobControl::ins().endHeldAction(jogHold);
}

// Moves Z by one step of the set length, in continuous mode too. Up is the negative direction:
// with a step of 0.5 mm the key sends -0.5, and the reversal setting applies only without a height
// controller.
void KTouchScreenProcess::stepZ(bool up)
{
    KCutterBase *cutter = &cutterSettings();
    const double step = std::fabs(cutter->handleStepValue());
    if (cutter->existHeightControl()) {
        KHeightController *hc = KHeightController::ins();
        hc->moveStep(up ? -step : step, hc->jumpSpeed());
    } else {
        JobControl::ins().jogHandleStep(up ? -step : step, cutter->zJogReverse() ? -1 : 1, 3, jogHold);
    }
}

void KTouchScreenProcess::laserKey()
{
    KCutterBase *cutter = &cutterSettings();
    // Switching off always goes; switching on only where the laser page's
    // shot may: the machine idle and an operator with rights logged in.
    if (!KLaserAllTyep::ins()->laserIsOpen()) {
        if (cutter->isRunning() || KDualPlatform::ins()->isRunning()) {
            logTouchScreen(QStringLiteral("触摸屏：加工运行中，不允许出光"));
            return;
        }
        if (cutter->userPermission() <= 0) {
            logTouchScreen(QStringLiteral("触摸屏：当前用户无权限出光"));
            return;
        }
    }
    JobControl::ins().laserShort();
}

// Marks the link as up and makes sure exactly one sending loop runs. The flag is set before
// m_loopRunning is tested, so that a loop about to end either sees the new link or leaves the
// start to this call.
void KTouchScreenProcess::linkInitParmeter()
{
    set_connectSuc(true);
    if (m_loopRunning.exchange(true))
        return;
    m_loopTasks.start([this] {
        for (;;) {
            while (connectSuc()) {
                // Sleeps first, so the first frames go out one period after linking, and one more
                // signal may follow after endLink has cleared the flag.
                QThread::msleep(sendPeriodMs);
                emit notifySendCmd();
            }
            // Must be cleared before connectSuc is read again. In the reverse order a link made in
            // between would find a loop still marked as running, and nothing would be sent.
            m_loopRunning = false;
            // A new link that came while the loop was ending found it still running.
            if (!connectSuc() || m_loopRunning.exchange(true))
                return;
        }
    });
}

// Does not wait for the loop, which ends by itself. The jogs are stopped here because no release
// can arrive over a closed link.
void KTouchScreenProcess::endLink()
{
    set_connectSuc(false);
    stopPanelJogs();
}

// Sends the whole state each period, changed or not, so a panel that missed a frame catches up
// with the next round.
void KTouchScreenProcess::sendRealTimeData()
{
    KSerialPort *serial = port();
    KCutterBase *cutter = &cutterSettings();
    KDualPlatform *table = KDualPlatform::ins();
    KMotionManager *motion = KMotionManager::ins();
    // Writes to the address the two mode keys use, with the same values: 0 for stepping, 1 for
    // continuous.
    serial->portWriteData(cutter->handleStepEneble() ? QStringLiteral("5aa5058200110000")
                                                     : QStringLiteral("5aa5058200110001"));
    serial->portWriteData(variableFrame("07820008", cutter->handleStepValue()));
    // The value takes two words, so the next one starts two addresses on, at 005B; the positions
    // below are spaced likewise.
    serial->portWriteData(variableFrame("07820059", table->fixedPointX()));
    serial->portWriteData(variableFrame("0782005B", table->fixedPointY()));
    serial->portWriteData(variableFrame("07820002", motion->currentX()));
    serial->portWriteData(variableFrame("07820004", motion->currentY()));
    serial->portWriteData(variableFrame("07820006", motion->currentZ()));
    serial->portWriteData(nameFrame(cutter->fileUrl()));
}
