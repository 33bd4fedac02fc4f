#include "otverrstack.h"

#include <cstring>

namespace NS_ORV_OTV2 {

namespace {

// Copies text into a buffer of size bytes, zero-terminated. A text that does
// not fit is cut before the first byte of a character that would not fit, so
// a UTF-8 text stays whole characters.
void copyCut(char *buffer, size_t size, const char *text)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    if (length >= size) {
        length = size - 1;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

} // namespace

CErrInfoStack::CErrInfoStack() = default;
CErrInfoStack::~CErrInfoStack() = default;
CErrInfoStack::CErrInfoStack(const CErrInfoStack &other) = default;
CErrInfoStack::CErrInfoStack(CErrInfoStack &&other) = default;
CErrInfoStack &CErrInfoStack::operator=(const CErrInfoStack &other) = default;
CErrInfoStack &CErrInfoStack::operator=(CErrInfoStack &&other) = default;

void CErrInfoStack::PushErr(const char *where, const char *what)
{
    TErrInfo entry;
    copyCut(entry.szWhere, sizeof entry.szWhere, where);
    copyCut(entry.szWhat, sizeof entry.szWhat, what);
    m_entries.push_front(entry);
}

void CErrInfoStack::GetErrString(std::string &text) const
{
    // Built without a fixed line buffer, so a line of two full entries stays whole.
    for (const TErrInfo &entry : m_entries) {
        text += '[';
        text += entry.szWhere;
        text += "]-[";
        text += entry.szWhat;
        text += "]\n";
    }
}

void CErrInfoStack::Clear()
{
    m_entries.clear();
}

int CErrInfoStack::Count() const
{
    return int(m_entries.size());
}

} // namespace NS_ORV_OTV2
