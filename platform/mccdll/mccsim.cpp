// The test-control API: set-up, clock and machine state.
#include "mccsim.h"
#include "mccsimapi.h"
#include "simhc.h"
#include "simtext.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace mccsim {

// Lets a test set up, drive and look into the simulated machine that the card functions work on.
// Setters hold Locked, getters whose values depend on simulated time hold Synced, and the calls
// about flights take only that card's own mutex. The clock is chosen with mccsim_clock_mode, after
// which a test can step it with mccsim_advance_us or wait in mccsim_wait_quiescent. Bad arguments
// give -2 and leave the state alone. copyText serves fixed buffers and needs a size of at least 1,
// because size - 1 would wrap round at 0.
void copyText(char *dst, size_t size, const std::string &src)
{
    const size_t n = std::min(size - 1, src.size());
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

} // namespace mccsim

using namespace mccsim;

namespace {

// The whole name has to be a variable: if variableName stops before the terminating NUL, the rest
// is unwanted text and the result is false. A null name is false too.
bool varKey(const char *name, std::string &key)
{
    size_t end = 0;
    return name && variableName(name, key, end) && name[end] == 0;
}

} // namespace

extern "C" {

unsigned long long mccsim_instance_id(void)
{
    return World::get().instanceId;
}

// The clock mode and scale are saved and put back round the reset, so a test keeps the clock it
// chose.
int mccsim_reset(void)
{
    Locked l;
    const int mode = l.w.clockMode;
    const double scale = l.w.clockScale;
    l.w.reset();
    l.w.clockMode = mode;
    l.w.clockScale = scale;
    return 0;
}

int mccsim_set_card_present(int card, int on)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c)
        return -2;
    c->present = on != 0;
    // Removing a card also closes it. Putting it back does not reopen it, so mcc_open is needed
    // again.
    if (!on)
        c->open = false;
    return 0;
}

// Motors are numbered from 1 to kMotors, and the configuration is copied field by field, so cfg
// need not outlive the call.
int mccsim_set_motor(int card, int motor, const mccsim_motor_cfg *cfg)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || motor < 1 || motor > kMotors || !cfg)
        return -2;
    Motor &m = c->motors[motor];
    m.strue = cfg->true_scale;
    m.posSwitch = cfg->pos_switch;
    m.negSwitch = cfg->neg_switch;
    m.homeLo = cfg->home_lo;
    m.homeHi = cfg->home_hi;
    m.bus = cfg->bus;
    // The key puts the motor number between "I" and "06": motor 3 gives I306 and motor 12 gives
    // I1206.
    c->vars["I" + std::to_string(motor) + "06"] = cfg->bus; // the drive type the program asks for
    m.powerOnOffset = cfg->power_on_offset;
    // Commanded and actual position start at the same place, so the motor begins with no
    // difference between them.
    m.cmd = m.act = cfg->power_on_offset;
    m.maxSpeed = cfg->max_speed;
    return 0;
}

// Zero is accepted here, although motors are numbered from 1, so a pair can be set to no motor at
// all.
int mccsim_set_gantry(int card, int master, int slave)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || master < 0 || master > kMotors || slave < 0 || slave > kMotors)
        return -2;
    c->gantryMaster = master;
    c->gantrySlave = slave;
    return 0;
}

// The names are compared without regard to case. The VER text is the one mcc_get_version returns.
int mccsim_set_text(int card, const char *which, const char *text)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || !which || !text)
        return -2;
    if (equalsNoCase(which, "VER"))
        c->verText = text;
    else if (equalsNoCase(which, "GuestInfo"))
        c->guestInfo = text;
    else
        return -2;
    return 0;
}

int mccsim_set_option(const char *name, double value)
{
    Locked l;
    Options &o = l.w.options;
    // A null name becomes an empty string, which matches no option and ends in -2.
    const std::string n = name ? name : "";
    if (n == "in_position_band")
        o.inPositionBand = value;
    else if (n == "buffer_capacity")
        o.bufferCapacity = int(value);
    else if (n == "galvo_capacity")
        o.galvoCapacity = int(value);
    else if (n == "scanner_range_counts")
        o.scannerRangeCounts = value;
    else if (n == "estop_input" && value >= 0 && value < 32)
        o.estopBit = int(value);
    else if (n == "overlap_policy")
        o.overlapFail = int(value);
    else if (n == "strict_unknown")
        o.strictUnknown = int(value);
    else if (n == "record_limit")
        o.recordLimit = std::max(1LL, static_cast<long long>(value));
    else if (n == "positioned_switch_tol")
        o.positionedTol = value;
    else if (n == "sample_period_us" && value >= 1)
        o.samplePeriodUs = static_cast<Time>(value);
    else if (n == "galvo_delay_unit_us" && value > 0)
        o.galvoDelayUnitUs = value;
    else if (n == "trapezoid")
        o.trapezoid = int(value);
    else if (n == "estop_kills")
        o.estopKills = int(value);
    else if (n == "bus_home_ms")
        o.busHomeMs = value;
    else
        return -2;
    return 0;
}

// The scale matters only for the real clock, where it must be above 0; the other modes store 1
// whatever is passed.
int mccsim_clock_mode(int mode, double scale)
{
    Locked l;
    if (mode < MCCSIM_CLOCK_REAL || mode > MCCSIM_CLOCK_FAST || (mode == MCCSIM_CLOCK_REAL && scale <= 0))
        return -2;
    // Simulated time is settled under the old mode first. Changing the mode before this would
    // count the time already passed by the new rules.
    l.w.sync();
    l.w.clockMode = mode;
    l.w.clockScale = mode == MCCSIM_CLOCK_REAL ? scale : 1;
    // Wall time and simulated time are noted together as the new starting pair, so the clock goes
    // on from now without a jump.
    l.w.wallBase = World::wallUs();
    l.w.virtBase = l.w.now;
    return 0;
}

long long mccsim_now_us(void)
{
    Synced l;
    return l.w.now;
}

// Simulated time only moves forward: a negative step is refused, and 0 is allowed.
int mccsim_advance_us(long long us)
{
    Locked l;
    if (us < 0)
        return -2;
    l.w.advanceTo(l.w.now + us);
    return 0;
}

int mccsim_hold(int card, int buffer, int on)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || (buffer != 1 && buffer != 2))
        return -2;
    c->buffers[buffer].held = on != 0;
    return 0;
}

// Polls until the machine is at rest. The limit is real time and is not affected by the clock
// scale; even a timeout of 0 gets one look.
int mccsim_wait_quiescent(int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        {
            // Held only inside this block, so the lock is free during the sleep and other threads
            // can go on working.
            Synced l;
            if (l.w.quiescent())
                return 0;
            // With the step clock, waiting here would not move time on, so the call gives up at
            // once and does not use its timeout.
            if (l.w.clockMode == MCCSIM_CLOCK_STEP)
                return -1;
        }
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int mccsim_set_input(int card, int word, unsigned int value)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || word < 0 || word > 2)
        return -2;
    // Goes through setInput and does not assign the word directly, so World handles the change;
    // "test" names its source.
    l.w.setInput(*c, word, value, "test");
    return 0;
}

int mccsim_set_input_bit(int card, int word, int bit, int level)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || word < 0 || word > 2 || bit < 0 || bit > 31)
        return -2;
    // The other bits are kept: from 0x05, setting bit 1 gives 0x07 and clearing bit 0 gives 0x04.
    // Reading and writing happen under one lock, so no other change under that lock falls between
    // them.
    const unsigned int v = level ? (c->in[word] | (1u << bit)) : (c->in[word] & ~(1u << bit));
    l.w.setInput(*c, word, v, "test");
    return 0;
}

int mccsim_get_output(int card, int word, unsigned int *value)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || word < 0 || word > 2 || !value)
        return -2;
    *value = c->out[word];
    return 0;
}

// Analog outputs are numbered from 1 to 8, unlike the words, which start at 0.
int mccsim_get_analog(int card, int output, double *volts)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || output < 1 || output > 8 || !volts)
        return -2;
    *volts = c->analog[output];
    return 0;
}

// Rules add up: a repeated call stores a second copy, and mccsim_io_rules_clear drops all rules of
// the card together. Words and bits are checked, while levels and the delay are stored as given.
int mccsim_io_rule(int card, int out_word, int out_bit, int out_level, int in_word, int in_bit, int in_level,
                   int delay_ms)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || out_word < 0 || out_word > 2 || in_word < 0 || in_word > 2 || out_bit < 0 || out_bit > 31 ||
        in_bit < 0 || in_bit > 31)
        return -2;
    c->rules.push_back({out_word, out_bit, out_level, in_word, in_bit, in_level, delay_ms});
    return 0;
}

int mccsim_io_rules_clear(int card)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c)
        return -2;
    c->rules.clear();
    return 0;
}

int mccsim_get_motor(int card, int motor, mccsim_motor_state *state)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || motor < 1 || motor > kMotors || !state)
        return -2;
    Motor &m = c->motors[motor];
    // Kept because the status call below may use up staleArmed.
    const int stale = m.staleArmed;
    state->cmd_counts = m.cmd;
    state->act_counts = m.act;
    state->status = l.w.status(*c, motor);
    m.staleArmed = stale; // a test's look costs no stale poll
    // True for a move of the motor's own as well as for one driven by a program.
    state->moving = m.kind != Motor::None || m.byProgram;
    state->scale_def = m.sdef;
    state->scale_true = m.trueScale();
    return 0;
}

// Puts the motor somewhere else without a move, setting commanded and actual position together so
// that no gap opens between them.
int mccsim_set_position(int card, int motor, double counts)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || motor < 1 || motor > kMotors)
        return -2;
    c->motors[motor].cmd = c->motors[motor].act = counts;
    return 0;
}

int mccsim_motor_alarm(int card, int motor, int on)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || motor < 1 || motor > kMotors)
        return -2;
    if (on) {
        // The motor is killed before the alarm is raised. Clearing the alarm only drops the flag
        // and does not start the motor again.
        l.w.killMotor(*c, motor);
        c->motors[motor].alarm = true;
    } else {
        c->motors[motor].alarm = false;
    }
    return 0;
}

int mccsim_get_var(int card, const char *name, double *value)
{
    Synced l;
    Card *c = l.w.card(card);
    std::string key;
    if (!c || !value || !varKey(name, key))
        return -2;
    // Uses find and not [], so reading an unset variable gives 0 without creating it; a created
    // one would show up in the mode 1 listing of mcc_file_upload.
    const auto it = c->vars.find(key);
    *value = it == c->vars.end() ? 0 : it->second;
    return 0;
}

int mccsim_set_var(int card, const char *name, double value)
{
    Locked l;
    Card *c = l.w.card(card);
    std::string key;
    if (!c || !varKey(name, key))
        return -2;
    c->vars[key] = value;
    return 0;
}

// Both outputs are optional: a null pointer, or a size below 1 for the address, just skips that
// part.
int mccsim_get_link(int card, char *ip_buf, int size, int *open)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c)
        return -2;
    if (ip_buf && size > 0)
        copyText(ip_buf, size_t(size), c->ip);
    if (open)
        *open = c->open ? 1 : 0;
    return 0;
}

// Only stores the error settings for the gathering; samples already gathered are not changed here.
int mccsim_gather_error(int card, double cx_mm, double cy_mm, double dr_mm, int lobes, double amp_mm, int lag,
                        double sigma_mm, unsigned int seed)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || lag < 0 || sigma_mm < 0)
        return -2;
    Card::Gathering &g = c->gather;
    g.cx = cx_mm;
    g.cy = cy_mm;
    g.dr = dr_mm;
    g.lobes = lobes;
    g.amp = amp_mm;
    g.lag = lag;
    g.sigma = sigma_mm;
    g.seed = seed;
    return 0;
}

// Gives the real queue length of one buffer, unaffected by the prStuck setting that can replace
// the count in mcc_buffer_getcmdcnt.
int mccsim_pending(int card, int buffer)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || (buffer != 1 && buffer != 2))
        return -2;
    return static_cast<int>(c->buffers[buffer].pending.size());
}

// Takes only the flight mutex and not the World lock, so it does not have to wait for a holder of
// that lock. The card number is checked by hand before it indexes flights.
int mccsim_in_flight(int card)
{
    World &w = World::get();
    if (card < 1 || card > kCards)
        return -2;
    std::lock_guard<std::mutex> lock(w.flights[card].mu);
    return static_cast<int>(w.flights[card].calls.size());
}

// Sets the pattern for replies to hold back; null clears it.
int mccsim_hold_replies(int card, const char *pattern)
{
    World &w = World::get();
    if (card < 1 || card > kCards)
        return -2;
    Flights &f = w.flights[card];
    {
        std::lock_guard<std::mutex> lock(f.mu);
        f.holdReplies = pattern ? pattern : "";
    }
    // Notified after the mutex is released, so a woken thread can take it at once. Each change
    // wakes the waiters, a new pattern as well as a cleared one.
    f.released.notify_all();
    return 0;
}

int mccsim_held_calls(int card)
{
    World &w = World::get();
    if (card < 1 || card > kCards)
        return -2;
    std::lock_guard<std::mutex> lock(w.flights[card].mu);
    return w.flights[card].heldCalls;
}

// Returns 1 or 0 for the laser but -2 for a bad argument, so callers should compare with 1 and not
// just test for nonzero.
int mccsim_laser_on(int card, int channel)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || (channel != 1 && channel != 2))
        return -2;
    return c->lasers[channel].emitting ? 1 : 0;
}

// Describes the surface as a plane, s0 + ax * x + ay * y. With s0 at 2, ax at 0.01 and ay at 0,
// the surface at x = 100 is at 3.
int mccsim_hc_set_surface(double s0_mm, double ax, double ay)
{
    Locked l;
    HeightController &hc = l.w.cards[2].hc;
    hc.s0 = s0_mm;
    hc.ax = ax;
    hc.ay = ay;
    return 0;
}

// Holds one forced field at a time, so a second call replaces the first. The index runs from 0 to
// 34, matching the 35 fields.
int mccsim_hc_force_field(int index, long long value, int times)
{
    Locked l;
    if (index < 0 || index >= 35)
        return -2;
    HeightController &hc = l.w.cards[2].hc;
    hc.forceIndex = index;
    hc.forceValue = value;
    hc.forceTimes = times;
    return 0;
}

int mccsim_hc_calibration_result(int status)
{
    Locked l;
    l.w.cards[2].hc.calibrationResult = status;
    return 0;
}

int mccsim_hc_get_state(mccsim_hc_state *state)
{
    Synced l;
    if (!state)
        return -2;
    Card &c = l.w.cards[2];
    // Brings the controller up to date before its values are copied, so the state belongs to the
    // present simulated time.
    heightControllerUpdate(l.w, c);
    double x = 0, y = 0;
    // The controller sits on card 2, but the surface below it depends on the point that card 1 has
    // reached.
    l.w.pointAt(l.w.cards[1], l.w.now, x, y);
    state->height_mm = c.hc.h;
    state->surface_mm = c.hc.s0 + c.hc.ax * x + c.hc.ay * y;
    state->following = c.hc.following ? 1 : 0;
    state->moving = c.hc.moving || c.hc.jogDir ? 1 : 0;
    std::copy(c.hc.fields, c.hc.fields + 35, state->fields);
    std::copy(c.hc.settings, c.hc.settings + 30, state->settings);
    return 0;
}

// Holds a single fault setting; a new call overwrites both the kind and the remaining times.
int mccsim_hc_fault(int kind, int times)
{
    Locked l;
    if (kind < 0 || kind > MCCSIM_HC_SILENT)
        return -2;
    l.w.cards[2].hc.faultKind = kind;
    l.w.cards[2].hc.faultTimes = times;
    return 0;
}

} // extern "C"
