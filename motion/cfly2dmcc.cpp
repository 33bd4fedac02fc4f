/*
 * Drives a motion controller card with text commands and card I/O calls: moves, positions,
 * offsets, the program buffer and output words. setPara supplies motors, scales and address, after
 * which connect reads the four offsets and sets the link flag; openBuffer configures and connects
 * by itself when there is no link yet. Moves turn user units into motor counts by scale and
 * offset, mostly limit them to the range the card reports, and leave through sendf and
 * sendCommandWithReply, which consult the emergency stop and the JobControl door. Queries go
 * straight to the card, past both.
 */
#include "cfly2dmcc.h"

#include "motion/flyingparameters.h"
#include "motion/kestopgate.h"
#include "motion/kmccentrypoints.h"
#include "settings/cuttersettings.h"
#include "settings/jobcontrol.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace NS_ORV_OTV2 {

namespace {

constexpr int kPrReplySize = 49;

void pauseMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The number the reply starts with (blanks before it allowed, as atof reads
// it); false for an empty reply or one that starts with no number.
bool parseNumber(const char *reply, double &value)
{
    char *end = nullptr;
    const double v = std::strtod(reply, &end);
    // strtod also accepts texts such as "nan" and "inf", which must not become a position or a
    // limit. Text after the number is ignored, and value stays untouched on failure.
    if (end == reply || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool emergencyStopHeld()
{
    return cutterSettings().stopFlag();
}

} // namespace

CFly2DMcc::CFly2DMcc() = default;

CFly2DMcc::~CFly2DMcc()
{
    if (nLinked) {
        disconnect();
        nLinked = 0;
    }
}

int CFly2DMcc::motorOf(int axis) const
{
    return validAxis(axis) ? m_motors[axis] : 0;
}

// In axis mode 1, axes 5 and 6 run on the motors and scales of axes 1 and 4. Callers use the
// result to pick motor and scale, but keep the original number for the offset.
int CFly2DMcc::remapped(int axis) const
{
    if (m_axisMode == 1) {
        if (axis == 5)
            return 1;
        if (axis == 6)
            return 4;
    }
    return axis;
}

// Expects the axis number before remapping: in mode 1, axis 5 uses the motor of axis 1 but still
// the P120 offset. Axes without an offset variable give 0.
double CFly2DMcc::offsetOf(int axis) const
{
    switch (axis) {
    case 1:
        return m_p110.load();
    case 2:
        return m_p210.load();
    case 5:
        return m_p120.load();
    case 6:
        return m_p220.load();
    default:
        return 0;
    }
}

int CFly2DMcc::configure()
{
    // The card call reports success as 0, while the methods here return 1 for success, so the
    // result is turned round.
    nConfigured = mccCall(&KMccEntryPoints::mcc_config, Card, 1, m_timeoutMs, m_ip) == 0 ? 1 : 0;
    return nConfigured;
}

int CFly2DMcc::connect()
{
    // A card that does not tell its offsets would fly every drill beside its place.
    double p110 = 0, p210 = 0, p120 = 0, p220 = 0;
    // The answers go into locals first, so one failed query leaves the stored offsets and the link
    // flag as they were. queryNumber does not test the link, which is what lets it work before
    // nLinked is set.
    if (!queryNumber("P110", p110) || !queryNumber("P210", p210) || !queryNumber("P120", p120) ||
        !queryNumber("P220", p220))
        return 0;
    m_p110 = p110;
    m_p210 = p210;
    m_p120 = p120;
    m_p220 = p220;
    nLinked = 1;
    return 1;
}

int CFly2DMcc::setPara(const TMCCPara &para)
{
    // Every check comes before the first assignment, so a refused parameter set leaves the
    // previous one in force. Another class derived from TMCCPara fails the cast and is refused as
    // well.
    const TTestMccPara *p = dynamic_cast<const TTestMccPara *>(&para);
    if (!p || p->nKind != 2 || p->nCheck < 1 || p->nCheck > 255)
        return 0;
    // The field holds 19 characters and the NUL: a longer text would reach
    // mcc_config cut or unterminated.
    if (strnlen(p->szIp, sizeof p->szIp) >= sizeof p->szIp)
        return 0;
    for (int axis = 1; axis <= 8; ++axis) {
        // The parameter arrays count from 0 and the members from 1, so axis 1 takes entry 0.
        m_motors[axis] = p->aMotors[axis - 1];
        const double scale = p->aScales[axis - 1];
        // Axes 3 and 4 are rounded up before the conversion: a scale of 1000.4 becomes 1001 there,
        // while the other axes pass 1000.4 on as it is.
        m_scales[axis] = axis == 3 || axis == 4 ? truncatedToInt(std::ceil(scale)) : truncatedToInt(scale);
    }
    m_exactScale3 = p->aScales[2];
    m_exactScale4 = p->aScales[3];
    m_log = p->pLog;
    m_timeoutMs = p->nTimeoutMs;
    std::memcpy(m_ip, p->szIp, sizeof m_ip);
    m_axisMode = p->nAxisMode;
    return 1;
}

int CFly2DMcc::openBuffer()
{
    if (m_bufferOpen.load())
        return 1;
    if (emergencyStopHeld())
        return 0;
    // Without a link the steps build on each other: the card must be enabled, then configured
    // unless that was done before, then connected. The first failure ends the attempt with 0.
    if (!nLinked) {
        if (!nEnabled)
            return 0;
        if (!nConfigured && !configure())
            return 0;
        if (!connect())
            return 0;
    }
    char reply[MccReplySize] = {0};
    const int rc = mccCall(&KMccEntryPoints::mcc_get_response, Card, "open buffer", reply, MccReplySize - 1);
    pauseMs(OpenBufferPauseMs);
    // The flag follows the card's answer, so a refused command leaves the buffer marked closed and
    // the next call tries again.
    m_bufferOpen = rc == 0 ? 1 : 0;
    return m_bufferOpen.load();
}

void CFly2DMcc::closeBuffer()
{
    if (!m_bufferOpen.load())
        return;
    sendCommandWithReply("close buffer");
    m_bufferOpen = 0;
}

int CFly2DMcc::sendCommandWithReply(char *reply, int size, const char *text)
{
    if (!nLinked || !reply || size <= 0 || !text)
        return 0;
    // Cleared before the stop and door checks, so a command they refuse leaves an empty string and
    // not an old reply.
    std::memset(reply, 0, size_t(size));
    const QString command = QString::fromUtf8(text);
    if (!estopAllows(command))
        return 0;
    int rc = -1;
    // The card call runs inside the action handed to the door. If the door refuses, the call is
    // not made and nothing is logged.
    if (!JobControl::ins().door({command, JobControl::kindOf(movesOrFires(command)), 0,
                                 [&] { rc = mccCall(&KMccEntryPoints::mcc_get_response, Card, text, reply, size); }}))
        return 0;
    if (m_log)
        m_log->commandSent(text, reply);
    return rc == 0 ? 1 : 0;
}

int CFly2DMcc::sendCommandWithReply(const char *text)
{
    char reply[MccReplySize];
    return sendCommandWithReply(reply, MccReplySize - 1, text);
}

int CFly2DMcc::sendLine(const char *text)
{
    // Every program line, scanner packets included, moves or fires once the buffer runs.
    if (!nLinked || !text || emergencyStopHeld())
        return 0;
    int rc = -1;
    // The door's own answer can be ignored here: when it does not run the action, rc stays -1 and
    // the method returns 0.
    JobControl::ins().door({QString::fromUtf8(text), JobControl::Door::Moves, 0,
                            [&] { rc = mccCall(&KMccEntryPoints::mcc_send_line, Card, text); }});
    return rc == 0 ? 1 : 0;
}

int CFly2DMcc::sendf(const char *format, ...)
{
    char text[MccReplySize];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts text that does not fit, so a formatted command must stay shorter than
    // MccReplySize.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return sendCommandWithReply(text);
}

// Tests neither the link nor the emergency stop, so connect can use it before the link exists and
// positions stay readable while the stop is held. On failure value keeps what the caller put in
// it.
bool CFly2DMcc::queryNumber(const char *text, double &value)
{
    char reply[MccReplySize] = {0};
    if (mccCall(&KMccEntryPoints::mcc_get_response, Card, text, reply, MccReplySize - 1) != 0)
        return false;
    return parseNumber(reply, value);
}

// An unanswered query reads as 0 counts. Code that must tell that from a real 0 calls queryNumber
// itself, as moveAxis does.
double CFly2DMcc::countsOf(int motor)
{
    char text[32];
    std::snprintf(text, sizeof text, "#%dP", motor);
    double counts = 0;
    return queryNumber(text, counts) ? counts : 0;
}

// Reads the two limit variables of a motor, in counts: motor 3 asks for I313 and I314. The result
// is false only when a query fails; limits that do not enclose 0, such as 0 and 0, succeed with
// set = false, and the move then goes out unclamped.
bool CFly2DMcc::softLimits(int motor, double &negative, double &positive, bool &set)
{
    char text[32];
    std::snprintf(text, sizeof text, "I%d13", motor);
    if (!queryNumber(text, negative))
        return false;
    std::snprintf(text, sizeof text, "I%d14", motor);
    if (!queryNumber(text, positive))
        return false;
    set = negative < 0 && positive > 0;
    return true;
}

namespace {

// With limits -1000 and 5000, a target of 7000 becomes 5000 and one of -3000 becomes -1000.
double clamped(double target, double negative, double positive, bool set)
{
    return set ? std::max(std::min(target, positive), negative) : target;
}

} // namespace

// Returns 0 without a link and -1 when the reply is lost or holds no number, so callers must keep
// a negative count apart from an empty buffer.
int CFly2DMcc::getBufferCount()
{
    if (!nLinked)
        return 0;
    char reply[kPrReplySize] = {0};
    if (mccCall(&KMccEntryPoints::mcc_get_response, Card, "PR", reply, kPrReplySize) != 0)
        return -1;
    double count = 0;
    if (!parseNumber(reply, count))
        return -1;
    return truncatedToInt(count);
}

int CFly2DMcc::isBufferFull()
{
    return getBufferCount() >= BufferLimit ? 1 : 0;
}

int CFly2DMcc::isBufferEmpty()
{
    // A lost reply is not a drained buffer: the library would close it under a running program.
    return getBufferCount() == 0 ? 1 : 0;
}

// Position in user units without offset or remapping, so the caller must pass the axis that really
// carries the motor. A scale of 0 gives 0 instead of a division by zero.
double CFly2DMcc::rawPosition(int axis)
{
    const int scale = m_scales[axis];
    return scale != 0 ? countsOf(m_motors[axis]) / scale : 0;
}

// Undoes the conversion of the moves: counts divided by scale, minus offset. In mode 1, axis 5
// with 50000 counts on the motor of axis 1, scale 1000 and P120 = 20 gives 50 - 20 = 30.
double CFly2DMcc::userPosition(int axis)
{
    const int picked = remapped(axis);
    const double counts = countsOf(m_motors[picked]);
    // These axes use the exact scale in place of the integer one, and no offset. moveAxisCounts
    // and moveAxis treat the mode 2 pair alike, so a change here must be made there too.
    if ((m_axisMode == 2 && (picked == 3 || picked == 4)) || (m_axisMode == 3 && picked == 4)) {
        const double exact = exactScale(picked);
        return exact != 0 ? counts / exact : 0;
    }
    const int scale = m_scales[picked];
    const double position = scale != 0 ? counts / scale : 0;
    // In mode 2, axes 5 and 6 report without offset, just as getPlatformPositions does for its
    // last two values.
    if ((axis == 5 || axis == 6) && m_axisMode == 2)
        return position;
    return position - offsetOf(axis);
}

int CFly2DMcc::getAxisPos(int axis, double &pos)
{
    // Without a link a valid axis still returns 1, with pos set to -1; 0 is returned only for an
    // invalid axis.
    if (!nLinked || !validAxis(axis)) {
        pos = -1;
        return validAxis(axis) ? 1 : 0;
    }
    pos = userPosition(axis);
    return 1;
}

// Null pointers are skipped, so a caller can ask for some of the values and save the card queries
// for the others.
int CFly2DMcc::getPlatformPositions(double *x, double *y, double *third, double *fourth)
{
    if (!nLinked) {
        for (double *out : {x, y, third, fourth})
            if (out)
                *out = -1;
        return 1;
    }
    if (x)
        *x = rawPosition(1) - m_p110.load();
    if (y)
        *y = rawPosition(2) - m_p210.load();
    if (third)
        *third = rawPosition(m_axisMode == 2 ? 5 : 3);
    if (fourth)
        *fourth = rawPosition(m_axisMode == 2 ? 6 : 4);
    return 1;
}

int CFly2DMcc::getScannerPositions(double *x, double *y, double *third, double *fourth)
{
    if (!nLinked) {
        for (double *out : {x, y, third, fourth})
            if (out)
                *out = -1;
        return 1;
    }
    // In the other axis modes a linked call leaves x and y as the caller set them.
    if (m_axisMode == 0 || m_axisMode == 1) {
        const int ax = m_axisMode == 0 ? 5 : 1, ay = m_axisMode == 0 ? 6 : 4;
        if (x)
            *x = rawPosition(ax) - m_p120.load();
        if (y)
            *y = rawPosition(ay) - m_p220.load();
    }
    if (third)
        *third = rawPosition(3);
    if (fourth)
        *fourth = rawPosition(8);
    return 1;
}

// Sends absolute targets in counts, scale times position plus offset: x = 10 with P110 = 2.5 and
// scale 1000 gives 12500, then clamped to the limits of that motor.
int CFly2DMcc::moveXY(double x, double y)
{
    const int mx = m_motors[1], my = m_motors[2];
    double nx = 0, px = 0, ny = 0, py = 0;
    bool setX = false, setY = false;
    // Both limits first: a half-sent move would leave the platform off its path.
    if (!softLimits(mx, nx, px, setX) || !softLimits(my, ny, py, setY))
        return 0;
    sendf("#%dj=%.4f", mx, clamped(m_scales[1] * (x + m_p110.load()), nx, px, setX));
    sendf("#%dj=%.4f", my, clamped(m_scales[2] * (y + m_p210.load()), ny, py, setY));
    return 1;
}

int CFly2DMcc::moveAxisCounts(int axis, double pos)
{
    if (!validAxis(axis))
        return 0;
    const int picked = remapped(axis);
    const int motor = m_motors[picked];
    if ((m_axisMode == 2 && (picked == 3 || picked == 4)) || (m_axisMode == 3 && picked == 4)) {
        sendf("#%dj=%d", motor, truncatedToInt(pos * exactScale(picked)));
        return 1;
    }
    double offset = 0;
    // Axes 5 and 6 take their offset only in modes 0 and 1, which matches what userPosition
    // subtracts.
    if (axis == 1 || axis == 2 || ((axis == 5 || axis == 6) && m_axisMode <= 1))
        offset = offsetOf(axis);
    double negative = 0, positive = 0;
    bool set = false;
    if (!softLimits(motor, negative, positive, set))
        return 0;
    // The target is cut towards zero before clamping, so 1234.5 counts are sent as 1234.
    const double target = std::trunc(m_scales[picked] * (pos + offset));
    sendf("#%dj=%d", motor, truncatedToInt(clamped(target, negative, positive, set)));
    return 1;
}

// Mode 0 drives axes 5 and 6 directly. Mode 1 uses the motors of axes 1 and 4 with the scanner
// offsets and clamps to their limits. The other modes send nothing and return 1.
int CFly2DMcc::moveScannerXY(double x, double y)
{
    if (m_axisMode == 0) {
        sendf("#%dj=%.4f", m_motors[5], m_scales[5] * (x + m_p120.load()));
        sendf("#%dj=%.4f", m_motors[6], m_scales[6] * (y + m_p220.load()));
        return 1;
    }
    if (m_axisMode != 1)
        return 1;
    const int mx = m_motors[1], my = m_motors[4];
    double nx = 0, px = 0, ny = 0, py = 0;
    bool setX = false, setY = false;
    if (!softLimits(mx, nx, px, setX) || !softLimits(my, ny, py, setY))
        return 0;
    sendf("#%dj=%.4f", mx, clamped(m_scales[1] * (x + m_p120.load()), nx, px, setX));
    sendf("#%dj=%.4f", my, clamped(m_scales[4] * (y + m_p220.load()), ny, py, setY));
    return 1;
}

int CFly2DMcc::jogAxis(int axis, int direction)
{
    if (!validAxis(axis))
        return 0;
    const int motor = m_motors[remapped(axis)];
    double negative = 0, positive = 0;
    bool set = false;
    if (!softLimits(motor, negative, positive, set))
        return 0;
    // With limits set, the jog becomes an absolute move to the limit in that direction, so it ends
    // there. Without them the motor jogs on until another command stops it.
    if (set)
        sendf("#%dj=%d", motor, truncatedToInt(direction ? positive : negative));
    else
        sendf("#%dj%c", motor, direction ? '+' : '-');
    return 1;
}

int CFly2DMcc::moveAxis(int axis, double distance)
{
    if (!validAxis(axis))
        return 0;
    const int picked = remapped(axis);
    const int motor = m_motors[picked];
    char text[32];
    std::snprintf(text, sizeof text, "#%dP", motor);
    double present = 0;
    // An absolute target from an unanswered position would be a jump to 0 + distance.
    if (!queryNumber(text, present))
        return 0;
    if (m_axisMode == 2 && (picked == 3 || picked == 4)) {
        sendf("#%dj:%.4f", motor, distance * exactScale(picked));
        return 1;
    }
    double negative = 0, positive = 0;
    bool set = false;
    if (!softLimits(motor, negative, positive, set))
        return 0;
    // With limits the distance is made absolute so that it can be clamped: at 4000 counts, a
    // distance of 2 at scale 1000 aims for 6000 and stops at a limit of 5000. No offset is needed,
    // since the present position is in counts as well.
    if (set)
        sendf("#%dj=%.4f", motor, clamped(present + distance * m_scales[picked], negative, positive, true));
    else
        sendf("#%dj:%.4f", motor, distance * m_scales[picked]);
    return 1;
}

void CFly2DMcc::killMotor(int axis)
{
    if (validAxis(axis))
        sendf("#%dk", m_motors[remapped(axis)]);
}

void CFly2DMcc::abortProgram()
{
    sendCommandWithReply("a");
    pauseMs(AbortPauseMs);
}

void CFly2DMcc::resetMotor(int axis)
{
    if (!validAxis(axis))
        return;
    const int motor = m_motors[remapped(axis)];
    // The kill goes first, and the pause separates it from the j/ that follows, the same command
    // activateMotor sends.
    sendf("#%dk", motor);
    pauseMs(ResetPauseMs);
    sendf("#%dj/", motor);
}

// Letter and number form the name, so 'M' and 102 ask for M102. No link or a failed call gives -1,
// and a reply that starts with no number gives 0.
int CFly2DMcc::queryVariable(char letter, int number)
{
    if (!nLinked)
        return -1;
    char text[32];
    std::snprintf(text, sizeof text, "%c%d", letter, number);
    char reply[MccReplySize] = {0};
    if (mccCall(&KMccEntryPoints::mcc_get_response, Card, text, reply, MccReplySize - 1) != 0)
        return -1;
    return std::atoi(reply);
}

// Makes the present raw position the new offset, so axes 1 and 2 read 0 here afterwards. The card
// receives four decimals, while the members keep the full value.
void CFly2DMcc::teachOffsets1(double &x, double &y)
{
    x = rawPosition(1);
    y = rawPosition(2);
    m_p110 = x;
    m_p210 = y;
    sendf("P110=%.4f", x);
    sendf("P210=%.4f", y);
}

void CFly2DMcc::teachOffsets2(double &x, double &y)
{
    // In the other modes no position is read, and the values the caller passed in are stored and
    // sent as the offsets.
    if (m_axisMode == 0 || m_axisMode == 1) {
        x = rawPosition(m_axisMode == 0 ? 5 : 1);
        y = rawPosition(m_axisMode == 0 ? 6 : 4);
    }
    m_p120 = x;
    m_p220 = y;
    sendf("P120=%.4f", x);
    sendf("P220=%.4f", y);
}

namespace {

// An offset variable written without the linked test, as the card takes it.
void writeVariable(const char *name, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s=%.4f", name, value);
    char reply[MccReplySize] = {0};
    mccCall(&KMccEntryPoints::mcc_get_response, CFly2DMcc::Card, static_cast<const char *>(text), reply,
            MccReplySize - 1);
}

} // namespace

// Moves and positions use the member copies, while connect reads the card's variables back, so
// both have to be written.
void CFly2DMcc::setOffsets1(double p110, double p210)
{
    writeVariable("P110", p110);
    writeVariable("P210", p210);
    m_p110 = p110;
    m_p210 = p210;
}

void CFly2DMcc::setOffsets2(double p120, double p220)
{
    writeVariable("P120", p120);
    writeVariable("P220", p220);
    m_p120 = p120;
    m_p220 = p220;
}

void CFly2DMcc::readOffsets(double &p110, double &p210)
{
    p110 = m_p110.load();
    p210 = m_p210.load();
}

void CFly2DMcc::readOffsets2(double &p120, double &p220)
{
    p120 = m_p120.load();
    p220 = m_p220.load();
}

void CFly2DMcc::activateMotor(int axis, int pauseTimeMs)
{
    if (!validAxis(axis))
        return;
    sendf("#%dj/", m_motors[remapped(axis)]);
    pauseMs(pauseTimeMs);
}

int CFly2DMcc::loadCorrectionFile(const char *path, int table)
{
    if (!path)
        return 0;
    return mccCall(&KMccEntryPoints::mcc_gm_load_corfile, Card, path, table, 0, 0) == 0 ? 1 : 0;
}

int CFly2DMcc::readInputWord(unsigned int &word, int index)
{
    // Without a link the card is not asked and word stays as it was. The other input and output
    // readers follow the same pattern.
    return nLinked && mccCall(&KMccEntryPoints::mcc_gpin_read, Card, index, &word) == 0 ? 1 : 0;
}

int CFly2DMcc::readOutputWord(unsigned int &word, int index)
{
    return nLinked && mccCall(&KMccEntryPoints::mcc_gpout_read, Card, index, &word) == 0 ? 1 : 0;
}

// Only bits that go from off to on need the door. With current = 0x5 and value = 0x6 the new bit
// is 0x2; if the door refuses, value & current = 0x4 is written, which still switches bit 0 off
// but leaves bit 1 off.
int CFly2DMcc::writeWordThroughDoor(const char *name, int index, unsigned int value,
                                    const std::function<int(unsigned int &)> &read,
                                    const std::function<int(unsigned int)> &write)
{
    if (!nLinked)
        return 0;
    unsigned int current = 0;
    const bool known = read(current) == 1;
    // Unknown as it stands, every bit set counts as switched on.
    const unsigned int on = known ? value & ~current : value;
    // Nothing is newly switched on, so the write must not wait for the door's permission.
    if (!on)
        return write(value);
    int rc = 0;
    const QString command = QStringLiteral("%1 %2=0x%3").arg(QString::fromLatin1(name)).arg(index).arg(value, 0, 16);
    // The reduced write needs a known current word; if the read failed and the door refuses,
    // nothing is written and the result is 0.
    if (!JobControl::ins().door({command, JobControl::Door::SwitchesOn, 0, [&] { rc = write(value); }}) && known &&
        (current & ~value))
        rc = write(value & current); // what it switches off still goes out
    return rc;
}

int CFly2DMcc::writeOutputWord(unsigned short value, int index)
{
    return writeWordThroughDoor(
        "gpout", index, value, [&](unsigned int &word) { return readOutputWord(word, index); },
        [&](unsigned int word) {
            return mccCall(&KMccEntryPoints::mcc_gpout_write, Card, index, (unsigned short)word) == 0 ? 1 : 0;
        });
}

int CFly2DMcc::readExInputWord(unsigned int &word, int index)
{
    return nLinked && mccCall(&KMccEntryPoints::mcc_l32exin_read, Card, index, &word) == 0 ? 1 : 0;
}

int CFly2DMcc::writeExOutputWord(unsigned int value, int index)
{
    return writeWordThroughDoor(
        "l32exout", index, value, [&](unsigned int &word) { return readExOutputWord(word, index); },
        [&](unsigned int word) { return mccCall(&KMccEntryPoints::mcc_l32exout_write, Card, index, word) == 0 ? 1 : 0; });
}

int CFly2DMcc::readExOutputWord(unsigned int &word, int index)
{
    return nLinked && mccCall(&KMccEntryPoints::mcc_l32exout_read, Card, index, &word) == 0 ? 1 : 0;
}

int CFly2DMcc::readExInputWordH(unsigned int &word, int index)
{
    return nLinked && mccCall(&KMccEntryPoints::mcc_h24exin_read, Card, index, &word) == 0 ? 1 : 0;
}

int CFly2DMcc::writeExOutputWordH(unsigned int value, int index)
{
    return writeWordThroughDoor(
        "h24exout", index, value,
        [&](unsigned int &word) {
            return nLinked && mccCall(&KMccEntryPoints::mcc_h24exout_read, Card, index, &word) == 0 ? 1 : 0;
        },
        [&](unsigned int word) { return mccCall(&KMccEntryPoints::mcc_h24exout_write, Card, index, word) == 0 ? 1 : 0; });
}

int CFly2DMcc::readAuxCounts(double &a, double &b)
{
    // 9 and 10 are motor numbers given directly, not axes looked up in m_motors, which setPara
    // fills for axes 1 to 8. A lost reply shows as 0, and the return value is 1 in either case.
    a = countsOf(9);
    b = countsOf(10);
    return 1;
}

} // namespace NS_ORV_OTV2
