#pragma once

#include <string>

namespace mccsim {

// Applies a machine description; 0, -5 (unreadable) or -3 (error names the field).
int loadConfig(const char *path, std::string &error);
// MCCSIM_CONFIG, read before the first card call.
void loadConfigFromEnvironmentOnce();

} // namespace mccsim
