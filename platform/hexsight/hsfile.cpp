#include "platform/hexsight/hsengine.h"

namespace hsengine {

bool writeModelDatabase(const std::string&, const std::vector<const HSModel*>&, bool, std::string& error)
{
    error = "Not written yet";
    return false;
}

bool readModelDatabase(const std::string&, std::vector<std::unique_ptr<HSModel>>&, std::string& error)
{
    error = "Not written yet";
    return false;
}

} // namespace hsengine
