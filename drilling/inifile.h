#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace NS_ORV_OTV2 {

// Orders names without regard to the case of ASCII letters.
struct CaseLess
{
    bool operator()(const std::string &a, const std::string &b) const;
};

// An INI text: sections of keys, both kept sorted and found without regard to
// case. There are no comments; a line without '=' is ignored. Setting a key in
// another case keeps the stored key's text.
class CIniFile
{
public:
    using Section = std::map<std::string, std::string, CaseLess>;
    using Sections = std::map<std::string, Section, CaseLess>;

    CIniFile() = default;
    // Saves pending changes, like the reset.
    ~CIniFile();
    CIniFile(const CIniFile &) = delete;
    CIniFile &operator=(const CIniFile &) = delete;

    bool Load(const std::string &name);
    // Resets, then parses text up to its first zero byte; the name stays empty.
    void LoadText(const char *text, size_t length);
    bool Save();
    bool SaveAs(const std::string &name);
    // The whole object as it is written to a file.
    std::string ToText() const;
    void Reset();

    int32_t GetInt(const std::string &section, const std::string &key, int32_t def) const;
    float GetFloat(const std::string &section, const std::string &key, float def) const;
    std::string GetString(const std::string &section, const std::string &key, const std::string &def) const;
    void SetInt(const std::string &section, const std::string &key, int32_t value);
    void SetFloat(const std::string &section, const std::string &key, float value);
    void SetString(const std::string &section, const std::string &key, const std::string &value);

    const Sections &GetSections() const { return m_sections; }
    const std::string &GetFileName() const { return m_fileName; }
    bool IsDirty() const { return m_dirty; }

private:
    // The key's text, or null when the section or key is missing.
    const std::string *find(const std::string &section, const std::string &key) const;
    void parse(const char *text, size_t length);

    Sections m_sections;
    std::string m_fileName;
    bool m_dirty = false;
};

} // namespace NS_ORV_OTV2
