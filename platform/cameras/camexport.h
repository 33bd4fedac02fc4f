#pragma once

// What the simulated camera libraries export. Everything else stays hidden.
#if defined(CAMSIM_BUILD)
#define CAMSIM_EXPORT __attribute__((visibility("default")))
#else
#define CAMSIM_EXPORT
#endif
