#include "document/kerfcompensation.h"

#include "geometry/bulgepolyline.h"
#include "geometry/curves.h"
#include "geometry/offsetsource.h"
#include "geometry/paralleloffset.h"

#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace {

// mm; an arc of radius |d| this close to a source vertex is the join about it.
constexpr double JoinTolerance = 0.01;

bool fail()
{
    qInfo().noquote() << QStringLiteral("补偿失败");
    return false;
}

KBulgePolyline toPolyline(const KCutPath &path)
{
    KBulgePolyline source(path.closed);
    for (const KCutSegment &s : path.segments) {
        const QPointF p = s.startPoint();
        source.pushVertex(p.x(), p.y(), s.isArc() ? std::tan(s.sweep / 4) : 0.0);
    }
    if (!path.closed && !path.segments.empty()) {
        const QPointF end = path.segments.back().endPoint();
        source.pushVertex(end.x(), end.y(), 0);
    }
    return source;
}

QPointF toPoint(KVec2 v)
{
    return QPointF(v.x, v.y);
}

double direction(KVec2 v)
{
    return std::atan2(v.y, v.x);
}

// Finds the sharp corner that replaces a join arc of the offset. A join is an
// arc of radius |d| about a source vertex that turns through the whole corner
// there; an arc trimmed where offset fronts met is no join, and a corner that
// would come closer to the source than |d| (another part of the contour
// nearby) stays round, as it would cut into the part.
class SharpCorners
{
public:
    SharpCorners(const KBulgePolyline &source, double d)
        : m_source(source)
        , m_d(d)
        , m_index(buildSegmentIndex(source))
    {
        m_byX.reserve(source.size());
        for (std::size_t i = 0; i < source.size(); ++i)
            m_byX.push_back({source[i].x, i});
        std::sort(m_byX.begin(), m_byX.end());
    }

    // The corner point for the piece a -> b, if it is a join.
    bool cornerFor(const KBulgeVertex &a, const KBulgeVertex &b, KVec2 &corner)
    {
        if (isLineBulge(a.bulge))
            return false;
        const BulgeArc arc = arcFromBulge(a.x, a.y, b.x, b.y, a.bulge);
        const KVec2 c {arc.cx, arc.cy};
        const double radius = std::fabs(m_d);
        if (std::fabs(arc.r - radius) > JoinTolerance)
            return false;
        double turn = 0;
        if (!cornerTurnAt(c, turn))
            return false;
        const double sweep = std::fabs(arc.end - arc.start);
        // Far out beyond a near reversal the corner would run away.
        if (std::fabs(sweep - turn) > MaxSweepError || std::cos(turn / 2) < MinCornerCosine)
            return false;
        const KVec2 u0 = (1 / arc.r) * (a.pos() - c), u1 = (1 / arc.r) * (b.pos() - c);
        corner = c + (arc.r / (1 + std::cos(turn))) * (u0 + u1);
        return keepsDistance(corner) && keepsDistance(0.5 * (a.pos() + corner)) &&
            keepsDistance(0.5 * (corner + b.pos()));
    }

private:
    static constexpr double MaxSweepError = 1e-5; // rad
    static constexpr double MinCornerCosine = 1e-3; // corners up to 1000 |d| out

    // The turn of the source at a vertex lying at c, rad.
    bool cornerTurnAt(KVec2 c, double &turn) const
    {
        const std::size_t n = m_source.size();
        auto it =
            std::lower_bound(m_byX.begin(), m_byX.end(), std::make_pair(c.x - JoinTolerance, std::size_t(0)));
        for (; it != m_byX.end() && it->first <= c.x + JoinTolerance; ++it) {
            const std::size_t i = it->second;
            if (length(m_source[i].pos() - c) >= JoinTolerance)
                continue;
            if (!m_source.isClosed() && (i == 0 || i + 1 == n))
                continue; // the ends of an open path have no corner
            const KBulgeVertex &prev = m_source[m_source.prevWrappingIndex(i)];
            const KBulgeVertex &here = m_source[i];
            const KBulgeVertex &next = m_source[m_source.nextWrappingIndex(i)];
            const double in = direction(segmentTangent(prev, here, here.pos()));
            const double out = direction(segmentTangent(here, next, here.pos()));
            turn = std::fabs(deltaAngle(in, out));
            return true;
        }
        return false;
    }

    bool keepsDistance(KVec2 p) { return pointValidForOffset(m_source, m_d, m_index, p, m_stack); }

    const KBulgePolyline &m_source;
    double m_d;
    KHilbertBoxIndex m_index;
    std::vector<std::pair<double, std::size_t>> m_byX; // source vertices by x
    std::vector<std::size_t> m_stack;
};

} // namespace

bool compensate(KCutPath &path, double v, bool sharp)
{
    if (path.closed && path.segments.size() == 1 && path.segments.front().isArc()) {
        // A full circle keeps its centre, start and sweep, whichever way it runs.
        const KCutSegment &circle = path.segments.front();
        const double radius = circle.r + v;
        if (!(radius > 0) || !std::isfinite(radius))
            return fail(); // reduced to nothing
        KCutSegment grown(QPointF(circle.cx, circle.cy), radius, circle.arcStart, circle.sweep);
        grown.flags |= KCutSegment::Compensated;
        path.segments = {grown};
        return true;
    }

    // The engine cleans its input (repeated points collapsed, long arcs split);
    // the corners are looked up on the source as the engine saw it.
    KBulgePolyline source;
    if (prepareOffsetSource(toPolyline(path), source) != KOffsetStatus::Ok)
        source.clear();
    // Positive offsets go left of travel: outward for a clockwise contour.
    const double d = path.clockwise ? v : -v;
    std::vector<KBulgePolyline> offset;
    if (source.size() > 1)
        offset = offsetBulgePolyline(source, d, false);
    if (offset.size() != 1)
        return fail();

    const KBulgePolyline &r = offset.front();
    const std::size_t n = r.size();
    std::optional<SharpCorners> corners;
    if (sharp)
        corners.emplace(source, d);
    KSegmentList out;
    auto append = [&](const KBulgeVertex &a, const KBulgeVertex &b) {
        KVec2 corner;
        if (corners && corners->cornerFor(a, b, corner)) {
            out.push_back(KCutSegment(toPoint(a.pos()), toPoint(corner)));
            out.push_back(KCutSegment(toPoint(corner), toPoint(b.pos())));
            return true;
        }
        if (isLineBulge(a.bulge)) {
            out.push_back(KCutSegment(toPoint(a.pos()), toPoint(b.pos())));
        } else {
            const BulgeArc arc = arcFromBulge(a.x, a.y, b.x, b.y, a.bulge);
            out.push_back(KCutSegment(QPointF(arc.cx, arc.cy), arc.r, arc.start, arc.end - arc.start));
        }
        return false;
    };
    for (std::size_t j = 0; j + 1 < n; ++j)
        append(r[j], r[j + 1]);
    // The compensated contour starts at the corner point of its closing join.
    if (r.isClosed() && n > 0 && append(r[n - 1], r[0]))
        out.splice(out.begin(), out, std::prev(out.end()));
    for (KCutSegment &s : out)
        s.flags |= KCutSegment::Compensated;
    path.segments = std::move(out);
    return true;
}
