#pragma once

// The pendant as the operator holds it: the simulated driver reports the keys
// down, and the program's poller reads and handles them.
#include "platform/phbx/phbxsim.h"
#include "testsupport/waitfor.h"

namespace started {

// Keys a and b down (0: none) until the next change; returns once the
// poller has handled the change: it handles a read before it begins the next.
inline bool pendantKeys(signed char a, signed char b = 0)
{
    const int reads = phbxsim_calls(PHBXSIM_XGETINPUT);
    phbxsim_set_keys(a, b);
    return waitFor([reads] { return phbxsim_calls(PHBXSIM_XGETINPUT) > reads + 2; });
}

// A press of key and its release.
inline bool pendantPress(signed char key)
{
    return pendantKeys(key) && pendantKeys(0);
}

} // namespace started
