/*
 * Builds the path to cut from an entity and caches it. buildPath() gives the bare geometry for the
 * entity's type, and cutPath() applies the craft map on top, under the entity's lock and only when
 * the path is marked dirty. Each such rebuild raises a generation number, which ties a stored
 * paint record to the path it was made from. A fly-cut group joins clones of its members into a
 * single path, with laser-off links between them.
 */
#include "document/entitycutpath.h"
#include "document/entitypainter.h"
#include "geometry/pointmath.h"

#include "document/craftmap.h"
#include "document/kerfcompensation.h"
#include "document/kgroupentity.h"
#include "geometry/chaining.h"
#include "geometry/curves.h"
#include "settings/kusersetting.h"

#include <QMutexLocker>

#include <cmath>

namespace {

constexpr quint8 ConnectorFlags = KCutSegment::LaserOff | KCutSegment::FlyCut;

void appendConnectorLine(KSegmentList &out, const QPointF &a, const QPointF &b)
{
    // Qt compares points with a small tolerance, so points that are nearly equal add no segment
    // either.
    if (a == b)
        return;
    KCutSegment s(a, b);
    s.flags = ConnectorFlags;
    out.push_back(s);
}

KSegmentList cubicLines(const CubicPoints &cubic, double tolerance)
{
    KSegmentList out;
    const QPolygonF poly = cubicToPolygon(cubic, tolerance);
    for (int i = 1; i < poly.size(); ++i)
        appendConnectorLine(out, poly.at(i - 1), poly.at(i));
    return out;
}

double lengthOf(const KSegmentList &segments)
{
    double sum = 0;
    for (const KCutSegment &s : segments)
        sum += s.length();
    return sum;
}

KCutPath memberPath(const KEntityPtr &member, double tolerance)
{
    KCutPath path = member->buildPath(tolerance);
    // A copy, because applyCraftMap() may write back into the map it is given; the member's own
    // map stays as it is.
    QVariantMap craft = member->craftAttributes();
    applyCraftMap(path, craft);
    return path;
}

// Cubic with handles h; when that swings out further than 1.3 times the gap,
// straight run-out and run-in of e mm around a cubic between them.
KSegmentList bridge(const KCutPath &prev, const KCutPath &next, const QPointF &p0, const QPointF &p3,
                    double h, double e, double tolerance)
{
    KSegmentList connector = flyCutConnector(prev, next, p0, p3, h, tolerance);
    const double gap = std::hypot(p3.x() - p0.x(), p3.y() - p0.y());
    // For a gap of 10 mm a connector shorter than 13 mm is kept. The segments read below need both
    // paths to be non-empty.
    if (lengthOf(connector) < 1.3 * gap || prev.segments.empty() || next.segments.empty())
        return connector;
    const QPointF d1 = unitDirection(prev.segments.back().endAngle());
    const QPointF d2 = unitDirection(next.segments.front().startAngle());
    // With e at 0 both straight parts vanish, since appendConnectorLine() skips equal points, and
    // the cubic spans the whole gap.
    const QPointF e1 = p0 + e * d1;
    const QPointF s2 = p3 - e * d2;
    KSegmentList out;
    appendConnectorLine(out, p0, e1);
    out.splice(out.end(), cubicLines({e1, e1 + h * d1, s2 - h * d2, s2}, tolerance));
    appendConnectorLine(out, s2, p3);
    return out;
}

// Works one member behind: prev is held back until the next path is known, because the link needs
// the direction at the end of one and at the start of the other. After a member without segments
// prev is empty, so the next one is added without a link.
KCutPath joinMembers(const KEntityList &members, double tolerance, bool smooth)
{
    KCutPath out;
    KCutPath prev;
    for (const KEntityPtr &member : members) {
        KCutPath path = memberPath(member, tolerance);
        if (!prev.segments.empty()) {
            // The ends of the paths just built are the members' own ends; reading
            // them saves building every member's cached path a second time.
            const QPointF p0 = prev.segments.back().endPoint();
            const QPointF p3 =
                path.segments.empty() ? member->startPoint() : path.segments.front().startPoint();
            const double gap = std::hypot(p3.x() - p0.x(), p3.y() - p0.y()); // mm
            KSegmentList link;
            if (smooth) {
                link = bridge(prev, path, p0, p3, gap * 0.5, 0, tolerance);
            } else if (gap == 0) {
                // members that touch need no link
            } else if (gap < 1e-6) {
                // Made directly, because appendConnectorLine() may take such close points as equal
                // and leave a break in the path.
                KCutSegment s(p0, p3);
                s.flags = ConnectorFlags;
                link.push_back(s);
            } else {
                // Handles of a third of the gap give a straight, evenly spaced cubic when both
                // ends point along the gap: 9 mm gives control points at 3 and 6 mm.
                link = flyCutConnector(prev, path, p0, p3, gap / 3, tolerance);
            }
            // Splicing moves the segments and leaves prev empty, so it has to wait until the link
            // has been computed from them.
            out.segments.splice(out.segments.end(), prev.segments);
            out.segments.splice(out.segments.end(), link);
        }
        prev = std::move(path);
    }
    out.segments.splice(out.segments.end(), prev.segments);
    return out;
}

} // namespace

KSegmentList flyCutConnector(const KCutPath &prev, const KCutPath &next, const QPointF &p0, const QPointF &p3,
                             double h, double tolerance)
{
    // The directions come from the last and the first segment, which an empty path does not have.
    if (prev.segments.empty() || next.segments.empty())
        return {};
    const QPointF d1 = unitDirection(prev.segments.back().endAngle());
    const QPointF d2 = unitDirection(next.segments.front().startAngle());
    return cubicLines({p0, p0 + h * d1, p3 - h * d2, p3}, tolerance);
}

KCutPath flyCutLineJoin(const KEntityList &members, double tolerance)
{
    return joinMembers(members, tolerance, false);
}

KCutPath flyCutSmoothJoin(const KEntityList &members, double tolerance)
{
    return joinMembers(members, tolerance, true);
}

KCutPath flyCutChained(const KEntityList &members)
{
    // Takes the members' points at a fixed tolerance of 0.001 and not their craft, unlike the two
    // joins above, which go through memberPath().
    std::vector<KPathPiece> pieces;
    for (const KEntityPtr &member : members)
        pieces.push_back(member->toPoints(0.001));
    KCutPath out;
    const std::vector<KPathPiece> chains = chainPathPieces(pieces);
    for (std::size_t k = 0; k < chains.size(); ++k) {
        for (std::size_t i = 1; i < chains[k].size(); ++i) {
            KCutSegment s(chains[k][i - 1], chains[k][i]);
            // Chains 0, 2, 4 are cut, while chains 1, 3, 5 are the links between them and run with
            // the laser off.
            if (k % 2 == 1)
                s.flags = ConnectorFlags;
            out.segments.push_back(s);
        }
    }
    return out;
}

KCutPath KEntity::buildPath(double tolerance) const
{
    KCutPath path(testFlag(Clockwise), testFlag(Closed), testFlag(Negative));
    // n points give n - 1 segments; a single point or none gives no segment.
    const auto appendPoints = [&path](const std::vector<QPointF> &points) {
        for (std::size_t i = 1; i < points.size(); ++i)
            path.segments.push_back(KCutSegment(points[i - 1], points[i]));
    };
    switch (type()) {
    case PointType: {
        const QList<double> d = params();
        if (d.size() >= 2)
            path.segments.push_back(KCutSegment(QPointF(d.at(0), d.at(1))));
        break;
    }
    case LineType:
    case SplineType:
    case EllipseType:
        appendPoints(toPoints(tolerance));
        break;
    case PolylineType: {
        const QList<double> d = params();
        // The parameters are x, y, bulge for each vertex in turn, and the bulge of a segment
        // belongs to the vertex it starts from. Three vertices are nine numbers: i is 3 and then
        // 6, which gives two segments with the bulges at 2 and 5.
        for (int i = 3; i + 2 < d.size(); i += 3) {
            const QPointF a(d.at(i - 3), d.at(i - 2));
            const QPointF b(d.at(i), d.at(i + 1));
            const double bulge = d.at(i - 1);
            if (bulge != 0) {
                const BulgeArc arc = arcFromBulge(a.x(), a.y(), b.x(), b.y(), bulge);
                path.segments.push_back(
                    KCutSegment(QPointF(arc.cx, arc.cy), arc.r, arc.start, arc.end - arc.start));
            } else {
                path.segments.push_back(KCutSegment(a, b));
            }
        }
        break;
    }
    case ArcType:
    case CircleType: {
        const QList<double> d = params();
        // The last two values are the start and end angle, and their difference is a signed sweep:
        // from 3.14 to 1.57 it is -1.57, which runs clockwise. A radius of 0 or less leaves the
        // path empty.
        if (d.size() >= 5 && d.at(2) > 0)
            path.segments.push_back(
                KCutSegment(QPointF(d.at(0), d.at(1)), d.at(2), d.at(3), d.at(4) - d.at(3)));
        break;
    }
    case GroupType: {
        const auto *group = dynamic_cast<const KEntityGroup *>(this);
        // A group that is not a fly-cut group has no path of its own and returns an empty one.
        if (!group || !testFlag(FlyCutGroup))
            break;
        KEntityList members;
        for (const KEntityPtr &m : group->members())
            members.append(m->clone());
        // The members are built with the tolerance from the settings; the tolerance argument plays
        // no part for a group.
        const double memberTolerance = KUserSetting::ins()->splineToPolylineTol();
        KCutPath joined;
        switch (flyCutKind()) {
        case FlyCutSmooth:
        case FlyCutRunway:
            joined = flyCutSmoothJoin(members, memberTolerance);
            break;
        case FlyCutLine:
            joined = flyCutLineJoin(members, memberTolerance);
            break;
        case FlyCutChained:
            joined = flyCutChained(members);
            break;
        default:
            break;
        }
        // Only the segments are taken over, so the direction, closed and negative flags remain
        // those of the group.
        path.segments = std::move(joined.segments);
        break;
    }
    default: // images, texts, barcodes and hatches are not cut as one path
        break;
    }
    return path;
}

KCutPath KEntity::cutPath()
{
    quint64 generation;
    return cutPath(&generation);
}

KCutPath KEntity::cutPath(quint64 *generation)
{
    // Held through the rebuild and the copy on return, so that another thread using the lock
    // cannot see a half-built path.
    settingsstore::Lock lock(m_lock);
    Extras &more = extras();
    if (!more.cutPathCache)
        more.cutPathCache = std::make_unique<CutPathCache>();
    CutPathCache &cache = *more.cutPathCache;
    // The craft map is handed over directly below and not through the craft setters, which would
    // mark the path dirty again and force a rebuild on each call.
    if (testFlag(PathDirty)) {
        setFlag(PathDirty, false);
        cache.path = buildPath(KUserSetting::ins()->splineToPolylineTol());
        // The entity's own map: what the craft writes back (merged joints, a
        // failed compensation dropped) stays with the entity.
        applyCraftMap(cache.path, more.craft);
        // The old paint record shows the previous path. A record still being made from that path
        // is turned away by its number in storePaintRecord().
        ++cache.generation;
        cache.paintRecord.reset();
    }
    *generation = cache.generation;
    return cache.path;
}

std::shared_ptr<const KEntityPaintRecord> KEntity::cachedPaintRecord() const
{
    settingsstore::Lock lock(m_lock);
    // While the path is dirty the stored record belongs to an outdated shape, so the caller gets
    // null as if there were none.
    if (testFlag(PathDirty) || !m_extras || !m_extras->cutPathCache)
        return nullptr;
    return m_extras->cutPathCache->paintRecord;
}

void KEntity::storePaintRecord(const std::shared_ptr<const KEntityPaintRecord> &record)
{
    settingsstore::Lock lock(m_lock);
    // An entity without a cache counts as generation 0.
    const CutPathCache *cache = m_extras ? m_extras->cutPathCache.get() : nullptr;
    const quint64 generation = cache ? cache->generation : 0;
    // The entity may have changed while the record was being made: a record of generation 4 that
    // arrives when the path is at 5 is dropped. The record must not be null, as it is read without
    // a check.
    if (testFlag(PathDirty) || record->pathGeneration != generation)
        return;
    Extras &more = extras();
    if (!more.cutPathCache)
        more.cutPathCache = std::make_unique<CutPathCache>();
    more.cutPathCache->paintRecord = record;
}

KCutPath KEntity::cutPathWithTolerance(double tolerance) const
{
    KCutPath path = buildPath(tolerance);
    // Works on its own copy of the map and leaves the cache alone, so unlike cutPath() nothing the
    // craft changes is kept in the entity.
    QVariantMap craft = craftAttributes();
    applyCraftMap(path, craft);
    return path;
}

KCutPath KEntity::compensatedPath() const
{
    KCutPath path = buildPath(0.05);
    const QVariantMap craft = craftAttributes();
    // An open path has no inside to grow or shrink, so it is returned bare. No other craft, such
    // as leads or joints, is applied here.
    if (testFlag(Closed) && craft.contains(CraftKey::Compensation)) {
        const QVariantMap cs = craft.value(CraftKey::Compensation).toMap();
        // A failure leaves the bare path.
        compensate(path, cs.value(QStringLiteral("v")).toDouble(), cs.value(QStringLiteral("ur")).toBool());
    }
    return path;
}
