/*
 * Keeps a chain of vertices in which each vertex's bulge shapes the segment to the next one. The
 * constructor cleans the bulges, snaps nearly closed ends together and derives the flags and the
 * box, and edits that stay polylines return through fromVertices, so these rules are applied again
 * to each result. Methods that walk the chain take vertices in pairs and turn a non-zero bulge
 * into an arc through bulgeArc. A shear leaves this kind and yields a spline.
 */
#include "document/kpolylineentity.h"

#include "document/conicmap.h"
#include "document/karcentity.h"
#include "document/klineentity.h"
#include "document/ksplineentity.h"
#include "geometry/curves.h"
#include "geometry/nearest.h"
#include "geometry/pointmath.h"

#include <QVector2D>

#include <cmath>

namespace {


// The bulge of a is the one that counts; b's bulge belongs to the segment after it.
BulgeArc bulgeArc(const KPolylineVertex &a, const KPolylineVertex &b)
{
    return arcFromBulge(a.x, a.y, b.x, b.y, a.bulge);
}

} // namespace

KEntityPolyline::KEntityPolyline(const QList<KPolylineVertex> &vertices)
    : m_vertices(vertices)
{
    // An empty list leaves the flags and the box as the base class set them.
    if (m_vertices.isEmpty())
        return;
    // Written only where a value changes: the list stays shared with the
    // caller's otherwise (a drawing's import makes many).
    const QList<KPolylineVertex> &read = m_vertices;
    for (int i = 0; i < read.size(); ++i) {
        if (!std::isfinite(read.at(i).bulge))
            m_vertices[i].bulge = 0;
    }
    // Taken after the loop, because a write there can detach the list and leave earlier references
    // pointing at the old copy.
    const KPolylineVertex &first = read.first();
    const KPolylineVertex &last = read.last();
    // Ends less than 0.001 mm apart count as closed: (0, 0) and (0.0004, 0.0003) are 0.0005 apart.
    // A lone vertex is its own first and last, so it is closed too.
    const bool isClosed = std::hypot(first.x - last.x, first.y - last.y) < 0.001;
    setFlag(Closed, isClosed);
    if (isClosed && (last.x != first.x || last.y != first.y)) {
        // Copied out first, since the writable last() below can detach the list.
        const QPointF start(first.x, first.y);
        m_vertices.last().x = start.x();
        m_vertices.last().y = start.y();
    }

    // A zero-size rectangle takes no part in a union, so a lone vertex keeps
    // its point box and the first vertex counts only through its segments.
    QRectF box(first.x, first.y, 0, 0);
    double s = 0;
    for (int i = 1; i < m_vertices.size(); ++i) {
        const KPolylineVertex &a = m_vertices.at(i - 1);
        const KPolylineVertex &b = m_vertices.at(i);
        if (a.bulge != 0) {
            const BulgeArc arc = bulgeArc(a, b);
            // An arc can swell past its ends, so its vertices are not enough: bulge 1 across a 2
            // mm chord is a half circle reaching 1 mm off the chord.
            box |= arcBoundingRect(arc.cx, arc.cy, arc.r, arc.start, arc.end);
        } else {
            box |= lineBoundingRect(a.x, a.y, b.x, b.y);
        }
        // Summed over the chords, this is twice the signed area of a closed outline. The unit
        // square (0, 0), (0, 1), (1, 1), (1, 0), (0, 0) gives 0 + 2 + 0 + 0 = 2, which is above 0
        // and so clockwise.
        s += (b.y + a.y) * (b.x - a.x);
    }
    xmin = box.left();
    ymin = box.top();
    xmax = box.right();
    ymax = box.bottom();
    setFlag(Clockwise, s > 0);
}

KEntityPtr KEntityPolyline::fromVertices(const QList<KPolylineVertex> &vertices) const
{
    return withAttributes(KEntityPtr(new KEntityPolyline(vertices)));
}

KEntityPtr KEntityPolyline::closed(double tolerance) const
{
    if (testFlag(Closed) || m_vertices.isEmpty())
        return clone();
    const KPolylineVertex &first = m_vertices.first();
    const KPolylineVertex &last = m_vertices.last();
    // The gap of an open chain is at least 0.001 mm, so a tolerance no larger than that closes
    // nothing.
    if (std::hypot(first.x - last.x, first.y - last.y) < tolerance) {
        QList<KPolylineVertex> list = m_vertices;
        // The former last vertex keeps its bulge, which now shapes the closing segment; 0 makes
        // that segment straight.
        list.append({first.x, first.y, 0});
        return fromVertices(list);
    }
    return clone();
}

KEntityList KEntityPolyline::segmentEntities() const
{
    KEntityList pieces;
    // Each neighbouring pair gives one piece, so fewer than two vertices give an empty list.
    for (int i = 1; i < m_vertices.size(); ++i) {
        const KPolylineVertex &a = m_vertices.at(i - 1);
        const KPolylineVertex &b = m_vertices.at(i);
        KEntityPtr piece;
        if (a.bulge != 0) {
            const BulgeArc arc = bulgeArc(a, b);
            piece.reset(new KEntityArc(arc.cx, arc.cy, arc.r, arc.start, arc.end));
        } else {
            piece.reset(new KEntityLine(a.x, a.y, b.x, b.y));
        }
        piece->setLayer(unsigned(layer()));
        pieces.append(piece);
    }
    return pieces;
}

KEntityPtr KEntityPolyline::restartedAt(const QPointF &q) const
{
    // A lone vertex also carries the Closed flag, hence the test of the size.
    if (!testFlag(Closed) || m_vertices.size() < 2)
        return clone();
    int k = 0;
    double best = INFINITY;
    for (int i = 0; i < m_vertices.size(); ++i) {
        const double d = std::hypot(m_vertices.at(i).x - q.x(), m_vertices.at(i).y - q.y());
        // Strictly less keeps the earliest of equal distances, so k never lands on the closing
        // vertex, which repeats vertex 0.
        if (d < best) {
            best = d;
            k = i;
        }
    }
    const int n = m_vertices.size();
    QList<KPolylineVertex> list;
    // Stops before the closing vertex, or the old start would stand twice in the new chain. With A
    // B C D A and k = 2 the loops give C D, then A B, and the final append closes it with C.
    for (int i = k; i <= n - 2; ++i)
        list.append(m_vertices.at(i));
    for (int i = 0; i < k; ++i)
        list.append(m_vertices.at(i));
    list.append(m_vertices.at(k));
    return fromVertices(list);
}

QPainterPath KEntityPolyline::toPainterPath() const
{
    QPainterPath path;
    if (m_vertices.isEmpty())
        return path;
    path.moveTo(m_vertices.first().x, m_vertices.first().y);
    for (int i = 1; i < m_vertices.size(); ++i) {
        const KPolylineVertex &a = m_vertices.at(i - 1);
        const KPolylineVertex &b = m_vertices.at(i);
        if (a.bulge != 0) {
            const BulgeArc arc = bulgeArc(a, b);
            // Qt's arc angles run the other way round from the ones stored here, so both are
            // negated: an arc from 0 to a quarter turn becomes start 0 and sweep -90 degrees.
            path.arcTo(QRectF(arc.cx - arc.r, arc.cy - arc.r, 2 * arc.r, 2 * arc.r), -arc.start * RadToDeg,
                       arc.start * RadToDeg - arc.end * RadToDeg);
        } else {
            path.lineTo(b.x, b.y);
        }
    }
    return path;
}

KEntityPtr KEntityPolyline::translated(double dx, double dy) const
{
    QList<KPolylineVertex> list = m_vertices;
    for (KPolylineVertex &v : list) {
        v.x += dx;
        v.y += dy;
    }
    return fromVertices(list);
}

KEntityPtr KEntityPolyline::clone() const
{
    return fromVertices(m_vertices);
}

KEntityPtr KEntityPolyline::reversed() const
{
    QList<KPolylineVertex> list;
    for (int i = m_vertices.size() - 1; i >= 0; --i)
        list.append(m_vertices.at(i));
    // A segment's bulge must move to its other end, which now comes first, and change sign because
    // the arc is run backwards. Bulges 0.5, 1, 0 become -1, -0.5, 0.5, and no segment uses the
    // last. Going upwards reads each value before it is overwritten.
    for (int i = 1; i < list.size(); ++i)
        list[i - 1].bulge = -list.at(i).bulge;
    const KEntityPtr copy = fromVertices(list);
    copy->mirrorCraftPositions();
    return copy;
}

KEntityPtr KEntityPolyline::scaled(const QPointF &base, double sx, double sy) const
{
    const QTransform t = transformAbout(QTransform::fromScale(sx, sy), base);
    bool hasArcs = false;
    // Bulges under 1e-6 count as straight here, so they alone do not force the chain to be
    // flattened.
    for (const KPolylineVertex &v : m_vertices)
        hasArcs = hasArcs || std::fabs(v.bulge) >= 1e-6;
    const double r = sy / sx;
    QList<KPolylineVertex> list;
    // Circles stay circles only if both factors have the same size. Factors 2 and -2 give r = -1,
    // so the arcs are kept with negated bulges; 2 and 3 give r = 1.5, and a chain with arcs is
    // flattened to lines.
    if (std::fabs(std::fabs(r) - 1) < 1e-6 || !hasArcs) {
        // A mirror reverses the turning sense; mirroring in both axes keeps it.
        for (const KPolylineVertex &v : m_vertices) {
            const QPointF p = t.map(QPointF(v.x, v.y));
            list.append({p.x(), p.y(), r < 0 ? -v.bulge : v.bulge});
        }
    } else {
        // The tolerance applies before the scale, so a factor of 10 enlarges the deviation tenfold
        // as well.
        for (const QPointF &p : toPoints(0.001)) {
            const QPointF q = t.map(p);
            list.append({q.x(), q.y(), 0});
        }
    }
    return fromVertices(list);
}

KEntityPtr KEntityPolyline::rotated(const QPointF &base, double angleDeg) const
{
    const QTransform t = transformAbout(QTransform().rotate(angleDeg), base);
    // The bulges are carried over unchanged, since a turn alters neither the sweep nor the sense
    // of an arc.
    QList<KPolylineVertex> list = m_vertices;
    for (KPolylineVertex &v : list) {
        const QPointF p = t.map(QPointF(v.x, v.y));
        v.x = p.x();
        v.y = p.y();
    }
    return fromVertices(list);
}

KEntityPtr KEntityPolyline::sheared(const QPointF &base, double shx, double shy) const
{
    const QTransform t = transformAbout(QTransform().shear(shx, shy), base);
    // A sheared circle is no longer a circle and no bulge can describe it, so the outline becomes
    // a spline.
    return withAttributes(KEntityPtr(new KEntitySpline(t.map(toPainterPath()))));
}

std::vector<QPointF> KEntityPolyline::toPoints(double tolerance) const
{
    std::vector<QPointF> out;
    if (m_vertices.isEmpty())
        return out;
    out.emplace_back(m_vertices.first().x, m_vertices.first().y);
    for (int i = 1; i < m_vertices.size(); ++i) {
        const KPolylineVertex &a = m_vertices.at(i - 1);
        const KPolylineVertex &b = m_vertices.at(i);
        if (a.bulge != 0) {
            const BulgeArc arc = bulgeArc(a, b);
            const QPolygonF poly = arcToPolygon(arc.cx, arc.cy, arc.r, arc.start, arc.end, tolerance);
            // The arc's first point is skipped because the previous segment has already put it in
            // the list; the polygon must therefore hold at least one point.
            out.insert(out.end(), poly.begin() + 1, poly.end());
        } else {
            out.emplace_back(b.x, b.y);
        }
    }
    return out;
}

QPointF KEntityPolyline::nearestPoint(const QPointF &q) const
{
    // This stays the result when there are fewer than two vertices, as there is no segment to
    // measure.
    QPointF best = noNearestPoint();
    float bestDistance = INFINITY;
    for (int i = 1; i < m_vertices.size(); ++i) {
        const KPolylineVertex &a = m_vertices.at(i - 1);
        const KPolylineVertex &b = m_vertices.at(i);
        QPointF candidate;
        if (a.bulge != 0) {
            const BulgeArc arc = bulgeArc(a, b);
            candidate = nearestPointOnArc(arc.cx, arc.cy, arc.r, arc.start, arc.end, q);
        } else {
            candidate = nearestPointOnLine(a.x, a.y, b.x, b.y, q);
        }
        const float d = QVector2D(candidate - q).lengthSquared();
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}

QList<double> KEntityPolyline::params() const
{
    QList<double> out;
    for (const KPolylineVertex &v : m_vertices)
        out << v.x << v.y << v.bulge;
    return out;
}

QList<QPointF> KEntityPolyline::innerVertices() const
{
    QList<QPointF> out;
    // Leaves out both ends, so a closed chain does not report its shared vertex, and two vertices
    // or fewer give nothing.
    for (int i = 1; i + 1 < m_vertices.size(); ++i)
        out.append(QPointF(m_vertices.at(i).x, m_vertices.at(i).y));
    return out;
}

QList<KPolylineVertex> verticesAlong(const std::vector<KCutSegment> &segments)
{
    QList<KPolylineVertex> vertices;
    if (segments.empty())
        return vertices;
    vertices.reserve(int(segments.size()) + 1);
    for (const KCutSegment &s : segments) {
        const QPointF p = s.startPoint();
        // A half circle has sweep pi and bulge tan(pi / 4) = 1. Only start points are read here,
        // so the segments must join end to end; a gap would be swallowed by the segment before it.
        vertices.append({p.x(), p.y(), s.isArc() ? std::tan(s.sweep / 4) : 0.0});
    }
    const QPointF last = segments.back().endPoint();
    vertices.append({last.x(), last.y(), 0.0});
    return vertices;
}
