// What the ordinary shutdown leaves on card 1's outputs. The shutdown ends
// the services for good, so it runs in a child process of its own (gtest's
// threadsafe death-test style starts this test afresh there), which reports
// the output words on its error stream.
#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "motion/kmotionmanager.h"
#include "platform/mccdll/mccsim.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned generalOff = 1u << 5 | 1u << 6 | 1u << 8 | 1u << 9 | 1u << 10;
constexpr unsigned extendedOff = 1u << 5 | 1u << 11;

// In the child: bex_ra's outputs on, the shutdown, then the outputs that are
// still on among them.
[[noreturn]] void shutDownAndReport()
{
    // The child starts in the folder the test program was started from; the
    // shutdown writes its settings files into a folder of its own instead.
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
        std::fprintf(stderr, "no working folder\n");
        std::exit(1);
    }
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    mccsim_reset();
    KCutter::ins()->set_customerName(QStringLiteral("bex_ra"));
    if (!KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000)) {
        std::fprintf(stderr, "card not linked\n");
        folder.remove();
        std::exit(1);
    }
    KMotionManager::ins()->setOutputState(int(generalOff));
    KMotionManager::ins()->setExOutputState(int(extendedOff));
    shell::shutdown();
    unsigned general = 0;
    unsigned extended = 0;
    mccsim_get_output(1, MCCSIM_WORD_GP, &general);
    mccsim_get_output(1, MCCSIM_WORD_L32, &extended);
    std::fprintf(stderr, "still on: %x %x\n", general & generalOff, extended & extendedOff);
    QDir::setCurrent(QDir::tempPath());
    folder.remove(); // exit() runs no destructor of this frame
    std::exit(0);
}

} // namespace

// Regression: the outputs were switched after card 1's link had closed, so they stayed on.
TEST(ShellExit, BexRasOutputsAreOffOnceTheProgramHasEnded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(shutDownAndReport(), testing::ExitedWithCode(0), "still on: 0 0");
}
