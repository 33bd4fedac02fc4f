/*
 * Breaks composite entities into simpler ones and converts between entities, cut paths and point
 * lists. Explosion recurses until it meets a kind it does not open, and can return pointers shared
 * with its input. The path conversions replace arcs by chords at a tolerance and rely on segments
 * joining end to start. Rings are built in an order chosen by the clockwise flag, so that they run
 * the same way round for either value.
 */
#include "document/explode.h"

#include "document/karcentity.h"
#include "document/kgroupentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/pointring.h"
#include "geometry/curves.h"
#include "settings/kusersetting.h"

#include <cmath>

namespace {

void appendArcPoints(std::vector<QPointF> &out, const KCutSegment &arc, double tolerance)
{
    const QPolygonF poly =
        arcToPolygon(arc.cx, arc.cy, arc.r, arc.arcStart, arc.arcStart + arc.sweep, tolerance);
    out.insert(out.end(), poly.begin(), poly.end());
}

void addPoint(PointRing &ring, const QPointF &p)
{
    ring.outer().emplace_back(p.x(), p.y());
}

QList<KPolylineVertex> straightVertices(const std::vector<QPointF> &points)
{
    QList<KPolylineVertex> vertices;
    for (const QPointF &p : points)
        vertices.append({p.x(), p.y(), 0});
    return vertices;
}

} // namespace

KEntityList explodeEntity(const KEntityPtr &entity, bool splitFlyCutGroups, bool unused)
{
    // Null gives an empty list here, whereas cloneEntities and the bounding functions dereference
    // their entities and need them non-null.
    if (!entity)
        return {};
    KEntityList out;
    switch (entity->type()) {
    case KEntity::GroupType: {
        const auto *group = dynamic_cast<const KEntityGroup *>(entity.data());
        if (!group || (entity->testFlag(KEntity::FlyCutGroup) && !splitFlyCutGroups))
            return {entity};
        // Only the top group is split: a fly-cut group inside stays whole.
        for (const KEntityPtr &m : group->members())
            out += explodeEntity(m, false, unused);
        return out;
    }
    case KEntity::TextType:
    case KEntity::BarcodeType:
    case KEntity::HatchType: {
        // A piece can itself be composite and is then opened in turn; a fly-cut group among the
        // pieces stays whole.
        const KEntityList pieces = entity->primitives();
        for (const KEntityPtr &p : pieces)
            out += explodeEntity(p, false, false);
        return out;
    }
    default:
        return {entity};
    }
}

KEntityList explodeEntities(const KEntityList &entities, bool splitFlyCutGroups, bool unused)
{
    KEntityList out;
    for (const KEntityPtr &e : entities)
        out += explodeEntity(e, splitFlyCutGroups, unused);
    return out;
}

KEntityList cloneEntities(const KEntityList &entities)
{
    KEntityList out;
    for (const KEntityPtr &e : entities)
        out.append(e->clone());
    return out;
}

KEntityPtr segmentToEntity(const KCutSegment &segment)
{
    // A start and a sweep become a start and an end angle: start 2 and sweep 1.5 give 2 and 3.5.
    // The sum is passed on without wrapping it into one turn.
    if (segment.isArc())
        return KEntityPtr(new KEntityArc(segment.cx, segment.cy, segment.r, segment.arcStart,
                                         segment.arcStart + segment.sweep));
    return KEntityPtr(new KEntityLine(segment.x1, segment.y1, segment.x2, segment.y2));
}

KSegmentList segmentToLinePath(const KCutSegment &segment, double tolerance)
{
    if (!segment.isArc())
        return {segment};
    KSegmentList out;
    const QPolygonF poly = arcToPolygon(segment.cx, segment.cy, segment.r, segment.arcStart,
                                        segment.arcStart + segment.sweep, tolerance);
    for (int i = 1; i < poly.size(); ++i)
        out.push_back(KCutSegment(poly.at(i - 1), poly.at(i)));
    return out;
}

KEntityPtr cutPathToEntity(const KCutPath &path)
{
    // As a polyline such a path would be two vertices in the same place. The size is tested first
    // because front() needs a segment.
    if (path.segments.size() == 1 && path.segments.front().length() == 0) {
        const QPointF p = path.segments.front().startPoint();
        return KEntityPtr(new KEntityPoint(p.x(), p.y()));
    }
    const KCutPath flat = flattenCutPath(path, 5e-4);
    std::vector<QPointF> points;
    // Three segments give four vertices: their three starts and the last end. An end that does not
    // meet the next start is lost, as the polyline runs from start to start.
    for (const KCutSegment &s : flat.segments)
        points.push_back(s.startPoint());
    if (!flat.segments.empty())
        points.push_back(flat.segments.back().endPoint());
    return KEntityPtr(new KEntityPolyline(straightVertices(points)));
}

std::vector<QPointF> cutPathToPoints(const KCutPath &path, double tolerance)
{
    std::vector<QPointF> out;
    for (const KCutSegment &s : path.segments) {
        if (s.isArc())
            appendArcPoints(out, s, tolerance);
        else
            out.push_back(s.startPoint());
    }
    // This end is added after a final arc too, whose polygon already finished there, so a path
    // ending in an arc has its last point twice.
    if (!path.segments.empty())
        out.push_back(path.segments.back().endPoint());
    return out;
}

KPolylinePtr cutPathToPolyline(const KCutPath &path, double tolerance)
{
    return KPolylinePtr(new KEntityPolyline(straightVertices(cutPathToPoints(path, tolerance))));
}

PointRing cutPathOutline(const KCutPath &path)
{
    PointRing ring;
    const KCutPath flat = path.flattened(0.05);
    if (flat.segments.empty())
        return ring;
    // A path A-B-C marked clockwise gives A, B, C. Otherwise the ends are taken from the back and
    // the first start is added last, giving C, B, A. The return above keeps front() and back()
    // from being called on an empty path.
    if (flat.clockwise) {
        for (const KCutSegment &s : flat.segments)
            addPoint(ring, s.startPoint());
        addPoint(ring, flat.segments.back().endPoint());
    } else {
        for (auto it = flat.segments.rbegin(); it != flat.segments.rend(); ++it)
            addPoint(ring, it->endPoint());
        addPoint(ring, flat.segments.front().startPoint());
    }
    return ring;
}

PointRing copyPointsInOrder(const std::vector<QPointF> &points, bool forward)
{
    PointRing ring;
    if (forward) {
        for (const QPointF &p : points)
            addPoint(ring, p);
    } else {
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            addPoint(ring, *it);
    }
    return ring;
}

PointRing polylineRing(const KEntityPolyline &polyline)
{
    // The third value of a vertex is left behind, so the ring joins the vertices by straight
    // sides.
    std::vector<QPointF> points;
    for (const KPolylineVertex &v : polyline.vertices())
        points.emplace_back(v.x, v.y);
    return copyPointsInOrder(points, polyline.testFlag(KEntity::Clockwise));
}

KPolylinePtr polylineFromPoints(const std::vector<QPointF> &points, bool forward)
{
    std::vector<QPointF> ordered(points);
    if (!forward)
        std::reverse(ordered.begin(), ordered.end());
    return KPolylinePtr(new KEntityPolyline(straightVertices(ordered)));
}

KPolylinePtr polylineFromPointVector(const std::vector<QPointF> &points)
{
    return polylineFromPoints(points, true);
}

// Curves are flattened by toSubpathPolygons at Qt's own precision. With simplify, overlapping
// subpaths are merged first. A subpath of a single point is dropped, and an empty outline gives an
// empty list.
KEntityList outlineToPolylines(const QPainterPath &outline, double, bool simplify)
{
    const QPainterPath path = simplify ? outline.simplified() : outline;
    KEntityList out;
    for (const QPolygonF &poly : path.toSubpathPolygons()) {
        if (poly.size() > 1)
            out.append(KEntityPtr(new KEntityPolyline(straightVertices({poly.begin(), poly.end()}))));
    }
    return out;
}

KSegmentList bridgeCutPaths(const KCutPath &a, const KCutPath &b, double h)
{
    if (a.segments.empty() || b.segments.empty())
        return {};
    const KCutSegment &last = a.segments.back();
    const KCutSegment &first = b.segments.front();
    const QPointF p0 = last.endPoint();
    const QPointF p3 = first.startPoint();
    // The angles are directions of travel in radians. The second handle is subtracted so that it
    // lies before b's start and the curve arrives along b's direction. From (0,0) to (10,0), both
    // at angle 0, h = 3 puts the handles at (3,0) and (7,0).
    const QPointF d1(std::cos(last.endAngle()), std::sin(last.endAngle()));
    const QPointF d2(std::cos(first.startAngle()), std::sin(first.startAngle()));
    const QPolygonF poly =
        cubicToPolygon({p0, p0 + h * d1, p3 - h * d2, p3}, KUserSetting::ins()->splineToPolylineTol());
    KSegmentList out;
    for (int i = 1; i < poly.size(); ++i)
        out.push_back(KCutSegment(poly.at(i - 1), poly.at(i)));
    return out;
}

QRectF cutPathBoundingRect(const KCutPath &path)
{
    // QRectF's union ignores a null rectangle, so this starting value does not draw the origin
    // into the result. A path without segments returns it unchanged.
    QRectF rect;
    for (const KCutSegment &s : path.segments)
        rect |= segmentToEntity(s)->boundingRect();
    return rect;
}

QRectF entityPathBoundingRect(const KEntityPtr &entity, double tolerance)
{
    return cutPathBoundingRect(entity->cutPathWithTolerance(tolerance));
}

QRectF entitiesPathBoundingRect(const KEntityList &entities, double tolerance)
{
    QRectF rect;
    for (const KEntityPtr &e : entities)
        rect |= entityPathBoundingRect(e, tolerance);
    return rect;
}
