// The editor's tests edit the drawing as an operator who may (above level 0);
// a test of what level 0 may not do sets it, and gives level 1 back after.
#include "settings/cuttersettings.h"

#include <gtest/gtest.h>

namespace {

class EditingOperator : public testing::Environment
{
public:
    void SetUp() override { cutterSettings().set_userPermission(1); }
};

testing::Environment *const editingOperator = testing::AddGlobalTestEnvironment(new EditingOperator);

} // namespace
