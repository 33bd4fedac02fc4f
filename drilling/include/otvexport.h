#pragma once

// Everything the host may call is marked; the rest of the library stays hidden.
#if defined(_WIN32)
#if defined(ORV_TOLVANE_BUILD)
#define ORV_EXPORT __declspec(dllexport)
#else
#define ORV_EXPORT __declspec(dllimport)
#endif
#else
#define ORV_EXPORT __attribute__((visibility("default")))
#endif
