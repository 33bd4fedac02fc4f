#pragma once

#include "drilllist.h"
#include "drillorder.h"
#include "pathwalk.h"
#include "otvtolvane.h"
#include "scanner.h"

#include <memory>
#include <string>
#include <vector>

namespace NS_ORV_OTV2 {

struct PlanPoint;
struct TIfovPathPoint;

// One point of a point plan: where the laser and the platform are, and the
// laser event executed there.
struct TPlanPoint
{
    double fX = 0; // mm, laser target after the user transform
    double fY = 0;
    double fPlatX = 0; // mm, platform
    double fPlatY = 0;
    int32_t nEvent = 0; // 0 none, 1 laser on, 2 laser off
    int32_t nDelay = 0; // in the unit of the layer's laser delays
    double fRawX = 0; // mm, laser target before the user transform
    double fRawY = 0;
    double fRawPlatX = 0;
    double fRawPlatY = 0;
    double fGalvoX = 0; // mm, target minus platform
    double fGalvoY = 0;
    double fSpare = 0;
    std::vector<double> vValues; // an arc's centre x, y, radius and direction at its end point
};

// Platform position and spot count of one drill in the spot work mode.
struct TSpotRecord
{
    double fX = 0;
    double fY = 0;
    int32_t nCount = 0;
};

// The object behind a library handle: the parameter copy, the drills, the
// last plan, the scanner and the user transform. Prepare plans by work mode,
// Fly runs the plan on the card; both run on the caller's thread, one at a
// time. Only the stop words of the host's worker record cross threads.
class CFlyEngine
{
public:
    CFlyEngine();
    ~CFlyEngine();
    CFlyEngine(const CFlyEngine &) = delete;
    CFlyEngine &operator=(const CFlyEngine &) = delete;

    // Copies the whole block, keeps its card device and hands the scanner its record.
    void SetInitPara(const TFlyPara &para);
    int initScanner();
    int Prepare(CErrInfoStack &errors);
    int Fly(CErrInfoStack &errors);
    // µs; 100 when there is no card or it does not answer.
    unsigned readServoPeriod();
    void applyUserTransform();
    void drawBlockGrid(ICadDraw *draw);
    void drawPlan(ICadDraw *draw);
    void Stop(int way);
    // The segment list of the last plan (mode 11 only).
    std::vector<COrvTolvane::SegmentInfo> SegmentInfo();

    // The user transform of a point: the callback when set, else the matrix; identity when off.
    void userTransform(double x, double y, double &outX, double &outY) const;
    // Stop words of the host's worker record.
    bool immediateStop() const;
    bool stopRequested() const;

    // Element emitters. With a time total (not null) nothing is sent and the
    // element's seconds are added to it; otherwise the texts go to the scanner
    // (1 success, 0 a text was refused).
    int emitJump(double x, double y, const TLayerPara &layer, double *time, bool update);
    int emitMark(double x, double y, int kind, double cx, double cy, const TLayerPara &layer, double *time,
                 bool update);
    int emitLaserOn(const TLayerPara &layer, double *time);
    int emitLaserOff(const TLayerPara &layer, double *time);
    int emitDrillPath(const CDrill &drill, const TLayerPara &layer, double *time);
    int emitDrillPattern(CDrill &drill, const TLayerPara &layer, double *time);
    int emitElements(const TFillElemList &list, double ox, double oy, const TLayerPara &layer,
                     const double *angle, double *time);
    double patternTime(const TFillElemList &list, const TLayerPara &layer, const TSkarvelPara &skarvel);

    // Split flying (work mode 1).
    int PrepareSplitFly(CErrInfoStack &errors);
    int FlyBySplit(CErrInfoStack &errors);

    // Work modes 0 and 2 to 12 are planned and flown by their own routines.
    int PrepareIFOVFly(CErrInfoStack &errors);
    int FlyByIFOVSP(CErrInfoStack &errors);
    int PreparePathFillFly(CErrInfoStack &errors);
    int FlyByPathFill(CErrInfoStack &errors);
    int PrepareIFOV3Fly(CErrInfoStack &errors);
    int FlyByIFOV3(CErrInfoStack &errors);

    // Points of the arc about (cx, cy) from angle a0 to a1 (rad), chords within
    // the tolerance: the start, at least two inner points and the end.
    static void arcToPoints(double cx, double cy, double r, double a0, double a1, double tolerance,
                            std::vector<PlanPoint> &out);
    // The fill planner's input: one polyline per drill in insertion order, arcs as chords.
    std::vector<std::vector<PlanPoint>> ifovInput() const;
    // The fill planner's output as plan points with the events of the work
    // mode; 0 (with the planning entry) when it cannot be converted.
    int convertIfovPlan(const std::vector<std::vector<TIfovPathPoint>> &out, const std::vector<int> &visits,
                        CErrInfoStack &errors);
    // The card program 3721 of the first count plan points; lines gets its line count.
    std::string program3721Text(size_t count, int &lines) const;
    // Builds, downloads, defines and loads the card program 3721.
    int downloadProgram3721(CErrInfoStack &errors);
    // Every b-th plan point's platform position, at most about 10 000 of them.
    void samplePlatformTrajectory();

    // Path fill (work mode 2): holes every fill distance along each path.
    int PreparePathFillFlyForOnePath(const shared_ptr<CDrill> &path, std::vector<THolePoint> &holes,
                                     CErrInfoStack &errors);
    int FlyByPathFillForOnePath(const shared_ptr<CDrill> &path, const std::vector<THolePoint> &holes,
                                CErrInfoStack &errors);
    // Window by window (work mode 11).
    int FlyByIFOV3ForOnePath(const shared_ptr<CDrill> &path, const std::vector<TIfov3Point> &windows,
                             CErrInfoStack &errors);
    // The card's figures; 0 when the card does not answer.
    double readI5190();
    double readI5291();
    double queryScpl(double a, double b, double c);
    double queryScpt(double a, double b, double c, double d);

    std::string strCsol[2]; // command texts 1 and 2
    bool bSendCsol = false;
    TFlyPara para;
    CDrillList drills;
    CDrillOrdering ordering;
    std::vector<TPlanPoint> plan;
    int nPlanMode = -1; // work mode whose preparation made the plan list; -1 none
    std::vector<TSpotRecord> spots;
    std::vector<shared_ptr<CDrill>> vFillPaths; // path fill: the paths in drilling order
    std::vector<std::vector<THolePoint>> vFillHoles; // one hole list per path
    int32_t nFillPath = 0; // the path being prepared
    std::vector<shared_ptr<CDrill>> vIfov3Paths; // window by window: the paths in drilling order
    std::vector<std::vector<TIfov3Point>> vIfov3Windows; // one window sequence per path
    std::unique_ptr<MCC_ORV_SCANSDG> scanner;
    HIMCC *pMcc = nullptr;
    double fScanX = 0; // mm, where the scanner stands after the last element
    double fScanY = 0;
    double aUserTrans[6] = {1, 0, 0, 1, 0, 0}; // m11, m12, m21, m22, dx, dy
    ICoordTrans *pUserTrans = nullptr;
    bool bUserTrans = false;

private:
    void writeDebugFiles();
    // A layer record by the drill's layer; null (with an entry) outside the table.
    const TLayerPara *layerOf(const CDrill &drill, const char *place, CErrInfoStack &errors) const;
    int command(const char *format, ...) __attribute__((format(printf, 2, 3)));
    int programLine(const char *format, ...) __attribute__((format(printf, 2, 3)));
    int text(const char *format, ...) __attribute__((format(printf, 2, 3)));
    double queryNumber(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // 1 when the card answered; the reply (zero-filled first) lands in reply.
    int query(char *reply, int size, const char *format, ...) __attribute__((format(printf, 4, 5)));
    // Waits for the motion buffer (when the job has a motion program), then
    // for the scanner; false after an immediate stop (with its entry, and "RE"
    // when asked for a stop in the motion wait). overflow gets the scanner's flag.
    bool waitForBuffers(const char *place, int &overflow, CErrInfoStack &errors, bool motion = true,
                        bool resetOnMotionStop = false);
    // The sampled path of work mode 0.
    int prepareSampledPath(CErrInfoStack &errors);
    // False (with an entry) for a laser record whose frequency is not positive.
    static bool checkLaserFrequency(const TLayerPara &layer, int index, const char *place, CErrInfoStack &errors);
    // The body of the flight by work mode; 0 after a failure (with its entry).
    int sendIfovBody(double ox, double oy, CErrInfoStack &errors);
    // Starts the downloaded program 3721 and waits for its end.
    int runProgram3721(CErrInfoStack &errors);
    // The drills of the drilling order; false (with an entry) when the order
    // no longer matches the drill list.
    bool orderedDrills(const char *place, std::vector<shared_ptr<CDrill>> &out, CErrInfoStack &errors) const;
    // The scanner follows the platform: the card's offsets and the follow time.
    void sendFollowSetup(double *ox = nullptr, double *oy = nullptr);
    // The layer's laser power texts; 0 when one was refused.
    int laserPowerTexts(const TLayerPara &layer);
};

} // namespace NS_ORV_OTV2
