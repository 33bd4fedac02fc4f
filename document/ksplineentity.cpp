/*
 * Wraps a painter path as an entity. Copies and transforms go through make, so the constructor
 * derives the flags and the box again from the new path. Flattening covers the first subpath,
 * whereas the nearest-point search and the parameters walk the elements of the whole path.
 */
#include "document/ksplineentity.h"

#include "document/conicmap.h"
#include "geometry/nearest.h"

#include <QVector2D>

#include <cmath>

KEntitySpline::KEntitySpline(const QPainterPath &path)
    : m_path(path)
{
    const int n = m_path.elementCount();
    if (n == 0)
        return;
    // QPointF's equality is the fuzzy one.
    setFlag(Closed, m_path.currentPosition() == QPointF(m_path.elementAt(0)));
    double s = 0;
    for (int i = 1; i < n; ++i) {
        const QPainterPath::Element a = m_path.elementAt(i - 1);
        const QPainterPath::Element b = m_path.elementAt(i);
        // Control points count as if they were corners, so the sum gives the turning sense of the
        // control polygon, not the exact area under the curves.
        s += (a.y + b.y) * (b.x - a.x);
    }
    setFlag(Clockwise, s > 0);
    const QRectF box = m_path.boundingRect();
    xmin = box.left();
    ymin = box.top();
    xmax = box.right();
    ymax = box.bottom();
}

KEntityPtr KEntitySpline::make(const QPainterPath &path) const
{
    return withAttributes(KEntityPtr(new KEntitySpline(path)));
}

KEntityPtr KEntitySpline::translated(double dx, double dy) const
{
    return make(m_path.translated(dx, dy));
}

KEntityPtr KEntitySpline::clone() const
{
    return make(m_path);
}

KEntityPtr KEntitySpline::reversed() const
{
    const KEntityPtr copy = make(m_path.toReversed());
    copy->mirrorCraftPositions();
    return copy;
}

std::vector<QPointF> KEntitySpline::toPoints(double tolerance) const
{
    // Written as a negation so that a NaN tolerance is turned away along with 0 and negative ones,
    // before the division below.
    if (m_path.elementCount() == 0 || !(tolerance > 0))
        return {};
    // Qt flattens at a fixed threshold; scaling first makes it the tolerance.
    const QList<QPolygonF> polygons =
        m_path.toSubpathPolygons(QTransform::fromScale(0.25 / tolerance, 0.25 / tolerance));
    std::vector<QPointF> out;
    if (polygons.isEmpty())
        return out;
    for (const QPointF &p : polygons.first())
        out.push_back(p * (4 * tolerance));
    return out;
}

QPointF KEntitySpline::nearestPoint(const QPointF &q) const
{
    QPointF best = noNearestPoint();
    float bestDistance = INFINITY;
    const auto consider = [&](const QPointF &candidate) {
        const float d = QVector2D(candidate - q).lengthSquared();
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    };
    const int n = m_path.elementCount();
    for (int i = 1; i < n; ++i) {
        // A move element matches neither branch, so the jump between two subpaths is never taken
        // for a segment.
        const QPainterPath::Element e = m_path.elementAt(i);
        if (e.isLineTo()) {
            const QPointF a = m_path.elementAt(i - 1);
            consider(nearestPointOnLine(a.x(), a.y(), e.x, e.y, q));
        } else if (e.isCurveTo() && i + 2 < n) {
            const CubicPoints cubic {QPointF(m_path.elementAt(i - 1)), QPointF(e),
                                     QPointF(m_path.elementAt(i + 1)), QPointF(m_path.elementAt(i + 2))};
            consider(nearestPointOnCubic(cubic, q));
            // A cubic takes three elements, its two control points and its end; skipping the last
            // two lets the next segment start from that end.
            i += 2;
        }
    }
    return best;
}

QList<double> KEntitySpline::params() const
{
    QList<double> out;
    for (int i = 0; i < m_path.elementCount(); ++i) {
        const QPainterPath::Element e = m_path.elementAt(i);
        out << double(e.type) << e.x << e.y;
    }
    return out;
}
