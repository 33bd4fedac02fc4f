/*
 * Plans the two-dimensional flying work: drills become plain polylines, the planner turns these
 * into jumps and marks, and the result becomes plan points that carry the laser events.
 * PrepareIFOVFly drives this and empties plan and spots first, since the conversion appends to
 * them. Work mode 0 branches off early to the sampled path. Modes 9, 10 and 12 also write their
 * points as program text and download it to the card, which takes the points back out of plan.
 * Both routes end by thinning the plan into a platform trajectory.
 */
#include "flyengine.h"

#include "arcgeom.h"
#include "ifovplan.h"
#include "numtext.h"
#include "otvhost.h"
#include "otvplatform.h"
#include "sampledpath.h"

#include <mccdll.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace NS_ORV_OTV2 {

namespace {

const char *const kPreparePlace = "Tolvane::PrepareIFOVFly";
const char *const kPlanningFailed = "二维飞行数据规划错误,您可以尝试,改小加工速度,或者改大振镜范围.";
// Plan points the card program 3721 holds at most.
constexpr size_t kProgramPoints = 480000;

// The target is the sum of both axes: platform 100 and galvo 2.5 give 102.5. Raw and final values
// start out equal.
TPlanPoint planPoint(const TIfovPathPoint &q)
{
    TPlanPoint p;
    p.fX = p.fRawX = q.fGalvoX + q.fPlatX;
    p.fY = p.fRawY = q.fGalvoY + q.fPlatY;
    p.fPlatX = p.fRawPlatX = q.fPlatX;
    p.fPlatY = p.fRawPlatY = q.fPlatY;
    p.fGalvoX = q.fGalvoX;
    p.fGalvoY = q.fGalvoY;
    p.vValues = q.vValues;
    return p;
}

void setEvent(TPlanPoint &p, int event, int delay)
{
    p.nEvent = event;
    p.nDelay = delay;
}

// One piece of the card program, formatted into at most 1024 characters.
__attribute__((format(printf, 2, 3))) void appendText(std::string &text, const char *format, ...)
{
    char piece[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    text += piece;
}

// The remainder in 0 ... 9, also of a negative number.
long remainder10(long n)
{
    // C++ keeps the sign of the dividend, so -3 % 10 is -3; adding 10 makes it 7, and the second %
    // brings 17 back to 7.
    return ((n % 10) + 10) % 10;
}

} // namespace

// Appends n + 1 points, both ends included, to whatever out already holds. A negative sweep (a1
// below a0) runs clockwise, because step takes its sign.
void CFlyEngine::arcToPoints(double cx, double cy, double r, double a0, double a1, double tolerance,
                             std::vector<PlanPoint> &out)
{
    // Below half the tolerance every chord fits: the fewest points do.
    long n = 3;
    // The same test keeps 1 - tolerance / r at -1 or above, where acos is defined.
    if (r >= tolerance / 2) {
        // A chord strays by the tolerance at a step of 2 * acos(1 - tolerance / r); this takes a
        // quarter of that step. Radius 1, tolerance 0.001 and a full circle give 12.566 / 0.0447,
        // so 280 chords.
        const double k = std::fabs(2 * (a1 - a0) / std::acos(1 - tolerance / r));
        // More than a million chords of one arc is no radius a machine reaches.
        if (std::isfinite(k))
            n = std::max(3L, long(std::min(k, 1e6)));
    }
    const double step = (a1 - a0) / double(n);
    for (long k = 0; k < n; ++k) {
        const double a = a0 + double(k) * step;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    // Computed from a1 itself, so that rounding in step does not shift the arc's end.
    out.push_back({cx + r * std::cos(a1), cy + r * std::sin(a1)});
}

// One polyline per drill in entry order, even for a drill without elements, so an index into the
// result is also an index into drills.vEntries. convertIfovPlan relies on this when it looks up
// visits.
std::vector<PlanPolyline> CFlyEngine::ifovInput() const
{
    std::vector<PlanPolyline> input;
    input.reserve(drills.vEntries.size());
    for (const TDrillEntry &entry : drills.vEntries) {
        const CDrill &drill = *entry.spDrill;
        PlanPolyline line;
        for (size_t i = 0; i < drill.dqElems.size(); ++i) {
            const TDrillElem &e = *drill.dqElems[i];
            // An arc starts at the element before it, so the first element can only be a vertex.
            if (i == 0 || (e.nType != 1 && e.nType != 2)) {
                line.push_back({e.fX, e.fY});
                continue;
            }
            const TDrillElem &from = *drill.dqElems[i - 1];
            const TPointD p {from.fX, from.fY}, q {e.fX, e.fY};
            const TSegShape shape = MakeSegmentShape(p, q, SegDataOf(e));
            const CCircArc *arc = shape.arc && shape.arc->IsValid() ? static_cast<const CCircArc *>(shape.arc.get())
                : shape.circle && shape.circle->IsValid()           ? static_cast<const CCircArc *>(shape.circle.get())
                                                                    : nullptr;
            if (!arc) {
                // An arc no circle fits: its chord.
                line.push_back({e.fX, e.fY});
                continue;
            }
            const TPointD c = arc->GetCenter();
            const double a0 = VectorAngle(c, p);
            // Type 2 turns towards growing angles, type 1 towards falling ones; GetAngle supplies
            // the size of the sweep.
            const double a1 = a0 + (e.nType == 2 ? 1 : -1) * arc->GetAngle();
            PlanPolyline points;
            arcToPoints(c.x, c.y, arc->GetRadius(), a0, a1, 0.001, points);
            // The arc's first point is the previous vertex, already in line, and would otherwise
            // appear twice.
            line.insert(line.end(), points.begin() + 1, points.end());
        }
        input.push_back(std::move(line));
    }
    return input;
}

// Only the position of a polyline in out tells a jump from a mark, so mark flips after each one,
// empty ones included. On a 0 return plan and spots may be partly filled, and the caller clears
// them.
int CFlyEngine::convertIfovPlan(const IfovPlan &out, const std::vector<int> &visits, CErrInfoStack &errors)
{
    const int mode = para.tSkarvel.nWorkMode;
    const TLayerPara &layer = para.tLayers.aLayer[0];
    const int on = layer.nLaserOnDelay, off = layer.nLaserOffDelay;
    size_t total = 0;
    for (const std::vector<TIfovPathPoint> &line : out)
        total += line.size();
    plan.reserve(total);
    if (mode >= 3 && mode <= 8) {
        bool mark = false;
        for (const std::vector<TIfovPathPoint> &line : out) {
            for (size_t k = 0; k < line.size(); ++k) {
                TPlanPoint p = planPoint(line[k]);
                // In modes 3 to 8 the off event sits on the first point of a jump, the on event on
                // the second point of a mark.
                if (!mark && k == 0)
                    setEvent(p, 2, off);
                if (mark && k == 1) {
                    setEvent(p, 1, on);
                    if (mode == 8) {
                        // Each mark belongs to the drill the planner visited next.
                        const size_t n = spots.size();
                        // spots grows by one per mark, so its size is the number of the current
                        // mark. With visits {2, 0} the first mark takes its parameter from entry
                        // 2, the second from entry 0.
                        if (n >= visits.size() || visits[n] < 0 || size_t(visits[n]) >= drills.vEntries.size()) {
                            errors.PushErr(kPreparePlace, kPlanningFailed);
                            return 0;
                        }
                        spots.push_back({p.fPlatX, p.fPlatY, drills.vEntries[size_t(visits[n])].spDrill->nDrillPara});
                    }
                }
                plan.push_back(std::move(p));
            }
            mark = !mark;
        }
        if (mode >= 4 && mode <= 6) {
            // Only the first laser-on of the whole plan comes earlier: a delay of 120 becomes 70,
            // the later ones stay at 120.
            const auto first = std::find_if(plan.begin(), plan.end(), [](const TPlanPoint &p) { return p.nEvent == 1; });
            if (first != plan.end())
                first->nDelay -= 50;
        }
        return 1;
    }
    if (mode == 9) {
        // Every tenth point, the phase running on across the polylines.
        long phase = 0;
        // phase is the index of the first point to keep in the coming polyline.
        bool mark = false;
        for (const std::vector<TIfovPathPoint> &line : out) {
            // The event sits on the last kept point, which lies 10 - phase points before the new
            // polyline, so the delay grows by that distance, for laser-off by one less. With phase
            // 5, on gets 5 more and off 4 more.
            if (!plan.empty())
                mark ? setEvent(plan.back(), 1, on - int(phase) + 10) : setEvent(plan.back(), 2, off - int(phase) + 9);
            const long n = long(line.size());
            for (long i = phase; i < n; i += 10)
                plan.push_back(planPoint(line[size_t(i)]));
            // Carries the count of ten over the seam: 25 points from phase 0 keep 0, 10 and 20,
            // four remain, and the next polyline starts at 5. One shorter than phase keeps
            // nothing: 3 points at phase 5 leave phase 2.
            phase = 9 - remainder10(n - phase - 1);
            mark = !mark;
        }
        return 1;
    }
    // Modes 10 and 12: the event of a polyline sits on the last point before it.
    bool mark = mode == 12;
    for (const std::vector<TIfovPathPoint> &line : out) {
        if (!plan.empty())
            mark ? setEvent(plan.back(), 1, mode == 10 ? on + 10 : on) : setEvent(plan.back(), 2, off);
        for (const TIfovPathPoint &q : line)
            plan.push_back(planPoint(q));
        mark = !mark;
    }
    // Mode 12 opens with a mark, which has no point before it in the loop to carry its event.
    if (mode == 12 && !plan.empty())
        setEvent(plan.front(), 1, on);
    return 1;
}

// Needs a plan that is not empty and a count no larger than it. lines returns the number of
// program lines without the closing M16D0, which the caller adds.
std::string CFlyEngine::program3721Text(size_t count, int &lines) const
{
    const TLayerPara &layer = para.tLayers.aLayer[0];
    std::string text;
    text.reserve(128 + count * 40);
    const TPlanPoint &first = plan.front();
    // With nFreq 50000 and fPower 30 the period is 20 and the pulse 6, written as X6.000Y14.000.
    const double period = 1e6 / layer.nFreq, pulse = layer.fPower / 100 * period;
    text += "open prog 3721\r\n";
    appendText(text, "G06D%.3f\r\n", para.tSkarvel.fFlyProcDesVel);
    text += "M16D1\r\n";
    appendText(text, "G01X%.3fY%.3f\r\n", first.fGalvoX, first.fGalvoY);
    appendText(text, "G12X%.3fY%.3f\r\n", pulse, period - pulse);
    // G06, M16D1, G01 and G12; the open and close lines do not count.
    lines = 4;
    for (size_t i = 0; i < count; ++i) {
        const TPlanPoint &p = plan[i];
        appendText(text, "G00X%.3fY%.3f\r\n", p.fGalvoX, p.fGalvoY);
        ++lines;
        // The event line follows the move of the point that carries it.
        if (p.nEvent == 1 || p.nEvent == 2) {
            appendText(text, p.nEvent == 1 ? "M1D%d\r\n" : "M2D%d\r\n", p.nDelay);
            ++lines;
        }
    }
    text += "M16D0\r\nclose";
    return text;
}

int CFlyEngine::downloadProgram3721(CErrInfoStack &errors)
{
    char what[256];
    if (plan.empty()) {
        errors.PushErr(kPreparePlace, kPlanningFailed);
        return 0;
    }
    // A program cut short would fly as if it were the whole job.
    if (plan.size() > kProgramPoints) {
        std::snprintf(what, sizeof what, "规划数据点数%zu超过板卡程序3721的上限%zu点，请减小加工范围！", plan.size(),
                      kProgramPoints);
        errors.PushErr(kPreparePlace, what);
        return 0;
    }
    const size_t count = plan.size();
    int lines = 0;
    const std::string text = program3721Text(count, lines);
    const int downloaded = mcc_data_download(1, text.c_str(), int(text.size()), 0, 0);
    // Comes before the download result is checked, so the text is on disk for a failed download
    // too.
    if (para.tSkarvel.bWriteDebugData) {
        std::snprintf(what, sizeof what, "开始写调试数据！规划数据点数：%d，实际CNC条数：%d", int(plan.size()),
                      int(count));
        ShowMessageBox("提示", what, MsgIconInfo);
        if (std::FILE *file = std::fopen(MakeProgramPath("prog 3721.cfg").c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
    }
    // A stale program must never be loaded in place of this one.
    if (downloaded != 0) {
        errors.PushErr(kPreparePlace, "程序3721下载失败：请检查板卡连接！");
        return 0;
    }
    // count is the whole size, so plan is empty from here on.
    plan.erase(plan.begin(), plan.begin() + long(count));
    char reply[256];
    // The commands depend on each other: the load is sent only after the definition got a reply
    // without [ERR]. The definition's size is lines plus the M16D0 line, so two points with one
    // event give 4 + 3 + 1 = 8.
    std::string failure;
    if (!query(reply, sizeof reply, "plb def 3,%d", lines + 1))
        failure = "PLB定义失败：请检查板卡连接！";
    else if (std::strstr(reply, "[ERR]"))
        failure = FormatText("PLB定义失败：%s", reply);
    else if (!query(reply, sizeof reply, "plb load 3,3721"))
        failure = "PLB LOAD失败：请检查板卡连接！";
    else if (std::strstr(reply, "[ERR]"))
        failure = FormatText("PLB LOAD失败：%s", reply);
    if (!failure.empty()) {
        errors.PushErr(kPreparePlace, failure.c_str());
        return 0;
    }
    return 1;
}

void CFlyEngine::samplePlatformTrajectory()
{
    std::vector<TPlatPoint> &trajectory = drills.platPath.vTrajectory;
    trajectory.clear();
    const size_t n = plan.size();
    // The stride keeps the trajectory below 20000 points: 25000 plan points give a stride of 2 and
    // 12500 samples. The last plan point may fall between two strides.
    const size_t b = std::max<size_t>(1, n / 10000);
    trajectory.reserve(n / b + 1);
    for (size_t i = 0; i < n; i += b)
        trajectory.push_back({float(plan[i].fPlatX), float(plan[i].fPlatY)});
}

int CFlyEngine::prepareSampledPath(CErrInfoStack &errors)
{
    std::vector<shared_ptr<CDrill>> ordered;
    if (!orderedDrills(kPreparePlace, ordered, errors))
        return 0;
    const TSkarvelPara &s = para.tSkarvel;
    const TLayerPara &layer = para.tLayers.aLayer[0];
    TSampledPathPara p;
    p.nPeriodUs = readServoPeriod();
    // Way per servo period: 250 us at a speed of 200 per second is 0.05.
    p.fStep = p.nPeriodUs * s.fFlyProcDesVel / 1000000;
    p.fScannerSize = s.fScannerSizeX;
    p.fAcc = s.fFlyMaxInterpAcc;
    p.nLaserOnDelay = layer.nLaserOnDelay;
    p.nLaserOffDelay = layer.nLaserOffDelay;
    std::string warning;
    if (!PlanSampledPath(ordered, p, plan, warning)) {
        errors.PushErr(kPreparePlace, kPlanningFailed);
        return 0;
    }
    // A warning does not stop the work; the plan is kept.
    if (!warning.empty())
        ShowMessageBox("2Vado", warning.c_str(), MsgIconWarning);
    samplePlatformTrajectory();
    return 1;
}

int CFlyEngine::PrepareIFOVFly(CErrInfoStack &errors)
{
    const TSkarvelPara &s = para.tSkarvel;
    const int mode = s.nWorkMode;
    // Cleared before anything can fail, so an early return leaves no points of an earlier job.
    // convertIfovPlan also counts marks by spots.size(), which must start at 0.
    plan.clear();
    spots.clear();
    nPlanMode = mode;
    if (mode == 0)
        return prepareSampledPath(errors);
    // These modes end in program3721Text, which divides by the laser frequency, so it is checked
    // before any planning.
    const bool program = mode == 9 || mode == 10 || mode == 12;
    if (program && !checkLaserFrequency(para.tLayers.aLayer[0], 0, kPreparePlace, errors))
        return 0;

    TIfovPlanPara pp;
    pp.fPeriod = readServoPeriod() * 1e-6;
    // The shorter side counts, so the square field fits both axes: 60 by 50 gives 25.
    pp.fHalfScan = std::min(s.fScannerSizeX, s.fScannerSizeY) * 0.5;
    pp.fHalfBlock = std::min(s.fBlockSizeX, s.fBlockSizeY) * 0.5;
    pp.fProcVel = s.fFlyProcDesVel;
    pp.fFillDist = s.fFillDist;
    pp.fCompensate = s.fCompensate;
    pp.bFill = mode >= 4 && mode <= 6;
    pp.bContourParallel = mode == 5;
    pp.bCrossFill = mode == 6;
    pp.fWobbleRadius = mode == 7 ? std::max(s.fFillPara, 0.1) : 0;
    pp.fJumpVel = s.fFlyJumpDesVel;
    pp.bKeepOrder = s.bFillOpt1 != 0;
    pp.bSpiralFill = s.bFillOpt2 != 0;
    pp.bRingsToo = s.bFillOpt3 != 0;
    // The program modes replace the user's fill option with a code of their own.
    pp.nSweepCode = mode == 9 ? 0xFFFF : mode == 10 ? 0xFFFE : mode == 12 ? 0xFFFD : s.nFillOpt;
    pp.fTimeConst = 0.0002;
    const std::vector<PlanPolyline> input = ifovInput();
    // The values go in entry order, matching input index by index. The order is left to the
    // planner here, whatever bFillOpt1 says.
    if (mode == 8) {
        pp.bFill = false;
        pp.bKeepOrder = false;
        for (const TDrillEntry &entry : drills.vEntries)
            pp.vDrillValues.push_back(entry.spDrill->fDrillPara);
    }
    const IfovPlan out = PlanIFOVFill(pp, input);
    if (out.empty()) {
        errors.PushErr(kPreparePlace, kPlanningFailed);
        return 0;
    }
    // pp.vOrder is read only after planning. The download runs only when the conversion succeeded.
    if (!convertIfovPlan(out, pp.vOrder, errors) || (program && !downloadProgram3721(errors))) {
        plan.clear();
        spots.clear();
        return 0;
    }
    samplePlatformTrajectory();
    return 1;
}

} // namespace NS_ORV_OTV2
