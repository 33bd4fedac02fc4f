// On-line commands, the link and its faults.
#include "simfixture.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>

namespace {

using Commands = SimCard;

// Sends text commands and direct library calls to a simulated card and compares replies, return
// codes, motor positions and anomaly counts with fixed values. Card state carries over from call
// to call inside a test, so the statements form a sequence and reordering them changes what later
// ones see. Motion and delayed writes run on a clock stepped by mccsim_advance_us, which lets a
// test look just before and exactly at an event. Faults are armed first and then observed through
// the ordinary calls. The last two tests check how records keep their indexes when old ones are
// dropped or cleared.
TEST_F(Commands, RepliesOfTheCommandTable)
{
    struct Case
    {
        const char *text;
        const char *reply;
    };
    // The rows run in order on one card, and later rows read what earlier ones wrote: "*GPOUT1"
    // gives 5 because the row before set it. Outer spaces, line ends and letter case must not
    // matter, as "  csp1 \r\n" and "i124" show. 4294967295 is the largest unsigned 32-bit value,
    // so a signed conversion on the way would show up here.
    const Case cases[] = {
        {"#1->1000J", ""},
        {"#1MI", "MSTS:56 PCMD:0 PACT:0 VCMD:0.000 VACT:0.000"},
        {"  csp1 \r\n", "[CS1]X:0 Y:0 Z:0"},
        {"*GPOUT1=5", ""},
        {"*GPOUT1", "5"},
        {"*L32EXOUT1=4294967295", ""},
        {"*L32EXOUT1", "4294967295"},
        {"*GPRIN1", "0"},
        {"I124=12.5", ""},
        {"i124", "12.5"},
        {"I10", "1000"},
        {"P999", "0"},
        {"M34=1C", ""},
        {"M34", "1"},
        {"VER", "ROM:1.00 HW:2 FPGA:3.20[60 MCC:4.1.0 SN:000001 MEM:256 "},
        {"open buffer", "mtbuf is open!"},
        {"PR", "0,I,0,0,R"},
        {"close buffer", "mtbuf will be closed!"},
        {"PR", "0,I,0,0,C"},
        {"SCPL 1000,100FFg", "5.000"},
        {"SCPT 100,100,1000", "1100.000ms"},
        {"#0K", ""},
        {"no such thing", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cmd(c.text), c.reply) << c.text;
    // Several rows get an empty reply, but a single one counts as unknown. An empty reply alone
    // therefore does not tell an accepted command from a mistyped one, unless the option below
    // turns the latter into "[ERR]".
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_UNKNOWN), 1);
    mccsim_set_option("strict_unknown", 1);
    EXPECT_EQ(cmd("no such thing"), "[ERR]");
}

TEST_F(Commands, BadNumbersDoNothing)
{
    for (const char *text : {"#1j=nan", "#1j=inf", "*GPOUT1=0x10", "I124=nan"}) {
        EXPECT_EQ(cmd(text), "") << text;
    }
    // One count for each of the four texts: the hexadecimal number is booked under the same kind
    // as nan and inf. I124 still reads 50 afterwards, so a rejected value leaves the old one in
    // place.
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_NON_FINITE), 4);
    EXPECT_EQ(cmd("I124"), "50");
    EXPECT_EQ(motor(1).act_counts, 0);
}

TEST_F(Commands, MovesJogsKillsAndStatus)
{
    cmd("I124=10"); // 10 units/s = 10000 counts/s
    cmd("#1j=5000");
    // Speed is reached at once, without a ramp: 0.25 s at 10000 counts/s gives exactly 2500
    // counts, and the next quarter second ends exactly on the target of 5000.
    mccsim_advance_us(250'000);
    const std::string moving = cmd("#1MI");
    EXPECT_EQ(moving, "MSTS:40 PCMD:2500 PACT:2500 VCMD:10.000 VACT:10.000");
    mccsim_advance_us(250'000);
    EXPECT_EQ(cmd("#1MI"), "MSTS:56 PCMD:5000 PACT:5000 VCMD:0.000 VACT:0.000");
    EXPECT_EQ(cmd("#1P"), "5000");

    cmd("I114=8000"); // positive soft limit, counts
    cmd("#1j+");
    // The way from 5000 to the limit at 8000 takes 0.3 s at this speed. A full second would carry
    // an unlimited jog to 15000, so the check on 8000 cannot pass by chance.
    mccsim_advance_us(1'000'000);
    EXPECT_EQ(cmd("#1MI").substr(0, 8), "MSTS:57 ") << "stopped at the soft limit with bit 0";
    EXPECT_NEAR(motor(1).act_counts, 8000, 1e-6);

    cmd("#1k");
    // After the kill a jog is refused and counted, and bit 0 from the soft limit is still set.
    // Once "#1J/" and the homing command have run, the status is even again, so that bit has gone.
    cmd("#1j=0");
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_MOTION_REFUSED), 1);
    EXPECT_EQ(cmd("#1MI").substr(0, 7), "MSTS:1 ");
    cmd("#1J/");
    cmd("#1hmz");
    EXPECT_EQ(cmd("#1MI").substr(0, 8), "MSTS:60 ");
}

TEST_F(Commands, DelayedAssignmentAndIoRules)
{
    cmd("M34=0D2000");
    EXPECT_EQ(cmd("M34"), "0");
    // The delayed write of 0 is still waiting when this 1 is written at once. Without the 1 in
    // between, M34 would read 0 throughout and the test could not see the delayed write land at
    // 2000 ms, nor that a later write does not cancel it.
    cmd("M34=1");
    mccsim_advance_us(1'999'000);
    EXPECT_EQ(cmd("M34"), "1");
    mccsim_advance_us(1000);
    EXPECT_EQ(cmd("M34"), "0");

    // Output bit 12 going to 1 sets input bit 14 to 1 after 300 ms. The words are read as decimal
    // numbers: 4096 is 1 << 12 and 16384 is 1 << 14.
    mccsim_io_rule(1, MCCSIM_WORD_GP, 12, 1, MCCSIM_WORD_GP, 14, 1, 300);
    cmd("*GPOUT1=4096");
    mccsim_advance_us(299'000);
    EXPECT_EQ(cmd("*GPRIN1"), "0");
    mccsim_advance_us(1000);
    EXPECT_EQ(cmd("*GPRIN1"), "16384");
}

TEST_F(Commands, ReplyIsCutToTheBufferAndFlagged)
{
    char small[10];
    ASSERT_EQ(mcc_get_response(1, "VER", small, sizeof small), 0);
    // Ten bytes hold nine characters and the terminator, and the ninth is the space after "1.00".
    // The call still returns 0, so the cut shows only in the result field of the command's record.
    EXPECT_STREQ(small, "ROM:1.00 ");
    const auto cmds = records(MCCSIM_REC_CMD);
    EXPECT_EQ(cmds.back().result, 1);
}

TEST_F(Commands, LinkStatesAndFaults)
{
    EXPECT_EQ(mcc_config(3, 1, 5000, "192.6.6.6"), -1);
    // One mistake each: too few parts, a part above 255, letters, too many parts, and a part of
    // four digits.
    for (const char *bad : {"192.6.6", "192.6.6.256", "a.b.c.d", "192.6.6.6.6", "1921.6.6.6"})
        EXPECT_EQ(mcc_config(1, 1, 5000, bad), -1) << bad;
    EXPECT_EQ(mcc_config(1, 1, 5000, nullptr), -1);

    char reply[64];
    mcc_close(1);
    EXPECT_EQ(mcc_get_response(1, "PR", reply, sizeof reply), -1);
    EXPECT_EQ(mcc_send_line(1, "G04D1"), -1);
    // The count is used up by failing calls: two opens fail and the third succeeds without the
    // fault being cleared.
    mccsim_fault_open(1, 2);
    EXPECT_EQ(mcc_open(1), -1);
    EXPECT_EQ(mcc_open(1), -1);
    EXPECT_EQ(mcc_open(1), 0);

    // The fault matches command texts by pattern and counts matching calls alone. The "PR" in
    // between succeeds and uses up nothing, so "#2MI" is still the second failure and the next
    // "#1MI" works.
    mccsim_fault_reply_fail(1, "#*", 2);
    EXPECT_EQ(mcc_get_response(1, "#1MI", reply, sizeof reply), -1);
    EXPECT_EQ(mcc_get_response(1, "PR", reply, sizeof reply), 0) << "the pattern does not match";
    EXPECT_EQ(mcc_get_response(1, "#2MI", reply, sizeof reply), -1);
    EXPECT_EQ(mcc_get_response(1, "#1MI", reply, sizeof reply), 0);

    mccsim_fault_reply_text(1, "#1MI", "MSTS:x", 1);
    EXPECT_EQ(cmd("#1MI"), "MSTS:x");
    // A fault for ever, switched off again with a count of 0.
    mccsim_fault_reply_text(1, "#1MI", "MSTS:y", -1);
    EXPECT_EQ(cmd("#1MI"), "MSTS:y");
    mccsim_fault_reply_text(1, "#1MI", "", 0);
    EXPECT_EQ(cmd("#1MI").substr(0, 5), "MSTS:");
    EXPECT_NE(cmd("#1MI"), "MSTS:y");

    // The reply fills the buffer to its last byte with no terminator although the call returns 0.
    // That is why the check searches exactly sizeof full bytes and never treats the buffer as a
    // string.
    mccsim_fault_unterminated(1, "VER", 1);
    char full[8];
    ASSERT_EQ(mcc_get_response(1, "VER", full, sizeof full), 0);
    EXPECT_EQ(std::memchr(full, 0, sizeof full), nullptr);

    // Two more calls pass before the link drops, and the drop concerns card 1 alone. Opening again
    // restores this kind of drop, while the FOREVER kind below outlasts an open and needs
    // mccsim_fault_clear first.
    mccsim_fault_link_drop(1, 2, MCCSIM_LINK_DROP_UNTIL_OPEN);
    EXPECT_EQ(mcc_get_response(1, "PR", reply, sizeof reply), 0);
    EXPECT_EQ(mcc_get_response(1, "PR", reply, sizeof reply), 0);
    EXPECT_EQ(mcc_get_response(1, "PR", reply, sizeof reply), -1);
    EXPECT_EQ(mcc_get_response(2, "PR", reply, sizeof reply), 0) << "card 2 keeps its link";
    EXPECT_EQ(mcc_open(1), 0);
    EXPECT_EQ(mcc_get_response(1, "PR", reply, sizeof reply), 0);

    mccsim_fault_link_drop(1, 0, MCCSIM_LINK_DROP_FOREVER);
    EXPECT_EQ(mcc_get_response(1, "PR", reply, sizeof reply), -1);
    EXPECT_EQ(mcc_open(1), -1);
    mccsim_fault_clear(1);
    EXPECT_EQ(mcc_open(1), 0);

    mccsim_fault_pr_stuck(1, 7);
    EXPECT_EQ(cmd("PR").substr(0, 2), "7,");

    mccsim_set_card_present(2, 0);
    EXPECT_EQ(mcc_open(2), -1);
}

TEST_F(Commands, LatencyAtTheTimeOutFailsWithinTheTimeOut)
{
    mcc_config(1, 1, 50, "192.6.6.6");
    mcc_open(1);
    // A latency far past the time-out, so that a busy machine never mistakes
    // the one for the other.
    mccsim_fault_latency(1, MCCSIM_CLASS_Q, 20'000'000, 0, 1);
    char reply[64];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mcc_get_response(1, "PR", reply, sizeof reply), -1);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The time-out is 50 ms, and 45 leaves a little room for timing granularity. The upper bound
    // is half the 20 s latency, so a call that waited the latency out would fail the test even if
    // it returned -1.
    EXPECT_GE(ms.count(), 45);
    EXPECT_LT(ms.count(), 10'000);
    EXPECT_EQ(mcc_send_line(1, "G04D1"), -3) << "other classes pass at once (no buffer open)";
}

TEST_F(Commands, InterlockOracleSeesMotionUnderTheEmergencyStop)
{
    // Bit 7 of the general input word stands for the emergency stop here. The first list holds
    // stops, queries, closing commands and plain writes, which must leave the interlock count at
    // 0.
    mccsim_set_input_bit(1, MCCSIM_WORD_GP, 7, 1);
    for (const char *passes : {"#1k", "#1JS", "PR", "close buffer", "SPWM CLOSE", "*GPOUT1=128", "M2"})
        cmd(passes);
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_INTERLOCK), 0);
    // Each of these seven texts must add exactly one count. The replies are thrown away, so the
    // test pins the counting and not what the card answers.
    for (const char *refused : {"a", "#1J/", "#1j=100", "R", "SPWM OPEN", "FLC PA,1", "G01X1"})
        cmd(refused);
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_INTERLOCK), 7);
}

TEST_F(Commands, FileTransfersKeepNameBytes)
{
    const std::string name = "\xb2\xe2\xca\xd4.txt"; // GB18030 bytes
    {
        FILE *f = std::fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("T:D2,1,3,2,-500,-500,1000,1000\r\n[X]\r\n1,2,3\r\n4,5,6\r\n[Y]\r\n-1,0,1\r\n0,0,0\r\n",
                   f);
        std::fclose(f);
    }
    EXPECT_EQ(mcc_file_download(1, name.c_str(), 0, 0), 0);
    EXPECT_EQ(mcc_file_download(1, "missing.txt", 0, 0), -5);
    // The record gives the file name as hexadecimal digits, so the four bytes b2 e2 ca d4 must
    // appear unchanged at the start of the detail. A conversion to another character set on the
    // way would alter them.
    const auto calls = records(MCCSIM_REC_CALL);
    bool seen = false;
    for (const auto &r : calls)
        if (std::string(r.text) == "mcc_file_download" && std::string(r.detail).rfind("b2e2cad4", 0) == 0)
            seen = true;
    EXPECT_TRUE(seen);
    EXPECT_EQ(mcc_gm_load_corfile(1, name.c_str(), 1, 0, 0), 0);
    // No such directory is needed: the card looks up the bare file name among the files downloaded
    // before. The successful download above must therefore come first.
    EXPECT_EQ(mcc_gm_load_corfile(1, "/elsewhere/\xb2\xe2\xca\xd4.txt", 1, 0, 0), 0)
        << "found in the card's store";
    EXPECT_EQ(mcc_gm_load_corfile(1, name.c_str(), 3, 0, 0), -2);
    {
        FILE *f = std::fopen("CorTable.txt", "w");
        std::fputs("T:D2,1,3,2,-500,-500,1000,1000\r\n[X]\r\n1,2,3\r\n[Y]\r\n0,0,0\r\n", f);
        std::fclose(f);
    }
    EXPECT_EQ(mcc_file_download(1, "CorTable.txt", 0, 0), -3) << "one row short";
    EXPECT_EQ(mcc_gm_load_corfile(1, "CorTable.txt", 2, 0, 0), -3);
    // The short table is counted twice, once by the download and once by the load. The return code
    // -2 for the third argument 3 does not count as malformed.
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_MALFORMED), 2);
    cmd("I124=3");
    EXPECT_EQ(mcc_file_upload(1, "config.txt", 1, 0, 0), 0);
    EXPECT_EQ(mcc_file_upload(1, "x.txt", 2, 0, 0), -4);
    const char *data = nullptr;
    // The start value of -1 lets the check for 0 prove that the call really wrote the length.
    int len = -1;
    EXPECT_EQ(mcc_data_upload(1, &data, &len, 4, 0, 0), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(mcc_data_upload(1, &data, &len, 3, 0, 0), -4);
}

TEST_F(Commands, DownloadStoresAProgramAndRefusesNul)
{
    const std::string prog = "open prog 3721\r\nG00X0Y0\r\nM1D10\r\nclose\r\n";
    EXPECT_EQ(mcc_data_download(1, prog.data(), int(prog.size()), 0, 0), 0);
    // The length has to be given, because a string built from the bare literal would end at the
    // embedded nul and the download would never see it.
    const std::string bad = std::string("open prog 1\n\0\nclose\n", 21);
    EXPECT_EQ(mcc_data_download(1, bad.data(), int(bad.size()), 0, 0), -3);
}

TEST_F(Commands, WordFunctionsMatchTheTexts)
{
    unsigned int w = 0;
    EXPECT_EQ(mcc_gpout_write(1, 1, 0xABCD), 0);
    EXPECT_EQ(mcc_gpout_read(1, 1, &w), 0);
    EXPECT_EQ(w, 0xABCDu);
    EXPECT_EQ(cmd("*GPOUT1"), std::to_string(0xABCD));
    mccsim_set_input(1, MCCSIM_WORD_L32, 77);
    EXPECT_EQ(mcc_l32exin_read(1, 1, &w), 0);
    EXPECT_EQ(w, 77u);
    EXPECT_EQ(mcc_l32exin_read(1, 2, &w), -2);
    EXPECT_EQ(mcc_h24exout_write(1, 1, 9), 0);
    EXPECT_EQ(mcc_h24exout_read(1, 1, &w), 0);
    EXPECT_EQ(w, 9u);
}

} // namespace

TEST_F(Commands, RecordIndexesOutlastTheRecordLimit)
{
    // A reader keeps the index it saw before a long stretch of status polls:
    // the polls fill the record past its limit, and the index must still name
    // the records that came after it.
    mccsim_set_option("record_limit", 4);
    mccsim_record_clear();
    for (int i = 1; i <= 10; ++i)
        cmd("M" + std::to_string(i) + "=1");
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_CMD), 10);
    EXPECT_GT(mccsim_record_dropped(1), 0);
    mccsim_record r {};
    EXPECT_EQ(mccsim_record_get(1, MCCSIM_REC_CMD, 0, &r), -3) << "dropped";
    ASSERT_EQ(mccsim_record_get(1, MCCSIM_REC_CMD, 9, &r), 0);
    EXPECT_STREQ(r.text, "M10=1");

    mccsim_record_clear();
    cmd("M1");
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_CMD), 1) << "a clear starts the indexes afresh";
}

TEST_F(Commands, RecordReadsInAnyOrderNameTheSameRecords)
{
    // Reads remember where they found their record. Whatever the order, the
    // kinds asked and the records dropped or cleared meanwhile, an index names
    // the record the dump (which walks the record itself) puts there.
    mccsim_set_option("record_limit", 16);
    mccsim_record_clear();
    int sent = 0;
    const auto send = [&sent](int n) {
        for (int i = 0; i < n; ++i)
            cmd("M" + std::to_string(++sent) + "=1");
    };
    const std::vector<int> masks {MCCSIM_REC_CMD, MCCSIM_REC_CALL, MCCSIM_REC_CMD | MCCSIM_REC_CALL,
                                  MCCSIM_REC_ALL};
    // The fixed seed gives the same shuffles on each run with the same library, so a failing order
    // can be repeated.
    std::mt19937 shuffler(7);
    // first: the read to make before the shuffled ones.
    const auto readAll = [&](const char *when, std::pair<int, int> first) {
        SCOPED_TRACE(when);
        // The kept records' seq and kind, oldest first.
        ASSERT_EQ(mccsim_record_dump(1, "records.jsonl"), 0);
        std::vector<std::pair<long long, int>> kept;
        std::ifstream in("records.jsonl");
        const std::regex fields(R"re(^\{"seq":(\d+),"kind":(\d+),)re");
        for (std::string l; std::getline(in, l);) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(l, m, fields)) << l;
            kept.emplace_back(std::stoll(m[1]), std::stoi(m[2]));
        }
        std::remove("records.jsonl");
        // Every index of every mask, the dropped ones too, in a shuffled order.
        std::vector<std::pair<int, int>> reads;
        std::map<std::pair<int, int>, long long> expected; // seq, or -3 when dropped
        for (int mask : masks) {
            const int count = mccsim_record_count(1, mask);
            // Indexes are dealt out backwards from the newest record, since the dump lacks the
            // dropped ones. With 12 commands and 8 kept, index falls from 12 to 4, so indexes 4 to
            // 11 get a seq and 0 to 3 expect -3.
            int index = count;
            for (auto it = kept.rbegin(); it != kept.rend(); ++it)
                if (it->second & mask)
                    expected[{mask, --index}] = it->first;
            for (int i = 0; i < count; ++i) {
                reads.emplace_back(mask, i);
                if (i < index)
                    expected[{mask, i}] = -3;
            }
        }
        std::shuffle(reads.begin(), reads.end(), shuffler);
        // Put in after the shuffle so that it stays in front. The same pair also comes up again
        // later in the list, which does no harm.
        reads.insert(reads.begin(), first);
        for (const auto &read : reads) {
            mccsim_record r {};
            const int got = mccsim_record_get(1, read.first, read.second, &r);
            // A seq is never negative, so one number can hold either the seq found or the error
            // code without mixing them up.
            EXPECT_EQ(got == 0 ? r.seq : got, expected[read]) << "mask " << read.first << ", index " << read.second;
        }
    };
    // Each command leaves two records, a call and the command: 8 commands are
    // kept. An input record first puts them elsewhere than after the clear.
    mccsim_set_input(1, 1, 5);
    send(12);
    readAll("12 commands, 4 dropped", {MCCSIM_REC_CMD, 4});
    mccsim_record r {};
    // Leaves the read position on the oldest kept command. The three commands sent next push
    // indexes 4 to 6 out, so the following reads start from a position whose record no longer
    // exists.
    mccsim_record_get(1, MCCSIM_REC_CMD, 4, &r);
    send(3);
    readAll("the last read's record pushed out", {MCCSIM_REC_CMD, 8});
    EXPECT_EQ(mccsim_record_get(1, MCCSIM_REC_CMD, 15, &r), -2) << "past the last";
    // Index 7 is now the oldest kept command. The clear then takes away the record this read
    // remembered, and the indexes start again from 0.
    mccsim_record_get(1, MCCSIM_REC_CMD, 7, &r);
    mccsim_record_clear();
    sent = 0;
    send(12);
    readAll("after a clear", {MCCSIM_REC_CMD, 8});
}
