// The card's on-line command table.
#include "simcommand.h"
#include "simtext.h"

#include <cmath>
#include <cstring>

namespace mccsim {

namespace {

// Matches '$', four digits and '|', as in "$0011|"; this also guarantees that the later std::stoi
// sees digits only.
bool isPacket(const std::string &t)
{
    return t.size() >= 6 && t[0] == '$' && std::isdigit(static_cast<unsigned char>(t[1])) &&
        std::isdigit(static_cast<unsigned char>(t[2])) && std::isdigit(static_cast<unsigned char>(t[3])) &&
        std::isdigit(static_cast<unsigned char>(t[4])) && t[5] == '|';
}

// "#n" and the rest, lowercased; n -1 when there is no number.
bool motorText(const std::string &t, int &n, std::string &rest)
{
    // "#1J+" gives n 1 and rest "j+". A bare "#1" also succeeds, with an empty rest, so callers
    // must allow for that.
    if (t.size() < 2 || t[0] != '#')
        return false;
    size_t p = 1;
    long long v = 0;
    if (!readInt(t, p, v))
        return false;
    n = static_cast<int>(v);
    rest = lower(t.substr(p));
    return true;
}

// A G text without '=' is accepted unparsed, leaving errors to the queue. An M text must parse as
// an element, because names such as M40 are also variables.
bool isProgramText(const std::string &t)
{
    if (t.empty())
        return false;
    const char c = char(std::toupper(static_cast<unsigned char>(t[0])));
    if (c == 'G')
        return t.find('=') == std::string::npos;
    if (c != 'M' || t.find('=') != std::string::npos)
        return false;
    Element e;
    std::string error;
    int column = 0;
    return parseElement(t, e, error, column);
}

const char *kWordNames[3] = {"GP", "L32EX", "H24EX"};

// "*GPRIN1" -> word 0 input; "*L32EXOUT1=5" -> word 1 output with value.
bool wordText(const std::string &t, int &word, bool &output, bool &write, std::string &value)
{
    if (t.empty() || t[0] != '*')
        return false;
    const std::string u = lower(t.substr(1));
    for (int w = 0; w < 3; ++w) {
        const std::string base = lower(kWordNames[w]);
        for (int o = 0; o < 2; ++o) {
            const std::string name = base + (o ? "out1" : "rin1");
            if (u.compare(0, name.size(), name) != 0)
                continue;
            // The 1 skips the '*'. The value is cut from the original text, which works because
            // lowercasing keeps the positions.
            const std::string after = t.substr(1 + name.size());
            word = w;
            output = o == 1;
            if (after.empty()) {
                write = false;
                return true;
            }
            // Only outputs can be written; an input followed by '=', or other trailing text, fails
            // to match.
            if (after[0] == '=' && output) {
                write = true;
                value = after.substr(1);
                return true;
            }
        }
    }
    return false;
}

std::string arg(const std::string &t, size_t from)
{
    // The clamp keeps substr from throwing when from lies beyond the end; the result is then
    // empty.
    return trimmed(t.substr(std::min(from, t.size())));
}

// Comma separated numbers; false on a bad or non-finite one.
bool numbers(const std::string &t, std::vector<double> &out, bool *nonFinite = nullptr)
{
    // An empty text succeeds with no numbers, so callers check the count themselves. On failure
    // the numbers read so far stay in out, and nonFinite is set only then.
    size_t p = 0;
    while (p < t.size()) {
        while (p < t.size() && (t[p] == ' ' || t[p] == ','))
            ++p;
        if (p >= t.size())
            break;
        double v = 0;
        const NumStatus st = readNumber(t, p, v);
        if (st != NumStatus::Ok) {
            if (nonFinite)
                *nonFinite = st == NumStatus::NonFinite;
            return false;
        }
        out.push_back(v);
        while (p < t.size() && std::isalpha(static_cast<unsigned char>(t[p])))
            ++p; // unit letters as in "vFFg"
    }
    return true;
}

} // namespace

// Sorts a command into the class used for latency and for refusal under stop. The first match
// wins, so the order of the tests is part of the result, and text that matches nothing ends as
// class C.
int classify(const std::string &t, int card)
{
    const std::string l = lower(t);
    if (card == 2 && l.rfind("^prt_", 0) == 0)
        return MCCSIM_CLASS_H;
    if (!t.empty() && t[0] == '$')
        return MCCSIM_CLASS_P;
    int n = 0;
    std::string rest;
    if (motorText(t, n, rest)) {
        if (rest.rfind("->", 0) == 0 || rest == "hmz")
            return MCCSIM_CLASS_C;
        if (rest == "j/")
            return MCCSIM_CLASS_E;
        if (rest.rfind("js", 0) == 0 || rest == "k" || rest == "kll")
            return MCCSIM_CLASS_S;
        if (rest == "mi" || rest == "p" || rest == "v")
            return MCCSIM_CLASS_Q;
        // With an empty rest, rest[0] reads the terminating null character and the command falls
        // through to class M.
        if (rest[0] == 'd') {
            std::vector<double> v;
            numbers(arg(rest, 1), v);
            // Only motor 4 with a positive value is class L: "#4D5" gives L, while "#4D0" and
            // "#3D5" give O.
            return n == 4 && !v.empty() && v[0] > 0 ? MCCSIM_CLASS_L : MCCSIM_CLASS_O;
        }
        return MCCSIM_CLASS_M;
    }
    int word = 0;
    bool output = false, write = false;
    std::string value;
    if (wordText(t, word, output, write, value))
        return write ? MCCSIM_CLASS_O : MCCSIM_CLASS_Q;
    if (l == "a")
        return MCCSIM_CLASS_E;
    if (l == "r" || l.rfind("plb start", 0) == 0)
        return MCCSIM_CLASS_M;
    if (l == "re" || l.rfind("close ", 0) == 0 || l.rfind("plb stop", 0) == 0 || l == "spwm close" ||
        l == "spwm2 close" || l == "flc pa,0")
        return MCCSIM_CLASS_S;
    if (l == "pr" || l == "csp1" || l == "ver" || l == "guestinfo" || l.rfind("plb info", 0) == 0 ||
        l.rfind("scpl", 0) == 0 || l.rfind("scpt", 0) == 0)
        return MCCSIM_CLASS_Q;
    if (l == "spwm open" || l == "spwm2 open" || l == "flc pa,1")
        return MCCSIM_CLASS_L;
    // Tested before variables, so an M text that parses as an element is program text and not a
    // variable read.
    if (isProgramText(t))
        return MCCSIM_CLASS_P;
    std::string name;
    size_t end = 0;
    if (variableName(t, name, end)) {
        if (end < t.size() && t[end] == '=') {
            // "M40=1" is class L; another value, or an unreadable one, is class S and so passes
            // refusedUnderStop.
            if (name == "M40" || name == "M43") {
                std::vector<double> v;
                numbers(t.substr(end + 1), v);
                return !v.empty() && v[0] == 1 ? MCCSIM_CLASS_L : MCCSIM_CLASS_S;
            }
            return MCCSIM_CLASS_C;
        }
        return MCCSIM_CLASS_Q;
    }
    return MCCSIM_CLASS_C;
}

// Classes E, M and L are refused outright. Program text passes only if it does nothing but switch
// the laser off, and a packet is refused without looking at its lines. The remaining classes pass.
bool refusedUnderStop(const std::string &t, int cls)
{
    if (cls == MCCSIM_CLASS_E || cls == MCCSIM_CLASS_M || cls == MCCSIM_CLASS_L)
        return true;
    if (cls != MCCSIM_CLASS_P)
        return false;
    if (isPacket(t))
        return true;
    return !isLaserOffOnly(parseProgramLine(t));
}

// Queues program text and returns the card's reply, with the outcome in status. Text without a
// packet header goes to queueLine as it is. A packet is checked as a whole before its first line
// is queued, so a bad length, a bad line or lack of room leaves the buffer as it was.
std::string queuePacketOrCompound(World &w, Card &c, const std::string &t, int channel, int *status)
{
    *status = 0;
    if (!isPacket(t)) {
        const int res = w.queueLine(c, t, channel, nullptr);
        *status = res;
        return res == 0 ? "[CNC]" : "[ERR]";
    }
    // An injected reply replaces the whole packet, and nothing is queued. A positive packetTimes
    // counts down to 0, so 2 affects the next two packets; a negative one stays in force.
    if (c.faults.packetTimes != 0) {
        if (c.faults.packetTimes > 0)
            --c.faults.packetTimes;
        return c.faults.packetReply;
    }
    const int declared = std::stoi(t.substr(1, 4));
    // The declared length is one more than the text: "$0011|G90|" has 10 characters and must say
    // 11.
    if (declared != static_cast<int>(t.size()) + 1) {
        w.anomaly(c, MCCSIM_AN_PACKET_LENGTH,
                  "packet says " + std::to_string(declared) + ", is " + std::to_string(t.size() + 1));
        *status = -3;
        return "[ERR]";
    }
    std::vector<Line> lines;
    // Position 6 is just past the "$nnnn|" header. Each line, the last included, must end with
    // '|'.
    size_t start = 6;
    while (start < t.size()) {
        size_t bar = t.find('|', start);
        if (bar == std::string::npos) {
            w.anomaly(c, MCCSIM_AN_MALFORMED, "packet text without '|'");
            *status = -3;
            return "[ERR]";
        }
        Line line;
        line.text = t.substr(start, bar - start);
        line.channel = 1;
        Element e;
        std::string error;
        int column = 0;
        if (!parseElement(line.text, e, error, column)) {
            w.anomaly(c, MCCSIM_AN_MALFORMED, "\"" + line.text + "\" in a packet: " + error);
            *status = -3;
            return "[ERR]";
        }
        line.elems.push_back(e);
        lines.push_back(std::move(line));
        start = bar + 1;
    }
    // current is 0 while no buffer is selected, so it is tested before it is used as an index.
    if (c.current == 0 || !c.buffers[c.current].open) {
        w.anomaly(c, MCCSIM_AN_NO_BUFFER, "packet with no buffer open");
        *status = -3;
        return "[ERR]";
    }
    int room = w.capacity(c, c.current) - static_cast<int>(c.buffers[c.current].pending.size());
    // A packet goes in whole or not at all: five lines with room for three queue nothing. Status
    // stays 0 here, so only the reply text tells the caller that the buffer is full.
    if (static_cast<int>(lines.size()) > room)
        return "[FUL]";
    for (Line &line : lines) {
        Record &r = w.record(c, MCCSIM_REC_LINE);
        r.text = line.text;
        r.code = 1;
        r.buffer = c.current;
        r.result = 1;
        if (w.queueParsed(c, std::move(line)) != 0) {
            *status = -3;
            return "[ERR]";
        }
    }
    return "[CNC]";
}

namespace {

// Carries out one "#n" command, with rest already lowercased by motorText. Only the queries mi, p
// and v return text; the other commands return an empty reply, and errors show up as anomalies.
std::string motorCommand(World &w, Card &c, int n, const std::string &rest, const std::string &text)
{
    if (rest == "k" || rest == "kll") {
        // Motor 0 is accepted for a kill and ignored without an anomaly; for other commands it
        // fails the range check below.
        if (n == 0)
            return "";
    }
    if (n < 1 || n > kMotors) {
        w.anomaly(c, MCCSIM_AN_UNKNOWN, "no motor " + std::to_string(n) + ": \"" + text + "\"");
        return "";
    }
    Motor &mo = c.motors[n];
    std::vector<double> v;
    bool nonFinite = false;
    // Reads the numbers after a command's prefix into v and records the matching anomaly on
    // failure, so callers use v[0] only when it returns true.
    auto value = [&](size_t from) {
        v.clear();
        if (!numbers(rest.substr(from), v, &nonFinite) || v.empty()) {
            if (nonFinite)
                w.anomaly(c, MCCSIM_AN_NON_FINITE, "\"" + text + "\"");
            else
                w.anomaly(c, MCCSIM_AN_MALFORMED, "\"" + text + "\"");
            return false;
        }
        return true;
    };
    const double jog = w.motorVar(c, n, 24, 50);
    if (rest.rfind("->", 0) == 0) {
        size_t p = 2;
        double scale = 0;
        // Exactly one letter must follow the number: in "->2000x" the number ends at position 6
        // and the size is 7.
        if (readNumber(rest, p, scale) != NumStatus::Ok || p + 1 != rest.size()) {
            w.anomaly(c, MCCSIM_AN_MALFORMED, "\"" + text + "\"");
            return "";
        }
        const char axis = rest[p];
        mo.sdef = std::trunc(scale);
        // A motor drives at most one axis, so its old places in all three coordinate systems are
        // cleared first. The letter 'j' stops there and leaves the motor unassigned.
        for (int cs = 1; cs <= 3; ++cs)
            for (int a = 0; a < 3; ++a)
                if (c.csMotor[cs][a] == n)
                    c.csMotor[cs][a] = 0;
        if (axis == 'x' || axis == 'y' || axis == 'z')
            c.csMotor[c.addressedCs][axis - 'x'] = n;
        else if (axis != 'j')
            w.anomaly(c, MCCSIM_AN_MALFORMED, "\"" + text + "\"");
        return "";
    }
    if (rest == "j/") {
        w.stopMotor(c, n, false);
        if (!mo.alarm)
            mo.enabled = true;
        // The commanded position takes over the actual one, so no difference between them is left
        // when the loop closes.
        mo.cmd = mo.act;
        return "";
    }
    if (rest == "js" || rest == "js:") {
        w.stopMotor(c, n, false);
        return "";
    }
    if (rest == "k" || rest == "kll") {
        w.killMotor(c, n);
        return "";
    }
    if (rest == "mi") {
        const int st = w.status(c, n);
        // An idle motor reports 0, because velocity may still hold the value of its last move.
        const double vel = mo.kind != Motor::None ? mo.velocity : 0;
        return "MSTS:" + std::to_string(st) + " PCMD:" + std::to_string(std::llround(mo.cmd)) +
            " PACT:" + std::to_string(std::llround(mo.act)) + " VCMD:" + fixed(vel, 3) +
            " VACT:" + fixed(vel, 3);
    }
    if (rest == "p")
        return shortest(mo.act);
    if (rest == "v")
        return shortest(mo.kind != Motor::None ? mo.velocity : 0);
    if (rest == "hmz") {
        // The motor is stopped first, since a running move would go on from positions that no
        // longer apply. The current place then becomes zero and counts as homed without any
        // travel.
        w.stopMotor(c, n, false);
        mo.cmd = mo.act = 0;
        mo.homed = true;
        return "";
    }
    if (rest == "hm") {
        // Cleared before anything can refuse the homing, so a refused attempt also leaves the
        // motor unhomed.
        mo.homed = false;
        if (mo.bus) {
            if (!mo.enabled || mo.alarm) {
                w.anomaly(c, MCCSIM_AN_MOTION_REFUSED, "motor " + std::to_string(n) + " is not enabled");
                return "";
            }
            mo.kind = Motor::Home;
            // A bus motor homes without travel: start and end are both the commanded position, and
            // only the time passes. A busHomeMs of 1500 ends it 1500000 us from now.
            mo.from = mo.to = mo.cmd;
            mo.t0 = w.now;
            mo.t1 = w.now + static_cast<Time>(w.options.busHomeMs * 1000);
            return "";
        }
        const double speed = w.motorVar(c, n, 25, 0) > 0 ? w.motorVar(c, n, 25, 0) : jog;
        const bool window = mo.homeLo <= mo.homeHi;
        // Homing goes to the nearest edge of the home window, or stays put inside it. With a
        // window from -100 to 100, a motor at 500 goes to 100 and one at 20 stays at 20. Limits in
        // reverse order mean there is no window, and the target is 0.
        const double target = !window ? 0
            : mo.act < mo.homeLo      ? mo.homeLo
            : mo.act > mo.homeHi      ? mo.homeHi
                                      : mo.act;
        w.startMove(c, n, target, speed, Motor::Home);
        return "";
    }
    if (rest == "j+" || rest == "j-") {
        // A jog has no end point of its own, so it is a move to the limit switch on that side.
        w.startMove(c, n, rest == "j+" ? mo.posSwitch : mo.negSwitch, jog, Motor::Jog);
        return "";
    }
    if (rest.rfind("j=", 0) == 0) {
        if (value(2))
            w.startMove(c, n, v[0], jog, Motor::Move);
        return "";
    }
    if (rest.rfind("j:", 0) == 0) {
        // Relative to the commanded position, not the actual one, so repeated steps do not add up
        // a position error.
        if (value(2))
            w.startMove(c, n, mo.cmd + v[0], jog, Motor::Move);
        return "";
    }
    if (rest.rfind("f=", 0) == 0) {
        // The sign chooses the switch to run towards; 0 starts nothing.
        if (value(2) && v[0] != 0)
            w.startMove(c, n, v[0] > 0 ? mo.posSwitch : mo.negSwitch, v[0], Motor::Jog);
        return "";
    }
    if (rest[0] == 'd') {
        if (value(1)) {
            w.record(c, MCCSIM_REC_IO).text = "analog " + std::to_string(n) + " " + shortest(v[0]);
            // Motor numbers above 8 share slot 0.
            c.analog[n <= 8 ? n : 0] = v[0];
        }
        return "";
    }
    w.anomaly(c, MCCSIM_AN_UNKNOWN, "\"" + text + "\"");
    return "";
}

std::string laserCardCommand(World &w, Card &c, const std::string &l, bool &handled);

std::string laserCommand(World &w, Card &c, const std::string &t, const std::string &l, bool &handled)
{
    // Assumed true, so each branch that recognises its command can simply return; only falling
    // through to the end clears it and lets interpret try further.
    handled = true;
    if (l.rfind("spwm", 0) != 0)
        return laserCardCommand(w, c, l, handled);
    // "SPWM2 ..." drives channel 2, "SPWM ..." channel 1, also with its
    // frequency right after the name ("SPWM20000.00,50.00").
    const bool second = l.rfind("spwm2 ", 0) == 0;
    const int channel = second ? 2 : 1;
    const size_t at = second ? 5 : 4;
    const std::string rest = l.substr(at);
    if (rest == " mode" || rest.rfind(" fps", 0) == 0)
        return "";
    if (rest == " open" || rest == " close") {
        w.setLaser(c, channel, 2, rest == " open", 2);
        return "";
    }
    if (!rest.empty() && (std::isdigit(static_cast<unsigned char>(rest[0])) || rest[0] == ' ')) {
        std::vector<double> v;
        if (numbers(t.substr(at), v) && v.size() == 2) {
            c.lasers[channel].freqHz = v[0];
            c.lasers[channel].duty = v[1];
        } else {
            w.anomaly(c, MCCSIM_AN_MALFORMED, "\"" + t + "\"");
        }
        return "";
    }
    handled = false;
    return "";
}

// The FLC (MOPA source) and EPWM commands of laserCommand.
std::string laserCardCommand(World &w, Card &c, const std::string &l, bool &handled)
{
    if (l == "flc pa,1" || l == "flc pa,0") {
        w.setLaser(c, 1, 3, l.back() == '1', 3);
        return "";
    }
    if (l.rfind("flc ", 0) == 0 || l.rfind("epwm", 0) == 0) {
        // Notes only that the command was seen, under its first word: "flc x,5" sets TXT_flc to 1.
        // The on and off forms have to be caught above, or they would end here without switching
        // the laser.
        c.vars["TXT_" + l.substr(0, l.find_first_of(", "))] = 1;
        return "";
    }
    handled = false;
    return "";
}

} // namespace

// Runs one on-line command and returns its reply, which is empty for many commands. Texts with a
// marker character are tried first, then fixed words, laser commands, program text and variables.
// The order matters where forms overlap, and text that reaches the end is recorded as unknown.
std::string interpret(World &w, Card &c, const std::string &t)
{
    const std::string l = lower(t);
    if (t.empty())
        return "";
    if (t[0] == '$') {
        int status = 0;
        return queuePacketOrCompound(w, c, t, 2, &status);
    }
    int n = 0;
    std::string rest;
    if (motorText(t, n, rest))
        return motorCommand(w, c, n, rest, t);
    if (t[0] == '&' && t.size() == 2 && t[1] >= '1' && t[1] <= '3') {
        // Later "#n->" assignments go to this coordinate system.
        c.addressedCs = t[1] - '0';
        return "";
    }
    int word = 0;
    bool output = false, write = false;
    std::string value;
    if (wordText(t, word, output, write, value)) {
        if (!write)
            return std::to_string(output ? c.out[word] : c.in[word]);
        std::vector<double> v;
        bool nonFinite = false;
        // Exactly one number is required, so "*GPROUT1=1,2" is reported and the output stays
        // unchanged.
        if (!numbers(value, v, &nonFinite) || v.size() != 1) {
            w.anomaly(c, nonFinite ? MCCSIM_AN_NON_FINITE : MCCSIM_AN_MALFORMED, "\"" + t + "\"");
            return "";
        }
        long long x = std::llround(v[0]);
        if (word == 0 && (x < 0 || x > 0xFFFF)) {
            // The anomaly quotes the full value before it is cut: 65537 is reported as such and
            // then written as 1.
            w.anomaly(c, MCCSIM_AN_MALFORMED, "general output " + std::to_string(x) + " beyond 16 bits");
            x &= 0xFFFF;
        }
        w.writeOutput(c, word, static_cast<unsigned int>(x), "write");
        return "";
    }
    if (l == "a") {
        w.abortPrograms(c, "a");
        for (int m = 1; m <= kMotors; ++m) {
            // Homing is not in the list, so a motor that is homing is not stopped by this loop.
            // Motors in alarm are not enabled.
            if (c.motors[m].kind == Motor::Jog || c.motors[m].kind == Motor::Move)
                w.stopMotor(c, m, false);
            if (!c.motors[m].alarm)
                c.motors[m].enabled = true;
        }
        return "";
    }
    if (l == "csp1") {
        auto counts = [&](int a) {
            // Reads coordinate system 1 whichever one is addressed; an axis without a motor
            // reports 0.
            const int m = c.csMotor[1][a];
            return std::to_string(m ? std::llround(c.motors[m].act) : 0);
        };
        return "[CS1]X:" + counts(0) + " Y:" + counts(1) + " Z:" + counts(2);
    }
    if (l == "open buffer") {
        w.openBuffer(c, 1);
        return "mtbuf is open!";
    }
    if (l == "close buffer") {
        w.closeBuffer(c, 1);
        return "mtbuf will be closed!";
    }
    if (l == "open gmbuf") {
        w.openBuffer(c, 2);
        return "Gmbuf is open!";
    }
    if (l == "close gmbuf") {
        w.closeBuffer(c, 2);
        return "Gmbuf will be closed!";
    }
    if (l == "bsm" || l == "bsg") {
        // Selects the buffer that packets and the r and re commands act on.
        c.current = l == "bsm" ? 1 : 2;
        return "";
    }
    if (l == "r") {
        if (c.current)
            c.buffers[c.current].paused = false;
        return "";
    }
    if (l == "re") {
        if (c.current) {
            Buffer &b = c.buffers[c.current];
            // Pausing keeps new elements from counting as due in nextEvent, while an active one
            // still runs to its end time.
            b.paused = true;
            if (b.active && b.repeats > 1) {
                // A repeating element pauses at once, where it is.
                b.t1 = w.now;
                const int cs = b.id == 1 ? 1 : 2;
                // The start times are compared so that only the timeline entry of this element is
                // shortened, not one left by an earlier element.
                if (!c.timeline[cs].empty() && c.timeline[cs].back().t0 == b.t0)
                    c.timeline[cs].back().t1 = w.now;
            }
        }
        return "";
    }
    // Accepted without any effect, so that they do not count as unknown commands.
    if (l == "rl" || l == "save" || l.rfind("fg t", 0) == 0 || l.rfind("cslt", 0) == 0)
        return "";
    if (l == "pr")
        return w.prReply(c);
    if (l == "gatgat") {
        w.startGathering(c);
        return "";
    }
    if (l == "endgat") {
        // Samples are taken up to this moment before gathering is switched off, or those since the
        // last update would be missing.
        w.gatherUpTo(c, w.now);
        c.gather.on = false;
        return "";
    }
    if (l.rfind("plb ", 0) == 0)
        return w.plbCommand(c, l);
    if (l.rfind("fg z", 0) == 0) {
        std::vector<double> v;
        // A wrong count of numbers leaves both values as they were and records no anomaly.
        if (numbers(t.substr(4), v) && v.size() == 2) {
            c.vars["FGZX"] = v[0];
            c.vars["FGZY"] = v[1];
        }
        return "";
    }
    if (l.rfind("scpl", 0) == 0 || l.rfind("scpt", 0) == 0) {
        std::vector<double> v;
        numbers(t.substr(4), v);
        // Stopping distance from acceleration and speed: "SCPL1000,100" gives 100 * 100 / 2000 =
        // 5. The check on v[0] avoids a division by zero.
        if (l[3] == 'l' && v.size() >= 2 && v[0] > 0)
            return fixed(v[1] * v[1] / (2 * v[0]), 3);
        if (l[3] == 't' && v.size() >= 3 && v[1] > 0 && v[2] > 0) {
            const double d = std::fabs(v[0]), vmax = v[1], a = v[2];
            const double ramp = vmax * vmax / a; // both ramps' distance
            // If the distance covers both ramps, the move has a constant-speed part; otherwise it
            // turns from speeding up to slowing down halfway. With vmax 50 and a 100 the ramps
            // need 25: a distance of 100 takes 2 + 0.5 = 2.5 s, and a distance of 9 takes 2 *
            // sqrt(0.09) = 0.6 s.
            const double seconds = d >= ramp ? d / vmax + vmax / a : 2 * std::sqrt(d / a);
            return fixed(seconds * 1000, 3) + "ms";
        }
        return "";
    }
    if (l == "ver")
        return c.verText;
    if (l == "guestinfo")
        return c.guestInfo;
    bool handled = false;
    const std::string laser = laserCommand(w, c, t, l, handled);
    if (handled)
        return laser;
    // Must come before the program text test, which would accept this G text and send it to the
    // queue.
    if (startsWithNoCase(t, "G21T")) {
        // The curve selection is recorded, whether or not a buffer is open.
        Element e;
        std::string error;
        int column = 0;
        if (parseElement(t, e, error, column))
            c.vars["SET_G21"] = e.values[0];
        else
            w.anomaly(c, MCCSIM_AN_MALFORMED, "\"" + t + "\": " + error);
        return "";
    }
    if (isProgramText(t)) {
        w.queueLine(c, t, 2, nullptr);
        return "";
    }
    std::string name;
    size_t end = 0;
    if (variableName(t, name, end)) {
        if (end == t.size()) {
            const auto it = c.vars.find(name);
            // An unset variable reads as 0, and find() avoids creating an entry for it.
            return shortest(it == c.vars.end() ? 0 : it->second);
        }
        if (t[end] == '=') {
            size_t p = end + 1;
            double v = 0;
            const NumStatus st = readNumber(t, p, v);
            if (st != NumStatus::Ok) {
                w.anomaly(c, st == NumStatus::NonFinite ? MCCSIM_AN_NON_FINITE : MCCSIM_AN_MALFORMED,
                          "\"" + t + "\"");
                return "";
            }
            const std::string suffix = t.substr(p);
            // A D suffix delays the assignment: "I10=5D200" sets the value 200 ms, or 200000 us,
            // of virtual time from now. Without a readable positive delay the value is set at
            // once.
            if (!suffix.empty() && (suffix[0] == 'D' || suffix[0] == 'd')) {
                size_t q = 1;
                double ms = 0;
                if (readNumber(suffix, q, ms) == NumStatus::Ok && ms > 0) {
                    const int cardNo = c.number;
                    // The callback keeps the card number and looks the card up when it fires. A
                    // world reset before then drops the event, and the assignment with it.
                    w.at(w.now + static_cast<Time>(ms * 1000),
                         [&w, cardNo, name, v]() { w.cards[cardNo].vars[name] = v; });
                    return "";
                }
            }
            c.vars[name] = v;
            return "";
        }
    }
    w.anomaly(c, MCCSIM_AN_UNKNOWN, "\"" + t + "\"");
    // The anomaly is recorded either way; the option only decides whether the caller sees an error
    // or an empty reply.
    return w.options.strictUnknown ? "[ERR]" : "";
}

} // namespace mccsim
