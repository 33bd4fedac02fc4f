#pragma once

// Opens the simulated card the way the program does and readies it for jobs;
// a benchmark cannot run without it, so a card that does not open ends it.

#include "cutting/kcutter.h"
#include "motion/kmotionmanager.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

inline void openSimulatedCard()
{
    KCutter::ins()->set_noLinkSuccess(false);
    KMotionManager *mm = KMotionManager::ins();
    if (!mm->openCard(QStringLiteral("192.6.6.6"), 5000)) {
        std::fprintf(stderr, "the simulated card did not open\n");
        std::exit(1);
    }
    mm->activation();
    KCutter::ins()->cuttingProcess().prepareCard();
}
