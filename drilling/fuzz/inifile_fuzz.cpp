// INI text from outside: parsing must never crash, and writing what was read
// and reading it again must give the same sections, keys and values.
#include "inifile.h"

#include <cstdint>
#include <cstdlib>

using namespace NS_ORV_OTV2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CIniFile ini;
    ini.LoadText(reinterpret_cast<const char *>(data), size);
    const std::string text = ini.ToText();

    CIniFile again;
    again.LoadText(text.data(), text.size());
    if (again.ToText() != text || again.GetSections().size() != ini.GetSections().size())
        std::abort();
    for (const auto &section : ini.GetSections()) {
        for (const auto &key : section.second) {
            if (again.GetString(section.first, key.first, "\x01missing") !=
                (key.second.empty() ? "\x01missing" : key.second))
                std::abort();
            ini.GetInt(section.first, key.first, 0);
            ini.GetFloat(section.first, key.first, 0);
        }
    }
    return 0;
}
