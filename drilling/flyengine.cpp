/*
 * Turns drill data and a parameter block into a plan and runs it on a motion card and a scanner.
 * SetInitPara comes first, because it stores the block, the card pointer and the scanner settings
 * that the rest works from. Prepare then chooses a planning routine by work mode, and Fly chooses
 * a flight routine by the same number. The small senders near the end are shared: command,
 * programLine and query talk to the card, text to the scanner. Failures come back as a 0 or false
 * result, often with an entry in the caller's error stack. The host stops a flight through two
 * words that the wait loop polls.
 */
#include "flyengine.h"

#include "drillfile.h"
#include "numtext.h"
#include "otvhost.h"
#include "otvplatform.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace NS_ORV_OTV2 {

namespace {

const char *const kBoxCaption = "2Vado";

// The size bounds the search for the terminator, so an array filled to its last byte still gives a
// valid string.
std::string fixedText(const char *chars, size_t size)
{
    return std::string(chars, strnlen(chars, size));
}

} // namespace

// The stop test captures this, so the engine must stay at one address while the scanner can call
// it. It looks up para.pWorkThread at call time, so a worker record set later by SetInitPara
// counts without registering the test again.
CFlyEngine::CFlyEngine()
    : scanner(new MCC_ORV_SCANSDG)
{
    para.tSkarvel.Init();
    para.tDevice = TDevicePara();
    para.pWorkThread = nullptr;
    para.pFlyStatus = nullptr;
    para.pMcc = nullptr;
    drills.skarvel = para.tSkarvel;
    scanner->SetStopTest([this] { return immediateStop(); });
}

CFlyEngine::~CFlyEngine() = default;

// The block is copied before initScanner, which reads para. Its pointers are copied as pointers:
// the worker record, the status record and the card stay the host's and must outlive their use
// here. The drill list keeps its own skarvel copy, so a change to one has to reach the other.
void CFlyEngine::SetInitPara(const TFlyPara &from)
{
    para = from;
    pMcc = para.pMcc;
    initScanner();
    drills.skarvel = para.tSkarvel;
}

// Builds the record afresh from para, so the second call, made by Fly, hands over whatever the
// block holds by then.
int CFlyEngine::initScanner()
{
    TOrvScanPara record;
    record.pMcc = para.pMcc;
    record.nPacked = 1;
    record.nLaserGate = 2;
    record.nValueA = 0;
    const TDevicePara &d = para.tDevice;
    const double t1[6] = {d.fLinearTransM11, d.fLinearTransM12, d.fLinearTransM21,
                          d.fLinearTransM22, d.fLinearTransXO,  d.fLinearTransYO};
    const double t2[6] = {d.f2LinearTransM11, d.f2LinearTransM12, d.f2LinearTransM21,
                          d.f2LinearTransM22, d.f2LinearTransXO,  d.f2LinearTransYO};
    std::copy(t1, t1 + 6, record.aTrans1);
    std::copy(t2, t2 + 6, record.aTrans2);
    record.nScale = d.nCaliFactor;
    record.strCorFile1 = fixedText(d.szCorFile, sizeof d.szCorFile);
    record.strCorFile2 = fixedText(d.szCorFile2, sizeof d.szCorFile2);
    return scanner->setPara(record);
}

// The file names are fixed, so the files written by Fly replace those of Prepare. A failed save
// only shows a message, and errors of the drill file end in a local stack, so debug output does
// not fail the job.
void CFlyEngine::writeDebugFiles()
{
    if (!para.tSkarvel.bWriteDebugData)
        return;
    if (!para.SaveToIni(MakeProgramPath("OTV2D_CUR.ini").c_str()))
        ShowMessageBox(kBoxCaption, "记录调试数据：保存二维飞行参数文件失败！", MsgIconWarning);
    CErrInfoStack scratch;
    if (!WriteDrillFile(MakeProgramPath("OTV2D_CUR.stc").c_str(), drills, scratch))
        ShowMessageBox(kBoxCaption, "记录调试数据：保存二维飞行数据文件失败！", MsgIconWarning);
}

int CFlyEngine::Prepare(CErrInfoStack &errors)
{
    // Runs before the ordering below, so the drill file shows the drills as they were handed in.
    writeDebugFiles();
    const TSkarvelPara &s = para.tSkarvel;
    ordering.SetRatio(s.fXYRatio);
    const int mode = s.nWorkMode;
    // Modes 0, 1, 2 and 11 get a new drilling order first; modes 3 to 10 and 12 go straight to
    // planning. A negative mode is ordered as well, but the switch then refuses it.
    if (mode < 3 || mode == 11) {
        if (!ordering.Order(drills, s.fFlyStartPosX, s.fFlyStartPosY, errors))
            return 0;
    }
    switch (mode) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
        return PrepareIFOVFly(errors);
    // Split flying is planned in two steps: PlanSplit runs only after PrepareSplitFly succeeded,
    // and the result is 1 only when both did.
    case 1:
        if (!PrepareSplitFly(errors))
            return 0;
        return ordering.PlanSplit(drills, errors) ? 1 : 0;
    case 2:
        return PreparePathFillFly(errors);
    case 11:
        return PrepareIFOV3Fly(errors);
    default:
        ShowMessageBox("Tolvane", "规划错误：无效的二维飞行加工模式", MsgIconWarning);
        return 0;
    }
}

int CFlyEngine::Fly(CErrInfoStack &errors)
{
    writeDebugFiles();
    initScanner();
    // The host never reads the status record while we fly, so it is written plainly.
    TFlyStatus *status = para.pFlyStatus;
    // The status record is optional; without it only this bookkeeping is skipped.
    if (status) {
        status->dwStartTick = TickCount();
        status->bFlying = 1;
        status->nFlyingHigh = 0;
        status->nCount1 = status->nCount2 = status->nCount3 = 0;
        status->nFlyStarted = 1;
    }
    int result = 0;
    switch (para.tSkarvel.nWorkMode) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        // Applied at flight time, so a user transform changed after Prepare takes effect without
        // planning again.
        applyUserTransform();
        result = FlyByIFOVSP(errors);
        break;
    case 1:
        result = FlyBySplit(errors);
        break;
    case 2:
        result = FlyByPathFill(errors);
        break;
    case 11:
        result = FlyByIFOV3(errors);
        break;
    default:
        ShowMessageBox(kBoxCaption, "加工错误：无效的二维飞行加工模式！", MsgIconWarning);
        result = 0;
        break;
    }
    // The done counts are raised to the totals even after a failed or stopped flight, so success
    // must be judged by the result and not by these counts.
    if (status) {
        status->nDone3 = status->nTotal3;
        status->nDone2 = status->nTotal2;
        status->nDone1 = status->nTotal1;
        status->bFlying = 0;
        status->dwEndTick = TickCount();
    }
    return result;
}

void CFlyEngine::Stop(int way)
{
    CWorkThread *thread = para.pWorkThread;
    if (!thread)
        return;
    // The kind of stop is stored before the request. A flight that sees the request therefore also
    // sees whether it is immediate; in the other order it could act on the kind left by an earlier
    // stop.
    thread->nStopImmediate.store(way == 1 ? 1 : 0);
    thread->nStopRequest.store(1);
}

// Needs both words, so an ordinary stop request leaves it false and waitForBuffers lets the
// buffers run out.
bool CFlyEngine::immediateStop() const
{
    const CWorkThread *thread = para.pWorkThread;
    return thread && thread->nStopRequest.load() != 0 && thread->nStopImmediate.load() != 0;
}

bool CFlyEngine::stopRequested() const
{
    const CWorkThread *thread = para.pWorkThread;
    return thread && thread->nStopRequest.load() != 0;
}

unsigned CFlyEngine::readServoPeriod()
{
    if (!pMcc) {
        ShowMessageBox(kBoxCaption, "MCC未初始化!", MsgIconWarning);
        return 100;
    }
    char reply[50];
    std::memset(reply, 0, sizeof reply);
    if (!pMcc->sendCommandWithReply(reply, sizeof reply, "I10")) {
        ShowMessageBox(kBoxCaption, "GetResponse调用失败!", MsgIconWarning);
        return 100;
    }
    // atol gives 0 for a reply that does not start with a number; the fallback of 100 covers only
    // a missing card or a failed call.
    return unsigned(std::atol(reply));
}

void CFlyEngine::userTransform(double x, double y, double &outX, double &outY) const
{
    if (!bUserTrans) {
        outX = x;
        outY = y;
        return;
    }
    if (pUserTrans) {
        // The outputs start as the input point, so a callback that writes nothing leaves the point
        // where it was.
        outX = x;
        outY = y;
        pUserTrans->Trans(x, y, &outX, &outY);
        return;
    }
    // With the matrix {0, -1, 1, 0, 10, 0} the point (2, 3) becomes x = -3 + 10 = 7 and y = 2 + 0
    // = 2.
    const double *m = aUserTrans;
    outX = m[0] * x + m[1] * y + m[4];
    outY = m[2] * x + m[3] * y + m[5];
}

// Starts from the raw targets, so flying the same plan twice does not apply the transform twice.
// The platform positions stay as planned, which is why the galvo part must be computed again as
// target minus platform.
void CFlyEngine::applyUserTransform()
{
    if (!bUserTrans)
        return;
    for (TPlanPoint &p : plan) {
        userTransform(p.fRawX, p.fRawY, p.fX, p.fY);
        p.fGalvoX = p.fX - p.fPlatX;
        p.fGalvoY = p.fY - p.fPlatY;
    }
}

void CFlyEngine::drawBlockGrid(ICadDraw *draw)
{
    const float minX = drills.fMinX, minY = drills.fMinY, maxX = drills.fMaxX, maxY = drills.fMaxY;
    const double bx = para.tSkarvel.fBlockSizeX, by = para.tSkarvel.fBlockSizeY;
    // No drills, or no grid these sizes can make: nothing to draw.
    if (!draw || drills.Count() == 0 || !std::isfinite(minX) || !std::isfinite(maxX) || !(bx > 0) || !(by > 0))
        return;
    // A width of 600 with blocks of 255 gives trunc(2.35) + 1 = 3 columns and so 4 vertical lines.
    // An exact multiple such as 510 also gives 3, so the last column then lies beyond the drills.
    const double cols = std::trunc((maxX - minX) / bx) + 1, rows = std::trunc((maxY - minY) / by) + 1;
    // Bounds the loops and keeps the conversion to int in range. The negated comparisons also turn
    // away NaN, which would pass a plain "greater than" test.
    if (!(cols <= 100000) || !(rows <= 100000))
        return;
    const int nx = int(cols), ny = int(rows);
    const int colour = 255;
    float x = minX;
    for (int i = 0; i <= nx; ++i, x += float(bx))
        draw->DrawLine({x, minY}, {x, minY + ny * by}, colour);
    float y = minY;
    for (int j = 0; j <= ny; ++j, y += float(by))
        draw->DrawLine({minX, y}, {minX + nx * bx, y}, colour);
}

void CFlyEngine::drawPlan(ICadDraw *draw)
{
    if (!draw)
        return;
    for (const TSplitWindow &w : drills.platPath.vWindows) {
        draw->DrawPoint({w.entry.x, w.entry.y});
        draw->DrawPoint({w.exit.x, w.exit.y});
        draw->DrawPoint({(w.fMinX + w.fMaxX) / 2.0, (w.fMinY + w.fMaxY) / 2.0});
        draw->DrawPolyline({{w.fMinX, w.fMinY}, {w.fMaxX, w.fMinY}, {w.fMaxX, w.fMaxY}, {w.fMinX, w.fMaxY}}, true,
                           0xFF00FF);
    }
    const std::vector<TPlatPoint> &trajectory = drills.platPath.vTrajectory;
    if (!trajectory.empty()) {
        std::vector<TCadPoint> line;
        line.reserve(trajectory.size());
        for (const TPlatPoint &p : trajectory) {
            draw->DrawPoint({p.x, p.y});
            line.push_back({p.x, p.y});
        }
        draw->DrawPolyline(line, false, 0xFFFF);
    }
    const double drillLength = CDrillOrdering::DrillPathLength(drills);
    const double platformLength = CDrillOrdering::PlatformPathLength(drills.platPath);
    // With both lengths practically zero there is no path to describe, so the text is left out.
    if (drillLength > 1e-6 || platformLength > 1e-6) {
        char text[256];
        std::snprintf(text, sizeof text, "DrillPathLen:%.3f mm, PlatformPathLen:%.3f mm", drillLength,
                      platformLength);
        draw->DrawText(text, 0, 0, 0x5050C8);
    }
}

// The plan list is walked only when a mode-11 preparation made it; a list that
// another mode left behind would report intervals of a different job.
std::vector<COrvTolvane::SegmentInfo> CFlyEngine::SegmentInfo()
{
    if (para.tSkarvel.nWorkMode != 11)
        return {COrvTolvane::SegmentInfo {false, 0, 0, 0}};
    std::vector<COrvTolvane::SegmentInfo> out;
    if (nPlanMode != 11)
        return out;
    // The period is in µs, so at 100 µs an interval of 250 points lasts 250 * 100 * 1e-6 = 0.025
    // s.
    const double period = readServoPeriod() * 1e-6;
    bool lookingForOn = true;
    long long count = 0;
    double x = 0, y = 0;
    for (const TPlanPoint &p : plan) {
        const double sx = p.fPlatX + p.fGalvoX, sy = p.fPlatY + p.fGalvoY;
        // Each entry describes the interval that ends at this event: true when it ended with laser
        // on, with the position where it began. The count is raised after the event, so the
        // event's own point belongs to the next interval. With laser on at index 2 and off at
        // index 5, the intervals have 2 and 3 points. Points after the last event are not
        // reported.
        if (lookingForOn) {
            if (p.nEvent == 1) {
                out.push_back({true, x, y, double(count) * period});
                count = 0;
                x = sx;
                y = sy;
                lookingForOn = false;
            }
        } else if (p.nEvent == 2) {
            out.push_back({false, x, y, double(count) * period});
            count = 0;
            x = sx;
            y = sy;
            lookingForOn = true;
        }
        ++count;
    }
    // The first entry is the approach before the first laser on; its start is only the initial (0,
    // 0), not a planned position.
    if (!out.empty())
        out.erase(out.begin());
    return out;
}

// Gives 0 without a card, the same as a failed send, so callers need no null test of their own.
int CFlyEngine::command(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string t = FormatText(format, args);
    va_end(args);
    return para.pMcc ? para.pMcc->sendCommandWithReply(t.c_str()) : 0;
}

int CFlyEngine::programLine(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string t = FormatText(format, args);
    va_end(args);
    return para.pMcc ? para.pMcc->sendLine(t.c_str()) : 0;
}

int CFlyEngine::text(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string t = FormatText(format, args);
    va_end(args);
    return scanner->sendText(t.c_str());
}

int CFlyEngine::query(char *reply, int size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string t = FormatText(format, args);
    va_end(args);
    // Cleared before sending, so the reply is an empty text when there is no card.
    std::memset(reply, 0, size_t(size));
    return para.pMcc ? para.pMcc->sendCommandWithReply(reply, size, t.c_str()) : 0;
}

double CFlyEngine::queryNumber(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string t = FormatText(format, args);
    va_end(args);
    char reply[256];
    // The finished text goes through "%s", so a percent sign in it is not taken as a format again.
    if (!query(reply, sizeof reply, "%s", t.c_str()))
        return 0;
    return std::atof(reply);
}

double CFlyEngine::readI5190() { return queryNumber("I5190"); }
double CFlyEngine::readI5291() { return queryNumber("I5291"); }
// The second argument is sent first: queryScpl(1, 2, 3) asks "SCPL 2.000,1.000FF3.000".
double CFlyEngine::queryScpl(double a, double b, double c) { return queryNumber("SCPL %.3f,%.3fFF%.3f", b, a, c); }

double CFlyEngine::queryScpt(double a, double b, double c, double d)
{
    return queryNumber("SCPT %.3f,%.3f,%.3fFF%.3f", a, b, c, d);
}

// With motion set, para.pMcc must not be null. The motion buffer is waited for first and "BSG" is
// sent before the scanner is polled; both loops look for an immediate stop every 50 ms.
bool CFlyEngine::waitForBuffers(const char *place, int &overflow, CErrInfoStack &errors, bool motion,
                                bool resetOnMotionStop)
{
    while (motion && !para.pMcc->isBufferEmpty()) {
        if (immediateStop()) {
            if (resetOnMotionStop)
                command("RE");
            errors.PushErr(place, "等待电机缓冲区执行完成过程中用户强制退出！");
            return false;
        }
        SleepMs(50);
    }
    command("BSG");
    overflow = 0;
    while (scanner->queryStatus(nullptr, &overflow, nullptr)) {
        if (immediateStop()) {
            errors.PushErr(place, "等待振镜缓冲区执行完成过程中用户强制退出！");
            return false;
        }
        SleepMs(50);
    }
    return true;
}

// Appends to out without clearing it, and a stale index leaves the drills found so far in it, so
// the list is usable only after a true result.
bool CFlyEngine::orderedDrills(const char *place, std::vector<shared_ptr<CDrill>> &out, CErrInfoStack &errors) const
{
    for (int index : drills.vOrder) {
        if (index < 0 || size_t(index) >= drills.vEntries.size()) {
            errors.PushErr(place, "钻孔列表已改变，请重新规划！");
            return false;
        }
        out.push_back(drills.vEntries[size_t(index)].spDrill);
    }
    return true;
}

// Needs a card. The offsets sent are also returned through the pointers that are not null, so a
// caller can work with the same values.
void CFlyEngine::sendFollowSetup(double *offsetX, double *offsetY)
{
    double ox = 0, oy = 0;
    para.pMcc->readOffsets(ox, oy);
    if (offsetX)
        *offsetX = ox;
    if (offsetY)
        *offsetY = oy;
    command("FG Z%.4f,%.4f", ox, oy);
    command("FG T%d", para.tSkarvel.nGalvoFollowTimeUs);
}

// For a power of 50 the first text is M6D128, from 127.5 rounded up, and the second M13D5.00. The
// second is sent even when the first was refused; the combined result is then 0.
int CFlyEngine::laserPowerTexts(const TLayerPara &layer)
{
    int sent = 1;
    if (para.tSkarvel.nLaserType == 1)
        sent &= text("M6D%d", int(std::ceil(layer.fPower * 2.55)));
    sent &= text("M13D%.2f", layer.fPower * 10 / 100);
    return sent;
}

bool CFlyEngine::checkLaserFrequency(const TLayerPara &layer, int index, const char *place, CErrInfoStack &errors)
{
    if (layer.nFreq > 0)
        return true;
    char what[128];
    std::snprintf(what, sizeof what, "图层%d的激光频率无效(%d Hz)！", index, int(layer.nFreq));
    errors.PushErr(place, what);
    return false;
}

// The pointer leads into para, so a later SetInitPara changes the record behind it.
const TLayerPara *CFlyEngine::layerOf(const CDrill &drill, const char *place, CErrInfoStack &errors) const
{
    if (drill.nLayer < 0 || drill.nLayer >= TLayersPara::kLayerCount) {
        char what[128];
        std::snprintf(what, sizeof what, "钻孔的图层号%d超出范围(0~12)！", int(drill.nLayer));
        errors.PushErr(place, what);
        return nullptr;
    }
    return &para.tLayers.aLayer[drill.nLayer];
}

} // namespace NS_ORV_OTV2
