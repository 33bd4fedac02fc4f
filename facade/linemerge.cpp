#include "linemerge.h"

#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "facade/straightcubics.h"

#include <QHash>
#include <QLineF>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool isCandidate(const KEntityPtr &e)
{
    switch (e->type()) {
    case KEntity::LineType:
    case KEntity::PolylineType:
    case KEntity::SplineType:
        return true;
    case KEntity::ArcType:
        return !e->isClosed();
    default:
        return false;
    }
}

double distance(const QPointF &a, const QPointF &b)
{
    return QLineF(a, b).length();
}

struct Join
{
    int index = -1; // among the candidates; -1 when none meets the point
    KEntityPtr piece; // the candidate, or its reversed copy
};

// The pieces that may still join, in selection order, with their ends.
class Candidates
{
public:
    Candidates(const KEntityList &pieces, double tol, KLineSearch search)
        : m_pieces(pieces)
        , m_alive(size_t(pieces.size()), 1)
        , m_remaining(pieces.size())
        , m_tol(tol)
        , m_indexed(search == KLineSearch::Indexed)
    {
        for (const KEntityPtr &p : pieces) {
            m_start.push_back(p->startPoint());
            m_end.push_back(p->endPoint());
        }
        if (!m_indexed || !(tol > 0))
            return;
        for (int i = 0; i < pieces.size(); ++i) {
            addToCell(m_start[size_t(i)], i);
            addToCell(m_end[size_t(i)], i);
        }
    }

    int remaining() const { return m_remaining; }

    KEntityPtr takeFirst()
    {
        while (!m_alive[size_t(m_first)])
            ++m_first;
        take(m_first);
        return m_pieces[m_first];
    }

    void take(int i)
    {
        m_alive[size_t(i)] = 0;
        --m_remaining;
    }

    KEntityList left() const
    {
        KEntityList out;
        for (int i = 0; i < m_pieces.size(); ++i)
            if (m_alive[size_t(i)])
                out.append(m_pieces[i]);
        return out;
    }

    // The candidate that continues a chain at point, closer than tol: forward,
    // a piece whose start meets it runs as it is and one whose end meets it
    // runs reversed; backward the other way round. The nearest end wins; at
    // equal distance a piece's own direction and then an earlier piece win.
    Join nearest(const QPointF &point, bool forward) const
    {
        int best = -1;
        bool reverse = false;
        double bestDistance = m_tol;
        for (int i : near(point)) {
            const double own = distance(point, forward ? m_start[size_t(i)] : m_end[size_t(i)]);
            if (own < bestDistance) {
                bestDistance = own;
                best = i;
                reverse = false;
            }
            const double other = distance(point, forward ? m_end[size_t(i)] : m_start[size_t(i)]);
            if (other < bestDistance) {
                bestDistance = other;
                best = i;
                reverse = true;
            }
        }
        if (best < 0)
            return {};
        return {best, reverse ? m_pieces[best]->reversed() : m_pieces[best]};
    }

private:
    using Cell = QPair<qint64, qint64>;

    // Cells as wide as tol: an end closer than tol to a point lies in the
    // point's cell or in one of its eight neighbours.
    Cell cellOf(const QPointF &p) const
    {
        auto index = [this](double v) { return qint64(std::clamp(std::floor(v / m_tol), -4e18, 4e18)); };
        return {index(p.x()), index(p.y())};
    }

    void addToCell(const QPointF &p, int i)
    {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return; // never closer than tol to anything
        std::vector<int> &cell = m_cells[cellOf(p)];
        if (cell.empty() || cell.back() != i)
            cell.push_back(i);
    }

    // The live candidates that may lie closer than tol, in selection order,
    // so that both searches meet the ties in the same order.
    std::vector<int> near(const QPointF &point) const
    {
        std::vector<int> out;
        if (!m_indexed) {
            for (int i = 0; i < m_pieces.size(); ++i)
                if (m_alive[size_t(i)])
                    out.push_back(i);
            return out;
        }
        if (!(m_tol > 0) || !std::isfinite(point.x()) || !std::isfinite(point.y()))
            return out;
        const Cell centre = cellOf(point);
        for (qint64 dx = -1; dx <= 1; ++dx)
            for (qint64 dy = -1; dy <= 1; ++dy) {
                const auto it = m_cells.constFind(Cell(centre.first + dx, centre.second + dy));
                if (it == m_cells.constEnd())
                    continue;
                for (int i : *it)
                    if (m_alive[size_t(i)])
                        out.push_back(i);
            }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    KEntityList m_pieces;
    std::vector<QPointF> m_start, m_end; // mm, each piece's own ends
    std::vector<char> m_alive;
    int m_first = 0; // no live piece before it
    int m_remaining;
    double m_tol; // mm
    bool m_indexed;
    QHash<Cell, std::vector<int>> m_cells;
};

std::vector<QPointF> polylinePoints(const KEntityList &chain, const KLineMergeTolerances &tol)
{
    std::vector<QPointF> points;
    for (const KEntityPtr &piece : chain) {
        switch (piece->type()) {
        case KEntity::LineType:
            points.push_back(piece->startPoint());
            points.push_back(piece->endPoint());
            break;
        case KEntity::PolylineType: {
            points.push_back(piece->startPoint());
            for (const KCutSegment &s : piece->cutPathWithTolerance(tol.polyline).segments)
                points.push_back(s.endPoint());
            break;
        }
        default: {
            const std::vector<QPointF> arc = piece->toPoints(tol.arc);
            points.insert(points.end(), arc.begin(), arc.end());
        }
        }
    }
    return points;
}

// The new entity of a chain; null when its pieces give no curve.
KEntityPtr mergedEntity(const KEntityList &chain, const KLineMergeTolerances &tol)
{
    bool hasSpline = false;
    for (const KEntityPtr &piece : chain)
        hasSpline = hasSpline || piece->type() == KEntity::SplineType;
    if (hasSpline) {
        std::vector<QPointF> points;
        for (const KEntityPtr &piece : chain) {
            const std::vector<QPointF> p = piece->toPoints(tol.polyline);
            points.insert(points.end(), p.begin(), p.end());
        }
        const QPainterPath path = straightCubicPath(points);
        return path.isEmpty() ? KEntityPtr() : KEntityPtr(new KEntitySpline(path));
    }
    QList<KPolylineVertex> vertices;
    for (const QPointF &p : polylinePoints(chain, tol))
        vertices.append(KPolylineVertex {p.x(), p.y(), 0});
    return vertices.size() < 2 ? KEntityPtr() : KEntityPtr(new KEntityPolyline(vertices));
}

} // namespace

KLineMerge mergeConnectedLines(const KEntityList &selection, const KLineMergeTolerances &tol,
                               KLineSearch search)
{
    KLineMerge merge;
    KEntityList pieces;
    for (const KEntityPtr &e : selection)
        (isCandidate(e) ? pieces : merge.after).append(e);
    if (pieces.size() < 2) {
        merge.after = selection;
        return merge;
    }

    Candidates candidates(pieces, tol.join, search);
    QList<KEntityList> chains;
    while (candidates.remaining() >= 2) {
        const KEntityPtr seed = candidates.takeFirst();
        merge.after.append(seed);
        QPointF start = seed->startPoint(), end = seed->endPoint();
        KEntityList backward, forward;
        auto join = [&](const Join &j, bool ahead) {
            if (backward.isEmpty() && forward.isEmpty()) {
                merge.after.removeLast(); // the seed goes into the chain
                (ahead ? forward : backward).append(seed);
            }
            if (ahead)
                forward.append(j.piece);
            else
                backward.prepend(j.piece);
            candidates.take(j.index);
        };
        while (candidates.remaining() > 0) {
            const Join ahead = candidates.nearest(end, true);
            if (ahead.index >= 0) {
                join(ahead, true);
                end = ahead.piece->endPoint();
                continue;
            }
            const Join behind = candidates.nearest(start, false);
            if (behind.index < 0)
                break;
            join(behind, false);
            start = behind.piece->startPoint();
        }
        if (!backward.isEmpty() || !forward.isEmpty())
            chains.append(backward + forward);
    }
    merge.after += candidates.left(); // the one piece left over

    for (const KEntityList &chain : chains) {
        const KEntityPtr merged = mergedEntity(chain, tol);
        if (merged) {
            merge.after.append(merged);
            ++merge.chains;
        } else {
            merge.after += chain; // pieces that give no curve stay as they were
        }
    }
    return merge;
}
