#include "document/cornertreatment.h"

#include "document/karcentity.h"
#include "document/kpolylineentity.h"
#include "settings/kusersetting.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double StraightBulge = 1e-6;
constexpr double MaxFilletAngle = 3.12413936106985; // rad, 179 degrees: flatter corners are left alone
constexpr double MinLoopTolerance = 1e-4; // mm: finer chords only multiply points

// The corner at a vertex and its neighbours, after the common checks.
struct Corner
{
    QList<KPolylineVertex> vertices;
    int index = 0; // the corner vertex
    int previous = 0;
    int next = 0;
    bool closed = false;

    QPointF at(int i) const { return QPointF(vertices.at(i).x, vertices.at(i).y); }
};

bool findCorner(const KEntityPtr &entity, int index, Corner &corner)
{
    if (!entity || entity->type() != KEntity::PolylineType)
        return false;
    const auto *polyline = static_cast<const KEntityPolyline *>(entity.data());
    corner.vertices = polyline->vertices();
    const int n = corner.vertices.size();
    corner.closed = entity->isClosed();
    if (corner.closed) {
        if (index < 0 || index >= n || n <= 3)
            return false;
        if (index == n - 1)
            index = 0; // the repeated first vertex
        corner.previous = index == 0 ? n - 2 : index - 1;
        corner.next = index == n - 2 ? 0 : index + 1;
    } else {
        if (index < 1 || index > n - 2 || n <= 2)
            return false;
        corner.previous = index - 1;
        corner.next = index + 1;
    }
    corner.index = index;
    return std::fabs(corner.vertices.at(corner.previous).bulge) < StraightBulge &&
        std::fabs(corner.vertices.at(index).bulge) < StraightBulge;
}

// The polyline with the corner vertex replaced by the given vertices; on a
// closed polyline treated at vertex 0 the repeat of the old first vertex goes
// and the new first vertex is repeated instead.
void replaceCorner(KEntityPtr &entity, const Corner &corner, const QList<KPolylineVertex> &replacement)
{
    const int n = corner.vertices.size();
    QList<KPolylineVertex> list = corner.vertices.mid(0, corner.index);
    list += replacement;
    const int stop = corner.closed && corner.index == 0 ? n - 1 : n;
    list += corner.vertices.mid(corner.index + 1, stop - corner.index - 1);
    if (corner.closed && corner.index == 0 && !list.isEmpty())
        list.append({list.first().x, list.first().y, 0});
    KEntityPtr result(new KEntityPolyline(list));
    entity->copyAttributesTo(result);
    entity = result;
}

QPointF unit(const QPointF &from, const QPointF &to)
{
    const QPointF d = to - from;
    return d / std::hypot(d.x(), d.y());
}

bool usableLength(double v)
{
    return std::isfinite(v) && v > 0;
}

} // namespace

bool releaseAngle(KEntityPtr &entity, int index)
{
    const KUserSetting *settings = KUserSetting::ins();
    return releaseAngle(entity, index, settings->releaseOrReverseAngle(), settings->releaseOrReverseTol());
}

bool releaseAngle(KEntityPtr &entity, int index, double loopRadius, double tolerance)
{
    Corner corner;
    if (!usableLength(loopRadius) || !(tolerance > 0) || !findCorner(entity, index, corner))
        return false;
    const QPointF previous = corner.at(corner.previous);
    const QPointF c = corner.at(corner.index);
    const QPointF next = corner.at(corner.next);
    if (loopRadius > QLineF(previous, c).length() || loopRadius > QLineF(c, next).length())
        return false;

    const QPointF in = unit(previous, c);
    const QPointF out = unit(c, next);
    // Signed turn from the incoming to the outgoing direction, (-pi, pi].
    const double turn = std::atan2(in.x() * out.y() - in.y() * out.x(), in.x() * out.x() + in.y() * out.y());
    double sweep = 0; // a reversal: the loop collapses to the common point
    if (turn <= 0)
        sweep = turn - M_PI;
    else if (turn < M_PI)
        sweep = turn + M_PI;
    const double start = std::atan2(-in.y(), -in.x()); // from the corner back toward the incoming leg
    const KEntityArc loop(c.x(), c.y(), loopRadius, start, start + sweep);
    QList<KPolylineVertex> points;
    for (const QPointF &p : loop.toPoints(std::max(tolerance, MinLoopTolerance)))
        points.append({p.x(), p.y(), 0});
    replaceCorner(entity, corner, points);
    return true;
}

bool applyReverseAngle(KEntityPtr &entity, int index)
{
    return applyReverseAngle(entity, index, KUserSetting::ins()->releaseOrReverseAngle());
}

bool applyReverseAngle(KEntityPtr &entity, int index, double radius)
{
    Corner corner;
    if (!usableLength(radius) || !findCorner(entity, index, corner))
        return false;
    const QPointF c = corner.at(corner.index);
    const QLineF r(c, corner.at(corner.previous));
    const QLineF s(c, corner.at(corner.next));
    const double f = s.angleTo(r); // degrees, counter-clockwise with y down
    if (std::fabs(f - 180) < 1e-6)
        return false;
    const double beta = (f < 180 ? f : 360 - f) * M_PI / 180; // the corner's inner angle
    if (beta > MaxFilletAngle)
        return false;
    const double g = radius / std::tan(beta / 2); // corner to tangent point
    if (!(g <= r.length()) || !(g <= s.length()))
        return false;
    const QPointF t1 = c + g * unit(c, r.p2());
    const QPointF t2 = c + g * unit(c, s.p2());
    const double sweep = f < 180 ? -(M_PI - beta) : M_PI - beta;
    replaceCorner(entity, corner, {{t1.x(), t1.y(), std::tan(sweep / 4)}, {t2.x(), t2.y(), 0}});
    return true;
}
