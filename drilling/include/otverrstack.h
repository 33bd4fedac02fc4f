#pragma once

#include "otvexport.h"

#include <deque>
#include <string>

namespace NS_ORV_OTV2 {

// One failure: where it happened and what happened, both zero-terminated.
struct TErrInfo
{
    char szWhere[50];
    char szWhat[1024];
};

// Why a preparation or a run failed. The caller owns the stack, clears it
// before each call and reads it, newest entry first, after a failure.
class ORV_EXPORT CErrInfoStack
{
public:
    CErrInfoStack();
    ~CErrInfoStack();
    CErrInfoStack(const CErrInfoStack &other);
    CErrInfoStack(CErrInfoStack &&other);
    CErrInfoStack &operator=(const CErrInfoStack &other);
    CErrInfoStack &operator=(CErrInfoStack &&other);

    // Texts too long for an entry's buffers are cut at a character boundary.
    void PushErr(const char *where, const char *what);
    // Appends one line "[where]-[what]\n" per entry, newest first.
    void GetErrString(std::string &text) const;
    void Clear();
    int Count() const;

private:
    std::deque<TErrInfo> m_entries;
};

} // namespace NS_ORV_OTV2
