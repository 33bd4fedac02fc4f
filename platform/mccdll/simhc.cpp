// The capacitive height controller on card 2: a head over a surface that may
// tilt under card 1's platform, with following, pierce stages and alarms.
#include "simhc.h"
#include "simtext.h"

#include <algorithm>
#include <cmath>

namespace mccsim {

namespace {

// Answers the text commands of a height head and works out its height from the clock instead of
// stepping it. A move or jog stores only where and when it began, and heightControllerUpdate turns
// that into the present height and status fields, so it has to run before the motion is read or
// changed. Delayed work such as the pierce stages goes to World::at with the generation it was
// scheduled under. halt raises the generation, which makes those older events return without
// acting.
enum Setting {
    FirstHeight = 0,
    DockHeight = 2,
    MaxRange = 3,
    FollowType = 4,
    FirstDelay = 5,
    // The third stage's indexes come before the second's, so these numbers do not follow the order
    // in which followStage runs the stages.
    ThirdEnable = 7,
    ThirdHeight = 8,
    ThirdDelay = 9,
    SecondEnable = 10,
    SecondHeight = 11,
    SecondDelay = 12,
    JumpSpeed = 13,
    JogMidSpeed = 15,
    FollowErrorThreshold = 18,
    FollowHeight = 23,
};

double mm(long long wire)
{
    return double(wire) / 1000.0;
}

double travel(const HeightController &hc)
{
    return hc.settings[MaxRange] > 0 ? mm(hc.settings[MaxRange]) : 50.0;
}

// Height grows towards the surface, so the gap under the head is this value minus hc.h. It follows
// card 1's position at the present time and changes as the platform moves.
double surface(World &w, const HeightController &hc)
{
    double x = 0, y = 0;
    w.pointAt(w.cards[1], w.now, x, y);
    return hc.s0 + hc.ax * x + hc.ay * y;
}

double moveSpeed(const HeightController &hc)
{
    return hc.settings[JumpSpeed] > 0 ? mm(hc.settings[JumpSpeed]) : 100.0;
}

void startMove(World &w, HeightController &hc, double target, double speed, int arrivalField)
{
    target = std::clamp(target, 0.0, travel(hc));
    hc.moving = true;
    hc.jogDir = 0;
    hc.h0 = hc.h;
    hc.h1 = target;
    hc.t0 = w.now;
    hc.t1 = w.now + static_cast<Time>(std::fabs(target - hc.h) / speed * 1e6);
    hc.arrivalField = arrivalField;
    if (arrivalField >= 0)
        hc.fields[arrivalField] = 0;
}

void halt(HeightController &hc)
{
    hc.moving = false;
    hc.jogDir = 0;
    hc.following = false;
    ++hc.generation;
}

// The pierce stages of a segmented follow, then following itself.
void followStage(World &w, Card &c, int stage, long long generation)
{
    HeightController &hc = c.hc;
    if (generation != hc.generation)
        return;
    heightControllerUpdate(w, c);
    struct Stage
    {
        int enable, height, delay;
    };
    const Stage stages[3] = {{-1, FirstHeight, FirstDelay},
                             {SecondEnable, SecondHeight, SecondDelay},
                             {ThirdEnable, ThirdHeight, ThirdDelay}};
    // Stage 0 has no enable setting and is never skipped. With SecondEnable at 0 and ThirdEnable
    // set, stage 1 moves on to 2; with both at 0 it reaches 3, which means plain following.
    while (stage < 3 && stages[stage].enable >= 0 && hc.settings[stages[stage].enable] == 0)
        ++stage;
    if (hc.settings[FollowType] != 1 || stage >= 3) {
        // The update tracks the surface only once moving is false, so the head first travels to
        // the follow height and then locks on.
        hc.following = true;
        startMove(w, hc, surface(w, hc) - hc.followMm, moveSpeed(hc), -1);
        return;
    }
    const Stage &st = stages[stage];
    startMove(w, hc, surface(w, hc) - mm(hc.settings[st.height]), moveSpeed(hc), -1);
    const int cardNo = c.number;
    const Time arrive = hc.t1;
    w.at(arrive, [&w, cardNo, stage, generation]() {
        HeightController &h = w.cards[cardNo].hc;
        if (generation != h.generation)
            return;
        // Brings the head to its arrival height before the stage is marked done and its delay
        // begins.
        heightControllerUpdate(w, w.cards[cardNo]);
        // Stage 0 sets bit 1, stage 1 bit 2 and stage 2 bit 3; bit 4 of the same field belongs to
        // the update.
        h.fields[12] |= 1LL << (stage + 1);
        const long long delayMs = std::max(0LL,
                                           h.settings[stage == 0       ? FirstDelay
                                                          : stage == 1 ? SecondDelay
                                                                       : ThirdDelay]);
        w.at(w.now + delayMs * 1000,
             [&w, cardNo, stage, generation]() { followStage(w, w.cards[cardNo], stage + 1, generation); });
    });
}

void later(World &w, Card &c, Time us, std::function<void(HeightController &)> step)
{
    const int cardNo = c.number;
    const long long generation = c.hc.generation;
    w.at(w.now + us, [&w, cardNo, generation, step]() {
        HeightController &hc = w.cards[cardNo].hc;
        if (hc.generation != generation)
            return;
        heightControllerUpdate(w, w.cards[cardNo]);
        step(hc);
    });
}

// Each number must end in a semicolon: "7;-20;" gives 7 and -20, while "7" alone or an empty text
// fails. After a failure out may hold the numbers read so far.
bool parseFields(const std::string &text, std::vector<long long> &out)
{
    size_t p = 0;
    while (p < text.size()) {
        size_t q = p;
        if (text[q] == '-')
            ++q;
        long long v = 0;
        size_t digits = q;
        if (!readInt(text, digits, v) || digits >= text.size() || text[digits] != ';')
            return false;
        out.push_back(text[p] == '-' ? -v : v);
        p = digits + 1;
    }
    return !out.empty();
}

std::string record(const long long *values, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += std::to_string(values[i]) + ";";
    return out;
}

} // namespace

void heightControllerUpdate(World &w, Card &c)
{
    HeightController &hc = c.hc;
    if (hc.moving) {
        if (w.now >= hc.t1) {
            hc.h = hc.h1;
            hc.moving = false;
            if (hc.arrivalField >= 0)
                hc.fields[hc.arrivalField] = 1;
            hc.arrivalField = -1;
        } else {
            // A move from 10 to 35 over 250000 us stands at u = 0.4 after 100000 us, so h is 20.
            const double u = hc.t1 > hc.t0 ? double(w.now - hc.t0) / double(hc.t1 - hc.t0) : 1;
            hc.h = hc.h0 + (hc.h1 - hc.h0) * u;
        }
    } else if (hc.jogDir != 0) {
        // The jog is computed from its start point, not added up per call, so the number of
        // updates does not change the result.
        const double speed = hc.settings[JogMidSpeed] > 0 ? mm(hc.settings[JogMidSpeed]) : 10.0;
        hc.h = hc.h0 + hc.jogDir * speed * double(w.now - hc.t0) * 1e-6;
    }
    if (!hc.moving && hc.following)
        hc.h = surface(w, hc) - hc.followMm;
    // Reaching the upper end raises the flag, but the lower one needs h below 0, so a head resting
    // at 0 raises nothing.
    if (hc.h >= travel(hc)) {
        hc.h = travel(hc);
        hc.fields[5] = 1;
        hc.jogDir = 0;
    }
    if (hc.h < 0) {
        hc.h = 0;
        hc.fields[4] = 1;
        hc.jogDir = 0;
    }
    // The head stops on the sheet, not in it.
    hc.h = std::min(hc.h, std::max(0.0, surface(w, hc)));
    const double gap = surface(w, hc) - hc.h;
    if (gap <= 0) {
        hc.fields[6] = 1; // collision
        if (hc.moving || hc.following || hc.jogDir)
            halt(hc);
    }
    const double band = std::max(mm(hc.settings[FollowErrorThreshold]), 0.02);
    if (hc.following && !hc.moving && std::fabs(gap - hc.followMm) <= band)
        hc.fields[12] |= 0x10;
    else
        hc.fields[12] &= ~0x10LL;
    hc.fields[0] = 1;
    hc.fields[1] = std::llround(hc.h * 1000);
    // The signal falls as the gap opens: 100000 at contact, 50000 at a gap of 1, 20000 at 4.
    hc.fields[25] = std::llround(1e5 / (1 + std::max(gap, 0.0)));
    hc.fields[26] = hc.fields[25] - hc.fields[27];
}

bool heightControllerCommand(World &w, Card &c, const std::string &text, std::string &reply)
{
    HeightController &hc = c.hc;
    reply.clear();
    heightControllerUpdate(w, c);
    Record &r = w.record(c, MCCSIM_REC_HC);
    r.text = text;
    std::vector<long long> f;
    // The first five characters are the prefix and are not checked; a shorter text would make
    // substr throw.
    if (!parseFields(text.substr(5), f)) {
        w.anomaly(c, MCCSIM_AN_HC_PROTOCOL, "\"" + text + "\"");
        return true;
    }
    // A positive faultTimes counts down per use and a negative one never runs out. The command is
    // already recorded but has no effect on the head.
    if (hc.faultKind == 5 /* silent */ && hc.faultTimes != 0) {
        if (hc.faultTimes > 0)
            --hc.faultTimes;
        return false;
    }
    const long long code = f[0];
    switch (code) {
    case 0:
        halt(hc);
        startMove(w, hc, 0, moveSpeed(hc), 22);
        break;
    case 1:
        hc.fields[28] = 0x10;
        hc.fields[18] = 0;
        later(w, c, 1000000, [](HeightController &h) {
            h.fields[27] = h.fields[25];
            h.fields[28] = h.calibrationResult;
            h.fields[18] = 1;
        });
        break;
    case 2:
    case 16:
        halt(hc);
        hc.fields[12] = 0;
        hc.followMm = code == 16 && f.size() > 1 ? mm(f[1]) : mm(hc.settings[FollowHeight]);
        // halt has just changed the generation, so the new value must be passed or the first stage
        // would drop out at once.
        followStage(w, c, 0, hc.generation);
        break;
    case 3:
        halt(hc);
        startMove(w, hc, mm(hc.settings[DockHeight]), moveSpeed(hc), 13);
        break;
    case 4:
        halt(hc);
        break;
    case 6:
        reply = record(hc.settings, 30);
        return true;
    case 7:
    case 8:
        // One code plus 30 settings makes 31 numbers; any other count leaves the old settings
        // untouched.
        if (f.size() != 31) {
            w.anomaly(c, MCCSIM_AN_HC_PROTOCOL, "settings with " + std::to_string(f.size() - 1) + " fields");
            reply = "ERR;";
            return true;
        }
        std::copy(f.begin() + 1, f.end(), hc.settings);
        break;
    case 9:
        halt(hc);
        hc.jogDir = f.size() > 1 && f[1] ? 1 : -1;
        if (hc.jogDir < 0 && hc.h <= 0) {
            hc.fields[4] = 1;
            hc.jogDir = 0;
        }
        hc.h0 = hc.h;
        hc.t0 = w.now;
        break;
    case 10:
        halt(hc);
        break;
    case 11: {
        halt(hc);
        const double delta = f.size() > 1 ? mm(f[1]) : 0;
        if (delta < 0 && hc.h <= 0)
            hc.fields[4] = 1;
        startMove(w, hc, hc.h + delta, moveSpeed(hc), 21);
        break;
    }
    case 13: {
        halt(hc);
        const long long ms = f.size() > 1 ? f[1] : 0;
        const double rise = f.size() > 2 ? mm(f[2]) : 0;
        hc.fields[23] = hc.fields[24] = 0;
        // The speed is chosen so that the rise lasts ms: 5 in 500 ms gives 10 per second. The
        // small floor keeps the speed above zero when the rise is 0.
        const double speed = ms > 0 ? std::max(rise, 1e-6) / (double(ms) / 1000.0) : moveSpeed(hc);
        startMove(w, hc, hc.h - rise, speed, 23);
        // later runs the update before this step, so field 23 is raised for the rise before
        // startMove replaces the arrival field with 24.
        later(w, c, hc.t1 - w.now, [&w](HeightController &h) {
            h.following = true;
            startMove(w, h, surface(w, h) - h.followMm, moveSpeed(h), 24);
        });
        break;
    }
    case 14:
        hc.fields[10] = 1;
        hc.fields[11] = 0;
        later(w, c, 500000, [](HeightController &h) {
            h.fields[10] = 0;
            h.fields[11] = 1;
        });
        break;
    case 15:
        // These flags stay set until this command; the update raises the limit and collision ones
        // again if their cause persists.
        for (int i = 2; i <= 9; ++i)
            hc.fields[i] = 0;
        break;
    case 5:
        break;
    default:
        reply = std::to_string(code) + ";";
        return true;
    }
    if (code != 5) {
        reply = std::to_string(code) + ";";
        return true;
    }
    heightControllerUpdate(w, c);
    // One element more than the normal 35, because fault kind 2 sends 36 and the last is then 0.
    long long status[36] = {};
    std::copy(hc.fields, hc.fields + 35, status);
    // The forced value goes into the outgoing copy only, so the controller's own fields keep their
    // real contents.
    if (hc.forceIndex >= 0 && hc.forceIndex < 35 && hc.forceTimes != 0) {
        status[hc.forceIndex] = hc.forceValue;
        if (hc.forceTimes > 0)
            --hc.forceTimes;
    }
    int n = 35;
    const bool faulty = hc.faultTimes != 0 && hc.faultKind >= 1 && hc.faultKind <= 4;
    if (faulty) {
        if (hc.faultKind == 1)
            n = 34;
        else if (hc.faultKind == 2)
            n = 36;
        else if (hc.faultKind == 4)
            status[0] = 0;
        if (hc.faultTimes > 0)
            --hc.faultTimes;
    }
    reply = record(status, n);
    if (faulty && hc.faultKind == 3)
        reply.replace(0, reply.find(';'), "x");
    return true;
}

} // namespace mccsim
