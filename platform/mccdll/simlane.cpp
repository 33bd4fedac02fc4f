// Downloaded programs run in their own lane, and sample gathering.
#include "simtext.h"
#include "simworld.h"

#include <cmath>
#include <sstream>

namespace mccsim {

namespace {

// "plb def 3,n" -> {3, n}
std::vector<long long> plbNumbers(const std::string &text, size_t from)
{
    std::vector<long long> out;
    size_t p = from;
    while (p < text.size()) {
        while (p < text.size() && (text[p] == ' ' || text[p] == ','))
            ++p;
        long long v = 0;
        // Reading stops at the first thing that is not a number and keeps what came before, so
        // callers check the count.
        if (!readInt(text, p, v))
            break;
        out.push_back(v);
    }
    return out;
}

} // namespace

// Runs the commands of the downloaded lane, told apart by prefix. A program must go through def,
// load and start in that order: load needs a defined slot and start needs a loaded program. Slot 3
// is the only one accepted.
std::string World::plbCommand(Card &c, const std::string &l)
{
    Card::Lane &lane = c.lane;
    if (l.rfind("plb def", 0) == 0) {
        const auto n = plbNumbers(l, 7);
        if (n.size() != 2 || n[0] != 3 || n[1] < 1)
            return "[ERR]bad definition";
        lane.slotLines = static_cast<int>(n[1]);
        // A new definition may be smaller than the loaded program, so that program has to be
        // loaded again before it can start.
        lane.loaded = false;
        return "[CNC]";
    }
    if (l.rfind("plb load", 0) == 0) {
        const auto n = plbNumbers(l, 8);
        if (n.size() != 2 || n[0] != 3)
            return "[ERR]bad load";
        if (lane.slotLines < 0)
            return "[ERR]slot 3 not defined";
        const auto it = c.programs.find(static_cast<int>(n[1]));
        if (it == c.programs.end())
            return "[ERR]no program " + std::to_string(n[1]);
        // Lines are collected and checked in a local list first, so a failed load leaves the
        // lane's earlier program as it was.
        std::vector<std::string> program;
        std::istringstream in(it->second);
        std::string text;
        while (std::getline(in, text)) {
            Element e;
            std::string error;
            int column = 0;
            if (!parseElement(text, e, error, column))
                return "[ERR]line " + std::to_string(program.size() + 1) + ": " + error;
            program.push_back(text);
        }
        if (static_cast<int>(program.size()) > lane.slotLines)
            return "[ERR]" + std::to_string(program.size()) + " lines do not fit in " +
                std::to_string(lane.slotLines);
        lane.program = std::move(program);
        lane.loaded = true;
        return "[CNC]";
    }
    if (l.rfind("plb start", 0) == 0) {
        const auto n = plbNumbers(l, 9);
        if (n.size() != 3 || n[0] != 3 || n[1] < 1)
            return "[ERR]bad start";
        if (!lane.loaded)
            return "[ERR]nothing loaded";
        lane.loops = n[1];
        lane.loop = 0;
        lane.line = 0;
        lane.running = true;
        Buffer &b = c.buffers[kLane];
        b.open = true;
        b.paused = false;
        // The lane is set up completely before this call, because stepping may ask it for lines at
        // once.
        stepBuffers(c);
        return "[CNC]";
    }
    if (l.rfind("plb info", 0) == 0)
        return "IsRunning:[" + std::to_string(lane.running ? 1 : 0) + "] Loop:[" + std::to_string(lane.loop) +
            "] Line:[" + std::to_string(lane.line) + "]";
    if (l.rfind("plb stop", 0) == 0) {
        Buffer &b = c.buffers[kLane];
        lane.running = false;
        b.open = false;
        // Queued lines go as well as the current one, otherwise a later start would begin with
        // leftovers of this run.
        b.pending.clear();
        b.active = false;
        b.elemIndex = 0;
        setLaser(c, 1, 1, false, 4);
        return "[CNC]";
    }
    return "[ERR]unknown";
}

void World::feedLane(Card &c)
{
    Card::Lane &lane = c.lane;
    Buffer &b = c.buffers[kLane];
    if (!lane.running || lane.program.empty()) {
        lane.running = false;
        b.open = false;
        return;
    }
    if (lane.line >= lane.program.size()) {
        lane.line = 0;
        ++lane.loop;
    }
    if (lane.loop >= lane.loops) {
        lane.running = false;
        b.open = false;
        return;
    }
    Line line;
    line.text = lane.program[lane.line++];
    line.channel = 3;
    std::string error;
    int column = 0;
    line.elems.emplace_back();
    // The result is not checked because plb load has already refused any program with a line that
    // does not parse.
    parseElement(line.text, line.elems.back(), error, column);
    b.pending.push_back(std::move(line));
}

void World::startGathering(Card &c)
{
    Card::Gathering &g = c.gather;
    g.on = true;
    g.data.clear();
    g.next = now;
    // Reseeding at each start makes a run with the same seed draw the same noise sequence.
    g.rng.seed(g.seed);
}

// Catches up on the samples due since the last call, up to and including t. Each one is computed
// for its own time g.next, not for the time of the call.
void World::gatherUpTo(Card &c, Time t)
{
    Card::Gathering &g = c.gather;
    if (!g.on)
        return;
    const int mx = c.csMotor[1][0], my = c.csMotor[1][1];
    const double sx = mx ? c.motors[mx].trueScale() : 1, sy = my ? c.motors[my].trueScale() : 1;
    // The distribution requires a positive deviation, so 1 stands in when noise is off; nothing is
    // drawn from it then.
    std::normal_distribution<double> noise(0, g.sigma > 0 ? g.sigma : 1);
    const Time period = std::max<Time>(1, options.samplePeriodUs);
    for (; g.next <= t; g.next += period) {
        double cx = 0, cy = 0;
        platformAt(c, g.next, cx, cy);
        double ax = cx, ay = cy;
        // The actual position is the commanded one some samples ago: a lag of 2 at a period of
        // 1000 us looks 2000 us back.
        if (g.lag > 0)
            platformAt(c, g.next - period * g.lag, ax, ay);
        const double dx = ax - g.cx, dy = ay - g.cy;
        const double r = std::hypot(dx, dy);
        // Changes the distance from the centre and keeps the angle. With r 10, dr 0.1, amp 0.05
        // and angle 0 the radius becomes 10.15. At r = 0 there is no direction to shift along, so
        // the point stays.
        if (r > 0 && (g.dr != 0 || g.amp != 0)) {
            const double theta = std::atan2(dy, dx);
            const double r2 = r + g.dr + g.amp * std::cos(g.lobes * theta);
            ax = g.cx + r2 * std::cos(theta);
            ay = g.cy + r2 * std::sin(theta);
        }
        if (g.sigma > 0) {
            ax += noise(g.rng);
            ay += noise(g.rng);
        }
        g.data += "AX" + fixed(ax * sx, 3) + ",CX" + fixed(cx * sx, 3) + ",AY" + fixed(ay * sy, 3) + ",CY" +
            fixed(cy * sy, 3) + "\n";
    }
}

} // namespace mccsim
