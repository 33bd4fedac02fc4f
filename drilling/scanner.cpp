/*
 * Turns positions in millimetres into motion-card program text for a galvanometer scanner, and
 * sends setup, laser gate and status commands to the same card. Settings and the card device
 * arrive through setPara, so it has to come before connect. beginProgram then opens the card's
 * buffer; jumps, marks and arcs append texts, and endProgram sends the remainder. Program texts
 * pass through putText, which gathers them in m_packet when packing is on, while command and query
 * bypass the packet. Motion methods share the last position and the pending laser-on flag, so the
 * order of their calls shapes the output.
 */
#include "scanner.h"

#include "logwriter.h"
#include "numtext.h"
#include "otvplatform.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace NS_ORV_OTV2 {

namespace {

const char *const kPacketHeader = "$0006|";
// Signed 16-bit field limits in scanner units. At a scale of 500 units per mm the largest
// coordinate is 32767 / 500 = 65.534 mm.
constexpr long long kUnitMin = -32768;
constexpr long long kUnitMax = 32767;

bool fits16(long long v)
{
    return v >= kUnitMin && v <= kUnitMax;
}

long long clamp16(long long v)
{
    return std::min(kUnitMax, std::max(kUnitMin, v));
}

} // namespace

MCC_ORV_SCANSDG::MCC_ORV_SCANSDG()
{
    // putText appends without checking for a header, so the packet has to hold one from the start.
    restartPacket();
}

MCC_ORV_SCANSDG::~MCC_ORV_SCANSDG() = default;

int MCC_ORV_SCANSDG::command(const char *text)
{
    return m_pMcc ? m_pMcc->sendCommandWithReply(text) : 0;
}

int MCC_ORV_SCANSDG::query(char *reply, int size, const char *text)
{
    // Without a card the reply becomes an empty string, which the callers' parsing can still read.
    if (!m_pMcc) {
        reply[0] = '\0';
        return 0;
    }
    return m_pMcc->sendCommandWithReply(reply, size, text);
}

// Formats a direct command for the card; it does not enter the packet or the text count. Use textf
// for texts that belong to the program.
int MCC_ORV_SCANSDG::commandf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string t = FormatText(format, args);
    va_end(args);
    return command(t.c_str());
}

int MCC_ORV_SCANSDG::textf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string t = FormatText(format, args);
    va_end(args);
    return sendText(t.c_str());
}

// Rounds to the nearest unit, halves away from zero. Infinities and NaN map to huge values that
// fail the 16-bit check, halved so that callers can still subtract positions without overflow.
long long MCC_ORV_SCANSDG::toUnits(double mm) const
{
    const double v = mm * m_nScale;
    if (!std::isfinite(v))
        return v > 0 ? LLONG_MAX / 2 : LLONG_MIN / 2;
    // The bound keeps the cast to an integer defined for very large finite input.
    const double bounded = std::max(-1e15, std::min(1e15, v));
    return (long long)(bounded > 0 ? bounded + 0.5 : bounded - 0.5);
}

double MCC_ORV_SCANSDG::toMm(long long units) const
{
    return m_nScale ? double(units) / m_nScale : 0.0;
}

void MCC_ORV_SCANSDG::restartPacket()
{
    m_packet.assign(kPacketHeader);
}

void MCC_ORV_SCANSDG::stampPacketLength()
{
    // The four digits overwrite the ones between "$" and "|", so the header keeps its length and
    // the texts stay in place.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", int(m_packet.size()) + 1);
    m_packet.replace(1, 4, digits, 4);
}

// The card answers a packet with "[CNC]" (taken), "[ERR]" (dropped) or "[FUL]"
// (no room yet: wait and send again). A packet the card does not answer at
// all, or answers otherwise, is sent again a few times after a pause, then
// counts as lost.
int MCC_ORV_SCANSDG::sendPacketAsQuery()
{
    stampPacketLength();
    char reply[50];
    std::memset(reply, 0, sizeof reply);
    // Both counters run over the whole call and are not reset by a different reply. With four
    // tries, the fourth silence or the fourth unknown reply gives up.
    int silent = 0;
    int other = 0;
    int result = 0;
    for (;;) {
        const int answered = query(reply, sizeof reply, m_packet.c_str());
        if (!answered) {
            if (++silent >= kPacketTries)
                break;
            SleepMs(50);
            continue;
        }
        if (std::strcmp(reply, "[FUL]") == 0) {
            // Waiting for room has no try limit; the stop test is what ends it if the card stays
            // full.
            if (stopped())
                break;
            SleepMs(200);
            continue;
        }
        if (std::strcmp(reply, "[CNC]") == 0) {
            result = 1;
            break;
        }
        if (std::strcmp(reply, "[ERR]") == 0)
            break;
        if (++other >= kPacketTries) {
            CLogWriter::Instance().Log(CLogWriter::LevelError,
                                       "[sendPacketAsQuery]packet lost: the card answered %.*s",
                                       int(strnlen(reply, sizeof reply)), reply);
            break;
        }
        if (stopped())
            break;
        SleepMs(kOtherReplyPauseMs);
    }
    // The packet is emptied on failure too, so dropped texts do not go out with the next ones.
    restartPacket();
    return result;
}

// With packing on, a text that does not fit first sends the packet gathered so far, and the result
// then tells of that earlier packet, not of this text. A 1400-character packet still takes a text
// of 58, as 1400 + 58 + 1 = 1459, but one of 59 reaches 1460 and forces a send.
int MCC_ORV_SCANSDG::putText(const char *text)
{
    if (!m_nPacked) {
        return m_pMcc ? m_pMcc->sendLine(text) : 0;
    }
    int result = 1;
    const size_t length = std::strlen(text);
    if (m_packet.size() + length + 1 >= size_t(kPacketSize))
        result = sendPacketAsQuery();
    m_packet.append(text);
    m_packet.push_back('|');
    return result;
}

int MCC_ORV_SCANSDG::sendText(const char *text)
{
    ++m_nTextCount;
    return putText(text);
}

int MCC_ORV_SCANSDG::flush()
{
    if (!m_nPacked)
        return 1;
    // The gathered texts go as a single command without the retry loop, and the packet is emptied
    // whatever the result.
    stampPacketLength();
    const int result = command(m_packet.c_str());
    restartPacket();
    return result;
}

int MCC_ORV_SCANSDG::endProgram()
{
    int result = 1;
    if (m_nFollow)
        result &= textf("G82");
    // The return to the centre adds laser-off and dwell texts, so it has to precede the sending of
    // the last packet.
    result &= jumpTo(0, 0);
    if (m_nPacked) {
        stampPacketLength();
        result &= m_pMcc ? m_pMcc->sendLine(m_packet.c_str()) : 0;
        restartPacket();
    }
    return result;
}

// The result depends on the two correction files alone; the replies to the setup commands are not
// judged.
int MCC_ORV_SCANSDG::connect()
{
    const int loaded1 = m_pMcc ? m_pMcc->loadCorrectionFile(m_strCorFile1.c_str(), 1) : 0;
    const int loaded2 = m_pMcc ? m_pMcc->loadCorrectionFile(m_strCorFile2.c_str(), 2) : 0;
    for (const char *text : {"&2", "i902=4", "i1002=5", "&3", "i1102=4", "i1202=5"})
        command(text);
    char reply[256];
    std::memset(reply, 0, sizeof reply);
    query(reply, 255, "i30");
    // laserOn and laserOff use this value as the gate's on level. An empty reply reads as 0.
    m_nI30 = std::atoi(reply);
    command("SPWM MODE");
    return loaded1 && loaded2 ? 1 : 0;
}

int MCC_ORV_SCANSDG::setPara(const TScannerPara &para)
{
    // Kind 2 is the scanner record; the host's type information may not match ours.
    if (para.nKind != 2)
        return 0;
    const TOrvScanPara &p = static_cast<const TOrvScanPara &>(para);
    m_pMcc = p.pMcc;
    m_nPacked = p.nPacked;
    m_nLaserGate = p.nLaserGate;
    m_nValueA = p.nValueA;
    m_nValueB = p.nValueB;
    m_nValueC = p.nValueC;
    m_nLaserOnDelay = p.nLaserOnDelay;
    m_nLaserOffDelay = p.nLaserOffDelay;
    // Delays marked "x 10" in the class are scaled here and in setMarkPara, so the program texts
    // use them directly: 30 becomes 300. The laser on and off delays stay unscaled.
    m_nLaserOffWait = p.nLaserOffWait * 10;
    m_nJumpDelay = p.nJumpDelay * 10;
    m_nShortJump = p.nShortJump;
    m_nMinJumpDelay = p.nMinJumpDelay * 10;
    m_nMarkDelay = p.nMarkDelay * 10;
    m_nValueD = p.nValueD;
    m_nValueE = p.nValueE * 10;
    m_fJumpSpeed = p.fJumpSpeed;
    std::copy(p.aTrans1, p.aTrans1 + 6, m_aTrans1);
    std::copy(p.aTrans2, p.aTrans2 + 6, m_aTrans2);
    m_nScale = p.nScale;
    m_strCorFile1 = p.strCorFile1;
    m_strCorFile2 = p.strCorFile2;
    return 1;
}

// Replaces the speeds and delays for the marks that follow. The short-jump limit and the minimum
// jump delay stay as setPara left them.
int MCC_ORV_SCANSDG::setMarkPara(const TScanMarkPara &para)
{
    m_fMarkSpeed = para.fMarkSpeed;
    m_fJumpSpeed = para.fJumpSpeed;
    m_nJumpDelay = para.nJumpDelay * 10;
    m_nLaserOnDelay = int16_t(para.nLaserOnDelay);
    m_nLaserOffDelay = int16_t(para.nLaserOffDelay);
    m_nLaserOffWait = para.nLaserOffWait * 10;
    m_nMarkDelay = para.nMarkDelay * 10;
    return 1;
}

int MCC_ORV_SCANSDG::beginProgram()
{
    commandf("close gmbuf");
    commandf("&2");
    commandf("I902=4");
    commandf("#9->%dX", m_nScale);
    commandf("I1002=5");
    commandf("#10->%dY", m_nScale);
    commandf("&3");
    commandf("I1102=4");
    commandf("#11->%dX", m_nScale);
    commandf("I1202=5");
    commandf("#12->%dY", m_nScale);
    m_nTextCount = 0;
    // Texts left from an earlier job must not enter the new program.
    restartPacket();
    char reply[256];
    std::memset(reply, 0, sizeof reply);
    query(reply, 255, "open gmbuf");
    // Only a reply starting with "G" counts as an opened buffer; otherwise no transform, pulse or
    // start command is sent.
    if (reply[0] != 'G')
        return 0;
    sendTransform(1);
    sendTransform(2);
    applyPulse(true);
    command("RL");
    command("R");
    // Follow mode has to be set before this call, and stay set until endProgram, for G81 and G82
    // to pair up.
    if (m_nFollow)
        textf("G81");
    m_nBeginTick = TickCount();
    m_nFirstJump = 1;
    return 1;
}

void MCC_ORV_SCANSDG::closeProgram()
{
    m_nEndTick = TickCount();
    command("close gmbuf");
    command("&1");
}

int MCC_ORV_SCANSDG::laserOffDwell()
{
    const int a = textf("M2D%d", m_nLaserOffDelay);
    const int b = textf("G04D%d", m_nLaserOffWait);
    return a && b ? 1 : 0;
}

// Switches the laser off, jumps at jump speed, waits for the mirrors to settle and restores the
// mark speed. Outside follow mode a target beyond the field is clamped and still jumped to, but
// the result is 0.
int MCC_ORV_SCANSDG::jumpTo(double x, double y)
{
    long long X = toUnits(x), Y = toUnits(y);
    int result = 1;
    if (!m_nFollow && (!fits16(X) || !fits16(Y))) {
        X = clamp16(X);
        Y = clamp16(Y);
        result = 0;
    }
    int sent = 1;
    // In follow mode the first jump after beginProgram goes without the laser-off texts.
    if (!m_nFollow || m_nFirstJump == 0) {
        sent &= textf("M2D%d", m_nLaserOffDelay);
        sent &= textf("G04D%d", m_nLaserOffWait);
    }
    m_nFirstJump = 0;
    sent &= textf("G06D%g", m_fJumpSpeed);
    // Converting units back to mm prints the position on the unit grid: at scale 500, 1.2345 mm
    // becomes 617 units and prints as 1.2340.
    sent &= textf("G01X%.4fY%.4f", double(float(toMm(X))), double(float(toMm(Y))));
    int delay = m_nJumpDelay;
    const double d = std::hypot(double(X - m_nLastX), double(Y - m_nLastY));
    // Short jumps get a delay in proportion to their length. With a jump delay of 300, a minimum
    // of 100 and a limit of 1000 units, a jump of 250 gives 200 * 250 / 1000 + 100 + 5 = 155.
    if (m_nShortJump > 0 && d < m_nShortJump && m_nJumpDelay >= m_nMinJumpDelay)
        delay = int((m_nJumpDelay - m_nMinJumpDelay) * d / m_nShortJump + m_nMinJumpDelay + 5);
    sent &= textf("G04D%d", delay);
    sent &= textf("G06D%g", m_fMarkSpeed);
    m_nLastX = int(X);
    m_nLastY = int(Y);
    // The laser-on text is put off until the next line or arc, so consecutive jumps do not switch
    // it on.
    m_bLaserOnNeeded = true;
    return result && sent ? 1 : 0;
}

int MCC_ORV_SCANSDG::lineTo(double x, double y, bool mark)
{
    long long X = toUnits(x), Y = toUnits(y);
    if (!m_nFollow && (!fits16(X) || !fits16(Y))) {
        // A target outside the field becomes a jump to the clamped point with the laser off; the
        // jump also sets the flag that relights it for the next line.
        jumpTo(toMm(clamp16(X)), toMm(clamp16(Y)));
        return 0;
    }
    int sent = 1;
    if (m_bLaserOnNeeded) {
        m_bLaserOnNeeded = false;
        sent &= textf("M1D%d", m_nLaserOnDelay);
    }
    sent &= textf(mark ? "G01X%.4fY%.4f" : "G00X%.4fY%.4f", double(float(toMm(X))), double(float(toMm(Y))));
    if (mark && m_nMarkDelay)
        sent &= textf("G04D%d", m_nMarkDelay);
    m_nLastX = int(X);
    m_nLastY = int(Y);
    return sent;
}

int MCC_ORV_SCANSDG::markTo(double x, double y)
{
    return lineTo(x, y, true);
}

int MCC_ORV_SCANSDG::moveTo(double x, double y)
{
    lineTo(x, y, false);
    return 1;
}

// Takes the arc's start from the last position and the angle in degrees. A centre outside the
// field, or a radius too large for 16 bits, returns 0 before any text is sent.
int MCC_ORV_SCANSDG::arcTo(double cx, double cy, double angle)
{
    const long long CX = toUnits(cx), CY = toUnits(cy);
    if (!m_nFollow && (!fits16(CX) || !fits16(CY)))
        return 0;
    const double dx = double(m_nLastX - CX), dy = double(m_nLastY - CY);
    if (std::hypot(dx, dy) + 1 > 32767)
        return 0;
    const double a = std::max(-360.0, std::min(360.0, angle)) * M_PI / 180.0;
    // Clockwise for a positive angle.
    const double ex = CX + dx * std::cos(-a) - dy * std::sin(-a);
    const double ey = CY + dx * std::sin(-a) + dy * std::cos(-a);
    long long EX = (long long)(ex > 0 ? ex + 0.5 : ex - 0.5), EY = (long long)(ey > 0 ? ey + 0.5 : ey - 0.5);
    if (!m_nFollow) {
        EX = clamp16(EX);
        EY = clamp16(EY);
    }
    int sent = 1;
    if (m_bLaserOnNeeded) {
        m_bLaserOnNeeded = false;
        sent &= textf("M1D%d", m_nLaserOnDelay);
    }
    const double x = float(toMm(EX)), y = float(toMm(EY));
    const double i = float(toMm(CX - m_nLastX)), j = float(toMm(CY - m_nLastY));
    if (a > 0.000001)
        sent &= textf("G02X%.4fY%.4fI%.4fJ%.4f", x, y, i, j);
    else if (a < -0.000001)
        sent &= textf("G03X%.4fY%.4fI%.4fJ%.4f", x, y, i, j);
    else
        sent &= textf("G01X%.4fY%.4f", x, y);
    if (m_nMarkDelay)
        sent &= textf("G04D%d", m_nMarkDelay);
    m_nLastX = int(EX);
    m_nLastY = int(EY);
    return sent;
}

int MCC_ORV_SCANSDG::setIntPair(int b, int c)
{
    m_nValueB = b;
    m_nValueC = c;
    return 1;
}

// Reads the comma-separated reply to "PR". For "x,B,12,3,R" the result is busy, with 12, 3 and 1
// in the outputs. Fewer than two commas returns 0 without closing the program, and missing later
// fields leave their outputs unchanged.
int MCC_ORV_SCANSDG::queryStatus(int *out1, int *out2, int *out3)
{
    char reply[49];
    std::memset(reply, 0, sizeof reply);
    query(reply, sizeof reply, "PR");
    const char *c1 = std::strchr(reply, ',');
    if (!c1)
        return 0;
    const char *c2 = std::strchr(c1 + 1, ',');
    if (!c2)
        return 0;
    // A packet longer than its six-character header still holds unsent texts, so the job counts as
    // busy.
    const int busy = (m_nPacked && m_packet.size() > 6) || c1[1] == 'B' ? 1 : 0;
    if (out1)
        *out1 = std::atoi(c2 + 1);
    if (const char *c3 = std::strchr(c2 + 1, ',')) {
        if (out2)
            *out2 = std::atoi(c3 + 1);
        if (const char *c4 = std::strchr(c3 + 1, ','))
            if (out3)
                *out3 = c4[1] == 'R' ? 1 : 0;
    }
    if (!busy)
        closeProgram();
    return busy;
}

double MCC_ORV_SCANSDG::elapsedSeconds()
{
    // The unsigned subtraction survives a tick counter wrap: from 4294967000 to 704 is 1000 ms, or
    // 1 second.
    return double(m_nEndTick - m_nBeginTick) / 1000.0;
}

int MCC_ORV_SCANSDG::laserPulse(int delay)
{
    const int a = textf("M1");
    const int b = textf("G04D%d", delay);
    const int c = textf("M2");
    return a && b && c ? 1 : 0;
}

int MCC_ORV_SCANSDG::laserOn()
{
    // The pulse settings go out before the gate and the PWM output open. These are direct
    // commands, not program texts.
    const int pulse = applyPulse(false);
    int gate = 1;
    if (m_nLaserGate == 0)
        gate = commandf("M43=%d", m_nI30);
    else if (m_nLaserGate == 1)
        gate = commandf("M40=%d", m_nI30);
    else if (m_nLaserGate == 2)
        command("FLC PA,1");
    const int open = command("SPWM OPEN");
    return pulse && gate && open ? 1 : 0;
}

int MCC_ORV_SCANSDG::laserOff()
{
    int gate = 1;
    // Writes the opposite of the on level: 0 when m_nI30 is nonzero, 1 when it is 0.
    if (m_nLaserGate == 0)
        gate = commandf("M43=%d", m_nI30 == 0 ? 1 : 0);
    else if (m_nLaserGate == 1)
        gate = commandf("M40=%d", m_nI30 == 0 ? 1 : 0);
    else if (m_nLaserGate == 2)
        command("FLC PA,0");
    const int close = command("SPWM CLOSE");
    return gate && close ? 1 : 0;
}

int MCC_ORV_SCANSDG::setM48(int value)
{
    // The card gets the value as unsigned 16 bits while getM48 returns it signed: -1 is sent as
    // 65535.
    const int result = commandf("M48=%d", int(uint16_t(value)));
    m_nM48 = int16_t(value);
    return result;
}

int MCC_ORV_SCANSDG::readM58()
{
    char reply[256];
    std::memset(reply, 0, sizeof reply);
    query(reply, 255, "M58");
    return std::atoi(reply);
}

int MCC_ORV_SCANSDG::setValue(int index, double value)
{
    if (index == 1 || index == 2)
        m_aValues[index - 1] = value;
    return 1;
}

double MCC_ORV_SCANSDG::getValue(int index)
{
    return index == 1 || index == 2 ? m_aValues[index - 1] : -1;
}

// A frequency of 0 or less stands for the scanner's usual 50 kHz, so that no
// pulse is ever worked out by dividing by it.
int MCC_ORV_SCANSDG::setLaserPulse(double frequency, double duty, bool send)
{
    // Written as a negated test so that NaN takes the default too.
    if (!(frequency > 0))
        frequency = 50000;
    m_fFrequency = frequency;
    // The width is in microseconds: 50000 Hz at 40 percent gives 8, sent as G12X8Y12, on time then
    // off time.
    m_fPulseWidth = duty / 100 * 1000000 / frequency;
    if (!send)
        return 1;
    return textf("G12X%gY%g", m_fPulseWidth, 1000000 / frequency - m_fPulseWidth);
}

int MCC_ORV_SCANSDG::applyPulse(bool program)
{
    const double frequency = m_fFrequency > 0 ? m_fFrequency : 50000;
    const double period = 1000000 / frequency;
    if (program)
        return commandf("G12X%gY%g", m_fPulseWidth, period - m_fPulseWidth);
    // Turns the width back into a percentage for the direct command: 8 of a 20 µs period is 40.
    const double duty = std::max(0.0, std::min(100.0, m_fPulseWidth * 100 / period));
    return commandf("SPWM %d,%f", int(frequency), duty);
}

int MCC_ORV_SCANSDG::sendTransform(int which)
{
    const double *t = which == 1 ? m_aTrans1 : m_aTrans2;
    char text[128];
    std::snprintf(text, sizeof text, "CSLT %d,%.16f,%.16f,%.16f,%.16f,%.4f,%.4f", which, t[0], t[1], t[2], t[3],
                  t[4], t[5]);
    return command(text);
}

// The matrix occupies positions 0 to 3 and the offset 4 and 5, so from plus the number of values
// must not exceed 6.
int MCC_ORV_SCANSDG::storeTransform(int which, int from, std::initializer_list<double> values)
{
    double *t = which == 1 ? m_aTrans1 : m_aTrans2;
    std::copy(values.begin(), values.end(), t + from);
    return sendTransform(which);
}

int MCC_ORV_SCANSDG::setTransform1(double m11, double m12, double m21, double m22)
{
    return storeTransform(1, 0, {m11, m12, m21, m22});
}

int MCC_ORV_SCANSDG::setOffset1(double x, double y)
{
    return storeTransform(1, 4, {x, y});
}

int MCC_ORV_SCANSDG::setTransform2(double m11, double m12, double m21, double m22)
{
    return storeTransform(2, 0, {m11, m12, m21, m22});
}

int MCC_ORV_SCANSDG::setOffset2(double x, double y)
{
    return storeTransform(2, 4, {x, y});
}

bool MCC_ORV_SCANSDG::inRange(double x)
{
    return fits16(toUnits(x));
}

// Approximates an arc by chords from (sx, sy), which must already be the current position. The
// sweep is in radians and counterclockwise when positive, the reverse of arcTo.
int MCC_ORV_SCANSDG::arcAround(double cx, double cy, double sx, double sy, double sweep, double tolerance)
{
    const double r = std::hypot(sx - cx, sy - cy);
    // Nothing to approximate: no radius, no tolerance or no finite sweep.
    if (!(r > 0) || !(tolerance > 0) || !std::isfinite(sweep) || !std::isfinite(r))
        return 0;
    // The largest angle whose chord stays within the tolerance of the circle. Radius 10 and
    // tolerance 0.01 give about 0.0894 radians, so a quarter turn takes 18 chords.
    const double step = 2 * std::acos(std::max(-1.0, (r - tolerance) / r));
    const int h = int(std::min(1e6, std::ceil(std::fabs(sweep / step))));
    int result = 1;
    for (int i = 1; i <= h; ++i) {
        // Taking each angle from the whole sweep avoids adding up rounding errors, and the last
        // chord ends at the full sweep.
        const double a = sweep * i / h;
        result = markTo(cx + (sx - cx) * std::cos(a) - (sy - cy) * std::sin(a),
                        cy + (sx - cx) * std::sin(a) + (sy - cy) * std::cos(a));
    }
    return result;
}

} // namespace NS_ORV_OTV2
