/*
 * Times and runs a job in which the platform travels while the scanner works on the drills. A
 * first pass over the drills fills their running times, which the planning of windows and
 * trajectory needs; the second method then loads one program for the platform and one for the
 * scanner, starts them and waits for both to end. Window bounds index the drill order and the
 * trajectory alike, so neither may change between planning and running. The scan position is set
 * to zero before each pass over the drills, so both passes start from the same place.
 */
#include "flyengine.h"

#include "otvplatform.h"

#include <cmath>
#include <cstdio>

namespace NS_ORV_OTV2 {

namespace {

const char *const kSplitFlyPlace = "Tolvane::FlyBySplit";

} // namespace

int CFlyEngine::PrepareSplitFly(CErrInfoStack &errors)
{
    fScanX = 0;
    fScanY = 0;
    // Times are stored by entry, not by position in the order, and each is the running total up to
    // and including that drill. The first drill stays at 0: drills taking 5, 7 and 4 get 0, 7 and
    // 11.
    drills.vTimes.assign(drills.vEntries.size(), 0.0f);
    double sum = 0;
    for (size_t k = 1; k < drills.vOrder.size(); ++k) {
        const int index = drills.vOrder[k];
        CDrill &drill = *drills.vEntries[size_t(index)].spDrill;
        double seconds = 0;
        // A drill without elements adds nothing and so gets the same total as the one before it.
        if (!drill.dqElems.empty()) {
            const TLayerPara *layer = layerOf(drill, "Tolvane::PrepareSplitFly", errors);
            if (!layer)
                return 0;
            if (drill.nFillKind)
                emitDrillPattern(drill, *layer, &seconds);
            else
                emitDrillPath(drill, *layer, &seconds);
        }
        sum += seconds;
        // The total is kept in double and narrowed only for storage, so rounding does not pile up
        // over a long order.
        drills.vTimes[size_t(index)] = float(sum);
    }
    return 1;
}

// The platform program goes into the card's motion buffer window by window, the
// scanner program into the scanner's buffer; both meet at the "G86N" marks.
int CFlyEngine::FlyBySplit(CErrInfoStack &errors)
{
    HIMCC *mcc = para.pMcc;
    if (!scanner || !mcc) {
        errors.PushErr(kSplitFlyPlace, "MCC对象为空！");
        return 0;
    }
    // Every laser record the job uses is checked before the card hears anything.
    for (int index : drills.vOrder) {
        // Indices from the order are used without further checks below, so a list that has shrunk
        // since planning must be caught here.
        if (index < 0 || size_t(index) >= drills.vEntries.size()) {
            errors.PushErr(kSplitFlyPlace, "钻孔列表已改变，请重新规划！");
            return 0;
        }
        const CDrill &drill = *drills.vEntries[size_t(index)].spDrill;
        const TLayerPara *layer = layerOf(drill, kSplitFlyPlace, errors);
        if (!layer)
            return 0;
        if (!checkLaserFrequency(*layer, drill.nLayer, kSplitFlyPlace, errors))
            return 0;
    }
    const std::vector<TSplitWindow> &windows = drills.platPath.vWindows;
    const std::vector<TPlatPoint> &trajectory = drills.platPath.vTrajectory;
    for (const TSplitWindow &w : windows)
        if (w.nFirst < 0 || w.nLast < w.nFirst || size_t(w.nLast) >= trajectory.size() ||
            size_t(w.nLast) >= drills.vOrder.size()) {
            errors.PushErr(kSplitFlyPlace, "分割窗口与平台轨迹不符，请重新规划！");
            return 0;
        }

    if (!mcc->openBuffer()) {
        errors.PushErr(kSplitFlyPlace, "打开电机缓冲区失败！");
        return 0;
    }
    const TSkarvelPara &s = para.tSkarvel;
    command("RE");
    sendFollowSetup();

    bool stopped = false;
    programLine("G07X%.3f", s.fFlyMaxInterpAcc);
    programLine("G08X5.0Y0.3");
    for (const TSplitWindow &w : windows) {
        // Each step of the window adds one platform point for one drill, taken from the same
        // position in the order.
        for (int j = w.nFirst; j <= w.nLast && !stopped; ++j) {
            if (immediateStop()) {
                stopped = true;
                break;
            }
            const bool first = j == w.nFirst;
            // A window's first point is approached with the jump velocity, the points inside it
            // with the processing velocity.
            programLine("G06D%.3f", first ? s.fFlyJumpDesVel : s.fFlyProcDesVel);
            const TPlatPoint &p = trajectory[size_t(j)];
            programLine("G01X%.3fY%.3f", mcc->toMachineX(p.x), mcc->toMachineY(p.y));
            if (first) {
                programLine("G04D20");
                programLine("G85D1");
                programLine("G85D2");
            }
        }
        if (stopped)
            break;
        programLine("G04D50");
        programLine("G86N%d", w.nLast);
    }

    if (!scanner->beginProgram()) {
        errors.PushErr(kSplitFlyPlace, "打开振镜缓冲区失败！");
        return 0;
    }
    // Ends both programs and passes the result through, so that an exit below can close everything
    // in a single return.
    auto finish = [&](int result) {
        command("endgat");
        scanner->closeProgram();
        mcc->closeBuffer();
        return result;
    };
    // A stop noticed while the motion buffer was being filled is acted on only now, when finish
    // has both programs to close.
    if (stopped)
        return finish(0);
    auto textsRefused = [&]() {
        errors.PushErr(kSplitFlyPlace, "振镜数据发送失败！");
        return finish(0);
    };

    command("RE");
    const TLayerPara &first = para.tLayers.aLayer[0];
    int sent = laserPowerTexts(first);
    // Combining with &= still sends the later texts after a refusal; the single test that follows
    // reports the failure once.
    sent &= text("G81");
    if (!sent)
        return textsRefused();

    fScanX = 0;
    fScanY = 0;
    double jumpSpeed = 3000;
    for (const TSplitWindow &w : windows) {
        if (!text("G86N%d", w.nFirst) || !text("G87"))
            return textsRefused();
        for (int j = w.nFirst; j <= w.nLast; ++j) {
            CDrill &drill = *drills.vEntries[size_t(drills.vOrder[size_t(j)])].spDrill;
            const TLayerPara &layer = para.tLayers.aLayer[drill.nLayer];
            // Remembered for the move back to the origin after the last window, which therefore
            // uses the last drill's layer. Without windows the starting value of 3000 stays.
            jumpSpeed = layer.fJumpSpeed;
            // A drill without elements leaves this at 0 and ends the job with an error, although
            // PrepareSplitFly accepts it with no time.
            int ok = 0;
            if (!drill.dqElems.empty())
                ok = drill.nFillKind ? emitDrillPattern(drill, layer, nullptr) : emitDrillPath(drill, layer, nullptr);
            if (!ok) {
                errors.PushErr(kSplitFlyPlace, "单个孔加工失败！");
                return finish(0);
            }
            if (immediateStop()) {
                errors.PushErr(kSplitFlyPlace, "循环发送数据过程中用户强制退出！");
                return finish(0);
            }
        }
        if (!text("G85D1") || !text("G85D2"))
            return textsRefused();
    }
    sent = text("G82");
    sent &= text("G06D%.3f", jumpSpeed);
    sent &= text("G01X0Y0");
    sent &= scanner->endProgram();
    if (!sent)
        return textsRefused();

    // Sent only after both programs are complete, so a refusal or a stop while filling them
    // returns before these commands.
    for (const char *c : {"gatgat", "BSM", "R", "BSG", "R"})
        command("%s", c);
    int overflow = 0;
    // Polls every 50 ms until the scanner reports that it is done. The overflow flag is only
    // judged after both waits, from the last query's value.
    while (scanner->queryStatus(nullptr, &overflow, nullptr)) {
        if (immediateStop()) {
            errors.PushErr(kSplitFlyPlace, "等待振镜缓冲区执行完成过程中用户强制退出！");
            return finish(0);
        }
        SleepMs(50);
    }
    // The platform may still have motion left when the scanner has finished, so its buffer is
    // waited for separately.
    while (!mcc->isBufferEmpty()) {
        if (immediateStop()) {
            errors.PushErr(kSplitFlyPlace, "等待电机缓冲区执行完成过程中用户强制退出！");
            return finish(0);
        }
        SleepMs(50);
    }
    mcc->closeBuffer();
    int result = 1;
    // An overflow makes the job fail even though both buffers ran to their end.
    if (overflow) {
        char what[128];
        std::snprintf(what, sizeof what, "振镜飞行溢出！溢出标志：[%d]", overflow);
        errors.PushErr(kSplitFlyPlace, what);
        result = 0;
    }
    return finish(result);
}

} // namespace NS_ORV_OTV2
