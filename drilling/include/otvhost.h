#pragma once

#include "otvexport.h"

namespace NS_ORV_OTV2 {

// Icons of the library's operator messages.
enum EMsgIcon { MsgIconError = 0x10, MsgIconWarning = 0x30, MsgIconInfo = 0x40 };

// Receives the library's operator messages. The library has no window of its
// own: every message goes to its log and, when the host set a handler, to the
// handler, which may block until the operator has read it.
typedef void (*TMessageBoxHandler)(void *context, const char *caption, const char *text, int icon);

class ORV_EXPORT CHostMessages
{
public:
    // A null handler stops the forwarding. May be called from any thread.
    static void SetMessageBoxHandler(TMessageBoxHandler handler, void *context);
};

} // namespace NS_ORV_OTV2
