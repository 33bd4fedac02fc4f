#pragma once

#include "otvdrill.h"
#include "otverrstack.h"
#include "otvexport.h"
#include "otvparams.h"
#include "otvscanner.h"
#include "otvsharedptr.h"

#include <vector>

namespace NS_ORV_OTV2 {

struct TCadPoint
{
    double x; // mm
    double y;
};

// A picture of the drills or of the plan; colours are 0x00BBGGRR.
class ICadDraw
{
public:
    virtual ~ICadDraw() = default;
    virtual void DrawPoint(TCadPoint p) = 0;
    virtual void DrawLine(TCadPoint from, TCadPoint to, int colour) = 0;
    virtual void Reserved() { }
    virtual void DrawPolyline(const std::vector<TCadPoint> &points, bool closed, int colour) = 0;
    virtual void DrawDrill(const shared_ptr<CDrill> &drill) = 0;
    virtual void DrawText(const char *text, double x, double y, int colour) = 0;
};

// A coordinate transform of the caller's own; replaces the user matrix when set.
class ICoordTrans
{
public:
    virtual ~ICoordTrans() = default;
    virtual void Trans(double x, double y, double *outX, double *outY) = 0;
};

// How a running flight stops: immediately, or at the end of what it is doing.
enum EStopWay { StopWayNormal = 0, StopWayImmediate = 1 };

class CFlyEngine;

// The library's front door: one handle per layer. The host sets the
// parameters, adds drills, prepares, then flies on its worker thread; Stop may
// come from any thread. No member throws: failures are entries on the stack.
class ORV_EXPORT COrvTolvane
{
public:
    struct SegmentInfo
    {
        bool bGap; // true: laser off from (fX, fY) until the laser comes on again
        double fX; // mm, the laser spot where the interval starts
        double fY;
        double fSeconds;
    };

    COrvTolvane();
    ~COrvTolvane();
    // A handle owns its engine: copying would free it twice.
    COrvTolvane(const COrvTolvane &) = delete;
    COrvTolvane &operator=(const COrvTolvane &) = delete;

    void SetInitPara(const TFlyPara &para);
    int LoadParasFromFile(const char *path);
    int SaveParasToFile(const char *path);
    // A pointer without a drill is refused with an entry.
    void AddDrill(const shared_ptr<CDrill> &drill, CErrInfoStack &errors);
    void ClearDrills();
    int AddDrillsFromFile(const char *path, CErrInfoStack &errors);
    int SaveDrillsToFile(const char *path, CErrInfoStack &errors);
    void ShowDrills(ICadDraw *draw);
    int Prepare(CErrInfoStack &errors);
    // Runs the last plan on the card, on the calling thread.
    int Fly(CErrInfoStack &errors);
    void Stop(EStopWay way);
    // Pausing a flight is the host's own card command.
    void Pause();
    void Resume();
    void SetCsltPara(double m11, double m12, double m21, double m22, double dx, double dy);
    int SetCsltCallback(ICoordTrans *trans);
    void EnableUserCoordTrans(bool on);
    void ShowPathPlanResult(ICadDraw *draw);
    HIScanner *GetScanner();
    void TransCsol(const char *text, int index, bool send);
    std::vector<SegmentInfo> getAllSegmentInfo();

private:
    CFlyEngine *m_pEngine;
};

} // namespace NS_ORV_OTV2
