/*
 * Runs one fly job on the card, from the feature check to the wait for the buffers. FlyByIFOVSP
 * opens the buffers, moves platform and scanner to the first plan point and sends pulse and power
 * settings. It then leaves the body to sendIfovBody, which streams spots and platform points,
 * streams combined points, or hands over to runProgram3721, depending on the work mode. The
 * methods return nonzero on success and 0 on failure, and once the buffers are open every exit
 * must go through finish.
 */
#include "flyengine.h"

#include "numtext.h"
#include "otvplatform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace NS_ORV_OTV2 {

namespace {

const char *const kSpFlyPlace = "Tolvane::FlyByIFOVSP";
const char *const kSendStopped = "循环发送数据过程中用户强制退出！";

// Rounds to float precision, so the texts carry a float's digits: 0.1 becomes about 0.1000000015,
// which %.4f prints as 0.1000.
double single(double v)
{
    return double(float(v));
}

// The pulse texts: on and off time (µs) of a period at the power (%).
void pulseTimes(double power, int frequency, double &on, double &off)
{
    // At 20000 Hz and 50 % power the period is 50 µs, giving 25 on and 25 off.
    const double period = 1000000.0 / frequency;
    on = single(power / 100 * period);
    off = single(period - on);
}

} // namespace

// The platform follows the plan points that the scanner streams; in work
// modes 9 and 10 the card runs the downloaded program 3721 instead.
int CFlyEngine::FlyByIFOVSP(CErrInfoStack &errors)
{
    HIMCC *mcc = para.pMcc;
    if (!mcc) {
        errors.PushErr(kSpFlyPlace, "MCC对象为空！");
        return 0;
    }
    const TSkarvelPara &s = para.tSkarvel;
    const TLayerPara &layer = para.tLayers.aLayer[0];
    const int mode = s.nWorkMode;
    const bool motion = mode != 9 && mode != 10;
    if (!checkLaserFrequency(layer, 0, kSpFlyPlace, errors))
        return 0;
    if (motion && plan.empty()) {
        errors.PushErr(kSpFlyPlace, "没有可加工的规划数据，请先规划！");
        return 0;
    }

    char reply[1024];
    query(reply, sizeof reply, "ver");
    // Stays 0, which fails the check for modes 9 and 10, unless the reply holds both a version
    // number and the bracketed hex flags after it.
    unsigned feature = 0;
    if (const char *at = std::strstr(reply, "FPGA:")) {
        float version = 0;
        if (std::sscanf(at, "FPGA:%f[%x", &version, &feature) < 2)
            feature = 0;
    }
    if ((mode == 9 && !(feature & 0x20)) || (mode == 10 && !(feature & 0x40))) {
        errors.PushErr(kSpFlyPlace, "检验功能标志失败！");
        return 0;
    }
    int result = 1;
    if (motion) {
        result = mcc->openBuffer();
        if (!result) {
            errors.PushErr(kSpFlyPlace, "打开电机缓冲区失败！");
            return 0;
        }
    }
    // From here on every end leaves the card with both programs closed.
    auto finish = [&](int outcome) {
        // Passes its argument through so that each exit can close and return in one statement.
        bSendCsol = false;
        command("endgat");
        mcc->closeBuffer();
        scanner->closeProgram();
        return outcome;
    };
    if (!scanner->beginProgram()) {
        errors.PushErr(kSpFlyPlace, "打开振镜缓冲区失败！");
        return finish(0);
    }
    command("RE");
    double ox = 0, oy = 0;
    sendFollowSetup(&ox, &oy);
    if (motion) {
        // Platform and scanner first take the positions of the plan's first point, so streaming
        // starts without a leap; ox and oy shift only the platform target.
        const TPlanPoint &p0 = plan.front();
        command("BSM");
        programLine("G07X%.3f", s.fFlyMaxInterpAcc);
        programLine("G06D%.3f", s.fFlyJumpDesVel);
        programLine("G00X%.4fY%.4f", single(ox + p0.fPlatX), single(oy + p0.fPlatY));
        programLine("G85D2");
        programLine("G86");
        command("BSG");
        text("G06D%.3f", s.fFlyProcDesVel);
        text("G01X%.4fY%.4f", single(p0.fGalvoX), single(p0.fGalvoY));
        text("G04D%d", layer.nJumpDelay);
        text("G86");
        text("G85D2");
    }
    command("gatgat");
    command("R");
    double on = 0, off = 0;
    pulseTimes(layer.fPower, layer.nFreq, on, off);
    text("G12X%.3fY%.3f", on, off);
    // Without a second frequency the scanner's own 50 kHz applies.
    pulseTimes(layer.fPower2, layer.nFreq2 > 0 ? layer.nFreq2 : 50000, on, off);
    text("G13X%.3fY%.3f", on, off);
    laserPowerTexts(layer);
    text("M14%.2f", layer.fPower2 * 10 / 100);
    if (motion)
        text("G81");
    if (bSendCsol) {
        command("%s", strCsol[0].c_str());
        command("%s", strCsol[1].c_str());
    }
    if (!sendIfovBody(ox, oy, errors))
        return finish(0);

    // Without a motion program the scanner program was closed for the card
    // program: nothing is left to take the closing texts.
    if (motion) {
        text("G04D%d", layer.nMarkDelay);
        text("G82");
        text("G01X0Y0");
        text("G04D%d", layer.nJumpDelay);
        scanner->flush();
    }
    command("BSM");
    int overflow = 0;
    if (!waitForBuffers(kSpFlyPlace, overflow, errors, motion, true))
        return finish(0);
    if (overflow) {
        char what[128];
        std::snprintf(what, sizeof what, "振镜飞行溢出！溢出标志：[%d]", overflow);
        errors.PushErr(kSpFlyPlace, what);
        return finish(0);
    }
    return finish(result);
}

int CFlyEngine::sendIfovBody(double ox, double oy, CErrInfoStack &errors)
{
    const int mode = para.tSkarvel.nWorkMode;
    // Once a stop is requested this records it, sends RE and tells the loop to leave, so it is
    // asked before each text.
    auto stopped = [&]() {
        if (!immediateStop())
            return false;
        errors.PushErr(kSpFlyPlace, kSendStopped);
        command("RE");
        return true;
    };
    // Spots and platform path go out as two separate lists. Flushing after each one makes sure its
    // texts are sent before the command that switches to the other.
    if (mode == 8) {
        command("BSG");
        for (const TSpotRecord &r : spots) {
            if (stopped())
                return 0;
            text("G89X%fY%fD%dR0.1", single(ox + r.fX), single(oy + r.fY), r.nCount);
        }
        scanner->flush();
        command("BSM");
        for (const TPlanPoint &p : plan) {
            if (stopped())
                return 0;
            text("G30X%.3fY%.3f", single(ox + p.fPlatX), single(oy + p.fPlatY));
        }
        scanner->flush();
        command("BSG");
        return 1;
    }
    if (mode == 9 || mode == 10)
        return runProgram3721(errors);
    for (const TPlanPoint &p : plan) {
        if (stopped())
            return 0;
        // The plan stores platform position and scanner offset apart; their sum is the laser's
        // place, so platform 10 and offset 0.5 give X 10.5.
        const double x = single(p.fPlatX + p.fGalvoX), y = single(p.fPlatY + p.fGalvoY);
        const double u = single(ox + p.fPlatX), v = single(oy + p.fPlatY);
        // Points with four values are arc steps: centre x and y, radius, and a signed value that
        // picks the F flag. Zero and below give F1, above zero F0. Shorter lists are sent without
        // the arc fields.
        if (p.vValues.size() < 4) {
            text("G88X%.3fY%.3fU%.4fV%.4fM%dD%d", x, y, u, v, p.nEvent, p.nDelay);
            continue;
        }
        double cx = p.vValues[0], cy = p.vValues[1];
        userTransform(cx, cy, cx, cy);
        text("G88X%.3fY%.3fU%.4fV%.4fI%.3fJ%.3fR%.3fF%dM%dD%d", x, y, u, v, single(cx), single(cy),
             single(p.vValues[2]), p.vValues[3] <= 0 ? 1 : 0, p.nEvent, p.nDelay);
    }
    return 1;
}

// Starts the stored program with the first layer's repeat count and polls it every 50 ms until it
// reports that it has stopped. Returns 1 only for that normal end.
int CFlyEngine::runProgram3721(CErrInfoStack &errors)
{
    // The pulse and power texts reach the card before its scanner buffer closes.
    scanner->flush();
    command("close gmbuf");
    SleepMs(20);
    char reply[256];
    auto fail = [&](const std::string &text) {
        errors.PushErr(kSpFlyPlace, text.c_str());
        return 0;
    };
    auto stopProgram = [&]() {
        command("PLB STOP 3,1");
        SleepMs(50);
    };
    if (!query(reply, sizeof reply, "plb start 3,%d,10", para.tLayers.aLayer[0].nRepeatCnt))
        return fail("PLB START失败：请检查板卡连接！");
    if (std::strstr(reply, "[ERR]"))
        return fail(FormatText("PLB START失败：%s", reply));
    for (;;) {
        if (immediateStop()) {
            errors.PushErr(kSpFlyPlace, "等待PLB执行过程中用户强制退出！");
            stopProgram();
            return 0;
        }
        if (!query(reply, sizeof reply, "PLB INFO 3"))
            return fail("PLB INFO查询失败：请检查板卡连接！");
        const char *running = std::strstr(reply, "IsRunning:[");
        // A reply without this field says nothing of the program's state, so the program is
        // stopped before giving up.
        if (!running) {
            fail(FormatText("PLB INFO查询失败：错误的返回值-[%s]", reply));
            stopProgram();
            return 0;
        }
        // The number follows the bracket directly: IsRunning:[1] reads as 1 and keeps the loop
        // going.
        if (std::atoi(running + std::strlen("IsRunning:[")) == 0)
            return 1;
        SleepMs(50);
    }
}

} // namespace NS_ORV_OTV2
