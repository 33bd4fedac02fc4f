#include "ifovradial.h"

#include "ifovregions.h"
#include "ifovspline.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>

#include <algorithm>
#include <cmath>

namespace bg = boost::geometry;

namespace NS_ORV_OTV2 {

namespace {

constexpr double kDown = -1.5707963; // rad, the first ray points straight down
constexpr double kTurnEnd = 4.7123889; // rad, one turn on from straight down
constexpr double kTableTurn = 6.2831852; // rad, the step table's period
constexpr int kTableRepeat = 650; // entries the table is extended by
constexpr double kGroup = 0.01; // rad, width of an angle group
constexpr double kMaxRays = 1e7; // beyond any real outline: a step that small is a fault

using Line = bg::model::linestring<PlanPoint>;
using Regions = bg::model::multi_polygon<PlanPolygon>;

struct Polar
{
    double angle; // rad, atan2 from the centre
    double value;
};

// Samples of the rings (densified to 0.1 mm) seen from the centre: value(d) of
// every point at least 0.001 from it, sorted by angle.
template<class Value>
std::vector<Polar> polarSamples(const PlanMultiPolygon &regions, const PlanPoint &c, bool holes, Value value)
{
    std::vector<Polar> samples;
    auto add = [&](const auto &ring) {
        const Line line(ring.begin(), ring.end());
        Line dense;
        bg::densify(line, dense, 0.1);
        for (const PlanPoint &p : dense) {
            const double d = std::hypot(p.x - c.x, p.y - c.y);
            if (d >= 0.001)
                samples.push_back({std::atan2(p.y - c.y, p.x - c.x), value(d)});
        }
    };
    for (const PlanPolygon &polygon : regions) {
        add(polygon.outer());
        if (holes)
            for (const auto &hole : polygon.inners())
                add(hole);
    }
    std::stable_sort(samples.begin(), samples.end(), [](const Polar &a, const Polar &b) { return a.angle < b.angle; });
    return samples;
}

// Angle groups: each starts at a sample and takes the samples up to 0.01 rad
// beyond it; the last group is never closed and is left out.
struct Group
{
    double angle; // first angle
    double low, high; // smallest and largest value
};
std::vector<Group> closedGroups(const std::vector<Polar> &samples)
{
    std::vector<Group> groups;
    for (size_t i = 0; i < samples.size();) {
        Group g {samples[i].angle, samples[i].value, samples[i].value};
        size_t j = i + 1;
        for (; j < samples.size() && samples[j].angle - g.angle <= kGroup; ++j) {
            g.low = std::min(g.low, samples[j].value);
            g.high = std::max(g.high, samples[j].value);
        }
        if (j < samples.size())
            groups.push_back(g);
        i = j;
    }
    return groups;
}

PlanPoint polar(const PlanPoint &c, double r, double angle)
{
    return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
}

PlanPoint boxCentre(const PlanMultiPolygon &regions)
{
    const TRegionBox b = RegionBox(regions);
    return {(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2};
}

// The radial spread of the outlines per closed group: outer and inner curve points.
struct Spread
{
    std::vector<PlanPoint> outer, inner;
    double width = 0; // mm, the largest spread
};
Spread radialSpread(const PlanMultiPolygon &regions, const PlanPoint &c)
{
    Spread s;
    for (const Group &g : closedGroups(polarSamples(regions, c, false, [](double d) { return d; }))) {
        s.outer.push_back(polar(c, g.high + 0.1, g.angle));
        s.inner.push_back(polar(c, g.low - 0.1, g.angle));
        s.width = std::max(s.width, (g.high + 0.1) - (g.low - 0.1));
    }
    return s;
}

int bandCount(const Spread &spread, const TIfovPlanPara &para)
{
    if (!(para.fHalfScan > 0))
        return 1;
    return int(std::min(spread.width / para.fHalfScan * 0.5 + 1, 1e6));
}

// The area a curve encloses.
PlanPolygon curveArea(const std::vector<PlanPoint> &outer, const std::vector<PlanPoint> &inner, int i, int C)
{
    PlanPolygon area;
    for (size_t k = 0; k < outer.size(); ++k)
        area.outer().push_back({(double(C - i) * outer[k].x + double(i) * inner[k].x) / C,
                                (double(C - i) * outer[k].y + double(i) * inner[k].y) / C});
    bg::correct(area);
    return area;
}

} // namespace

int radialBandCount(const PlanMultiPolygon &regions, const TIfovPlanPara &para)
{
    return bandCount(radialSpread(regions, boxCentre(regions)), para);
}

std::vector<PlanPolyline> radialFill(const PlanMultiPolygon &regions, const TIfovPlanPara &para)
{
    const PlanPoint c = boxCentre(regions);
    const Spread spread = radialSpread(regions, c);
    const int C = bandCount(spread, para);
    if (C <= 1 || spread.outer.size() < 3)
        return radialRayFill(regions, para, c);
    std::vector<PlanPolyline> out;
    for (int i = 0; i < C; ++i) {
        const PlanPolygon outerCurve = curveArea(spread.outer, spread.inner, i, C);
        PlanMultiPolygon band;
        try {
            for (const PlanPolygon &region : regions) {
                Regions inside;
                bg::intersection(region, outerCurve, inside);
                if (i + 1 < C) {
                    Regions ring;
                    bg::difference(inside, curveArea(spread.outer, spread.inner, i + 1, C), ring);
                    inside = std::move(ring);
                }
                band.insert(band.end(), inside.begin(), inside.end());
            }
        } catch (const bg::exception &) {
            continue; // curves Boost cannot overlay leave that band out
        }
        if (band.empty())
            continue;
        for (PlanPolyline &p : radialRayFill(band, para, c))
            out.push_back(std::move(p));
    }
    return out;
}

std::vector<PlanPolyline> radialRayFill(const PlanMultiPolygon &regions, const TIfovPlanPara &para,
                                        const PlanPoint &centre)
{
    if (!(para.fFillDist > 0))
        return {};
    const double fillDist = para.fFillDist;
    const std::vector<Group> groups =
        closedGroups(polarSamples(regions, centre, true, [&](double d) { return fillDist / d; }));
    if (groups.empty())
        return {};
    std::vector<double> angles, steps;
    for (const Group &g : groups) {
        angles.push_back(g.angle);
        steps.push_back((g.low + g.high) / 2);
    }
    for (size_t i = 0; i < size_t(kTableRepeat); ++i) {
        const double a = angles[i] + kTableTurn, v = steps[i];
        angles.push_back(a);
        steps.push_back(v);
    }
    CPlanSpline step;
    if (!step.Set(angles, steps, vq::spline::Linear))
        return {};

    // A ray needs to reach just past the farthest outline point: a short one
    // keeps the intersection exact where 1e10 would not.
    double reach = 0;
    for (const PlanPolygon &polygon : regions) {
        for (const PlanPoint &p : polygon.outer())
            reach = std::max(reach, std::hypot(p.x - centre.x, p.y - centre.y));
    }
    reach += 1;
    std::vector<PlanPolyline> rays;
    bool outward = true;
    auto addRay = [&](double t) {
        PlanPolyline ray {centre, polar(centre, reach, t)};
        if (!outward)
            std::reverse(ray.begin(), ray.end());
        outward = !outward;
        rays.push_back(std::move(ray));
    };
    double t = kDown, s = 0;
    do {
        addRay(t);
        s = step(t);
        if (!(s > 0) || double(rays.size()) > kMaxRays)
            return {};
        t += s;
    } while (!(20 * s + t > kTurnEnd));
    const double u = kTurnEnd - t;
    const long v = long(u / s + 1);
    const long k = long(-(para.fCompensate / fillDist));
    if (k < v && double(v - k) < kMaxRays)
        for (long j = 0; j < v - k; ++j)
            addRay(t + double(j) * u / double(v));
    if (!rays.empty() && outward) // the last ray added points inward
        std::reverse(rays.back().begin(), rays.back().end());
    return intersectLinesParallel(rays, regions);
}

} // namespace NS_ORV_OTV2
