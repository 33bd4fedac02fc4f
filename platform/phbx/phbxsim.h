#pragma once

// Test control of the simulated pendant. Safe from any thread.

#include "phbx.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PHBXSIM_XINIT = 0,
    PHBXSIM_XOPEN,
    PHBXSIM_XCLOSE,
    PHBXSIM_XSENDOUTPUT,
    PHBXSIM_XGETINPUT,
    PHBXSIM_FUNCTIONS
};

// One step of a key script: the pair (a, b) is reported for `polls`
// successful reads.
typedef struct phbxsim_step
{
    signed char a, b;
    int polls;
} phbxsim_step;

PHBX_API int phbxsim_reset(void);
// Signed, so that bytes above 127 can be sent.
PHBX_API int phbxsim_set_keys(signed char a, signed char b);
// The last pair holds after the end.
PHBX_API int phbxsim_script(const phbxsim_step *steps, int n);
// Reads number from_call (counting from 1) and the count - 1 after it fail.
PHBX_API int phbxsim_fail_reads(int from_call, int count);
PHBX_API int phbxsim_fail_opens(int count);
PHBX_API int phbxsim_unplug(void);
PHBX_API int phbxsim_plug(void);
// Holds every read in flight this long (wall time), to catch a stop mid-read.
PHBX_API int phbxsim_read_latency_us(long long us);
PHBX_API int phbxsim_calls(int function);
PHBX_API void *phbxsim_last_hwnd(void);
PHBX_API int phbxsim_last_cap(void);
PHBX_API int phbxsim_in_flight(void);
PHBX_API int phbxsim_anomaly_count(void);
PHBX_API int phbxsim_is_open(void);

#ifdef __cplusplus
}
#endif
