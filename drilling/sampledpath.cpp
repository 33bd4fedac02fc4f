/*
 * Turns drill paths into a plan with one point per period. SampleDrillPaths walks the paths and
 * the moves between them in equal steps and marks where the laser switches. SmoothPlatformPath
 * gives each sample a platform position, a moving average of the drill positions; AddRamps adds a
 * run-in and a run-out; MakeSampledPlan derives the galvo's share. PlanSampledPath runs them in
 * this order, which matters: the ramps continue the platform positions, and the plan copies the
 * finished list.
 */
#include "sampledpath.h"

#include "arcgeom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace NS_ORV_OTV2 {

namespace {

// One segment to sample: a straight from p0 to p1, or an arc about the centre.
struct TSegment
{
    TPointD p0;
    TPointD p1;
    bool bArc = false;
    TPointD centre {0, 0};
    double fRadius = 0;
    double fStartAngle = 0; // rad, of p0 about the centre
    double fSign = 1; // +1 counter-clockwise, -1 clockwise
    double fLength = 0;

    // d is in mm from p0. On an arc it becomes an angle: 5 mm on a radius of 10 turns by 0.5 rad.
    // A straight without length returns p0 instead of dividing by 0.
    TPointD at(double d) const
    {
        if (bArc) {
            const double a = fStartAngle + fSign * d / fRadius;
            return {centre.x + fRadius * std::cos(a), centre.y + fRadius * std::sin(a)};
        }
        if (fLength <= 0)
            return p0;
        return {p0.x + d * (p1.x - p0.x) / fLength, p0.y + d * (p1.y - p0.y) / fLength};
    }
};

// Places a sample every fStep mm. The carry runs on across segments, drills and travel moves, so
// the spacing does not restart at a joint. A laser event sits on a sample, and its delay makes up
// for the way between that sample and the exact switching point. beginDrill goes before each
// drill's segments, finish once after the last.
class CSampler
{
public:
    CSampler(const TSampledPathPara &para, std::vector<TPathSample> &out)
        : m_para(para)
        , m_samples(out)
    { }

    void beginDrill() { m_onSample = -1; }

    void sample(const TSegment &seg, bool first, bool last, int drill, int segment)
    {
        const double s = m_para.fStep;
        const double total = m_carry + seg.fLength;
        // No sample falls into this segment, so its length only joins the carry. Events due here
        // go to the last sample before it, and the travel time from there is added to the delay.
        if (s > total) {
            m_carry = total;
            // Without this sample the events of a short first segment would have nothing to sit
            // on.
            if (first && m_samples.empty())
                append(seg.p0, drill, segment, 0, 0);
            // Possible when the job opens with the travel move away from a drill of one point.
            if (m_samples.empty())
                return;
            TPathSample &back = m_samples.back();
            if (first && back.nEvent != 1) {
                back.nEvent = 1;
                back.nDelay = m_para.nLaserOnDelay + travelUs(seg.p0, back);
                m_onSample = long(m_samples.size()) - 1;
            }
            if (last && back.nEvent != 2)
                laserOff(long(m_samples.size()) - 1, seg.p1);
            return;
        }
        // With step 1, a carry of 0.4 and a segment of 2, total is 2.4 and m is 2: the samples lie
        // at d = 0.6 and 1.6, and 0.4 is carried on.
        const long m = long(std::trunc(total / s));
        for (long j = 0; j < m; ++j) {
            const double d = (double(j) + 1 - m_carry / s) * s;
            TPathSample &t = append(seg.at(d), drill, segment, int(m), int(j));
            if (first && j == 0) {
                t.nEvent = 1;
                // This sample lies past the start point, so the travel time is taken off the
                // delay, which stops at 0.
                t.nDelay = std::max(0, m_para.nLaserOnDelay - travelUs(seg.p0, t));
                m_onSample = long(m_samples.size()) - 1;
            } else if (last && j == m - 1) {
                laserOff(long(m_samples.size()) - 1, seg.p1);
            }
        }
        // In the loop the single sample took the on branch and so missed the off branch. laserOff
        // sees the on event there and holds the off event back for the next sample.
        if (last && first && m == 1)
            laserOff(long(m_samples.size()) - 1, seg.p1);
        m_carry = (total / s - double(m)) * s;
    }

    // An off event still owed when the samples end: at the drill's end.
    void finish()
    {
        if (!m_pendingOff)
            return;
        // Cleared before append, which would otherwise take the event over itself. The sample lies
        // exactly on the switching point, so the plain delay applies.
        m_pendingOff = false;
        TPathSample &t = append(m_offAt, m_offDrill, 0, 0, 0);
        t.nEvent = 2;
        t.nDelay = m_para.nLaserOffDelay;
    }

private:
    // Time for the straight distance between the two points at one step per period: 0.04 mm with a
    // step of 0.1 mm and a period of 50 us gives 20 us.
    int travelUs(const TPointD &p, const TPathSample &t) const
    {
        const double d = std::hypot(p.x - t.fX, p.y - t.fY);
        return int(std::lround(d / m_para.fStep * m_para.nPeriodUs));
    }

    // The returned reference holds until the next append, as the vector may move its elements when
    // it grows.
    TPathSample &append(const TPointD &p, int drill, int segment, int count, int index)
    {
        TPathSample t;
        t.fX = p.x;
        t.fY = p.y;
        t.nDrill = drill;
        t.nSegment = segment;
        t.nCount = count;
        t.nIndex = index;
        if (m_pendingOff) {
            // The switching point lies behind this sample: it switches early.
            m_pendingOff = false;
            t.nEvent = 2;
            t.nDelay = std::max(0, m_para.nLaserOffDelay - travelUs(m_offAt, t));
        }
        m_samples.push_back(t);
        return m_samples.back();
    }

    // The off event of the drill at the sample; owed to the next sample when
    // the drill's on event sits there.
    void laserOff(long index, const TPointD &at)
    {
        TPathSample &t = m_samples[size_t(index)];
        if (index == m_onSample) {
            m_pendingOff = true;
            m_offAt = at;
            m_offDrill = t.nDrill;
            return;
        }
        t.nEvent = 2;
        // The sample comes before the drill's end, so the laser has to stay on for the remaining
        // way as well: a delay of 100 us and 20 us of travel give 120.
        t.nDelay = m_para.nLaserOffDelay + travelUs(at, t);
    }

    // Both references belong to the caller and must outlive the sampler.
    const TSampledPathPara &m_para;
    std::vector<TPathSample> &m_samples;
    double m_carry = 0; // mm travelled since the last sample
    long m_onSample = -1; // the sample with the current drill's on event
    bool m_pendingOff = false;
    TPointD m_offAt {0, 0};
    int m_offDrill = -1;
};

TSegment straight(const TPointD &p0, const TPointD &p1)
{
    TSegment seg;
    seg.p0 = p0;
    seg.p1 = p1;
    seg.fLength = Distance(p0, p1);
    return seg;
}

} // namespace

// The drills and their path points must not be null. A step that is not above 0, NaN included,
// gives an empty list.
std::vector<TPathSample> SampleDrillPaths(const std::vector<shared_ptr<CDrill>> &drills,
                                          const TSampledPathPara &para)
{
    std::vector<TPathSample> samples;
    if (!(para.fStep > 0))
        return samples;
    CSampler sampler(para, samples);
    for (size_t k = 0; k < drills.size(); ++k) {
        const CDrill &drill = *drills[k];
        const size_t n = drill.dqElems.size();
        sampler.beginDrill();
        for (size_t i = 1; i < n; ++i) {
            const TDrillElem &from = *drill.dqElems[i - 1];
            const TDrillElem &to = *drill.dqElems[i];
            TSegment seg = straight(PointOf(from), PointOf(to));
            if (to.nType == 1 || to.nType == 2) {
                const CArc arc(seg.p0, seg.p1, SegDataOf(to));
                if (!arc.IsValid())
                    break;
                seg.bArc = true;
                seg.centre = arc.GetCenter();
                seg.fRadius = arc.GetRadius();
                seg.fStartAngle = VectorAngle(seg.centre, seg.p0);
                seg.fSign = to.nType == 2 ? 1 : -1;
                seg.fLength = arc.GetRadius() * arc.GetAngle();
            }
            sampler.sample(seg, i == 1, i == n - 1, int(k), int(i));
        }
        // The travel move is sampled as a straight without laser events and counted as segment 0
        // of the next drill. It needs a point on both sides.
        if (k + 1 < drills.size() && n > 0 && !drills[k + 1]->dqElems.empty())
            sampler.sample(straight(PointOf(*drill.dqElems.back()), PointOf(*drills[k + 1]->dqElems.front())),
                           false, false, int(k + 1), 0);
    }
    sampler.finish();
    return samples;
}

// Needs at least two samples, because the straight extension beyond the ends is taken from a pair
// of neighbours.
void SmoothPlatformPath(std::vector<TPathSample> &samples, const TSampledPathPara &para)
{
    const long n = long(samples.size());
    if (n < 2 || !(para.fStep > 0))
        return;
    // The window spans 1.4 scanner fields, counted in steps. A field of 10 with step 2 gives 7, so
    // h is 3 and the mean covers 7 samples. Below 2, h is 0 and the platform follows the drill
    // positions exactly.
    const double window = std::trunc(para.fScannerSize * 1.4 / para.fStep);
    // No field holds a billion steps: such a window means a step of no length.
    const long h = window >= 2 ? long(std::min(window, 2e9) / 2) : 0;
    // Drill positions, extended straight beyond both ends.
    auto drillAt = [&](long i, double &x, double &y) {
        if (i < 0) {
            const TPathSample &d0 = samples[0], &d1 = samples[1];
            // For i = -1 this is twice the first position minus the second. On an even straight
            // the mean at the first sample therefore stays on that sample.
            x = d0.fX - double(i) * (d0.fX - d1.fX);
            y = d0.fY - double(i) * (d0.fY - d1.fY);
        } else if (i >= n) {
            const TPathSample &a = samples[size_t(n - 1)], &b = samples[size_t(n - 2)];
            x = a.fX + double(i - n + 1) * (a.fX - b.fX);
            y = a.fY + double(i - n + 1) * (a.fY - b.fY);
        } else {
            x = samples[size_t(i)].fX;
            y = samples[size_t(i)].fY;
        }
    };
    const double count = double(2 * h + 1);
    double sx = 0, sy = 0, x = 0, y = 0;
    for (long i = -h; i <= h; ++i) {
        drillAt(i, x, y);
        sx += x;
        sy += y;
    }
    samples[0].fPlatX = sx / count;
    samples[0].fPlatY = sy / count;
    // Keeps a running sum: one sample enters and one leaves, so the cost per sample does not grow
    // with h. The results go to fPlatX and fPlatY, which drillAt does not read, so the list can be
    // worked on in place.
    for (long i = 1; i < n; ++i) {
        drillAt(i + h, x, y);
        sx += x;
        sy += y;
        drillAt(i - 1 - h, x, y);
        sx -= x;
        sy -= y;
        samples[size_t(i)].fPlatX = sx / count;
        samples[size_t(i)].fPlatY = sy / count;
    }
}

// Extends the list so that the platform gathers speed before the first sample and loses it after
// the last. Needs the platform positions from SmoothPlatformPath.
void AddRamps(std::vector<TPathSample> &samples, const TSampledPathPara &para)
{
    if (samples.size() < 2 || !(para.fAcc > 0) || para.nPeriodUs == 0)
        return;
    const double T = para.nPeriodUs / 1e6, A = para.fAcc;
    auto ramp = [&](const TPathSample &outer, const TPathSample &inner) {
        std::vector<TPathSample> points;
        const double dx = outer.fPlatX - inner.fPlatX, dy = outer.fPlatY - inner.fPlatY;
        const double length = std::hypot(dx, dy);
        const double v = length / T;
        // An end where the platform stands still needs no ramp, and the divisions by length and e
        // below would fail.
        if (!(v > 0))
            return points;
        const double ux = dx / length, uy = dy / length;
        // The ramp has two halves of e seconds with opposite jerk: the acceleration rises to 2A
        // and falls again, with A as its mean. From 100 mm/s at 1000 mm/s2, e is 0.05 s; a period
        // of 1 ms then gives r = 50 and 100 points.
        const double e = v / (2 * A);
        const long r = long(std::trunc(e / T + 0.5));
        const double J = A / (e / 2);
        TPathSample p = outer;
        p.nDrill = -1;
        p.nEvent = 0;
        p.nDelay = 0;
        p.nSegment = 0;
        p.nCount = 0;
        p.nIndex = 0;
        // Counts down towards standstill, so the points move outwards in shrinking steps. At i =
        // 2r, q is 6r*r - 1 and the step is close to v * T, the spacing it continues; at i = 1, q
        // is 7.
        for (long i = 2 * r; i >= 1; --i) {
            const double di = double(i), dr = double(r);
            const double q = i <= r ? 3 * di * di + 3 * di + 1
                                    : -6 * dr * dr + 12 * dr * di - 3 * di * di + 6 * dr - 3 * di - 1;
            const double step = J * T * T * T / 6 * q;
            // Drill and platform positions shift by the same amount, so their difference stays
            // that of the outer sample and the galvo holds still during the ramp.
            p.fX += ux * step;
            p.fY += uy * step;
            p.fPlatX += ux * step;
            p.fPlatY += uy * step;
            points.push_back(p);
        }
        return points;
    };
    // Both ramps are worked out before either goes in, as an insertion at the front shifts the
    // samples they start from. The run-in was built outwards from the first sample and is
    // therefore inserted in reverse.
    const std::vector<TPathSample> runIn = ramp(samples[0], samples[1]);
    const std::vector<TPathSample> runOut = ramp(samples.back(), samples[samples.size() - 2]);
    samples.insert(samples.begin(), runIn.rbegin(), runIn.rend());
    samples.insert(samples.end(), runOut.begin(), runOut.end());
}

TGalvoReach MakeSampledPlan(const std::vector<TPathSample> &samples, std::vector<TPlanPoint> &plan)
{
    plan.clear();
    plan.reserve(samples.size());
    for (const TPathSample &t : samples) {
        TPlanPoint p;
        p.fX = p.fRawX = t.fX;
        p.fY = p.fRawY = t.fY;
        p.fPlatX = p.fRawPlatX = t.fPlatX;
        p.fPlatY = p.fRawPlatY = t.fPlatY;
        p.nEvent = t.nEvent;
        p.nDelay = t.nDelay;
        plan.push_back(p);
    }
    TGalvoReach reach;
    for (size_t i = 1; i < plan.size(); ++i) {
        TPlanPoint &p = plan[i];
        const TPlanPoint &q = plan[i - 1];
        // Adds the change of the offset between drill and platform to the previous galvo value.
        // Offsets of 1, 3 and 2 put the second and third point 2 and 1 above the first point's
        // value, while fMaxDistance uses the offsets themselves.
        p.fGalvoX = q.fGalvoX + (p.fX - p.fPlatX) - (q.fX - q.fPlatX);
        p.fGalvoY = q.fGalvoY + (p.fY - p.fPlatY) - (q.fY - q.fPlatY);
        reach.fMaxX = std::max(reach.fMaxX, std::fabs(p.fGalvoX));
        reach.fMaxY = std::max(reach.fMaxY, std::fabs(p.fGalvoY));
        reach.fMaxDistance = std::max(reach.fMaxDistance, std::hypot(p.fX - p.fPlatX, p.fY - p.fPlatY));
    }
    return reach;
}

std::string GalvoOverflowWarning(const TGalvoReach &reach, double scannerSize)
{
    const double half = scannerSize * 0.5;
    // Allows 1 mm beyond half the field: a scanner size of 50 warns above 26 on either axis.
    if (!(reach.fMaxX > half + 1) && !(reach.fMaxY > half + 1))
        return std::string();
    char text[1024];
    std::snprintf(text, sizeof text,
                  "[WARNING]Galvo Overflow:ScannerHalfSize=%g\nd_max=%g(gx_abs_max=%g,gy_abs_max=%g)\n", half,
                  reach.fMaxDistance, reach.fMaxX, reach.fMaxY);
    return text;
}

bool PlanSampledPath(const std::vector<shared_ptr<CDrill>> &drills, const TSampledPathPara &para,
                     std::vector<TPlanPoint> &plan, std::string &warning)
{
    plan.clear();
    warning.clear();
    // AddRamps would merely return on a bad acceleration or period and leave a plan without ramps,
    // so they are refused up front. On false both outputs are empty.
    if (!(para.fStep > 0) || !(para.fAcc > 0) || para.nPeriodUs == 0)
        return false;
    std::vector<TPathSample> samples = SampleDrillPaths(drills, para);
    if (samples.size() < 2)
        return false;
    SmoothPlatformPath(samples, para);
    AddRamps(samples, para);
    // An overflow does not make the planning fail: the result is still true, and the caller has to
    // look at warning.
    warning = GalvoOverflowWarning(MakeSampledPlan(samples, plan), para.fScannerSize);
    return true;
}

} // namespace NS_ORV_OTV2
