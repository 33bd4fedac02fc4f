/*
 * Passes on what cannot be chained, puts both ends of the other pieces into an R-tree and grows
 * one MergeChain from it. A round tries the nearest end at the chain's tail, then at its head; a
 * hit leaves the tree and is spliced on, turned round if needed. When neither end finds a piece,
 * the chain is emitted as a polyline and restarted from a piece still in the tree. Each round
 * takes one piece out, so a piece is used once and the loop ends.
 */
#include "document/polylinemerge.h"

#include "document/karcentity.h"
#include "document/kentitytree.h"
#include "document/kpolylineentity.h"

#include <cfloat>
#include <cmath>
#include <iterator>

namespace bgi = boost::geometry::index;

namespace {

// An end of piece number value / 2: its start when even, its end when odd.
using EndEntry = std::pair<KTreePoint, int>;
using EndTree = bgi::rtree<EndEntry, bgi::rstar<16, 4>>;

struct MergePiece
{
    KEntityPtr entity;
    QPointF start;
    QPointF end;
};

// The ends of a piece's geometry; leads play no part.
MergePiece pieceOf(const KEntityPtr &e)
{
    MergePiece p {e, {}, {}};
    const QList<double> g = e->params();
    if (e->type() == KEntity::LineType && g.size() >= 4) {
        p.start = QPointF(g[0], g[1]);
        p.end = QPointF(g[2], g[3]);
    } else if (e->type() == KEntity::ArcType && g.size() >= 5) {
        // The parameters are centre, radius and two angles: centre (0,0), radius 5 and angles 0
        // and pi/2 give the ends (5,0) and (0,5).
        p.start = QPointF(g[0] + g[2] * std::cos(g[3]), g[1] + g[2] * std::sin(g[3]));
        p.end = QPointF(g[0] + g[2] * std::cos(g[4]), g[1] + g[2] * std::sin(g[4]));
    } else if (e->type() == KEntity::PolylineType) {
        const QList<KPolylineVertex> v = static_cast<const KEntityPolyline &>(*e).vertices();
        if (!v.isEmpty()) {
            p.start = QPointF(v.first().x, v.first().y);
            p.end = QPointF(v.last().x, v.last().y);
        }
    }
    return p;
}

// The join distance, as the single-precision length of the difference.
float joinDistance(const QPointF &a, const QPointF &b)
{
    // Subtracting in double before narrowing keeps a small gap between large coordinates from
    // being lost to float rounding.
    const float dx = float(a.x() - b.x()), dy = float(a.y() - b.y());
    return std::sqrt(dx * dx + dy * dy);
}

// The vertices of the chain being grown, with its two outer ends. A vertex's bulge belongs to the
// segment leaving it, so append and prepend have to put a line's or arc's bulge on the vertex
// where that piece starts.
class MergeChain
{
public:
    bool isEmpty() const { return m_vertices.isEmpty(); }

    void seed(const MergePiece &p)
    {
        m_origin = p.entity;
        m_head = p.start;
        m_tail = p.end;
        m_vertices = verticesOf(p);
    }
    // p runs from the chain's tail on.
    void append(const MergePiece &p)
    {
        m_tail = p.end;
        if (p.entity->type() == KEntity::PolylineType) {
            // The old last vertex gives way to p's first one, which carries the bulge of p's first
            // segment.
            m_vertices.removeLast();
            m_vertices += verticesOf(p);
        } else {
            m_vertices.last().bulge = bulgeOf(p);
            m_vertices.append({m_tail.x(), m_tail.y(), 0});
        }
    }
    // p runs into the chain's head.
    void prepend(const MergePiece &p)
    {
        m_head = p.start;
        if (p.entity->type() == KEntity::PolylineType) {
            QList<KPolylineVertex> front = verticesOf(p);
            // p's last vertex goes, as the chain's first one already stands there with its own
            // bulge.
            front.removeLast();
            m_vertices = front + m_vertices;
        } else {
            m_vertices.prepend({m_head.x(), m_head.y(), bulgeOf(p)});
        }
    }
    KEntityPtr take(int order)
    {
        const KEntityPtr polyline(new KEntityPolyline(m_vertices));
        // The copy comes first so that the layer, lead and order set after it win.
        m_origin->copyAttributesTo(polyline);
        polyline->setLayer(unsigned(m_origin->layer()));
        polyline->setLead(false);
        polyline->cutOrder = order;
        // Only the vertices are cleared, which is what isEmpty() tests; head and tail keep their
        // old values until the next seed().
        m_vertices.clear();
        return polyline;
    }
    QPointF head() const { return m_head; }
    QPointF tail() const { return m_tail; }

private:
    static double bulgeOf(const MergePiece &p)
    {
        return p.entity->type() == KEntity::ArcType ? static_cast<const KEntityArc &>(*p.entity).bulge() : 0;
    }
    static QList<KPolylineVertex> verticesOf(const MergePiece &p)
    {
        if (p.entity->type() == KEntity::PolylineType)
            return static_cast<const KEntityPolyline &>(*p.entity).vertices();
        return {{p.start.x(), p.start.y(), bulgeOf(p)}, {p.end.x(), p.end.y(), 0}};
    }

    KEntityPtr m_origin;
    QList<KPolylineVertex> m_vertices;
    QPointF m_head {DBL_MAX, DBL_MAX};
    QPointF m_tail {DBL_MAX, DBL_MAX};
};

} // namespace

KEntityList mergePieces(const KEntityList &pieces, double joinTol, int firstNewOrder)
{
    KEntityList result;
    std::vector<MergePiece> open;
    std::vector<EndEntry> ends;
    for (const KEntityPtr &e : pieces) {
        const bool mergeable = e->type() == KEntity::LineType || e->type() == KEntity::ArcType
            || (e->type() == KEntity::PolylineType && static_cast<const KEntityPolyline &>(*e).vertices().size() >= 2);
        if (!mergeable || e->isClosed()) {
            result.append(e);
            continue;
        }
        const MergePiece p = pieceOf(e);
        const int i = int(open.size());
        open.push_back(p);
        ends.emplace_back(KTreePoint(p.start.x(), p.start.y()), 2 * i);
        ends.emplace_back(KTreePoint(p.end.x(), p.end.y()), 2 * i + 1);
    }
    EndTree index(ends.begin(), ends.end());
    const auto takeOut = [&](int piece) {
        // Both ends must go, or the piece could be found again through the other one. The entries
        // are rebuilt from the same values because remove() looks for an equal entry.
        const MergePiece &p = open[std::size_t(piece)];
        index.remove(EndEntry(KTreePoint(p.start.x(), p.start.y()), 2 * piece));
        index.remove(EndEntry(KTreePoint(p.end.x(), p.end.y()), 2 * piece + 1));
    };
    // The piece whose end lies nearest to q within the join distance, or -1.
    const auto nearestTo = [&](const QPointF &q, QPointF &at) {
        std::vector<EndEntry> found;
        index.query(bgi::nearest(KTreePoint(q.x(), q.y()), 1), std::back_inserter(found));
        if (found.empty())
            return -1;
        // Tells the caller which end was hit, and so whether the piece has to be reversed.
        at = QPointF(found.front().first.x(), found.front().first.y());
        return double(joinDistance(at, q)) < joinTol ? found.front().second / 2 : -1;
    };

    MergeChain chain;
    int order = firstNewOrder;
    while (!index.empty()) {
        QPointF at;
        int piece = nearestTo(chain.tail(), at);
        if (piece >= 0) {
            takeOut(piece);
            const MergePiece &p = open[std::size_t(piece)];
            // QPointF compares fuzzily: relative to 1e-12, absolute next to zero.
            chain.append(at == p.start ? p : pieceOf(p.entity->reversed()));
            continue;
        }
        piece = nearestTo(chain.head(), at);
        if (piece >= 0) {
            takeOut(piece);
            const MergePiece &p = open[std::size_t(piece)];
            chain.prepend(at == p.end ? p : pieceOf(p.entity->reversed()));
            continue;
        }
        if (!chain.isEmpty())
            result.append(chain.take(order++));
        // begin() follows the tree's order, not that of pieces, so the piece that lends a chain
        // its attributes and direction need not be the first one left in the input.
        const int first = index.begin()->second / 2;
        takeOut(first);
        chain.seed(open[std::size_t(first)]);
    }
    // The loop stops as soon as the tree is empty, with the last chain not yet emitted.
    if (!chain.isEmpty())
        result.append(chain.take(order++));
    return result;
}
