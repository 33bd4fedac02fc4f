#pragma once

// Types of the IFOV fill planner: the parameter record, the derived values of
// one planning call, path pieces and the planner's output points.

#include <boost/geometry/core/cs.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/register/point.hpp>

#include <cstdint>
#include <vector>

namespace NS_ORV_OTV2 {

struct PlanPoint
{
    double x = 0; // mm
    double y = 0;
};

using PlanPolyline = std::vector<PlanPoint>;

} // namespace NS_ORV_OTV2

BOOST_GEOMETRY_REGISTER_POINT_2D(NS_ORV_OTV2::PlanPoint, double, boost::geometry::cs::cartesian, x, y)

namespace NS_ORV_OTV2 {

// A region: outer ring and holes (clockwise outer rings, as Boost.Geometry's default).
using PlanPolygon = boost::geometry::model::polygon<PlanPoint>;
using PlanMultiPolygon = std::vector<PlanPolygon>;

// A piece's box and its place in the caller's piece list.
struct TPieceBox
{
    double fMinX = 0;
    double fMinY = 0;
    double fMaxX = 0;
    double fMaxY = 0;
    int nPiece = 0;
};

// One point of the planner's output: the scanner's share and the platform.
struct TIfovPathPoint
{
    double fGalvoX = 0; // mm
    double fGalvoY = 0;
    double fPlatX = 0; // mm
    double fPlatY = 0;
    std::vector<double> vValues; // empty, or the values of an arc ending here
};

// The fill planner's parameters, filled by the IFOV preparation.
struct TIfovPlanPara
{
    double fPeriod = 0; // s, servo period
    double fHalfScan = 0; // mm, planning radius of the scanner
    double fHalfBlock = 0; // mm, hard limit of the scanner
    double fProcVel = 0; // mm/s
    double fFillDist = 0; // mm
    double fCompensate = 0; // mm
    bool bFill = false; // work modes 4 to 6
    bool bContourParallel = false; // work mode 5
    bool bCrossFill = false; // work mode 6
    double fWobbleRadius = 0; // mm, work mode 7
    double fJumpVel = 0; // mm/s
    bool bKeepOrder = false;
    std::vector<double> vDrillValues; // s, work mode 8: dwell per drill in insertion order
    std::vector<int> vOrder; // out: insertion indices in visiting order
    bool bSpiralFill = false;
    bool bRingsToo = true;
    int nSweepCode = 0;
    double fTimeConst = 0; // s
};

// What one call of the planner core works with.
struct IFOVPlanContext
{
    TIfovPlanPara *pPara = nullptr;
    const std::vector<PlanPolyline> *pInput = nullptr;
    bool bJumpSlow = false;
    bool bCode9 = false;
    bool bCode10 = false;
    bool bCode12 = false;
    double fJoinTol = 0.001; // mm
    bool bSmallField = false;
    double fHalfScan0 = 0; // mm
};

} // namespace NS_ORV_OTV2
