// When an operator's move has ended: the card's rest, as the poll reports it.
#include "cutting/operatortravel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int inPosition = OperatorTravel::inPositionBit | OperatorTravel::enabledBit;
constexpr int travelling = OperatorTravel::enabledBit;

// Motors 1 .. 4 with their status words; the poll loop runs.
OperatorTravel::Card card(quint64 polls, std::vector<int> words)
{
    OperatorTravel::Card c;
    c.polling = true;
    c.polls = polls;
    c.states = {0};
    for (int w : words)
        c.states << w;
    return c;
}

const unsigned x = JobControl::motorBit(1);
const unsigned y = JobControl::motorBit(2);

TEST(OperatorTravel, EndsOnAFreshPollThatFindsItsMotorsAtRest)
{
    const QString jog = QStringLiteral("点动");
    struct Case
    {
        const char *what;
        std::function<void(OperatorTravel &)> steps; // begun at poll 5 unless said otherwise
        OperatorTravel::Card seen;
        const char *underway;
    };
    const auto sentAt5 = [&](unsigned motors) {
        return [&jog, motors](OperatorTravel &t) {
            t.begin(jog, motors, card(5, {}));
            t.sent(5);
        };
    };
    // X sent at poll 5, then Y by the same hold at poll 8.
    const auto twoMoves = [&](OperatorTravel &t) {
        sentAt5(x)(t);
        t.begin(jog, y, card(8, {}));
        t.sent(8);
    };
    const std::vector<Case> cases = {
        {"no poll loop: nobody could say when it ends, nothing held",
         [&](OperatorTravel &t) { t.begin(jog, x, OperatorTravel::Card {}); }, card(9, {travelling}), ""},
        {"accepted but not sent yet: held whatever the card says",
         [&](OperatorTravel &t) { t.begin(jog, x, card(5, {})); }, card(50, {inPosition}), "点动"},
        {"the cycle under way when it was sent may carry the old bit", sentAt5(x), card(6, {inPosition}),
         "点动"},
        {"the next cycle's bit counts", sentAt5(x), card(7, {inPosition}), ""},
        {"its motor still moving", sentAt5(x), card(7, {travelling}), "点动"},
        {"another motor moving is not its move", sentAt5(x), card(7, {inPosition, travelling}), ""},
        {"a motor switched off rests", sentAt5(x), card(7, {0}), ""},
        {"a motor in alarm rests", sentAt5(x), card(7, {travelling | OperatorTravel::alarmBit}), ""},
        {"a lost link ends the wait", sentAt5(x),
         [] {
             OperatorTravel::Card c = card(7, {travelling});
             c.linkLost = true;
             return c;
         }(),
         ""},
        {"a second move of the hold: its send counts", twoMoves, card(9, {inPosition, inPosition}), "点动"},
        {"a second move of the hold: its motor counts", twoMoves, card(10, {inPosition, travelling}), "点动"},
        {"a second move of the hold: both at rest after its send", twoMoves,
         card(10, {inPosition, inPosition}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OperatorTravel travel;
        c.steps(travel);
        EXPECT_EQ(travel.underway(c.seen), QString::fromUtf8(c.underway));
    }
}

// The end, once found, is kept: a move of the program's own afterwards (a job
// started meanwhile) does not make it the operator's again; the poll hears
// of the end once.
TEST(OperatorTravel, TheEndIsKeptAndReportedOnce)
{
    OperatorTravel travel;
    travel.begin(QStringLiteral("移动"), x | y, card(5, {}));
    travel.sent(5);
    EXPECT_FALSE(travel.takeEnded());
    EXPECT_EQ(travel.underway(card(7, {inPosition, inPosition})), QString());
    EXPECT_EQ(travel.underway(card(8, {travelling, travelling})), QString());
    EXPECT_TRUE(travel.takeEnded());
    EXPECT_FALSE(travel.takeEnded());
}

} // namespace
