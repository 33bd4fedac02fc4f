/*
 * Plans and runs jobs that repeat a fill pattern at a set spacing along each path while the
 * platform moves. PreparePathFillFly walks the ordered paths and leaves paths and holes in two
 * parallel lists, vFillPaths and vFillHoles. FlyByPathFill has to come after it: it opens the
 * motor buffer and, for each pair, sends a platform program and a scanner program and then waits
 * for the buffers. A return of 0 means failure or a stop.
 */
#include "flyengine.h"

#include "otvplatform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace NS_ORV_OTV2 {

namespace {

const char *const kPathFillPreparePlace = "Tolvane::PreparePathFillFly";
const char *const kPrepareOnePlace = "Tolvane::PreparePathFillFlyForOnePath";
const char *const kPathFillFlyPlace = "Tolvane::FlyByPathFill";
const char *const kPathFillFlyOnePlace = "Tolvane::FlyByPathFillForOnePath";

} // namespace

int CFlyEngine::PreparePathFillFly(CErrInfoStack &errors)
{
    // Emptied before the checks, so that a failed preparation leaves no holes of an earlier job
    // behind.
    vFillPaths.clear();
    vFillHoles.clear();
    // A fill distance of 0 would never get the walker to the path's end.
    if (!(para.tSkarvel.fFillDist > 0)) {
        char what[128];
        std::snprintf(what, sizeof what, "填充间距无效(%g mm)，必须大于0！", para.tSkarvel.fFillDist);
        errors.PushErr(kPathFillPreparePlace, what);
        return 0;
    }
    if (!orderedDrills(kPathFillPreparePlace, vFillPaths, errors))
        return 0;
    vFillHoles.resize(vFillPaths.size());
    // The per-path method stamps the member nFillPath into each hole as nPath, so the loop has to
    // count in that member.
    for (nFillPath = 0; size_t(nFillPath) < vFillPaths.size(); ++nFillPath)
        if (!PreparePathFillFlyForOnePath(vFillPaths[size_t(nFillPath)], vFillHoles[size_t(nFillPath)], errors))
            return 0;
    std::vector<TPlatPoint> &trajectory = drills.platPath.vTrajectory;
    // Gets one platform point per hole, with the paths joined in order: paths of 4 and 3 holes
    // give 7 points.
    trajectory.clear();
    for (const std::vector<THolePoint> &holes : vFillHoles)
        for (const THolePoint &h : holes)
            trajectory.push_back({h.fX, h.fY});
    return 1;
}

int CFlyEngine::PreparePathFillFlyForOnePath(const shared_ptr<CDrill> &path, std::vector<THolePoint> &holes,
                                             CErrInfoStack &errors)
{
    if (!path) {
        errors.PushErr(kPrepareOnePlace, "当前路径孔为空！");
        return 0;
    }
    if (path->dqElems.size() < 2) {
        errors.PushErr(kPrepareOnePlace, "当前路径孔顶点数不足2个！");
        return 0;
    }
    TPathWalker walker;
    walker.spDrill = path;
    walker.fPathLen = PathLength(*path);
    THolePoint hole {};
    // The first step is 0 and puts a hole on the path's start; later steps are the fill distance.
    // A single 10 mm straight gets holes at 0, 3, 6 and 9 for a distance of 3, but at 0 and 5 for
    // a distance of 5, as its end is no hole. A path without length yields no holes and still
    // returns 1; the flight refuses it later.
    for (double step = 0; Advance(walker, step, hole); step = para.tSkarvel.fFillDist) {
        hole.nPath = nFillPath;
        hole.nNo = int32_t(holes.size());
        holes.push_back(hole);
    }
    return 1;
}

int CFlyEngine::FlyByPathFill(CErrInfoStack &errors)
{
    HIMCC *mcc = para.pMcc;
    if (!mcc) {
        errors.PushErr(kPathFillFlyPlace, "MCC对象为空！");
        return 0;
    }
    const int opened = mcc->openBuffer();
    if (!opened) {
        errors.PushErr(kPathFillFlyPlace, "打开电机缓冲区失败！");
        return 0;
    }
    const TSkarvelPara &s = para.tSkarvel;
    programLine("G08X0Y0Z0.001");
    programLine("G07X%.3fY%.3f", s.fFlyMaxInterpAcc, s.fFlyMaxInterpAcc);
    sendFollowSetup();
    int result = opened;
    const size_t n = std::min(vFillPaths.size(), vFillHoles.size());
    for (size_t i = 0; i < n; ++i) {
        if (!FlyByPathFillForOnePath(vFillPaths[i], vFillHoles[i], errors)) {
            command("RE");
            result = 0;
            break;
        }
        // This stop is looked at between paths, immediateStop while one is being sent. It also
        // counts after the last path, so the result can be 0 although each path has run.
        if (stopRequested()) {
            errors.PushErr(kPathFillFlyPlace, "正常停止填充飞行加工过程！");
            result = 0;
            break;
        }
    }
    // Both breaks lead here too, so the buffer is closed after a failure or a stop as well.
    mcc->closeBuffer();
    return result;
}

int CFlyEngine::FlyByPathFillForOnePath(const shared_ptr<CDrill> &spPath, const std::vector<THolePoint> &holes,
                                        CErrInfoStack &errors)
{
    HIMCC *mcc = para.pMcc;
    if (!mcc || !scanner) {
        errors.PushErr(kPathFillFlyOnePlace, "MCC对象为空！");
        return 0;
    }
    double ox = 0, oy = 0;
    // The platform program adds these offsets; the scanner patterns below take the hole's plain
    // coordinates.
    mcc->readOffsets(ox, oy);
    if (!spPath || spPath->dqElems.size() < 2) {
        errors.PushErr(kPathFillFlyOnePlace, "当前路径孔顶点数小于2个！");
        return 0;
    }
    const CDrill &path = *spPath;
    if (holes.empty()) {
        errors.PushErr(kPathFillFlyOnePlace, "当前路径加工点集合为空！");
        return 0;
    }
    // The pattern drawn at every hole; a path without one is refused before
    // the card hears anything.
    if (!path.spFillElems) {
        errors.PushErr(kPathFillFlyOnePlace, "当前路径没有填充图形！");
        return 0;
    }
    const TLayerPara *layer = layerOf(path, kPathFillFlyOnePlace, errors);
    if (!layer)
        return 0;
    if (!scanner->beginProgram()) {
        errors.PushErr(kPathFillFlyOnePlace, "打开振镜缓冲区失败！");
        return 0;
    }
    // Common exit for failures while the scanner program is open. A null text pushes nothing, for
    // the case where waitForBuffers was already handed the error stack.
    auto end = [&](const char *what) {
        if (what)
            errors.PushErr(kPathFillFlyOnePlace, what);
        scanner->closeProgram();
        return 0;
    };
    const TSkarvelPara &s = para.tSkarvel;
    laserPowerTexts(*layer);
    for (const char *c : {"BSG", "R", "BSM", "RE"})
        command("%s", c);

    const TFillElemList &pattern = *path.spFillElems;
    const double t = patternTime(pattern, *layer, s);
    // The platform must not cover one spacing faster than the scanner draws one pattern. With
    // spacing 2 and pattern time 0.05 the limit is 40: a wanted speed of 100 drops to 40, one of
    // 30 stands.
    const double v = std::min(s.fFlyProcDesVel, s.fFillDist / t);

    // The platform program along the path.
    const THolePoint &h0 = holes.front();
    // px and py hold the end of the last move, offsets included. Arc centres are sent relative to
    // it: an arc from 10,0 about 5,0 gives I-5 J0 whatever the offset, which cancels out. The
    // first hole is the path's start, so the loop below begins at point 1.
    float px = float(h0.fX + ox), py = float(h0.fY + oy);
    programLine("G06D%.3f", s.fFlyJumpDesVel);
    programLine("G01X%.3fY%.3f", double(px), double(py));
    programLine("G06D%.3f", v);
    programLine("G85D2");
    programLine("M21D%.3f", s.fFillDist);
    programLine("gatgat");
    for (size_t i = 1; i < path.dqElems.size(); ++i) {
        const TDrillElem &e = *path.dqElems[i];
        const float x = float(e.fX + ox), y = float(e.fY + oy);
        if (e.nType == 1 || e.nType == 2)
            programLine(e.nType == 1 ? "G02X%.3fY%.3fI%.3fJ%.3f" : "G03X%.3fY%.3fI%.3fJ%.3f", double(x), double(y),
                        double(float(e.fCx + ox - px)), double(float(e.fCy + oy - py)));
        else
            programLine("G01X%.3fY%.3f", double(x), double(y));
        px = x;
        py = y;
        if (immediateStop())
            return end("循环发送电机CNC数据过程中用户强制退出！");
    }
    programLine("G04D20");
    programLine("endgat");
    programLine("M21D0");
    command("BSG");

    // The scanner program: one pattern per hole.
    bool started = false;
    text("G81");
    for (size_t i = 0; i < holes.size(); ++i) {
        const THolePoint &h = holes[i];
        text("G85D1");
        text("G86N%d", int(i));
        text("G87");
        // Type 1 turns the pattern with the path, and the sum needs the fill angle in radians like
        // fDir; other types keep one fixed angle.
        const double angle = s.nFillAngleType == 1 ? h.fDir + s.fFillAngle : s.fFillAngle;
        if (!emitElements(pattern, h.fX, h.fY, *layer, &angle, nullptr))
            return end("单个填充图形加工失败！");
        if (immediateStop())
            return end("循环发送单个填充图形振镜CNC数据过程中用户强制退出！");
        // A long program is started before it is complete, as soon as its text count passes the
        // limit. The check follows a whole pattern, and the flag keeps the closing R from being
        // sent a second time.
        if (!started && scanner->textCount() > scanner->textLimit()) {
            for (const char *c : {"BSM", "R", "BSG"})
                command("%s", c);
            started = true;
        }
    }
    text("G82");
    text("G06D%.3f", layer->fJumpSpeed);
    text("G01X0Y0");
    scanner->endProgram();
    command("BSM");
    if (!started)
        command("R");

    int overflow = 0;
    if (!waitForBuffers(kPathFillFlyOnePlace, overflow, errors))
        return end(nullptr);
    if (overflow) {
        char what[128];
        std::snprintf(what, sizeof what, "振镜飞行溢出！溢出标志：[%d]", overflow);
        errors.PushErr(kPathFillFlyOnePlace, what);
        return 0;
    }
    return 1;
}

} // namespace NS_ORV_OTV2
