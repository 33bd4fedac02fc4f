// Many threads on one card: no crash, no torn reply, and overlaps recorded.
#include "simfixture.h"

#include <atomic>
#include <regex>
#include <thread>

namespace {

using Concurrency = SimCard;

void hammer(int threads, int calls, std::atomic<int> &torn, std::atomic<int> &failed)
{
    // Every call stays a little inside the card, so that calls of different
    // threads meet even where the machine runs the threads one at a time.
    mccsim_fault_latency(1, MCCSIM_CLASS_ALL, 100, 100, 3);
    const std::regex status("MSTS:\\d+ PCMD:-?\\d+ PACT:-?\\d+ VCMD:-?\\d+\\.\\d{3} VACT:-?\\d+\\.\\d{3}");
    const std::regex pr("\\d+,[IB],\\d+,[0-3],[RPC]");
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t]() {
            char reply[256];
            for (int i = 0; i < calls; ++i) {
                const bool poll = (i + t) % 2 == 0;
                const int rc = mcc_get_response(1, poll ? "#1MI" : "PR", reply, sizeof reply);
                if (rc != 0) {
                    ++failed;
                    continue;
                }
                if (!std::regex_match(reply, poll ? status : pr))
                    ++torn;
                if (i % 50 == 0)
                    mcc_send_line(1, "G04D0");
            }
        });
    for (auto &th : pool)
        th.join();
    mccsim_fault_latency(1, MCCSIM_CLASS_ALL, 0, 0, 0);
}

TEST_F(Concurrency, ManyThreadsGetWholeRepliesAndOverlapsAreRecorded)
{
    cmd("open buffer");
    mccsim_record_clear();
    std::atomic<int> torn {0}, failed {0};
    hammer(8, 400, torn, failed);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    const auto overlaps = records(MCCSIM_REC_OVERLAP);
    ASSERT_GT(overlaps.size(), 0u) << "calls without a lock must show";
    EXPECT_NE(overlaps[0].thread, static_cast<unsigned long long>(overlaps[0].v[0]));
    EXPECT_EQ(mccsim_record_dropped(1), 0);
}

TEST_F(Concurrency, FailPolicyReturnsMinusOneToTheSecondCall)
{
    mccsim_set_option("overlap_policy", 1);
    std::atomic<int> torn {0}, failed {0};
    hammer(8, 400, torn, failed);
    mccsim_set_option("overlap_policy", 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(failed.load(), 0);
}

} // namespace
