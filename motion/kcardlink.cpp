/*
 * Keeps an atomic count of holders per card link, so that owners sharing a link can tell whether
 * another still needs it.
 */
#include "kcardlink.h"

#include <atomic>

namespace cardlink {

namespace {

constexpr int cards = 3; // card numbers 1 and 2

std::atomic<int> &count(int card)
{
    static std::atomic<int> counts[cards];
    static std::atomic<int> none {0};
    return card > 0 && card < cards ? counts[card] : none;
}

} // namespace

void hold(int card)
{
    ++count(card);
}

void release(int card)
{
    int now = count(card).load();
    // A failed exchange reloads now, so the zero test is repeated.
    while (now > 0 && !count(card).compare_exchange_weak(now, now - 1)) {
    }
}

int holders(int card)
{
    return count(card).load();
}

} // namespace cardlink
