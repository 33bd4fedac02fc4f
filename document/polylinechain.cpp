/*
 * Grows one open polyline at a time at the front of a work list. A round looks for a piece at the
 * front piece's start and another at its end, splices them on and puts the result back in front to
 * grow again; a front piece with no neighbour goes to the output. Every round leaves the list at
 * least one piece shorter, so the loop ends.
 */
#include "document/polylinechain.h"

#include "document/kpolylineentity.h"

#include <QLineF>

namespace {

struct Piece
{
    KEntityPtr entity;
    QList<KPolylineVertex> vertices;
    QPointF start;
    QPointF end;
};

Piece makePiece(const KEntityPtr &entity)
{
    Piece p;
    p.entity = entity;
    p.vertices = static_cast<const KEntityPolyline *>(entity.data())->vertices();
    // Needs at least one vertex; the caller lets no empty polyline through.
    p.start = QPointF(p.vertices.first().x, p.vertices.first().y);
    p.end = QPointF(p.vertices.last().x, p.vertices.last().y);
    return p;
}

QList<KPolylineVertex> reversedVertices(const Piece &p)
{
    return static_cast<const KEntityPolyline *>(p.entity->reversed().data())->vertices();
}

// The nearest piece other than the first whose chosen end lies strictly
// within tolerance of q; -1 when none. Ties keep the earlier piece.
int nearest(const QList<Piece> &work, const QPointF &q, bool atStart, double tolerance, int skip = -1)
{
    int best = -1;
    double bestDistance = tolerance;
    // Piece 0 is the growing chain itself, so its own two ends are never matched with each other.
    for (int i = 1; i < work.size(); ++i) {
        if (i == skip)
            continue;
        const double d = QLineF(q, atStart ? work[i].start : work[i].end).length();
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

} // namespace

void chainPolylines(KEntityList &list, double tolerance)
{
    KEntityList out;
    QList<Piece> work;
    for (const KEntityPtr &e : list) {
        const bool open = e && e->type() == KEntity::PolylineType && !e->isClosed() &&
            !static_cast<const KEntityPolyline *>(e.data())->vertices().isEmpty();
        if (open)
            work.append(makePiece(e));
        else
            out.append(e);
    }
    while (!work.isEmpty()) {
        if (work.size() == 1) {
            out.append(work.takeFirst().entity);
            break;
        }
        const Piece &c = work.first();
        QList<KPolylineVertex> joined = c.vertices;
        int usedAtStart = -1;
        int usedAtEnd = -1;
        // At c's start: a piece starting there runs in backwards, one ending there forwards.
        const int ss = nearest(work, c.start, true, tolerance);
        const int es = nearest(work, c.start, false, tolerance);
        if (ss >= 0) {
            // With c from (0,0) to (10,0) and a piece from (0,0) to (0,5), joined becomes (0,5),
            // (0,0), (10,0).
            QList<KPolylineVertex> front = reversedVertices(work[ss]);
            // The shared point is kept once, as the vertex of the piece that follows, since that
            // vertex carries the bulge of the segment leaving it.
            front.removeLast();
            joined = front + joined;
            usedAtStart = ss;
        } else if (es >= 0) {
            QList<KPolylineVertex> front = work[es].vertices;
            front.removeLast();
            joined = front + joined;
            usedAtStart = es;
        }
        // Skipping usedAtStart keeps one piece from being spliced on at both ends.
        const int se = nearest(work, c.end, true, tolerance, usedAtStart);
        const int ee = nearest(work, c.end, false, tolerance, usedAtStart);
        if (se >= 0) {
            joined.removeLast();
            joined += work[se].vertices;
            usedAtEnd = se;
        } else if (ee >= 0) {
            joined.removeLast();
            joined += reversedVertices(work[ee]);
            usedAtEnd = ee;
        }
        if (usedAtStart < 0 && usedAtEnd < 0) {
            out.append(work.takeFirst().entity);
            continue;
        }
        // c refers into work, so its layer is read before the removals. These go from the higher
        // index down so that the lower one stays valid.
        const int layer = c.entity->layer();
        for (int i : {std::max(usedAtStart, usedAtEnd), std::min(usedAtStart, usedAtEnd)}) {
            if (i >= 0)
                work.removeAt(i);
        }
        work.removeFirst();
        KEntityPtr grown(new KEntityPolyline(joined));
        grown->setLayer(unsigned(layer));
        work.prepend(makePiece(grown));
    }
    list = out;
}
