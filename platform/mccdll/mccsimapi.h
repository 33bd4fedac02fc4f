#pragma once

// What the test-control functions share: the world, locked for the call, and
// brought up to the clock for a read.

#include "simworld.h"

#include <mutex>
#include <string>

namespace mccsim {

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

void copyText(char *dst, size_t size, const std::string &src);

} // namespace mccsim
