/*
 * Plans and flies drill paths with platform and scanner moving at the same time. PrepareIFOV3Fly
 * must run first: it fills vIfov3Paths and vIfov3Windows, two lists matched by index. FlyByIFOV3
 * then walks both and flies each path once per repeat of its layer. For each pass
 * FlyByIFOV3ForOnePath writes the marks and the platform's window moves in one loop, and balances
 * the two time lines with waits. Failures push an error or pass the stack on, and come back as 0.
 */
#include "flyengine.h"

#include "otvplatform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace NS_ORV_OTV2 {

namespace {

const char *const kIfov3FlyPlace = "Tolvane::FlyByIFOV3";
const char *const kIfov3FlyOnePlace = "Tolvane::FlyByIFOV3ForOnePath";

} // namespace

int CFlyEngine::PrepareIFOV3Fly(CErrInfoStack &errors)
{
    plan.clear();
    nPlanMode = 11;
    vIfov3Paths.clear();
    vIfov3Windows.clear();
    // The window list is already empty here, so after a failure FlyByIFOV3 finds no windows of an
    // earlier plan to fly.
    if (!orderedDrills("Tolvane::PrepareIFOV3Fly", vIfov3Paths, errors))
        return 0;
    IFOV3Profiler::Profile(vIfov3Paths, para, vIfov3Windows);
    return 1;
}

// Holds the motion buffer for the whole flight: every return after a successful openBuffer closes
// it first. Success returns openBuffer's own nonzero value.
int CFlyEngine::FlyByIFOV3(CErrInfoStack &errors)
{
    HIMCC *mcc = para.pMcc;
    if (!mcc) {
        errors.PushErr(kIfov3FlyPlace, "MCC对象为空！");
        return 0;
    }
    const int opened = mcc->openBuffer();
    if (!opened) {
        errors.PushErr(kIfov3FlyPlace, "打开电机缓冲区失败！");
        return 0;
    }
    sendFollowSetup();
    const size_t n = std::min(vIfov3Paths.size(), vIfov3Windows.size());
    for (size_t i = 0; i < n; ++i) {
        const shared_ptr<CDrill> &path = vIfov3Paths[i];
        // A null path gets zero passes and is skipped, while a path without a layer ends the
        // flight.
        const TLayerPara *layer = path ? layerOf(*path, kIfov3FlyPlace, errors) : nullptr;
        int passes = layer ? layer->nRepeatCnt : 0;
        if (path && !layer) {
            mcc->closeBuffer();
            return 0;
        }
        for (int pass = 0; pass < passes; ++pass)
            if (!FlyByIFOV3ForOnePath(path, vIfov3Windows[i], errors)) {
                command("RE");
                mcc->closeBuffer();
                return 0;
            }
        // Checked only after all passes of a path, so a normal stop finishes the current path;
        // immediateStop acts inside a pass.
        if (stopRequested()) {
            errors.PushErr(kIfov3FlyPlace, "正常停止IFOV3飞行加工过程！");
            mcc->closeBuffer();
            return 0;
        }
    }
    mcc->closeBuffer();
    return opened;
}

int CFlyEngine::FlyByIFOV3ForOnePath(const shared_ptr<CDrill> &spPath, const std::vector<TIfov3Point> &windows,
                                     CErrInfoStack &errors)
{
    HIMCC *mcc = para.pMcc;
    if (!mcc || !scanner) {
        errors.PushErr(kIfov3FlyOnePlace, "MCC对象为空！");
        return 0;
    }
    double ox = 0, oy = 0;
    mcc->readOffsets(ox, oy);
    if (!spPath || spPath->dqElems.size() < 2) {
        errors.PushErr(kIfov3FlyOnePlace, "当前路径孔顶点数小于2个！");
        return 0;
    }
    const TLayerPara *layer = layerOf(*spPath, kIfov3FlyOnePlace, errors);
    if (!layer)
        return 0;
    if (!scanner->beginProgram()) {
        errors.PushErr(kIfov3FlyOnePlace, "打开振镜缓冲区失败！");
        return 0;
    }
    // Closes the scanner program on the early exits below. A null text adds no error here, as for
    // waitForBuffers, which is handed the error stack itself.
    auto end = [&](const char *what) {
        if (what)
            errors.PushErr(kIfov3FlyOnePlace, what);
        scanner->closeProgram();
        return 0;
    };
    const TSkarvelPara &s = para.tSkarvel;
    laserPowerTexts(*layer);
    if (bSendCsol) {
        command("%s", strCsol[0].c_str());
        command("%s", strCsol[1].c_str());
    }
    for (const char *c : {"BSG", "RE", "BSM", "RE"})
        command("%s", c);

    const double vel = s.fFlyProcDesVel, acc = s.fFlyMaxInterpAcc;
    const double g = readI5190();
    programLine("G08X0Y0Z0.005I%g", g);
    programLine("G07X%.3fY%.3f", acc, acc);
    // How far and how long the laser spot runs ahead while the platform
    // ramps up: the platform starts each window move that much early.
    const double d1 = queryScpl(vel, acc, g);
    const double t1 = queryScpt(d1, vel, acc, g);
    // With t1 = 50 ms, a mark speed of 200 mm/s and d1 = 4 mm, the spot covers 10 mm, so lead is 6
    // mm and leadTime 30 ms. A negative lead counts as zero.
    const double lead = t1 * layer->fMarkSpeed / 1000 - d1;
    const double leadDistance = std::max(0.0, lead);
    const double leadTime = std::max(0.0, lead / layer->fMarkSpeed * 1000);
    const double e = readI5291();

    double scanMs = 0, moveMs = 0;
    double prevX = 0, prevY = 0;
    bool started = false;
    const size_t n = windows.size();
    for (size_t k = 0; k < n; ++k) {
        const TIfov3Point &r = windows[k];
        const bool last = k + 1 == n;
        double elementTime = 0;
        emitMark(r.fX, r.fY, r.nType, r.fCx, r.fCy, *layer, &elementTime, false);
        if (last)
            emitLaserOff(*layer, &elementTime);
        auto markToPoint = [&]() {
            emitMark(r.fX, r.fY, r.nType, r.fCx, r.fCy, *layer, nullptr, true);
            if (last)
                emitLaserOff(*layer, nullptr);
        };
        if (!r.bNewWindow) {
            scanMs += elementTime * 1000;
            markToPoint();
        } else {
            command("BSM");
            double speed = s.fFlyJumpDesVel;
            if (k > 0) {
                // Element time plus scanMs is the marking time since the last window move, and
                // moveMs is what that platform move takes. With 30 + 120 ms of marking, an 80 ms
                // move, leadTime 30 and e 5, the platform waits 35 ms. A negative result means no
                // wait.
                const double wait = std::max(0.0, elementTime * 1000 + scanMs - moveMs - (leadTime + e));
                if (wait > 0)
                    programLine("G04D%.3f", wait);
                scanMs = 0;
                moveMs = queryScpt(std::hypot(r.fWinX - prevX, r.fWinY - prevY), vel, acc, g);
                speed = vel;
            }
            programLine("G06D%.3f", speed);
            programLine("G01X%.3fY%.3f", double(float(r.fWinX + ox)), double(float(r.fWinY + oy)));
            if (k == 0)
                programLine("G85D2");
            command("BSG");
            // The first window has nothing to mark yet: the scanner jumps to the start point
            // before the laser goes on, and the jump's time opens the scanMs account.
            if (k == 0) {
                text("G86");
                text("G81");
                userTransform(r.fWinX, r.fWinY, fScanX, fScanY);
                double jump = 0;
                emitJump(r.fX, r.fY, *layer, &jump, false);
                scanMs = jump * 1000;
                emitJump(r.fX, r.fY, *layer, nullptr, true);
                emitLaserOn(*layer, nullptr);
            } else if (r.bSplit) {
                // A split point lies on the window border inside a segment, so no mark is issued
                // here; a later record of the same segment does that.
                userTransform(r.fX, r.fY, fScanX, fScanY);
            } else {
                markToPoint();
            }
            prevX = r.fWinX;
            prevY = r.fWinY;
        }
        if (immediateStop())
            return end("循环发送振镜CNC数据过程中用户强制退出！");
        // A long program starts running while the rest is still being written. The sequence ends
        // on BSG, which the loop also selects after each window move.
        if (!started && scanner->textCount() > scanner->textLimit()) {
            for (const char *c : {"R", "BSM", "R", "BSG"})
                command("%s", c);
            started = true;
        }
    }
    text("G82");
    text("G06D%.3f", layer->fJumpSpeed);
    text("G01X0Y0");
    scanner->endProgram();
    command("BSM");
    programLine("G04D1");
    // A program that never passed the text limit is started here, once it is complete.
    if (!started)
        for (const char *c : {"BSG", "R", "BSM", "R"})
            command("%s", c);

    int overflow = 0;
    if (!waitForBuffers(kIfov3FlyOnePlace, overflow, errors))
        return end(nullptr);
    // The buffers ran out normally, yet a nonzero flag still fails the pass; leadDistance serves
    // as the suggested field size.
    if (overflow) {
        char what[1024];
        std::snprintf(what, sizeof what,
                      "振镜飞行溢出！溢出标志：[% d]\n你可以按如下方式进行参数调节：\n1、尝试增大振镜视场（GFOV）到 %g mm "
                      "以上；\n2、尝试调整平台最大加速度参数（激光点快于平台时加大，慢于平台时减小）；\n3、"
                      "尝试适当减小振镜与平台运动速度；\n4、尝试保持振镜与平台速度相近。",
                      overflow, leadDistance);
        errors.PushErr("[FlyByIFOV3]", what);
        return 0;
    }
    return 1;
}

} // namespace NS_ORV_OTV2
