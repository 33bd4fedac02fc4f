#include "document/kerfcompensation.h"

#include "geometry/bulgepolyline.h"
#include "geometry/curves.h"
#include "geometry/offsetsource.h"
#include "geometry/paralleloffset.h"

#include <QtDebug>

#include <cmath>
#include <iterator>
#include <vector>

namespace {

// mm; two distances this close say a piece is the join arc about a corner.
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

double distance(KVec2 a, KVec2 b)
{
    return length(a - b);
}

bool equidistant(KVec2 centre, KVec2 a, KVec2 b)
{
    return std::fabs(distance(centre, a) - distance(centre, b)) < JoinTolerance;
}

KVec2 mirrored(KVec2 p, KVec2 about)
{
    return 2 * about - p;
}

QPointF toPoint(KVec2 v)
{
    return QPointF(v.x, v.y);
}

// The join arcs of the offset: which of its pieces turn about a source
// corner, and the sharp corner point of each, the opposite side's vertex at
// that corner mirrored through it.
struct JoinMarks
{
    std::vector<bool> mark;
    std::vector<KVec2> corner;
    bool closeMark = false;
    KVec2 closeCorner;
};

JoinMarks markJoins(const KBulgePolyline &result, const KBulgePolyline &source,
                    const std::vector<KBulgePolyline> &opposite)
{
    const std::size_t n = result.size();
    JoinMarks m;
    m.mark.assign(n, false);
    m.corner.assign(n, KVec2());
    if (opposite.empty() || n < 2)
        return m;
    const KBulgePolyline &o = opposite.front();
    std::size_t i = 0, k = 0;
    for (std::size_t j = 0; j + 1 < n; ++j) {
        if (i >= source.size() || k >= o.size())
            break;
        const KVec2 v = source[i].pos();
        if (equidistant(v, result[j].pos(), result[j + 1].pos())) {
            m.mark[j] = true;
            m.corner[j] = mirrored(o[k].pos(), v);
        } else {
            const bool oppositeJoin = k + 1 < o.size() && equidistant(v, o[k].pos(), o[k + 1].pos());
            k += oppositeJoin ? 2 : 1;
            ++i;
        }
        if (result.isClosed() && j + 2 == n &&
            equidistant(source[0].pos(), result[n - 1].pos(), result[0].pos())) {
            m.closeMark = true;
            m.closeCorner = mirrored(o[0].pos(), source[0].pos());
        }
    }
    return m;
}

void appendPiece(KSegmentList &out, const KBulgeVertex &a, const KBulgeVertex &b, bool sharpCorner,
                 KVec2 corner)
{
    if (isLineBulge(a.bulge)) {
        out.push_back(KCutSegment(toPoint(a.pos()), toPoint(b.pos())));
    } else if (sharpCorner) {
        out.push_back(KCutSegment(toPoint(a.pos()), toPoint(corner)));
        out.push_back(KCutSegment(toPoint(corner), toPoint(b.pos())));
    } else {
        const BulgeArc arc = arcFromBulge(a.x, a.y, b.x, b.y, a.bulge);
        out.push_back(KCutSegment(QPointF(arc.cx, arc.cy), arc.r, arc.start, arc.end - arc.start));
    }
}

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
    // the join marks below walk the source vertex by vertex along the result,
    // so they must see the source the engine saw.
    KBulgePolyline source;
    if (prepareOffsetSource(toPolyline(path), source) != KOffsetStatus::Ok)
        source.clear();
    // Positive offsets go left of travel: outward for a clockwise contour.
    const double d = path.clockwise ? v : -v;
    std::vector<KBulgePolyline> offset, opposite;
    if (source.size() > 1)
        offset = offsetBulgePolyline(source, d, false);
    if (offset.size() != 1)
        return fail();
    // The opposite side only places the sharp corners; round joins need no second offset.
    if (sharp)
        opposite = offsetBulgePolyline(source, -d, false);

    const KBulgePolyline &r = offset.front();
    const std::size_t n = r.size();
    const JoinMarks marks = markJoins(r, source, opposite);
    KSegmentList out;
    for (std::size_t j = 0; j + 1 < n; ++j)
        appendPiece(out, r[j], r[j + 1], sharp && marks.mark[j], marks.corner[j]);
    if (r.isClosed() && n > 0) {
        const bool sharpClose = sharp && marks.closeMark && !isLineBulge(r[n - 1].bulge);
        appendPiece(out, r[n - 1], r[0], sharpClose, marks.closeCorner);
        // The compensated contour then starts at the corner point of its closing join.
        if (sharpClose)
            out.splice(out.begin(), out, std::prev(out.end()));
    }
    for (KCutSegment &s : out)
        s.flags |= KCutSegment::Compensated;
    path.segments = std::move(out);
    return true;
}
