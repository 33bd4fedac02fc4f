/*
 * Keeps an INI text as nested sorted maps and moves it between memory and files. Load and LoadText
 * both empty the object through Reset and then fill the maps through parse. The getters look a
 * text up with find and convert it on every call; the setters all end in SetString, which marks
 * the object changed. Save writes what ToText builds, and Reset and the destructor call it for a
 * changed object, so a file may be written without an explicit Save.
 */
#include "inifile.h"

#include "numtext.h"
#include "stdfile.h"

#include <algorithm>

namespace NS_ORV_OTV2 {

namespace {

// The line end of the platform the files come from, so both read each other's.
constexpr const char *kLineEnd = "\r\n";

// Independent of the host's locale; bytes outside A to Z stay as they are.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string trimmed(const char *begin, const char *end)
{
    // Text of blanks only ends with begin equal to end and gives an empty string.
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    return std::string(begin, end);
}

} // namespace

bool CaseLess::operator()(const std::string &a, const std::string &b) const
{
    // "Speed" and "SPEED" are each not less than the other, so the maps treat them as one name.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
}

CIniFile::~CIniFile()
{
    if (m_dirty)
        Save();
}

void CIniFile::Reset()
{
    if (m_dirty)
        Save();
    m_fileName.clear();
    m_sections.clear();
    m_dirty = false;
}

bool CIniFile::Load(const std::string &name)
{
    // Comes before the file is opened: pending changes reach the old file first, and a failed load
    // leaves the object empty.
    Reset();
    CStdFile file(name, CStdFile::ModeRead);
    if (!file.Open())
        return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = file.ReadBytes(buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    parse(text.data(), text.size());
    // Set only after a successful read, so Save cannot write to a file that failed to open here.
    m_fileName = name;
    return true;
}

void CIniFile::LoadText(const char *text, size_t length)
{
    Reset();
    parse(text, length);
}

void CIniFile::parse(const char *text, size_t length)
{
    // A zero byte ends the text for files as well as for LoadText.
    const char *end = std::find(text, text + length, '\0');
    std::string section;
    const char *p = text;
    while (p < end) {
        const char *lineEnd = std::find(p, end, '\n');
        // A header may be followed by more text on its line, read as a line of its own.
        while (p < lineEnd) {
            while (p < lineEnd && isBlank(*p))
                ++p;
            if (p == lineEnd)
                break;
            if (*p == '[') {
                const char *close = std::find(p + 1, lineEnd, ']');
                if (close == lineEnd) {
                    p = lineEnd; // a header without ']' is ignored
                    break;
                }
                section = trimmed(p + 1, close);
                // Creates the section even if no key follows, so ToText writes it again.
                m_sections[section];
                // Goes on behind the ']': "[A] x=1" opens A and then stores x in it.
                p = close + 1;
                continue;
            }
            const char *equals = std::find(p, lineEnd, '=');
            if (equals != lineEnd) {
                const char *valueEnd = lineEnd;
                // Drops the '\r' of a "\r\n" line end only. Other blanks stay in the value: "a =
                // 5" stores " 5" under "a".
                if (lineEnd < end && valueEnd > equals + 1 && valueEnd[-1] == '\r')
                    --valueEnd;
                const std::string key = trimmed(p, equals);
                std::string value(equals + 1, valueEnd);
                // Keys before the first header go to the section with the empty name, which ToText
                // writes as "[]" and parse reads back.
                Section &keys = m_sections[section];
                auto found = keys.find(key);
                // A repeated key takes the later value but keeps its first spelling.
                if (found != keys.end())
                    found->second = std::move(value);
                else
                    keys.emplace(key, std::move(value));
            }
            p = lineEnd;
        }
        p = lineEnd < end ? lineEnd + 1 : end;
    }
}

std::string CIniFile::ToText() const
{
    std::string text;
    for (const auto &section : m_sections) {
        text += '[';
        text += section.first;
        text += ']';
        text += kLineEnd;
        for (const auto &key : section.second) {
            text += key.first;
            text += '=';
            text += key.second;
            text += kLineEnd;
        }
        text += kLineEnd;
    }
    return text;
}

bool CIniFile::Save()
{
    // After LoadText there is no name, so nothing is written until SaveAs supplies one.
    if (m_fileName.empty())
        return false;
    CStdFile file(m_fileName, CStdFile::ModeWrite);
    if (!file.Open())
        return false;
    const std::string text = ToText();
    if (!file.WriteBytes(text.data(), unsigned(text.size()))) {
        file.Discard();
        return false;
    }
    if (!file.Commit())
        return false;
    // Cleared only once Commit has succeeded; after a failure the changes stay pending for the
    // next save.
    m_dirty = false;
    return true;
}

bool CIniFile::SaveAs(const std::string &name)
{
    // Save writes to m_fileName, so the new name is put in first and the old one restored if the
    // save fails.
    std::string previous = m_fileName;
    m_fileName = name;
    const bool ok = Save();
    if (!ok)
        m_fileName = std::move(previous);
    return ok;
}

const std::string *CIniFile::find(const std::string &section, const std::string &key) const
{
    const auto s = m_sections.find(section);
    if (s == m_sections.end())
        return nullptr;
    const auto k = s->second.find(key);
    // Points into the map, so it must not be kept across a change of the key or a Reset.
    return k == s->second.end() ? nullptr : &k->second;
}

int32_t CIniFile::GetInt(const std::string &section, const std::string &key, int32_t def) const
{
    const std::string *text = find(section, key);
    int32_t value = def;
    // An empty value counts as missing. Text behind the number is ignored: "12ab" gives 12 and
    // "2.5" gives 2.
    if (text && !text->empty() && ParseInt32C(text->data(), text->data() + text->size(), value))
        return value;
    return def;
}

float CIniFile::GetFloat(const std::string &section, const std::string &key, float def) const
{
    const std::string *text = find(section, key);
    float value = def;
    if (text && !text->empty() && ParseFloatC(text->data(), text->data() + text->size(), value))
        return value;
    return def;
}

std::string CIniFile::GetString(const std::string &section, const std::string &key,
                                const std::string &def) const
{
    const std::string *text = find(section, key);
    return text && !text->empty() ? *text : def;
}

void CIniFile::SetString(const std::string &section, const std::string &key, const std::string &value)
{
    Section &keys = m_sections[section];
    auto found = keys.find(key);
    if (found != keys.end())
        found->second = value;
    else
        keys.emplace(key, value);
    m_dirty = true;
}

void CIniFile::SetInt(const std::string &section, const std::string &key, int32_t value)
{
    SetString(section, key, std::to_string(value));
}

void CIniFile::SetFloat(const std::string &section, const std::string &key, float value)
{
    // Keeps six significant digits: 1234.567 is stored as 1234.57 and read back as that.
    SetString(section, key, FormatFloatG6(value));
}

} // namespace NS_ORV_OTV2
