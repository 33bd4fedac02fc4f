// The height controller on card 2, as its client's texts drive it.
#include "simfixture.h"

#include <sstream>

namespace {

class HeightControl : public SimCard
{
protected:
    // Sends one controller text to card 2 under the ^PRT_ prefix. The call itself has to return 0
    // even where the controller answers ERR, so a test that expects a failing transfer calls
    // mcc_get_response directly.
    static std::string hc(const std::string &text)
    {
        char reply[4096] = {};
        EXPECT_EQ(mcc_get_response(2, ("^PRT_" + text).c_str(), reply, sizeof reply), 0) << text;
        return reply;
    }
    // Splits the reply to text 5 at each semicolon. The closing semicolon adds no empty last
    // entry, so "1;0;" gives two fields. atoll turns a field that is no number into 0, which hides
    // garbled text here.
    static std::vector<long long> status()
    {
        std::vector<long long> out;
        std::stringstream in(hc("5;"));
        std::string piece;
        while (std::getline(in, piece, ';'))
            out.push_back(std::atoll(piece.c_str()));
        return out;
    }
    // Builds the thirty settings fields, all 0 except 4 and 23. settings(1500, 0) is 23 zeros,
    // then 1500, then six more zeros, each with its semicolon, so it can be compared directly with
    // the readback.
    static std::string settings(long long followHeightUm, long long followType)
    {
        std::string s;
        for (int i = 0; i < 30; ++i) {
            long long v = 0;
            if (i == 23)
                v = followHeightUm;
            if (i == 4)
                v = followType;
            s += std::to_string(v) + ";";
        }
        return s;
    }
};

TEST_F(HeightControl, StatusRecordAndSettingsRoundTrip)
{
    const auto st = status();
    ASSERT_EQ(st.size(), 35u);
    EXPECT_EQ(st[0], 1);
    EXPECT_EQ(st[1], 0);
    EXPECT_EQ(hc("7;" + settings(1500, 0)), "7;");
    EXPECT_EQ(hc("6;"), settings(1500, 0));
    EXPECT_EQ(hc("7;1;2;"), "ERR;");
    EXPECT_EQ(hc("a"), "") << "reconnect's texts are no controller commands";
    EXPECT_EQ(hc("#1j/"), "");
    // One for the settings text with too few fields and one for each of the two foreign texts.
    EXPECT_EQ(mccsim_anomaly_count(2, MCCSIM_AN_HC_PROTOCOL), 3);
}

TEST_F(HeightControl, FollowOnReachesTheSurfaceAndTracksATiltedSheet)
{
    mccsim_hc_set_surface(20, 0.01, 0); // rises 0.01 mm per mm of platform X
    EXPECT_EQ(hc("16;1500;"), "16;");
    // Looks at 100 ms and 300 ms bracket the arrival, which bit 0x10 of field 12 reports.
    mccsim_advance_us(100'000);
    EXPECT_EQ(status()[12] & 0x10, 0) << "still on the way down";
    mccsim_advance_us(200'000);
    auto st = status();
    EXPECT_EQ(st[12] & 0x10, 0x10);
    // The surface at 20 mm less the follow height of 1500 um.
    EXPECT_EQ(st[1], 18500);
    cmd("open buffer");
    line("G06D100");
    line("G01X100");
    mccsim_advance_us(1'000'000);
    st = status();
    // 100 mm of X on a slope of 0.01 moves the surface by 1 mm: 21 - 1.5 = 19.5 mm.
    EXPECT_EQ(st[1], 19500) << "the head follows the surface under the platform";
    EXPECT_EQ(st[12] & 0x10, 0x10);
    hc("3;");
    EXPECT_EQ(status()[12] & 0x10, 0);
}

TEST_F(HeightControl, SegmentedPierceSetsLevelBitsBeforeFollowing)
{
    std::string s;
    for (int i = 0; i < 30; ++i) {
        // The 5000, 3000 and 1000 are heights above the surface in um. With the surface at 20 mm
        // the first level is at 15 mm and following ends at 19 mm.
        const long long v = i == 4 ? 1
            : i == 0               ? 5000
            : i == 5               ? 100
            : i == 10              ? 1
            : i == 11              ? 3000
            : i == 12              ? 100
            : i == 23              ? 1000
                                   : 0;
        s += std::to_string(v) + ";";
    }
    hc("7;" + s);
    hc("2;");
    mccsim_advance_us(160'000); // 15 mm down at 100 mm/s
    EXPECT_EQ(status()[12], 2) << "first level";
    mccsim_advance_us(150'000);
    // Level bits accumulate, so the field reads 2, then 6, then 22; a host must test single bits,
    // not the whole value.
    EXPECT_EQ(status()[12], 2 | 4) << "second level";
    mccsim_advance_us(200'000);
    EXPECT_EQ(status()[12], 2 | 4 | 0x10) << "surface reached";
    EXPECT_EQ(status()[1], 19000);
}

TEST_F(HeightControl, MovesLeapfrogCalibrationAndEdgeSearch)
{
    hc("11;3200;");
    mccsim_advance_us(100'000);
    EXPECT_EQ(status()[21], 1);
    EXPECT_EQ(hc("11;1799;"), "11;");
    // The clock has not been advanced since the command, so the command itself clears the flag.
    EXPECT_EQ(status()[21], 0) << "cleared at the start of a move";
    mccsim_advance_us(100'000);
    auto st = status();
    // Moves are relative and add up: 3200 + 1799.
    EXPECT_EQ(st[1], 4999);
    EXPECT_EQ(st[21], 1);

    hc("13;200;3500;");
    mccsim_advance_us(200'000);
    EXPECT_EQ(status()[23], 1);
    // The leapfrog ends 3500 um higher: 4999 - 3500.
    EXPECT_EQ(status()[1], 1499);
    mccsim_advance_us(500'000);
    EXPECT_EQ(status()[24], 1);

    mccsim_hc_calibration_result(3);
    hc("1;");
    // Field 28 reads 0x10 while the calibration runs, and afterwards the result set above.
    EXPECT_EQ(status()[28], 0x10);
    mccsim_advance_us(1'000'000);
    st = status();
    EXPECT_EQ(st[28], 3);
    EXPECT_EQ(st[18], 1);
    EXPECT_EQ(st[26], st[25] - st[27]);

    hc("14;");
    EXPECT_EQ(status()[10], 1);
    mccsim_advance_us(500'000);
    EXPECT_EQ(status()[11], 1);
}

TEST_F(HeightControl, CollisionAndLimitAlarms)
{
    mccsim_hc_set_surface(5, 0, 0);
    hc("9;1;"); // jog down
    mccsim_advance_us(1'000'000);
    auto st = status();
    EXPECT_EQ(st[6], 1) << "collision";
    // Positions grow downwards, so this move goes up, away from the sheet, and still does not
    // clear the collision.
    hc("11;-1000;");
    mccsim_advance_us(100'000);
    EXPECT_EQ(status()[6], 1) << "held until reset";
    hc("15;");
    EXPECT_EQ(status()[6], 0);
    hc("0;");
    mccsim_advance_us(1'000'000);
    EXPECT_EQ(status()[22], 1);
    hc("9;0;");
    EXPECT_EQ(status()[4], 1) << "upward at the top";
}

TEST_F(HeightControl, InjectedReplyFaults)
{
    struct Case
    {
        int kind;
        size_t fields;
    };
    for (const Case c : {Case {MCCSIM_HC_FIELDS_34, 34}, Case {MCCSIM_HC_FIELDS_36, 36}}) {
        mccsim_hc_fault(c.kind, 1);
        EXPECT_EQ(status().size(), c.fields);
        EXPECT_EQ(status().size(), 35u) << "once only";
    }
    mccsim_hc_fault(MCCSIM_HC_FIELD0_ZERO, 1);
    EXPECT_EQ(status()[0], 0);
    mccsim_hc_fault(MCCSIM_HC_NON_NUMERIC, 1);
    // Read as text, because status would turn the x into 0.
    EXPECT_EQ(hc("5;").substr(0, 2), "x;");
    mccsim_hc_fault(MCCSIM_HC_SILENT, 1);
    char reply[4096];
    // A silent controller shows as a failed transfer, which hc would report as a test failure.
    EXPECT_EQ(mcc_get_response(2, "^PRT_5;", reply, sizeof reply), -1);
    EXPECT_EQ(mcc_get_response(2, "^PRT_5;", reply, sizeof reply), 0);
    mccsim_hc_force_field(6, 4, 1);
    EXPECT_EQ(status()[6], 4);
    EXPECT_EQ(status()[6], 0);
}

} // namespace
