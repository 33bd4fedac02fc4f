#pragma once

#include "simworld.h"

#include <string>

namespace mccsim {

// Answers one "^PRT_..." text on card 2; false when the controller stays
// silent (an injected fault), which the call reports as -1.
bool heightControllerCommand(World &w, Card &c, const std::string &text, std::string &reply);
// Brings the head's height and flags up to the clock.
void heightControllerUpdate(World &w, Card &c);

} // namespace mccsim
