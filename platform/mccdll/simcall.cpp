/*
 * Puts a common frame around a card call. The call first joins its card's list of calls in flight,
 * then sleeps any injected latency and waits while its reply is held. After that it takes the
 * world lock, catches the clock up, applies the overlap, time-out and link rules, runs the body
 * and writes the CALL record. The frame takes the card's flight lock and the world lock one after
 * the other, not nested, so a waiting call does not block the state.
 */
#include "simcall.h"
#include "simconfig.h"
#include "simtext.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace mccsim {

namespace {

// Registers a call in flight on a card for its lifetime.
class Flight
{
public:
    Flight(Flights &f, const std::string &text)
        : m_f(f)
        , m_thread(threadId())
    {
        std::lock_guard<std::mutex> lock(m_f.mu);
        // Calls of the same thread do not count as overlap, and the search stops at the first
        // foreign one.
        for (const auto &other : m_f.calls)
            if (other.thread != m_thread) {
                overlapped = true;
                otherThread = other.thread;
                otherText = other.text;
                break;
            }
        m_f.calls.push_back({m_thread, text});
    }
    ~Flight()
    {
        std::lock_guard<std::mutex> lock(m_f.mu);
        for (auto it = m_f.calls.begin(); it != m_f.calls.end(); ++it)
            if (it->thread == m_thread) {
                m_f.calls.erase(it);
                break;
            }
    }
    bool overlapped = false;
    unsigned long long otherThread = 0;
    std::string otherText;

private:
    Flights &m_f;
    unsigned long long m_thread;
};

} // namespace

int callCard(const char *function, int card, const std::string &args, const std::string &text, int cls,
             NeedLink needLink, const std::function<int(World &, Card &)> &body)
{
    loadConfigFromEnvironmentOnce();
    World &w = World::get();
    // Checked before the card indexes any array, so a bad number returns -2 without a record.
    if (card < 1 || card > kCards)
        return -2;
    Flight flight(w.flights[card], text);

    // Latency is served outside the state lock, bounded by the time-out.
    long long delayUs = 0, timeoutUs = 0;
    {
        std::lock_guard<std::mutex> lock(w.mu);
        Card &c = w.cards[card];
        timeoutUs = static_cast<long long>(c.timeoutMs) * 1000;
        if (cls && (c.faults.latencyMask & cls) && c.faults.latencyUs > 0) {
            delayUs = c.faults.latencyUs;
            if (c.faults.jitterUs > 0) {
                // The stored seed advances with each draw, so the same starting seed and call
                // order repeat the same jitter.
                std::mt19937 rng(c.faults.seed++);
                delayUs += std::uniform_int_distribution<long long>(0, c.faults.jitterUs)(rng);
            }
        }
    }
    // With a 500 ms time-out and 600 ms latency the call sleeps 500 ms and fails; a time-out of 0
    // disables this.
    bool timedOut = timeoutUs > 0 && delayUs >= timeoutUs;
    if (delayUs > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(timedOut ? timeoutUs : delayUs));
    {
        // A silent device held by the test: no answer until released, a
        // failed call once the card's time-out has passed.
        Flights &f = w.flights[card];
        std::unique_lock<std::mutex> held(f.mu);
        if (!f.holdReplies.empty() && matchesPattern(f.holdReplies, text)) {
            ++f.heldCalls;
            // Tested again at each wake-up, so a changed pattern can free one held call and leave
            // another waiting.
            const auto released = [&f, &text] { return !matchesPattern(f.holdReplies, text); };
            if (timeoutUs > 0)
                timedOut = !f.released.wait_for(held, std::chrono::microseconds(timeoutUs), released) || timedOut;
            else
                f.released.wait(held, released);
            --f.heldCalls;
        }
    }

    std::lock_guard<std::mutex> lock(w.mu);
    Card &c = w.cards[card];
    w.sync();
    if (flight.overlapped) {
        Record &r = w.record(c, MCCSIM_REC_OVERLAP);
        r.text = text;
        r.detail = flight.otherText;
        r.v[0] = static_cast<double>(flight.otherThread);
    }
    int result = 0;
    if (flight.overlapped && w.options.overlapFail) {
        result = -1;
    } else if (timedOut) {
        result = -1;
    } else if (needLink == NeedLink::Yes) {
        ++c.exchangeCalls;
        // With dropAfter at 3 the fourth exchange loses the link and itself returns -1; resetting
        // dropAfter to -1 keeps a reopened link from dropping again.
        if (c.faults.dropAfter >= 0 && c.exchangeCalls > c.faults.dropAfter && c.open) {
            c.open = false;
            c.faults.dropped = true;
            c.faults.droppedForever = c.faults.dropMode == MCCSIM_LINK_DROP_FOREVER;
            c.faults.dropAfter = -1;
            w.linkLost(c);
        }
        if (!c.present || !c.configured || !c.open)
            result = -1;
        else
            result = body(w, c);
    } else {
        result = body(w, c);
    }
    // Written after the body, so records the body makes come before it; failed calls are recorded
    // too.
    Record &r = w.record(c, MCCSIM_REC_CALL);
    r.text = function;
    r.detail = args;
    r.result = result;
    return result;
}

} // namespace mccsim
