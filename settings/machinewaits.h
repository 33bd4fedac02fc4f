#pragma once

#include <functional>

// The pauses of the machine's tasks (the facade's actions, homing, the
// lasers' switch-on): their polls and settling times. Tests put their own, which moves the simulated card's clock on and
// refreshes what the pollers would have read, so that a wait takes no real time.
namespace machinewaits {

using Sleep = std::function<void(int ms)>;

// ms: the longest the safe-height lift streamed into a job waits for the
// card's buffer to run empty. The lift follows the job's last lines, which
// have run by the time the job lifts, so a buffer still busy after this is stuck.
constexpr int safeHeightBufferLimitMs = 60000;
// ms: the longest the stop's lift by the height controller waits for the head
// (and so holds the stop's claim, "停止中").
constexpr int stopLiftLimitMs = 10000;

// Sleeps ms through the sleep in place; any thread.
void sleepMs(int ms);
// Puts sleep in place (an empty one: the thread sleeps) and returns the one
// it replaces.
Sleep setSleep(Sleep sleep);

} // namespace machinewaits
