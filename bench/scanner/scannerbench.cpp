// Scanner program texts per second: packed into packets by the scanner's packet
// writer, against sending each text as a query of its own, in one run on the
// simulated card (fast clock, so the scanner's buffer drains as it fills).
//   scanner_bench [texts]

#include "scanner.h"
#include "simmcc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace NS_ORV_OTV2;

namespace {

// Times two ways of feeding the same number of move texts to one connected simulated card and
// prints their rates and ratio. main links the card, then hands packed and onePerText in turn to
// secondsOf, which times the whole body, so opening and closing the program count too. Both bodies
// leave the program closed at their end, because the next one opens its own on the same card
// object. A refused text ends the process, since a rate with texts missing would mean nothing.
double secondsOf(void (*body)(CSimMcc &, int), CSimMcc &mcc, int n)
{
    const auto t0 = std::chrono::steady_clock::now();
    body(mcc, n);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void packed(CSimMcc &mcc, int n)
{
    MCC_ORV_SCANSDG scanner;
    TOrvScanPara record;
    record.pMcc = &mcc;
    record.nPacked = 1;
    record.nScale = 1000;
    scanner.setPara(record);
    scanner.beginProgram();
    char text[64];
    for (int i = 0; i < n; ++i) {
        // X steps by 0.01 and wraps every 1000 texts while Y rises by 0.01 per wrap: text 12345 is
        // G01X3.450Y0.120. onePerText uses the same formula, so both ways carry the same moves.
        std::snprintf(text, sizeof text, "G01X%.3fY%.3f", (i % 1000) * 0.01, (i / 1000 % 1000) * 0.01);
        if (!scanner.sendText(text)) {
            std::fprintf(stderr, "text %d refused\n", i);
            std::exit(1);
        }
    }
    scanner.endProgram();
    scanner.closeProgram();
}

void onePerText(CSimMcc &mcc, int n)
{
    mcc.sendCommandWithReply("open gmbuf");
    char text[64], reply[50];
    for (int i = 0; i < n; ++i) {
        // The length field is first written as 0000, because the length is known only once the
        // numbers are printed.
        std::snprintf(text, sizeof text, "$%04d|G01X%.3fY%.3f|", 0, (i % 1000) * 0.01, (i / 1000 % 1000) * 0.01);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04d", int(std::strlen(text)) + 1);
        // Copies four digits without their terminator, which would otherwise cut the text short.
        // Text 0 has 22 characters, so it becomes $0023|G01X0.000Y0.000|.
        std::memcpy(text + 1, digits, 4);
        if (!mcc.sendCommandWithReply(reply, sizeof reply, text) || std::strcmp(reply, "[CNC]") != 0) {
            std::fprintf(stderr, "text %d refused: %s\n", i, reply);
            std::exit(1);
        }
    }
    mcc.sendCommandWithReply("close gmbuf");
}

} // namespace

int main(int argc, char **argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 200000;
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    mccsim_reset();
    mccsim_set_option("record_limit", 1000);
    CSimMcc mcc;
    if (!mcc.configure() || !mcc.connect()) {
        std::fprintf(stderr, "the simulated card did not link\n");
        return 1;
    }
    mcc.sendCommandWithReply("a");
    const double tPacked = secondsOf(packed, mcc, n);
    const double tSingle = secondsOf(onePerText, mcc, n);
    std::printf("%d texts, in-process card: packed %.0f texts/s, one query per text %.0f texts/s, ratio %.2f\n", n,
                n / tPacked, n / tSingle, tSingle / tPacked);
    // A card behind a link: every call waits 100 us more.
    mccsim_fault_latency(1, MCCSIM_CLASS_ALL, 100, 0, 1);
    // A twentieth is enough here: 10000 single queries already wait at least 1 s in total, where
    // 200000 would wait 20 s.
    const int m = n / 20;
    const double lPacked = secondsOf(packed, mcc, m);
    const double lSingle = secondsOf(onePerText, mcc, m);
    std::printf("%d texts, 100 us per call: packed %.0f texts/s, one query per text %.0f texts/s, ratio %.2f\n", m,
                m / lPacked, m / lSingle, lSingle / lPacked);
    return 0;
}
