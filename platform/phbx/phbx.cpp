// The simulated pendant: key codes from a script or a fixed pair, with the
// faults a poll loop must survive.
#include "phbxsim.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The state behind all the exported calls. They hold mu while they touch it, except for inFlight,
// which is atomic so that a reader can be counted while it sleeps without the lock.
struct Pendant
{
    std::mutex mu;
    // everOpened outlives a close, which tells a read after XClose from one before the first
    // XOpen.
    bool initialised = false, open = false, everOpened = false, plugged = true;
    signed char a = 0, b = 0;
    std::vector<phbxsim_step> script;
    size_t step = 0;
    int stepPolls = 0;
    int failFrom = 0, failCount = 0;
    // A positive number counts down with each refused open; a negative one refuses until it is
    // changed.
    int openFails = 0;
    long long latencyUs = 0;
    int calls[PHBXSIM_FUNCTIONS] = {};
    void *lastHwnd = nullptr;
    int lastCap = -1;
    int anomalies = 0;
    std::atomic<int> inFlight {0};

    // The caller holds mu. inFlight is left alone, since a read still under way will count itself
    // out later.
    void reset()
    {
        initialised = open = everOpened = false;
        plugged = true;
        a = b = 0;
        script.clear();
        step = 0;
        stepPolls = 0;
        failFrom = failCount = openFails = 0;
        latencyUs = 0;
        std::fill(calls, calls + PHBXSIM_FUNCTIONS, 0);
        lastHwnd = nullptr;
        lastCap = -1;
        anomalies = 0;
    }

    // The pair for this poll; a script advances by one poll.
    void keys(signed char &ka, signed char &kb)
    {
        if (script.empty()) {
            ka = a;
            kb = b;
            return;
        }
        // A loop, so steps of zero polls are skipped. With polls of 2, 0 and 1 the third poll
        // already gets the third step. The last step is held for good, whatever its count.
        while (step + 1 < script.size() && stepPolls >= script[step].polls) {
            ++step;
            stepPolls = 0;
        }
        ka = script[step].a;
        kb = script[step].b;
        ++stepPolls;
    }

    ~Pendant()
    {
        // The unload report: what was still in flight and what went wrong.
        if (const char *path = std::getenv("PHBXSIM_REPORT")) {
            if (std::FILE *f = std::fopen(path, "w")) {
                std::fprintf(f, "in_flight=%d anomalies=%d\n", inFlight.load(), anomalies);
                std::fclose(f);
            }
        }
    }
};

Pendant &pendant()
{
    // Built on first use and destroyed at program end or unload, which is when the report is
    // written.
    static Pendant p;
    return p;
}

// Counts a read in and out by scope, so each way out of XGetInput is covered.
struct InFlight
{
    InFlight() { ++pendant().inFlight; }
    ~InFlight() { --pendant().inFlight; }
};

} // namespace

extern "C" {

int Xinit(void)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    ++p.calls[PHBXSIM_XINIT];
    p.initialised = true;
    return 0;
}

int XOpen(void *hwnd)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    ++p.calls[PHBXSIM_XOPEN];
    p.lastHwnd = hwnd;
    if (!p.initialised) {
        ++p.anomalies;
        return 1;
    }
    // An unplugged pendant refuses before the armed failures are looked at, so it does not use
    // them up.
    if (!p.plugged)
        return 1;
    if (p.openFails != 0) {
        if (p.openFails > 0)
            --p.openFails;
        return 1;
    }
    p.open = p.everOpened = true;
    return 0;
}

// Leaves initialised set, so XOpen works again without another Xinit.
int XClose(void)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    ++p.calls[PHBXSIM_XCLOSE];
    p.open = false;
    return 0;
}

int XSendOutput(const unsigned char *, unsigned char)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    ++p.calls[PHBXSIM_XSENDOUTPUT];
    return 0;
}

// Takes the lock twice and sleeps in between, so that other calls, XClose among them, can run
// during a slow read. The open state is therefore checked after the sleep. The call number is kept
// from the first part, so parallel reads do not shift each other's place in the failure window.
int XGetInput(unsigned char *buf32, unsigned char *cap)
{
    Pendant &p = pendant();
    InFlight flight;
    long long latency = 0;
    int call = 0;
    {
        std::lock_guard<std::mutex> lock(p.mu);
        call = ++p.calls[PHBXSIM_XGETINPUT];
        latency = p.latencyUs;
    }
    if (latency > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(latency));
    std::lock_guard<std::mutex> lock(p.mu);
    if (!p.open) {
        // A read after XClose without a new XOpen is the host's mistake.
        if (p.everOpened)
            ++p.anomalies;
        return 1;
    }
    if (cap)
        p.lastCap = *cap;
    // From call 3 with a count of 2, reads 3 and 4 fail and 5 does not. Reads on a closed pendant
    // use up call numbers too.
    const bool armed = p.failCount > 0 && call >= p.failFrom && call < p.failFrom + p.failCount;
    if (!buf32 || !cap || *cap < 2 || armed || !p.plugged) {
        if (!buf32 || !cap || *cap < 2)
            ++p.anomalies;
        p.open = false; // the host's reopen path must run
        return 2;
    }
    // Another size of at least 2 is still served but counted. As the size comes back as 2, a host
    // must set it to 32 again before each poll.
    if (*cap != 32)
        ++p.anomalies;
    signed char a = 0, b = 0;
    p.keys(a, b);
    std::memset(buf32, 0, *cap);
    buf32[0] = static_cast<unsigned char>(a);
    buf32[1] = static_cast<unsigned char>(b);
    *cap = 2;
    return 0;
}

int phbxsim_reset(void)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    p.reset();
    return 0;
}

// Drops the script as well, since keys would prefer it to the fixed pair.
int phbxsim_set_keys(signed char a, signed char b)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    p.script.clear();
    p.a = a;
    p.b = b;
    return 0;
}

// Copies the steps and starts from the first one. With n = 0 the script is emptied and the fixed
// pair applies again.
int phbxsim_script(const phbxsim_step *steps, int n)
{
    if (n < 0 || (n > 0 && !steps))
        return -2;
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    p.script.assign(steps, steps + n);
    p.step = 0;
    p.stepPolls = 0;
    return 0;
}

// from_call counts reads since the last reset, not from now.
int phbxsim_fail_reads(int from_call, int count)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    p.failFrom = from_call;
    p.failCount = count;
    return 0;
}

int phbxsim_fail_opens(int count)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    p.openFails = count;
    return 0;
}

// An open pendant notices only at its next read, which returns 2 and closes it; after that XOpen
// fails until it is plugged in.
int phbxsim_unplug(void)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    p.plugged = false;
    return 0;
}

// Does not reopen anything: the host has to call XOpen itself.
int phbxsim_plug(void)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    p.plugged = true;
    return 0;
}

int phbxsim_read_latency_us(long long us)
{
    if (us < 0)
        return -2;
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    p.latencyUs = us;
    return 0;
}

// Returns -2 for an unknown function, which no count can be mistaken for.
int phbxsim_calls(int function)
{
    if (function < 0 || function >= PHBXSIM_FUNCTIONS)
        return -2;
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    return p.calls[function];
}

void *phbxsim_last_hwnd(void)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    return p.lastHwnd;
}

int phbxsim_last_cap(void)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    return p.lastCap;
}

// Needs no lock, so it can be asked at any time during a read.
int phbxsim_in_flight(void)
{
    return pendant().inFlight.load();
}

int phbxsim_anomaly_count(void)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    return p.anomalies;
}

int phbxsim_is_open(void)
{
    Pendant &p = pendant();
    std::lock_guard<std::mutex> lock(p.mu);
    return p.open ? 1 : 0;
}

} // extern "C"
