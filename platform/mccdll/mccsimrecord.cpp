// The test-control API: the record, the laser track and the faults.
#include "mccsim.h"
#include "mccsimapi.h"
#include "simtext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace mccsim;

namespace {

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

// Shared by the three pattern faults, which differ only in kind: 0 no reply, 1 another reply text,
// 2 an unterminated reply. A null reply is stored as an empty string. A new fault is appended and
// replaces nothing, so one pattern may have several entries.
int addReplyFault(int card, const char *pattern, const char *reply, int times, int kind)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || !pattern)
        return -2;
    std::vector<ReplyFault> &faults = replyFaults(*c);
    // The pattern texts themselves are compared and no matching is done: switching off "I1*"
    // leaves a fault set for "I113" in place. Faults of every kind under that text go.
    if (times == 0) {
        // Off: the faults of this pattern end, whatever their count.
        faults.erase(std::remove_if(faults.begin(), faults.end(),
                                    [pattern](const ReplyFault &f) { return f.pattern == pattern; }),
                     faults.end());
        return 0;
    }
    faults.push_back({pattern, reply ? reply : "", times, kind});
    return 0;
}

// A count kept per kind (by its bit), summed over the kinds in mask.
long long ofKinds(const long long (&perKind)[kRecordKinds], int mask)
{
    // Bit n of mask selects perKind[n]: mask 5 (CALL and LINE) sums perKind[0] and perKind[2].
    // Bits from kRecordKinds upwards add nothing.
    long long n = 0;
    for (int bit = 0; bit < kRecordKinds; ++bit)
        if (mask & (1 << bit))
            n += perKind[bit];
    return n;
}

// Records of the kinds in mask since the last clear; of these, those the
// limit dropped.
long long recordedOf(const Card &c, int mask)
{
    return ofKinds(c.recordedKinds, mask);
}

long long droppedOf(const Card &c, int mask)
{
    return ofKinds(c.droppedKinds, mask);
}

// Where in c.records the record with index among the kinds of mask is; -1
// when it is not there. The walk starts from the nearest of the last read's
// record, the first record and the last one.
long long findRecord(Card &c, int mask, long long index)
{
    const long long size = static_cast<long long>(c.records.size());
    // The indexes still to be had run from the dropped count to the recorded count less one. With
    // 10 LINE records made and 4 of them dropped, 4 to 9 can be found and the rest give -1.
    const long long first = droppedOf(c, mask);
    const long long last = recordedOf(c, mask) - 1;
    if (index < first || index > last)
        return -1;
    // The cursor makes reading the records one after another cheap. Its position counts dropped
    // records too, so it stays right when the oldest leave, and a position below c.dropped means
    // that its record is gone. The mask must be the same because an index has a meaning only for
    // one set of kinds. The cursor serves only for walking forward, and only when the end is not
    // nearer.
    Card::RecordCursor &cursor = c.cursor;
    const bool fromCursor = cursor.mask == mask && cursor.index >= 0 && cursor.position >= c.dropped &&
        cursor.index <= index && index - cursor.index <= last - index;
    long long pos = -1;
    if (!fromCursor && last - index < index - first) {
        // Walking back, n is the index of the next match to be met, so it starts at the last index
        // and falls by one with each match.
        long long n = last;
        for (long long i = size - 1; i >= 0; --i)
            if ((c.records[size_t(i)].kind & mask) && n-- == index) {
                pos = i;
                break;
            }
    } else {
        // The walk starts on the cursor's own record and not after it, so asking for the same
        // index again ends at the first step.
        long long n = fromCursor ? cursor.index : first;
        for (long long i = fromCursor ? cursor.position - c.dropped : 0; i < size; ++i)
            if ((c.records[size_t(i)].kind & mask) && n++ == index) {
                pos = i;
                break;
            }
    }
    // The position is stored with the dropped records added: place 7 with 100 dropped is kept as
    // 107.
    if (pos >= 0)
        cursor = {mask, index, c.dropped + pos};
    return pos;
}

} // namespace

extern "C" {

int mccsim_record_count(int card, int kind_mask)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c)
        return -2;
    return static_cast<int>(recordedOf(*c, kind_mask));
}

int mccsim_record_get(int card, int kind_mask, int index, mccsim_record *out)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || !out || index < 0)
        return -2;
    // This test has to come before the search, because findRecord gives -1 both for a dropped
    // index and for one past the end, and the caller is told these apart as -3 and -2.
    if (index < droppedOf(*c, kind_mask))
        return -3;
    const long long pos = findRecord(*c, kind_mask, index);
    if (pos < 0)
        return -2;
    const Record &r = c->records[size_t(pos)];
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

// Clears all cards at once, with the counters that indexes are made from, so the next record of
// any kind has index 0 again.
int mccsim_record_clear(void)
{
    Locked l;
    for (int n = 1; n <= kCards; ++n) {
        Card &c = l.w.cards[n];
        c.records.clear();
        c.dropped = 0;
        std::fill(c.droppedKinds, c.droppedKinds + kRecordKinds, 0);
        std::fill(c.recordedKinds, c.recordedKinds + kRecordKinds, 0);
        // The cursor must go together with the records. With c.dropped back at 0, an old position
        // would pass for a valid one and point into the new list.
        c.cursor = {};
        std::fill(c.anomalies, c.anomalies + MCCSIM_AN_COUNT, 0);
        for (int ch = 1; ch <= 2; ++ch) {
            // Keep an emission in progress, from now.
            const bool open = !c.emissions[ch].empty() && c.emissions[ch].back().off < 0;
            // An off time below 0 marks an emission that has not ended. Its source is read here
            // because the clear() below destroys the entry.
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

// Writes one JSON object per line for the records still held, so those dropped by the limit are
// missing from the file. An existing file at path is replaced.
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
    // Buffered text may reach the disk only on closing, so a failed close counts as a failed dump.
    return std::fclose(f) == 0 ? 0 : -5;
}

// Gives one piece of points per emission. Points beyond max are counted but not stored, so a call
// with max 0 and null points returns -3 and the needed size in n, unless there are no points at
// all. A second call with that size gets them.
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
        // An emission still going is followed up to the present time.
        const Time on = em.on, off = em.off < 0 ? w.now : em.off;
        std::vector<const Segment *> during;
        // Both timelines are needed, since platform and scanner together make the tool point.
        for (int cs = 1; cs <= 2; ++cs)
            segmentsDuring(c->timeline[cs], on, off, during);
        // The span is cut wherever a segment begins or ends, so that the same segments run
        // throughout each stretch between two neighbouring times.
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
            // A sweep over the sorted segments: those that begin before the stretch ends come in,
            // those that ended by its start go out. This spares a search through the whole list
            // for each stretch.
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
                    // The larger radius and the larger axis scale give the radius in machine mm on
                    // the cautious side, so the points come out too dense rather than too sparse.
                    const double r = std::max(s.path.r0, s.path.r1) * std::max(s.kx, s.ky);
                    const double share = s.at(tb) - s.at(ta);
                    // The angle whose chord lies chord_tol_mm off the arc. With r = 10 and a
                    // tolerance of 0.01 it is 2 acos(0.999), about 0.0894 rad, so a full circle
                    // takes 71 steps. A radius within the tolerance would leave the range of acos
                    // and gets half a turn instead.
                    const double step = r > chord_tol_mm ? 2 * std::acos(1 - chord_tol_mm / r) : 3.14159;
                    steps = std::max(
                        steps, static_cast<long long>(std::ceil(std::fabs(s.path.sweep) * share / step)));
                }
            }
            // With both systems moving, a stretch of 1800 us gets at least 4 steps.
            if (movingCs > 1)
                steps = std::max(steps, static_cast<long long>(std::ceil(double(tb - ta) / 500.0)));
            steps = std::min(steps, 1000000LL);
            // k starts at 1 and stops before steps: ta is already in the list, and tb is added as
            // the start of the next stretch or as off.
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
        // All points are compared with the first, not just the last one, so a closed circle is not
        // taken for a standing beam.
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
    // On -3 the first max points are filled in and n holds the full count.
    return count <= max ? 0 : -3;
}

int mccsim_anomaly_count(int card, int code)
{
    Synced l;
    Card *c = l.w.card(card);
    if (!c || code < 0 || code >= MCCSIM_AN_COUNT)
        return -2;
    // Code 0 stands for the sum of all codes, which start at 1.
    if (code == 0) {
        int total = 0;
        for (int i = 1; i < MCCSIM_AN_COUNT; ++i)
            total += c->anomalies[i];
        return total;
    }
    return c->anomalies[code];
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
    // A card has one latency setting, so a further call replaces mask, length, jitter and seed
    // together.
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
    // The limit is kept as a total of calls: after 40 exchanges, an after_n_calls of 5 stores 45.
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
    // A negative value ends the fault, as prReply uses it only from 0 upwards.
    c->faults.prStuck = value;
    return 0;
}

int mccsim_fault_capacity(int card, int buffer, int lines)
{
    Locked l;
    Card *c = l.w.card(card);
    if (!c || (buffer != 1 && buffer != 2))
        return -2;
    // 0 is a real capacity, with which each line for the buffer is refused. A negative number
    // gives the buffer its normal size back.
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
    // Each query gets a fault with its own count: motor 3 with times 2 lets I313 fail twice and
    // I314 fail twice.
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
    // The faults live in several places, so resetting Faults alone is not enough: the forced
    // results are in the card, the capacities in the buffers and the stale polls in the motors. A
    // new fault kept outside Faults has to be reset here as well.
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
