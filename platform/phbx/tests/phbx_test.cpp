// The pendant driver as a poll loop sees it.
#include "phbxsim.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <thread>

namespace {

// The simulator's functions take no handle, so its state is shared by the whole process. The exact
// call and anomaly counts in the tests rely on the reset before each one.
class Pendant : public testing::Test
{
protected:
    void SetUp() override { phbxsim_reset(); }

    // One poll as the host does it: capacity 32 before every read.
    static int read(unsigned char &a, unsigned char &b)
    {
        unsigned char buf[32];
        // A nonzero fill makes the check of bytes 2 to 31 count: a byte the read left alone would
        // still be 0xEE, not 0.
        std::memset(buf, 0xEE, sizeof buf);
        unsigned char cap = 32;
        const int rc = XGetInput(buf, &cap);
        a = buf[0];
        b = buf[1];
        if (rc == 0) {
            EXPECT_EQ(cap, 2);
            for (int i = 2; i < 32; ++i)
                EXPECT_EQ(buf[i], 0) << i;
        }
        return rc;
    }
};

TEST_F(Pendant, OpensOnlyAfterInitAndReportsKeys)
{
    EXPECT_NE(XOpen(nullptr), 0);
    EXPECT_EQ(phbxsim_anomaly_count(), 1) << "open before init";
    unsigned char a = 0, b = 0;
    EXPECT_EQ(read(a, b), 1) << "not open";
    Xinit();
    int marker = 0;
    EXPECT_EQ(XOpen(&marker), 0);
    EXPECT_EQ(phbxsim_last_hwnd(), &marker);
    // The keys go in signed and come out unsigned, so -3 is read back as 256 - 3 = 253.
    phbxsim_set_keys(7, -3);
    ASSERT_EQ(read(a, b), 0);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 253) << "a signed byte arrives as sent";
    EXPECT_EQ(phbxsim_last_cap(), 32);
}

TEST_F(Pendant, ScriptCountsPollsAndHoldsTheLastPair)
{
    Xinit();
    XOpen(nullptr);
    // The steps cover 2 + 1 + 1 = 4 polls; the fifth expected pair repeats (0, 0) because the
    // script has ended.
    const phbxsim_step steps[] = {{5, 0, 2}, {5, 9, 1}, {0, 0, 1}};
    phbxsim_script(steps, 3);
    const int expected[][2] = {{5, 0}, {5, 0}, {5, 9}, {0, 0}, {0, 0}};
    for (const auto &e : expected) {
        unsigned char a = 0, b = 0;
        ASSERT_EQ(read(a, b), 0);
        EXPECT_EQ(a, e[0]);
        EXPECT_EQ(b, e[1]);
    }
}

TEST_F(Pendant, FailedReadClosesAndSmallCapacityIsRefused)
{
    Xinit();
    XOpen(nullptr);
    // Only read 2 fails. It returns 2 and closes the pendant, so the third read returns 1; after
    // the reopen the fault is used up and reads succeed.
    phbxsim_fail_reads(2, 1);
    unsigned char a = 0, b = 0;
    EXPECT_EQ(read(a, b), 0);
    EXPECT_EQ(read(a, b), 2);
    EXPECT_EQ(phbxsim_is_open(), 0);
    EXPECT_EQ(read(a, b), 1) << "closed until reopened";
    EXPECT_EQ(XOpen(nullptr), 0);
    EXPECT_EQ(read(a, b), 0);

    unsigned char buf[32];
    unsigned char cap = 1;
    EXPECT_EQ(XGetInput(buf, &cap), 2);
    EXPECT_EQ(XOpen(nullptr), 0);
    cap = 4;
    // With capacity 4 the bytes 0 to 3 may be written, so byte 4 is the first that must survive.
    buf[4] = 0x55;
    EXPECT_EQ(XGetInput(buf, &cap), 0);
    EXPECT_EQ(buf[4], 0x55) << "nothing written beyond the capacity";
    // The injected failure is not counted, while the read with capacity 4 is, although it
    // succeeds.
    EXPECT_EQ(phbxsim_anomaly_count(), 3) << "read after close, capacity 1, capacity 4";
}

TEST_F(Pendant, UnplugAndOpenFaults)
{
    Xinit();
    phbxsim_fail_opens(2);
    EXPECT_NE(XOpen(nullptr), 0);
    EXPECT_NE(XOpen(nullptr), 0);
    EXPECT_EQ(XOpen(nullptr), 0);
    phbxsim_unplug();
    unsigned char a = 0, b = 0;
    EXPECT_EQ(read(a, b), 2);
    EXPECT_NE(XOpen(nullptr), 0);
    phbxsim_plug();
    EXPECT_EQ(XOpen(nullptr), 0);
    EXPECT_EQ(read(a, b), 0);
    // Refused opens count too: two injected failures, one success, one refusal while unplugged and
    // one success after plugging in.
    EXPECT_EQ(phbxsim_calls(PHBXSIM_XOPEN), 5);
}

TEST_F(Pendant, ReadLatencyKeepsACallInFlight)
{
    Xinit();
    XOpen(nullptr);
    phbxsim_read_latency_us(100'000);
    std::thread poll([]() {
        unsigned char buf[32];
        unsigned char cap = 32;
        XGetInput(buf, &cap);
    });
    // The new thread may not have reached XGetInput yet, so the count is awaited before it is
    // checked. The 0.1 s latency keeps the call there long enough to be seen.
    waitFor([] { return phbxsim_in_flight() != 0; });
    EXPECT_EQ(phbxsim_in_flight(), 1);
    poll.join();
    EXPECT_EQ(phbxsim_in_flight(), 0);
}

TEST(PendantLibrary, VariantLacksXSendOutput)
{
    const std::string dir = QCoreApplication::applicationDirPath().toStdString();
    for (const char *file : {"libPHBX.so", "libPHBX_omit_XSendOutput.so"}) {
        void *h = dlopen((dir + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << dlerror();
        for (const char *name : {"Xinit", "XOpen", "XClose", "XGetInput"})
            EXPECT_NE(dlsym(h, name), nullptr) << file << ": " << name;
        // Both sides are truth values: the symbol must be missing exactly when the file is not
        // libPHBX.so.
        EXPECT_EQ(dlsym(h, "XSendOutput") == nullptr, std::string(file) != "libPHBX.so") << file;
        dlclose(h);
    }
}

} // namespace
