#pragma once

#include "simworld.h"

#include <string>

namespace mccsim {

// The class of an on-line text (MCCSIM_CLASS_*), known before it runs.
int classify(const std::string &text, int card);
// True when a text of this class must not arrive under an emergency stop.
bool refusedUnderStop(const std::string &text, int cls);
// Runs one on-line text on the card; returns the reply. World::mu is held.
std::string interpret(World &w, Card &c, const std::string &text);
// Queues a packet ("$0012|G01X1|") or a compound line; the reply text.
std::string queuePacketOrCompound(World &w, Card &c, const std::string &text, int channel, int *status);

} // namespace mccsim
