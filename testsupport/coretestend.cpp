// Linked into every test of the core's services: a warning a test left shown
// ends with that test, and its task with it, before the next test begins.
#include "motion/kwarning.h"
#include "testend.h"

namespace {

const bool warningsEndWithTheirTest = [] {
    testend::hooks().push_back([] {
        if (KWarning::ins()->isShowWarning())
            KWarning::ins()->set_isShowWarning(false);
    });
    return true;
}();

} // namespace
