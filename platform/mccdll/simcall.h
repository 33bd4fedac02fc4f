#pragma once

// The frame around every exported call: calls in flight and their overlap,
// injected latency, the state lock, the clock, the link and the CALL record.

#include "simworld.h"

#include <functional>
#include <string>

namespace mccsim {

enum class NeedLink { No, Yes };

// Runs body under World::mu for card `card`. text is what the call carries
// (command, line, path) for the overlap record; cls its command class for
// latency (0 = none). Returns body's result, or -1/-2 from the frame.
int callCard(const char *function, int card, const std::string &args, const std::string &text, int cls,
             NeedLink needLink, const std::function<int(World &, Card &)> &body);

} // namespace mccsim
