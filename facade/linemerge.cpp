#include "linemerge.h"

#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "facade/straightcubics.h"

#include <QLineF>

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

// The candidate that continues a chain at point, closer than tol: forward, a
// piece whose start meets it runs as it is and one whose end meets it runs
// reversed; backward the other way round. Index -1 when none meets it.
struct Join
{
    int index = -1;
    KEntityPtr piece;
};

Join nearestJoin(const KEntityList &candidates, const QPointF &point, double tol, bool forward)
{
    int best = -1;
    bool reverse = false;
    double bestDistance = tol;
    for (int i = 0; i < candidates.size(); ++i) {
        const KEntityPtr &c = candidates[i];
        const double own = distance(point, forward ? c->startPoint() : c->endPoint());
        if (own < bestDistance) {
            bestDistance = own;
            best = i;
            reverse = false;
        }
        const double other = distance(point, forward ? c->endPoint() : c->startPoint());
        if (other < bestDistance) {
            bestDistance = other;
            best = i;
            reverse = true;
        }
    }
    if (best < 0)
        return {};
    return {best, reverse ? candidates[best]->reversed() : candidates[best]};
}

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

KLineMerge mergeConnectedLines(const KEntityList &selection, const KLineMergeTolerances &tol)
{
    KLineMerge merge;
    KEntityList candidates;
    for (const KEntityPtr &e : selection)
        (isCandidate(e) ? candidates : merge.after).append(e);
    if (candidates.size() < 2) {
        merge.after = selection;
        return merge;
    }

    QList<KEntityList> chains;
    while (candidates.size() >= 2) {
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
            candidates.removeAt(j.index);
        };
        while (!candidates.isEmpty()) {
            const Join ahead = nearestJoin(candidates, end, tol.join, true);
            if (ahead.index >= 0) {
                join(ahead, true);
                end = ahead.piece->endPoint();
                continue;
            }
            const Join behind = nearestJoin(candidates, start, tol.join, false);
            if (behind.index < 0)
                break;
            join(behind, false);
            start = behind.piece->startPoint();
        }
        if (!backward.isEmpty() || !forward.isEmpty())
            chains.append(backward + forward);
    }
    merge.after += candidates; // the one piece left over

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
