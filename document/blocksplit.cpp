/*
 * Cuts one piece at a block's rectangle into polylines for the block and polylines for the rest.
 * splitPieceAtBlock settles the simple cases by bounding box, then flattens the piece and has its
 * points classified: 0 is outside, 1 a crossing, anything else inside. adjustMarginClasses may
 * rewrite these classes, and cutIntoRuns builds the polylines from them, so the correction has to
 * come before the cutting.
 */
#include "document/blocksplit.h"

#include "document/gridpartition.h"
#include "document/kpolylineentity.h"

#include <QLineF>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Slack = 0.001; // mm

QPointF at(const ClippedPoint &p)
{
    return QPointF(p.x, p.y);
}

KEntityPtr polylineFromRun(const QList<QPointF> &run, int layer)
{
    QList<KPolylineVertex> vertices;
    for (const QPointF &p : run)
        vertices.append({p.x(), p.y(), 0});
    KEntityPtr e(new KEntityPolyline(vertices));
    e->setLayer(unsigned(layer));
    return e;
}

// Cuts the classified points into runs at every crossing (class 1); a run
// belongs to the side of its own points, and a run of crossings only (the
// piece running along the edge, or through the block in one segment) is
// inside. Inside runs reach on by the overlap past each crossing end that
// has an outside neighbour.
void cutIntoRuns(const QVector<ClippedPoint> &c, bool closed, double overlap, int layer, KEntityList &inside,
                 KEntityList &outside)
{
    const int m = c.size();
    // On a closed piece the last point repeats the first, so the neighbours across the seam skip
    // the repeat: with m = 5, the point before 0 is 3 and the point after 4 is 1. -1 means no
    // neighbour.
    const auto previousOf = [&](int i) { return i > 0 ? i - 1 : (closed && m > 2 ? m - 2 : -1); };
    const auto nextOf = [&](int i) { return i + 1 < m ? i + 1 : (closed && m > 2 ? 1 : -1); };
    const auto emitRun = [&](int from, int to) {
        int side = -1;
        for (int i = from; i <= to && side < 0; ++i) {
            if (c[i].cls != 1)
                side = c[i].cls;
        }
        const bool in = side != 0;
        QList<QPointF> run;
        for (int i = from; i <= to; ++i)
            run.append(at(c[i]));
        if (in) {
            // Only a neighbour of class 0 earns the overlap; next to another crossing or an inside
            // point the run ends at its crossing. pointToward stops at that neighbour, so the
            // extension stays on the piece's own segment.
            const int before = previousOf(from);
            if (c[from].cls == 1 && before >= 0 && c[before].cls == 0)
                run.prepend(pointToward(at(c[from]), at(c[before]), overlap));
            const int after = nextOf(to);
            if (c[to].cls == 1 && after >= 0 && c[after].cls == 0)
                run.append(pointToward(at(c[to]), at(c[after]), overlap));
        }
        if (run.size() >= 2)
            (in ? inside : outside).append(polylineFromRun(run, layer));
    };
    int start = 0;
    for (int k = 1; k < m; ++k) {
        // A crossing ends one run and starts the next, so both share the point: classes 1 2 1 0 1
        // give runs 0..2 (inside) and 2..4 (outside).
        if (c[k].cls == 1) {
            emitRun(start, k);
            start = k;
        }
    }
    if (start < m - 1)
        emitRun(start, m - 1);
}

} // namespace

bool boxContains(const QRectF &outer, const QRectF &inner)
{
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top() &&
        inner.bottom() <= outer.bottom();
}

bool boxesOverlap(const QRectF &a, const QRectF &b)
{
    return b.left() < a.right() && b.right() > a.left() && b.top() < a.bottom() && b.bottom() > a.top();
}

QPointF pointToward(const QPointF &a, const QPointF &b, double d)
{
    const double len = QLineF(a, b).length();
    // Also catches coinciding points, which would otherwise divide by zero below.
    if (len <= d)
        return b;
    QPointF p = a + (b - a) * (d / len);
    if (std::fabs(p.x()) < 0.001)
        p.setX(0);
    if (std::fabs(p.y()) < 0.001)
        p.setY(0);
    return p;
}

void adjustMarginClasses(const QRectF &block, QVector<ClippedPoint> &points, double marginX, double marginY)
{
    const int m = points.size();
    if (m < 3)
        return;
    const auto same = [](const ClippedPoint &a, const ClippedPoint &b) {
        return QLineF(a.x, a.y, b.x, b.y).length() < Slack;
    };
    if (same(points.first(), points.last()) && points.first().cls == points.last().cls) {
        // A closed piece is walked from a crossing.
        for (int r = 0; r < m && points.first().cls != 1; ++r) {
            // Dropping the first point and repeating the new first one keeps the ring closed: A B
            // C A becomes B C A B. The count r ends the walk when there is no crossing at all.
            points.removeFirst();
            points.append(points.first());
        }
    }
    const QRectF grown = block.adjusted(-marginX, -marginY, marginX, marginY);
    const QRectF loose = grown.adjusted(-Slack, -Slack, Slack, Slack);
    const double left = block.left(), right = block.right(), top = block.top(), bottom = block.bottom();
    int s = 0;
    QRectF box(points[0].x, points[0].y, 0, 0);
    const auto include = [&box](const ClippedPoint &p) {
        box.setLeft(std::min(box.left(), p.x));
        box.setRight(std::max(box.right(), p.x));
        box.setTop(std::min(box.top(), p.y));
        box.setBottom(std::max(box.bottom(), p.y));
    };
    // s is the last crossing that was kept as a boundary, and box bounds the points from there on.
    // When a stretch is reclassified, s and box stay as they are, so the next stretch is judged
    // together with it and the crossing between them is absorbed if both still fit.
    for (int i = 1; i < m; ++i) {
        include(points[i]);
        if (points[i].cls != 1)
            continue;
        const ClippedPoint &x = points[i];
        const bool wasInside = points[i - 1].cls != 0;
        if (wasInside) {
            // The size tests are strict, so a zero margin gives nothing away. With bottom = 100
            // and marginY = 2, a stretch that enters at (10, 100), rises to y = 99 and leaves at
            // (20, 100) has height 1 and becomes outside.
            const bool corner = box.width() < marginX && box.height() < marginY &&
                std::fabs(x.x - right) < Slack && std::fabs(x.y - bottom) < Slack;
            const bool alongBottom = box.top() >= bottom - marginY && box.top() <= bottom &&
                box.height() < marginY && x.y >= bottom - Slack && x.x >= left && x.x < right + marginX;
            const bool alongRight = box.left() >= right - marginX && box.left() <= right &&
                box.width() < marginX && x.x >= right - Slack && x.y > top - marginY && x.y <= bottom;
            if (corner || alongBottom || alongRight) {
                for (int k = s + 1; k < i; ++k)
                    points[k].cls = 0;
                continue;
            }
        } else if (boxContains(loose, box)) {
            for (int k = s + 1; k < i; ++k)
                points[k].cls = 2;
            continue;
        }
        s = i;
        box = QRectF(x.x, x.y, 0, 0);
    }
}

void splitPieceAtBlock(const SplitBlockSettings &settings, const KEntityPtr &piece, const QRectF &block,
                       double tolerance, KEntityList &inside, KEntityList &outside)
{
    const double grow = std::min(tolerance, settings.overlap / 2);
    QRectF box = piece->boundingRect();
    // A straight horizontal or vertical piece has a flat box, and boxesOverlap compares strictly;
    // without some thickness a line exactly on the top or left edge would be taken as not reaching
    // the block.
    if (box.height() < tolerance)
        box.adjust(0, -grow, 0, grow);
    if (box.width() < tolerance)
        box.adjust(-grow, 0, grow, 0);
    // A piece that fits whole is cloned, so it keeps its entity kind instead of becoming a
    // flattened polyline.
    if (boxContains(block, box)) {
        inside.append(piece->clone());
        return;
    }
    if (!boxesOverlap(block, box))
        return;

    const double mx = settings.tolerantX, my = settings.tolerantY;
    // Left and top always grow by the margin, right and bottom only if the piece ends within it.
    // With mx = 5 and the block's right at 100, a piece reaching 103 gets a limit of 105, one
    // reaching 110 keeps 100 and is cut.
    QRectF extended = block.adjusted(-mx, -my, 0, 0);
    if (box.right() - block.right() <= mx)
        extended.setRight(block.right() + mx);
    if (box.bottom() - block.bottom() <= my)
        extended.setBottom(block.bottom() + my);

    const std::vector<QPointF> raw = piece->toPoints(tolerance);
    const QPolygonF points(QVector<QPointF>(raw.begin(), raw.end()));
    QVector<ClippedPoint> classified;
    const int code = clipPolylineToRect(points, block, classified);
    if (code == 2) {
        inside.append(piece->clone());
        return;
    }
    if (code != 1)
        return;
    QVector<ClippedPoint> inExtended;
    const int extendedCode = clipPolylineToRect(points, extended, inExtended);
    if (extendedCode == 2) {
        inside.append(piece->clone());
        return;
    }
    if (mx > 0 || my > 0)
        adjustMarginClasses(block, classified, mx, my);
    const bool closed =
        classified.size() > 2 && QLineF(at(classified.first()), at(classified.last())).length() < Slack;
    cutIntoRuns(classified, closed, settings.overlap, piece->layer(), inside, outside);
}
