#pragma once

// The simulated cards: one world of two cards on one virtual clock. Every
// state change happens under World::mu; calls never sleep while holding it.

#include "mccsim.h"
#include "simcortable.h"
#include "simprogram.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace mccsim {

using Time = long long; // us, virtual

constexpr int kCards = 2;
constexpr int kMotors = 12;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kLane = 3; // buffers[1] motion, [2] galvo, [3] the lane that runs downloaded programs
constexpr int kRecordKinds = 11; // MCCSIM_REC_CALL .. MCCSIM_REC_ANOMALY, one bit each
constexpr Time kFastHorizon = 600LL * 1000 * 1000;

struct Record
{
    int kind = 0;
    int code = 0;
    int result = 0;
    int buffer = 0;
    long long seq = 0;
    Time virt = 0;
    long long wall = 0;
    unsigned long long thread = 0;
    std::string text;
    std::string detail;
    double v[16] = {};
};

// A stretch of a coordinate system's X/Y path in time, in program units;
// kx, ky turn it into machine mm.
struct Path
{
    enum Kind { Still, Line, Arc, Spiral } kind = Still;
    double p0[3] = {0, 0, 0}, p1[3] = {0, 0, 0};
    double cx = 0, cy = 0, r0 = 0, r1 = 0, a0 = 0, sweep = 0; // rad, counter-clockwise positive
    void at(double u, double out[3]) const;
    double length() const;
};

// Where along a stretch planned over [t0, tPlan] the tool is at t, when the
// stretch ended (or was cut short) at t1: 0..1, through the speed ramp.
double progress(Time t, Time t0, Time t1, Time tPlan, double ramp);
// The time share (0..1) at which a stretch reaches progress u.
double timeShareAt(double u, double ramp);
// A trapezoid of distance d at top speed v and acceleration a (0 = none):
// its time and the share of it each ramp takes.
void trapezoid(double d, double v, double a, double &seconds, double &ramp);

struct Segment
{
    Time t0 = 0, t1 = 0, tPlan = 0;
    double ramp = 0;
    Path path;
    double kx = 1, ky = 1;
    double at(Time t) const { return progress(t, t0, t1, tPlan, ramp); }
};

struct Motor
{
    double sdef = 1000; // counts per program unit
    double strue = 0; // counts per machine mm, 0 = sdef
    double cmd = 0, act = 0; // counts
    bool enabled = false, homed = false, alarm = false;
    double posSwitch = 1e9, negSwitch = -1e9; // counts
    double homeLo = 1, homeHi = -1; // counts, home switch window; empty by default
    int bus = 0;
    double powerOnOffset = 0;
    double maxSpeed = 0; // machine mm/s
    // on-line motion
    enum Kind { None, Move, Jog, Home } kind = None;
    double from = 0, to = 0; // counts
    Time t0 = 0, t1 = 0;
    double ramp = 0;
    bool clamped = false;
    bool byProgram = false; // moved by a buffer element right now
    double velocity = 0; // units/s, signed
    int stalePolls = 0;
    int staleArmed = 0;

    double trueScale() const { return strue > 0 ? strue : sdef; }
};

struct Laser
{
    bool prog = false; // M1/M2 (channel 1), M3/M4 (channel 2)
    bool pwmOpen = false; // "SPWM OPEN"
    bool flcPa = false; // "FLC PA,1", channel 1 only
    double freqHz = 0, duty = 0;
    bool emitting = false;
    int source = 0;
};

struct Emission
{
    Time on = 0, off = -1; // off -1 while still emitting
    int source = 0; // 1 program, 2 PWM, 3 FLC, 4 PLB
};

struct Line
{
    std::string text;
    std::vector<Element> elems;
    int channel = 0; // 0 line, 1 packet, 2 on-line, 3 download
};

struct Buffer
{
    int id = 0; // 1 motion, 2 galvo
    bool open = false, paused = false, held = false;
    std::deque<Line> pending; // the front line is executing
    size_t elemIndex = 0;
    bool active = false;
    Time t0 = 0, t1 = 0, tPlan = 0; // t1 < tPlan when the element was cut short
    double ramp = 0;
    double lineAccel = 0, arcAccel = 0; // units/s^2, from G07
    Path path;
    int cs = 1;
    int motors[3] = {0, 0, 0};
    long long repeats = 1;
    double feed = 0; // units/s
    int capacity = -1; // -1 = the option's
    Time lastEnd = 0;
    // standalone switch waiting for its delay, fired at the end of the wait
    bool pendingSwitch = false;
    LaserSwitch sw;
    // positioned switches armed for the rest of the line
    std::vector<LaserSwitch> armed;
    long long epoch = 0; // a stop voids the timed switches of what was running
};

struct IoRule
{
    int outWord, outBit, outLevel, inWord, inBit, inLevel, delayMs;
};

struct TimedEvent
{
    Time t;
    long long order;
    std::function<void()> fire;
};

struct ReplyFault
{
    std::string pattern;
    std::string reply;
    int times = 0;
    int kind = 0; // 0 fail, 1 text, 2 unterminated
};

struct Faults
{
    int openFails = 0;
    std::vector<ReplyFault> replies;
    int latencyMask = 0;
    long long latencyUs = 0, jitterUs = 0;
    unsigned int seed = 1;
    int dropAfter = -1, dropMode = 0;
    bool dropped = false, droppedForever = false;
    int prStuck = -1;
    int packetTimes = 0;
    std::string packetReply;
};

// The height controller that answers on card 2 ("^PRT_" texts). Heights are
// mm, positive downward from the controller's zero; settings are wire values.
struct HeightController
{
    // A fresh controller holds a good capacitance curve (calibration status 1).
    HeightController() { fields[28] = 1; }

    long long fields[35] = {};
    long long settings[30] = {};
    double h = 0;
    bool moving = false;
    double h0 = 0, h1 = 0;
    Time t0 = 0, t1 = 0;
    int arrivalField = -1; // set on arrival of the move in progress
    int jogDir = 0; // +1 down, -1 up
    bool following = false;
    double followMm = 1;
    double s0 = 20, ax = 0, ay = 0; // surface over card 1's platform, mm and mm/mm
    int calibrationResult = 1;
    long long generation = 0; // pending timed steps of older commands are void
    int faultKind = 0, faultTimes = 0;
    int forceIndex = -1, forceTimes = 0;
    long long forceValue = 0;
};

struct Card
{
    int number = 0;
    bool present = true, configured = false, open = false;
    std::string ip;
    int mode = 0, timeoutMs = 5000;
    Motor motors[kMotors + 1];
    int csMotor[4][3] = {{0, 0, 0}, {1, 2, 3}, {9, 10, 0}, {0, 0, 0}};
    int addressedCs = 1;
    int gantryMaster = 0, gantrySlave = 0;
    unsigned int in[3] = {0, 0, 0};
    unsigned int out[3] = {0, 0, 0};
    double analog[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::map<std::string, double> vars;
    Buffer buffers[kLane + 1];
    int current = 0; // 0 none, 1 motion, 2 galvo
    bool background = false; // "M15D1"
    int scanOverflow = 0;
    Laser lasers[3];
    std::vector<Emission> emissions[3];
    std::deque<Segment> timeline[4]; // per cs, in order of start time
    std::vector<IoRule> rules;
    std::string verText = "ROM:1.00 HW:2 FPGA:3.20[60 MCC:4.1.0 SN:000001 MEM:256 ";
    std::string guestInfo;
    std::map<int, std::string> programs; // downloaded program bodies by number
    std::map<std::string, std::string> files;
    std::deque<std::string> lastLines, lastCmds;
    std::string lastReply;
    // The last uploaded block stays valid until the next upload on this card.
    std::unique_ptr<std::vector<char>> upload, uploadOld;
    Faults faults;
    HeightController hc;
    CorTable corTables[3]; // tables 1 and 2, kept as loaded
    // downloaded-program lane
    struct Lane
    {
        int slotLines = -1; // "plb def 3,n"
        std::vector<std::string> program; // checked at load, parsed as each line runs
        bool loaded = false, running = false;
        long long loops = 0, loop = 0;
        size_t line = 0;
    } lane;
    // sample gathering
    struct Gathering
    {
        bool on = false;
        Time next = 0;
        std::string data;
        double cx = 0, cy = 0, dr = 0, amp = 0, sigma = 0; // mm
        int lobes = 0, lag = 0;
        unsigned int seed = 1;
        std::mt19937 rng {1};
    } gather;
    int uploadFault = 0;
    int downloadFault = 0, corfileFault = 0;
    bool forceDownload = false, forceCorfile = false;
    long long exchangeCalls = 0;
    // records
    std::deque<Record> records;
    long long seq = 0;
    long long dropped = 0;
    // The records the limit dropped, per kind (by its bit): a record keeps
    // its index among those of its kinds since the last clear.
    long long droppedKinds[kRecordKinds] = {};
    // The records of each kind since the last clear, those dropped included.
    long long recordedKinds[kRecordKinds] = {};
    // Where the last read found its record: the next read of the same kinds
    // starts there, so reading a stretch one by one does not walk the whole
    // record for each of its records.
    struct RecordCursor
    {
        int mask = 0;
        long long index = -1;
        long long position = 0; // among all records since the last clear
    } cursor;
    int anomalies[MCCSIM_AN_COUNT] = {};
};

// Calls in flight on one card, kept apart from the card state so that a
// call can be seen arriving while another holds or waits for the state.
struct Flights
{
    struct Flight
    {
        unsigned long long thread;
        std::string text;
    };
    std::mutex mu;
    std::vector<Flight> calls;
    // mccsim_hold_replies: the calls whose text matches wait here until
    // released or timed out; empty: none.
    std::string holdReplies;
    int heldCalls = 0;
    std::condition_variable released;
};

struct Options
{
    double inPositionBand = 1; // counts
    int bufferCapacity = 100000;
    int galvoCapacity = 100000;
    double scannerRangeCounts = 32767;
    int estopCard = 1, estopBit = 7;
    int overlapFail = 0;
    int strictUnknown = 0;
    long long recordLimit = 200000; // per card; a long GUI run must not grow without bound
    double busHomeMs = 500;
    double positionedTol = 0.001; // program units
    Time samplePeriodUs = 1000;
    double galvoDelayUnitUs = 1; // one D of a scanner or lane delay, us
    int estopKills = 0; // the emergency-stop input kills every motor
    int trapezoid = 0; // moves ramp at In26 (motors) and G07 (buffers)
};

class World
{
public:
    static World &get();
    ~World();

    std::mutex mu;
    Card cards[kCards + 1];
    Flights flights[kCards + 1];
    Options options;
    unsigned long long instanceId = 0;

    // clock
    int clockMode = MCCSIM_CLOCK_REAL;
    double clockScale = 1;
    Time now = 0;
    long long wallBase = 0;
    Time virtBase = 0;
    std::vector<TimedEvent> events;
    long long eventOrder = 0;

    Card *card(int n) { return n >= 1 && n <= kCards ? &cards[n] : nullptr; }
    void reset();
    void resetCard(Card &c);

    // time
    static long long wallUs();
    void sync(); // brings the clock up to date on entry, by mode
    void advanceTo(Time t);
    bool quiescent() const;
    void runToQuiescence(Time horizon);
    void at(Time t, std::function<void()> fire);

    // records
    Record &record(Card &c, int kind);
    void anomaly(Card &c, int code, const std::string &text);

    // motors (simexec.cpp)
    double motorVar(Card &c, int motor, int index, double fallback) const;
    void startMove(Card &c, int motor, double target, double speedUnits, Motor::Kind kind);
    void stopMotor(Card &c, int motor, bool kill);
    int status(Card &c, int motor);
    void killMotor(Card &c, int motor);

    // buffers
    int queueLine(Card &c, const std::string &text, int channel, std::string *error);
    int queueParsed(Card &c, Line line);
    void openBuffer(Card &c, int b);
    void closeBuffer(Card &c, int b);
    void abortPrograms(Card &c, const std::string &why);
    void programError(Card &c, Buffer &b, const std::string &why);
    int capacity(const Card &c, int b) const;
    int countedPending(const Card &c) const;
    std::string prReply(Card &c);

    // lasers
    void setLaser(Card &c, int channel, int what, bool on, int source);
    void switchProgramLasersOff(Card &c);
    // A laser left emitting when the link goes is unattended.
    void linkLost(Card &c);

    // io
    void writeOutput(Card &c, int word, unsigned int value, const char *cause);
    void setInput(Card &c, int word, unsigned int value, const char *cause);

    // track
    void pointAt(Card &c, Time t, double &x, double &y) const;
    void platformAt(const Card &c, Time t, double &x, double &y) const; // machine mm

    // downloaded programs and gathering
    std::string plbCommand(Card &c, const std::string &lowered);
    void startGathering(Card &c);
    void gatherUpTo(Card &c, Time t);

private:
    World();
    void stepBuffers(Card &c);
    void feedLane(Card &c);
    double programDelayUs(const Buffer &b, double raw) const;
    bool startElement(Card &c, Buffer &b);
    void finishElement(Card &c, Buffer &b, Time t);
    void stopBufferMotion(Card &c, Buffer &b);
    void materialise(Card &c);
    void copyGantry(Card &c);
    void placeAxes(Card &c, const Buffer &b, const double p[3], bool moving);
    void fireSwitch(Card &c, Buffer &b, const LaserSwitch &sw, bool attached);
    void applySetting(Card &c, Buffer &b, const Element &e);
    void finishMotor(Card &c, int motor);
    Time nextEvent() const;
    void addSegment(Card &c, int cs, Time t0, Time t1, double ramp, const Path &p, double kx, double ky);
};

unsigned long long threadId();

// The point of a timeline at time t, machine mm; (0, 0) before its first segment.
void timelinePoint(const std::deque<Segment> &tl, Time t, double &x, double &y);
// The segments of a timeline that run during [on, off].
void segmentsDuring(const std::deque<Segment> &tl, Time on, Time off, std::vector<const Segment *> &out);

} // namespace mccsim
