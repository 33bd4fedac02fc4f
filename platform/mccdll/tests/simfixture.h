/*
 * Gives the card tests a common start and short ways to drive and observe the simulation. SetUp
 * selects the step clock and resets before it opens cards 1 and 2, then sends "a" to card 1. Tests
 * send text through the mcc calls, advance the clock themselves and read the outcome through the
 * mccsim calls. The helpers use card 1 unless told otherwise.
 */
#pragma once

#include "mccsim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A card on the step clock, configured, open and enabled (as after "a").
class SimCard : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1), 0);
        ASSERT_EQ(mccsim_reset(), 0);
        for (int card = 1; card <= 2; ++card) {
            ASSERT_EQ(mcc_config(card, 1, 5000, card == 1 ? "192.6.6.6" : "192.6.7.6"), 0);
            ASSERT_EQ(mcc_open(card), 0);
        }
        cmd("a");
    }

    static std::string cmd(const std::string &text, int card = 1)
    {
        char reply[256] = {};
        const int rc = mcc_get_response(card, text.c_str(), reply, sizeof reply);
        EXPECT_EQ(rc, 0) << text;
        return reply;
    }

    static int line(const std::string &text, int card = 1) { return mcc_send_line(card, text.c_str()); }

    static std::vector<mccsim_record> records(int mask, int card = 1)
    {
        // A negative count becomes an empty list instead of a huge size.
        std::vector<mccsim_record> out(static_cast<size_t>(std::max(0, mccsim_record_count(card, mask))));
        for (size_t i = 0; i < out.size(); ++i)
            mccsim_record_get(card, mask, static_cast<int>(i), &out[i]);
        return out;
    }

    static mccsim_motor_state motor(int m, int card = 1)
    {
        mccsim_motor_state s {};
        mccsim_get_motor(card, m, &s);
        return s;
    }

    static std::vector<mccsim_track_point> track(int channel, double tol = 0.001, int card = 1)
    {
        int n = 0;
        // The first call only asks for the number of points, the second fills them in.
        mccsim_track(card, channel, tol, nullptr, 0, &n);
        std::vector<mccsim_track_point> pts(static_cast<size_t>(n));
        mccsim_track(card, channel, tol, pts.data(), n, &n);
        return pts;
    }
};
