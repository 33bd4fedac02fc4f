#pragma once

// The sampled path planner of work mode 0: the ordered drills and the jumps
// between them sampled once per servo period, a platform path smoothed from
// the samples, jerk-limited ramps at both ends and the scanner's share.

#include "flyengine.h"

#include <string>
#include <vector>

namespace NS_ORV_OTV2 {

// One servo period of the job.
struct TPathSample
{
    double fX = 0; // mm, on the drill path or jump
    double fY = 0;
    double fPlatX = 0; // mm, platform
    double fPlatY = 0;
    int nEvent = 0; // 0 none, 1 laser on, 2 laser off
    int nDelay = 0; // µs, compensated for the distance to the true switching point
    int nDrill = -1; // ordered drill (the one approached for a jump); -1 ramp points
    int nSegment = 0; // path point ending the segment; 0 for jumps
    int nCount = 0; // samples taken in the segment
    int nIndex = 0; // sample within the segment
};

struct TSampledPathPara
{
    double fStep = 0; // mm per servo period
    unsigned nPeriodUs = 0; // servo period
    double fScannerSize = 0; // mm, scanner field width
    double fAcc = 0; // mm/s², platform
    int nLaserOnDelay = 0; // µs, layer 1
    int nLaserOffDelay = 0;
};

// How far the scanner has to reach over the plan.
struct TGalvoReach
{
    double fMaxX = -1e9; // mm, largest |galvo x|
    double fMaxY = -1e9;
    double fMaxDistance = 0; // mm, largest drill-to-platform distance
};

// Samples the drills at the step with one carry through all segments and
// jumps. A drill whose laser would go on and off on one sample gets its off
// event on the next sample.
std::vector<TPathSample> SampleDrillPaths(const std::vector<shared_ptr<CDrill>> &drills, const TSampledPathPara &para);
// The platform path: a moving average over about 1.4 scanner fields, by running sum.
void SmoothPlatformPath(std::vector<TPathSample> &samples, const TSampledPathPara &para);
// Jerk-limited run-in before the first sample and run-out after the last.
void AddRamps(std::vector<TPathSample> &samples, const TSampledPathPara &para);
// One plan point per sample, the scanner's share measured from point 0's.
TGalvoReach MakeSampledPlan(const std::vector<TPathSample> &samples, std::vector<TPlanPoint> &plan);
// The operator's warning when the reach leaves the field by more than 1 mm; empty otherwise.
std::string GalvoOverflowWarning(const TGalvoReach &reach, double scannerSize);

// All steps. False (plan empty) for a step or acceleration that is not
// positive, or fewer than two samples.
bool PlanSampledPath(const std::vector<shared_ptr<CDrill>> &drills, const TSampledPathPara &para,
                     std::vector<TPlanPoint> &plan, std::string &warning);

} // namespace NS_ORV_OTV2
