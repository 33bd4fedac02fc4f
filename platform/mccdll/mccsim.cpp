// The test-control API of the simulated cards.
#include "mccsim.h"
#include "simhc.h"
#include "simtext.h"
#include "simworld.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace mccsim;

namespace {

struct Locked
{
    World &w = World::get();
    std::lock_guard<std::mutex> lock {w.mu};
};

// A read of the test sees the card as the host would on its next call.
struct Synced : Locked
{
    Synced() { w.sync(); }
};

bool varKey(const char *name, std::string &key)
{
    size_t end = 0;
    return name && variableName(name, key, end) && name[end] == 0;
}

void copyText(char *dst, size_t size, const std::string &src)
{
    const size_t n = std::min(size - 1, src.size());
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

void jsonString(std::FILE *f, const std::string &s)
{
    std::fputc('"', f);
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\')
            std::fprintf(f, "\\%c", ch);
        else if (ch < 0x20)
            std::fprintf(f, "\\u%04x", ch);
        else
            std::fputc(ch, f);
    }
    std::fputc('"', f);
}

std::vector<ReplyFault> &replyFaults(Card &c)
{
    return c.faults.replies;
}

int addReplyFault(int card, const char *pattern, const char *reply, int times, int kind)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || !pattern)
        return -2;
    replyFaults(*c).push_back({pattern, reply ? reply : "", times, kind});
    return 0;
}

} // namespace

extern "C" {

unsigned long long mccsim_instance_id(void)
{
    return World::get().instanceId;
}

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
    if (!on)
        c->open = false;
    return 0;
}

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
    m.powerOnOffset = cfg->power_on_offset;
    m.cmd = m.act = cfg->power_on_offset;
    m.maxSpeed = cfg->max_speed;
    return 0;
}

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

int mccsim_clock_mode(int mode, double scale)
{
    Locked l;
    if (mode < MCCSIM_CLOCK_REAL || mode > MCCSIM_CLOCK_FAST || (mode == MCCSIM_CLOCK_REAL && scale <= 0))
        return -2;
    l.w.sync();
    l.w.clockMode = mode;
    l.w.clockScale = mode == MCCSIM_CLOCK_REAL ? scale : 1;
    l.w.wallBase = World::wallUs();
    l.w.virtBase = l.w.now;
    return 0;
}

long long mccsim_now_us(void)
{
    Synced l;
    return l.w.now;
}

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

int mccsim_wait_quiescent(int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        {
            Synced l;
            if (l.w.quiescent())
                return 0;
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
    l.w.setInput(*c, word, value, "test");
    return 0;
}

int mccsim_set_input_bit(int card, int word, int bit, int level)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || word < 0 || word > 2 || bit < 0 || bit > 31)
        return -2;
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

int mccsim_get_analog(int card, int output, double *volts)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || output < 1 || output > 8 || !volts)
        return -2;
    *volts = c->analog[output];
    return 0;
}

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
    const int stale = m.staleArmed;
    state->cmd_counts = m.cmd;
    state->act_counts = m.act;
    state->status = l.w.status(*c, motor);
    m.staleArmed = stale; // a test's look costs no stale poll
    state->moving = m.kind != Motor::None || m.byProgram;
    state->scale_def = m.sdef;
    state->scale_true = m.trueScale();
    return 0;
}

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

int mccsim_pending(int card, int buffer)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || (buffer != 1 && buffer != 2))
        return -2;
    return static_cast<int>(c->buffers[buffer].pending.size());
}

int mccsim_laser_on(int card, int channel)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || (channel != 1 && channel != 2))
        return -2;
    return c->lasers[channel].emitting ? 1 : 0;
}

int mccsim_record_count(int card, int kind_mask)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c)
        return -2;
    int n = 0;
    for (const Record &r : c->records)
        if (r.kind & kind_mask)
            ++n;
    return n;
}

int mccsim_record_get(int card, int kind_mask, int index, mccsim_record *out)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || !out || index < 0)
        return -2;
    int n = 0;
    for (const Record &r : c->records) {
        if (!(r.kind & kind_mask))
            continue;
        if (n++ != index)
            continue;
        out->kind = r.kind;
        out->code = r.code;
        out->result = r.result;
        out->buffer = r.buffer;
        out->seq = r.seq;
        out->virt_us = r.virt;
        out->wall_us = r.wall;
        out->thread = r.thread;
        copyText(out->text, sizeof out->text, r.text);
        copyText(out->detail, sizeof out->detail, r.detail);
        std::copy(r.v, r.v + 16, out->v);
        return 0;
    }
    return -2;
}

int mccsim_record_clear(void)
{
    Locked l;
    for (int n = 1; n <= kCards; ++n) {
        Card &c = l.w.cards[n];
        c.records.clear();
        c.dropped = 0;
        std::fill(c.anomalies, c.anomalies + MCCSIM_AN_COUNT, 0);
        for (int ch = 1; ch <= 2; ++ch) {
            // Keep an emission in progress, from now.
            const bool open = !c.emissions[ch].empty() && c.emissions[ch].back().off < 0;
            const int source = open ? c.emissions[ch].back().source : 0;
            c.emissions[ch].clear();
            if (open)
                c.emissions[ch].push_back({l.w.now, -1, source});
        }
    }
    return 0;
}

long long mccsim_record_dropped(int card)
{
    Locked l;
    Card *c = l.w.card(card);
    return c ? c->dropped : -2;
}

int mccsim_record_dump(int card, const char *path)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || !path)
        return -2;
    std::FILE *f = std::fopen(path, "w");
    if (!f)
        return -5;
    for (const Record &r : c->records) {
        std::fprintf(
            f,
            "{\"seq\":%lld,\"kind\":%d,\"virt_us\":%lld,\"wall_us\":%lld,\"thread\":%llu,\"code\":%d,"
            "\"result\":%d,\"buffer\":%d,\"text\":",
            r.seq, r.kind, r.virt, r.wall, r.thread, r.code, r.result, r.buffer);
        jsonString(f, r.text);
        std::fprintf(f, ",\"detail\":");
        jsonString(f, r.detail);
        std::fprintf(f, ",\"v\":[");
        for (int i = 0; i < 16; ++i)
            std::fprintf(f, "%s%s", i ? "," : "", shortest(r.v[i]).c_str());
        std::fprintf(f, "]}\n");
    }
    return std::fclose(f) == 0 ? 0 : -5;
}

int mccsim_track(int card, int channel, double chord_tol_mm, mccsim_track_point *points, int max, int *n)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || (channel != 1 && channel != 2) || !n || max < 0 || (max > 0 && !points) || chord_tol_mm <= 0)
        return -2;
    World &w = l.w;
    int count = 0;
    auto emit = [&](const mccsim_track_point &p) {
        if (count < max)
            points[count] = p;
        ++count;
    };
    for (const Emission &em : c->emissions[channel]) {
        const Time on = em.on, off = em.off < 0 ? w.now : em.off;
        std::vector<const Segment *> during;
        for (int cs = 1; cs <= 2; ++cs)
            segmentsDuring(c->timeline[cs], on, off, during);
        std::vector<Time> times {on, off};
        for (const Segment *s : during) {
            if (s->t0 > on && s->t0 < off)
                times.push_back(s->t0);
            if (s->t1 > on && s->t1 < off)
                times.push_back(s->t1);
        }
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        // Subdivide curved stretches to the chord tolerance, and stretches where
        // platform and scanner move together to at most 0.5 ms.
        std::vector<Time> fine;
        // Segments running in the current span: both lists are in time order.
        std::sort(during.begin(), during.end(),
                  [](const Segment *a, const Segment *b) { return a->t0 < b->t0; });
        std::vector<const Segment *> active;
        size_t nextSegment = 0;
        for (size_t i = 0; i + 1 < times.size(); ++i) {
            const Time ta = times[i], tb = times[i + 1];
            fine.push_back(ta);
            long long steps = 1;
            int movingCs = 0;
            while (nextSegment < during.size() && during[nextSegment]->t0 < tb)
                active.push_back(during[nextSegment++]);
            active.erase(
                std::remove_if(active.begin(), active.end(), [&](const Segment *x) { return x->t1 <= ta; }),
                active.end());
            for (const Segment *seg : active) {
                const Segment &s = *seg;
                if (s.t1 <= ta || s.t0 >= tb || s.t1 <= s.t0)
                    continue;
                if (s.path.kind != Path::Still)
                    ++movingCs;
                if (s.path.kind == Path::Arc || s.path.kind == Path::Spiral) {
                    const double r = std::max(s.path.r0, s.path.r1) * std::max(s.kx, s.ky);
                    const double share = s.at(tb) - s.at(ta);
                    const double step = r > chord_tol_mm ? 2 * std::acos(1 - chord_tol_mm / r) : 3.14159;
                    steps = std::max(
                        steps, static_cast<long long>(std::ceil(std::fabs(s.path.sweep) * share / step)));
                }
            }
            if (movingCs > 1)
                steps = std::max(steps, static_cast<long long>(std::ceil(double(tb - ta) / 500.0)));
            steps = std::min(steps, 1000000LL);
            for (long long k = 1; k < steps; ++k)
                fine.push_back(ta + (tb - ta) * k / steps);
        }
        fine.push_back(off);
        std::vector<mccsim_track_point> piece;
        for (Time t : fine) {
            mccsim_track_point p {};
            w.pointAt(*c, t, p.x_mm, p.y_mm);
            p.t_us = double(t);
            piece.push_back(p);
        }
        bool still = true;
        for (const auto &p : piece)
            if (std::hypot(p.x_mm - piece[0].x_mm, p.y_mm - piece[0].y_mm) > 1e-9)
                still = false;
        if (still) {
            mccsim_track_point p = piece[0];
            p.piece_break = 1;
            p.dwell_us = double(off - on);
            emit(p);
            continue;
        }
        piece[0].piece_break = 1;
        for (const auto &p : piece)
            emit(p);
    }
    *n = count;
    return count <= max ? 0 : -3;
}

int mccsim_anomaly_count(int card, int code)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || code < 0 || code >= MCCSIM_AN_COUNT)
        return -2;
    if (code == 0) {
        int total = 0;
        for (int i = 1; i < MCCSIM_AN_COUNT; ++i)
            total += c->anomalies[i];
        return total;
    }
    return c->anomalies[code];
}

int mccsim_hc_set_surface(double s0_mm, double ax, double ay)
{
    Locked l;
    HeightController &hc = l.w.cards[2].hc;
    hc.s0 = s0_mm;
    hc.ax = ax;
    hc.ay = ay;
    return 0;
}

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
    heightControllerUpdate(l.w, c);
    double x = 0, y = 0;
    l.w.pointAt(l.w.cards[1], l.w.now, x, y);
    state->height_mm = c.hc.h;
    state->surface_mm = c.hc.s0 + c.hc.ax * x + c.hc.ay * y;
    state->following = c.hc.following ? 1 : 0;
    state->moving = c.hc.moving || c.hc.jogDir ? 1 : 0;
    std::copy(c.hc.fields, c.hc.fields + 35, state->fields);
    std::copy(c.hc.settings, c.hc.settings + 30, state->settings);
    return 0;
}

int mccsim_hc_fault(int kind, int times)
{
    Locked l;
    if (kind < 0 || kind > MCCSIM_HC_SILENT)
        return -2;
    l.w.cards[2].hc.faultKind = kind;
    l.w.cards[2].hc.faultTimes = times;
    return 0;
}

int mccsim_fault_open(int card, int times)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c)
        return -2;
    c->faults.openFails = times;
    return 0;
}

int mccsim_fault_reply_fail(int card, const char *pattern, int times)
{
    return addReplyFault(card, pattern, nullptr, times, 0);
}

int mccsim_fault_reply_text(int card, const char *pattern, const char *reply, int times)
{
    return addReplyFault(card, pattern, reply, times, 1);
}

int mccsim_fault_unterminated(int card, const char *pattern, int times)
{
    return addReplyFault(card, pattern, nullptr, times, 2);
}

int mccsim_fault_latency(int card, int class_mask, long long us, long long jitter_us, unsigned int seed)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || us < 0 || jitter_us < 0)
        return -2;
    c->faults.latencyMask = class_mask;
    c->faults.latencyUs = us;
    c->faults.jitterUs = jitter_us;
    c->faults.seed = seed;
    return 0;
}

int mccsim_fault_link_drop(int card, int after_n_calls, int mode)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || after_n_calls < 0)
        return -2;
    c->faults.dropAfter = static_cast<int>(c->exchangeCalls) + after_n_calls;
    c->faults.dropMode = mode;
    return 0;
}

int mccsim_fault_pr_stuck(int card, int value)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c)
        return -2;
    c->faults.prStuck = value;
    return 0;
}

int mccsim_fault_capacity(int card, int buffer, int lines)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || (buffer != 1 && buffer != 2))
        return -2;
    c->buffers[buffer].capacity = lines;
    return 0;
}

int mccsim_fault_packet_reply(int card, const char *reply, int times)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || !reply)
        return -2;
    c->faults.packetReply = reply;
    c->faults.packetTimes = times;
    return 0;
}

int mccsim_fault_stale_in_position(int card, int motor, int polls)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || motor < 1 || motor > kMotors)
        return -2;
    c->motors[motor].stalePolls = polls;
    return 0;
}

int mccsim_fault_upload(int card, int mode)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || mode < MCCSIM_UPLOAD_OK || mode > MCCSIM_UPLOAD_POISON)
        return -2;
    c->uploadFault = mode;
    return 0;
}

int mccsim_fault_download(int card, int result)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c)
        return -2;
    c->forceDownload = true;
    c->downloadFault = result;
    return 0;
}

int mccsim_fault_corfile(int card, int result)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c)
        return -2;
    c->forceCorfile = true;
    c->corfileFault = result;
    return 0;
}

int mccsim_fault_soft_limit_query(int card, int motor, int times)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || motor < 1 || motor > kMotors)
        return -2;
    for (const char *index : {"13", "14"})
        c->faults.replies.push_back({"I" + std::to_string(motor) + index, "", times, 0});
    return 0;
}

int mccsim_fault_clear(int card)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c)
        return -2;
    c->faults = Faults();
    c->uploadFault = 0;
    c->forceDownload = c->forceCorfile = false;
    for (int b = 1; b <= 2; ++b)
        c->buffers[b].capacity = -1;
    for (int m = 1; m <= kMotors; ++m)
        c->motors[m].stalePolls = c->motors[m].staleArmed = 0;
    return 0;
}

} // extern "C"
