// Drill text from outside: reading must never crash, and what is read must
// survive a write and a second read with the same drills.
#include "drillfile.h"
#include "logwriter.h"

#include <cstdint>
#include <cstdlib>

using namespace NS_ORV_OTV2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CLogWriter::Instance().SetSwitches(CLogWriter::SwitchOff);
    CErrInfoStack errors;
    std::vector<shared_ptr<CDrill>> drills;
    if (!ParseDrillText(reinterpret_cast<const char *>(data), size, drills, errors)) {
        if (errors.Count() != 1 || !drills.empty())
            std::abort();
        return 0;
    }
    CDrillList list;
    for (const auto &drill : drills)
        list.AddDrill(drill, errors);
    std::string text;
    if (!DrillListText(list, text, errors))
        std::abort();

    std::vector<shared_ptr<CDrill>> again;
    if (!ParseDrillText(text.data(), text.size(), again, errors))
        std::abort();
    size_t k = 0;
    for (const auto &drill : drills) {
        if (drill->dqElems.size() < 2)
            continue;
        if (k >= again.size() || again[k]->dqElems.size() != drill->dqElems.size())
            std::abort();
        ++k;
    }
    if (k != again.size())
        std::abort();

    // The model's operations on whatever geometry came in.
    for (const auto &drill : drills) {
        drill->GetBounds(true);
        const bool closed = drill->IsClosed();
        const size_t count = drill->dqElems.size();
        drill->Reverse();
        drill->AdjustStart(0, 0);
        drill->RotateStart(int(count / 2));
        if (drill->dqElems.size() != count || (count > 1 && closed != drill->IsClosed() && closed))
            std::abort();
    }
    return 0;
}
