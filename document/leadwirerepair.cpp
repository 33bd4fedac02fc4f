/*
 * Finds lead pieces that run into contours and tries to free them. leadPieceClear is the one test
 * behind everything: the check collects the pieces that fail it, and the repair repeats it on
 * trial start points and on ever shorter leads. Contours to test against come from a spatial tree,
 * in which the cut order tells an entity's own contour from the others. Repairs are written back
 * as a start point or as craft values; the marks for leads that stay blocked are written
 * separately, by setInvLead.
 */
#include "document/leadwirerepair.h"

#include "document/craftmap.h"
#include "document/explode.h"
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "document/microjoints.h"

#include <boost/geometry/algorithms/intersection.hpp>
#include <boost/geometry/geometries/linestring.hpp>

#include <cfloat>
#include <cmath>

namespace bg = boost::geometry;

namespace {

using Chain = bg::model::linestring<KTreePoint>;

constexpr double PieceTolerance = 0.005; // mm
constexpr double OutlineTolerance = 0.05; // mm
constexpr double MinLeadLength = 1e-4; // mm
constexpr double MinCandidateLength = 0.001; // mm
// Marks a failed search, for start ratios as well as for lengths.
constexpr double NoLength = DBL_MAX;

template<typename Points> Chain chainOf(const Points &points)
{
    Chain chain;
    for (const QPointF &p : points)
        chain.push_back(KTreePoint(p.x(), p.y()));
    return chain;
}

// A chain of fewer than two points has no segment to cross, so it yields no crossings.
std::vector<KTreePoint> crossings(const Chain &a, const Chain &b)
{
    std::vector<KTreePoint> out;
    if (a.size() >= 2 && b.size() >= 2)
        bg::intersection(a, b, out);
    return out;
}

// The lead-out joins the path at its start; every other lead at its end.
bool joinsAtStart(const KLeadPiece &piece)
{
    // The lead-in is numbered -1, and numbers from 0 up are those of the manual joints in ratio
    // order; adjustLeadWire relies on this.
    return piece.index == -2;
}

QPointF joiningPoint(const KLeadPiece &piece)
{
    return joinsAtStart(piece) ? piece.segment.startPoint() : piece.segment.endPoint();
}

double boxArea(const KEntity &e)
{
    return (e.xmax - e.xmin) * (e.ymax - e.ymin);
}

// The piece with its joining end kept: a line from its midpoint (or to it),
// an arc scaled by one half about that end.
KCutSegment halved(const KCutSegment &s, bool joinAtStart)
{
    KCutSegment out = s;
    // Halving the radius and moving the centre halfway to the fixed end leaves that end in place
    // with its direction: centre (10, 0), radius 10 and end (20, 0) become centre (15, 0) and
    // radius 5. The angles stay the same.
    const QPointF fixed = joinAtStart ? s.startPoint() : s.endPoint();
    if (s.isArc()) {
        out.r = s.r * 0.5;
        out.cx = (s.cx + fixed.x()) * 0.5;
        out.cy = (s.cy + fixed.y()) * 0.5;
        return out;
    }
    const QPointF mid = (s.startPoint() + s.endPoint()) * 0.5;
    KCutSegment line = joinAtStart ? KCutSegment(s.startPoint(), mid) : KCutSegment(mid, s.endPoint());
    // The line is built anew, so its flags have to be carried over; the arc above keeps them
    // through the copy.
    line.flags = s.flags;
    line.flags2 = s.flags2;
    return line;
}

// Half the length (line) or radius (arc) at which the halved piece first
// clears; NoLength when it stays blocked down to 1e-4 mm.
double clearLeadLength(KLeadPiece piece, int owner, const KEntityTree &tree)
{
    // Tracks the size of the halved piece. A 4 mm line that is blocked at 2 and clear at 1 returns
    // 0.5, which leaves a margin beyond the first clear length.
    double m = piece.segment.isArc() ? piece.segment.r : piece.segment.length();
    for (;;) {
        piece.segment = halved(piece.segment, joinsAtStart(piece));
        m *= 0.5;
        if (m < MinLeadLength)
            return NoLength;
        if (leadPieceClear(piece, owner, tree))
            return m * 0.5;
    }
}

bool allClear(const KCutPath &path, int owner, const KEntityTree &tree)
{
    for (const KLeadPiece &piece : path.leadPieces())
        if (!leadPieceClear(piece, owner, tree))
            return false;
    return true;
}

// The first segment midpoint (ratio of the path length) at which every lead
// of the entity is clear; tried on a clone. NoLength when there is none.
double clearStartRatio(const KEntity &entity, const KEntityTree &tree)
{
    KCutPath path = entity.buildPath(OutlineTolerance);
    // A circle in one segment would offer a single midpoint. Cut into quarters in its own
    // direction, a full circle offers the ratios 0.125, 0.375, 0.625 and 0.875.
    if (entity.type() == KEntity::CircleType && path.segments.size() == 1) {
        const KCutSegment c = path.segments.front();
        const double quarter = c.sweep >= 0 ? M_PI / 2 : -M_PI / 2;
        path.segments.clear();
        for (int i = 0; i < 4; ++i)
            path.segments.push_back(KCutSegment(QPointF(c.cx, c.cy), c.r, c.arcStart + i * quarter, quarter));
    }
    const double total = path.length();
    if (total <= 0)
        return NoLength;
    const KEntityPtr trial = entity.clone();
    // The trial is tested under the original's number, so that the original's contour in the tree
    // counts as its own.
    const int owner = entity.cutOrder;
    double before = 0;
    for (const KCutSegment &s : path.segments) {
        const double len = s.length();
        if (len > MinCandidateLength) {
            const double ratio = (before + len / 2) / total;
            trial->setStartPoint(ratio);
            if (allClear(trial->cutPath(), owner, tree))
                return ratio;
        }
        // Segments too short to be candidates still count towards the distance, or later ratios
        // would be off.
        before += len;
    }
    return NoLength;
}

void storeLeadLength(KEntity &entity, const QString &key, double length)
{
    // Starts from the stored map so that the lead's other settings survive; just "l" is replaced.
    QVariantMap lead = entity.craftValue(key).toMap();
    lead.insert(QStringLiteral("l"), length);
    entity.setCraftValue(key, lead);
}

} // namespace

// The tree query narrows the search to entries whose boxes meet the lead's box; the polylines then
// decide. Other entities are judged by their compensated contour, and one crossing is enough to
// fail.
bool leadPieceClear(const KLeadPiece &piece, int ownerCutOrder, const KEntityTree &tree)
{
    const KEntityPtr lead = segmentToEntity(piece.segment);
    const Chain leadChain = chainOf(lead->toPoints(PieceTolerance));
    const QPointF join = joiningPoint(piece);
    for (const KTreeEntry &entry : queryIntersects(tree, entityTreeBox(*lead))) {
        const KEntity &other = *entry.second;
        const KPolylinePtr outline = cutPathToPolyline(other.compensatedPath(), PieceTolerance);
        if (other.cutOrder == ownerCutOrder) {
            // Its own contour: only a crossing away from where the lead joins counts.
            const double e = boxArea(*outline) > 1 ? 0.01 : 1e-4;
            const Chain own = chainOf(cutPathToPoints(outline->buildPath(OutlineTolerance), e));
            const Chain fine = chainOf(lead->toPoints(e));
            for (const KTreePoint &p : crossings(fine, own))
                if (std::hypot(p.x() - join.x(), p.y() - join.y()) > e)
                    return false;
        } else if (!crossings(leadChain, chainOf(outline->toPoints(PieceTolerance))).empty()) {
            return false;
        }
    }
    return true;
}

// Keeps the order of leadPieces, which adjustLeadWire depends on when it is given this list.
QVector<KLeadPiece> leadWireCollisions(KEntity &entity, const KEntityTree &tree)
{
    QVector<KLeadPiece> out;
    const int owner = entity.cutOrder;
    for (const KLeadPiece &piece : entity.cutPath().leadPieces())
        if (!leadPieceClear(piece, owner, tree))
            out.append(piece);
    return out;
}

// A start point that frees every lead ends the repair with the leads at their full length;
// shortening is the fallback when none is found. The colliding pieces must come with the lead-in
// first, the joints in ascending number and the lead-out last.
QVector<KLeadPiece> adjustLeadWire(KEntity &entity, bool moveStart, bool shorten,
                                   const QVector<KLeadPiece> &colliding, const KEntityTree &tree)
{
    if (moveStart) {
        const double ratio = clearStartRatio(entity, tree);
        if (ratio != NoLength) {
            entity.setStartPoint(ratio);
            return {};
        }
    }
    if (!shorten || colliding.isEmpty())
        return colliding;

    const int owner = entity.cutOrder;
    QVector<KLeadPiece> blocked;
    QVector<KLeadPiece> rest = colliding;
    // The lead-in first, the lead-out last; each either shortened or kept blocked.
    const auto shortenEnd = [&](const KLeadPiece &piece, const QString &key) {
        const double len = clearLeadLength(piece, owner, tree);
        if (len != NoLength)
            storeLeadLength(entity, key, len);
        else
            blocked.append(piece);
    };
    if (rest.first().index == -1)
        shortenEnd(rest.takeFirst(), CraftKey::LeadIn);
    // Taking the lead-in may have emptied the list, so it is tested again before last().
    if (!rest.isEmpty() && rest.last().index == -2)
        shortenEnd(rest.takeLast(), CraftKey::LeadOut);
    if (entity.hasCraft(CraftKey::ManualMicroJoints)) {
        ManualMicroJointMap joints = manualMicroJointsFrom(entity.craftValue(CraftKey::ManualMicroJoints));
        int next = 0; // the next remaining piece
        int i = 0; // the joint's number in ratio order
        // Walks the joints and the remaining pieces together: with pieces 1 and 3, joints 0 and 2
        // are passed over while next waits. A piece out of ascending order would hold up those
        // behind it.
        for (auto it = joints.begin(); it != joints.end() && next < rest.size(); ++it, ++i) {
            if (rest.at(next).index != i)
                continue;
            const double len = clearLeadLength(rest.at(next), owner, tree);
            if (len != NoLength) {
                it->leadLen = len;
                // Clears a mark left by an earlier repair that found this lead blocked.
                it->flags = quint8(it->flags & ~ManualMicroJoint::LeadBlocked);
            } else {
                it->flags = quint8(it->flags | ManualMicroJoint::LeadBlocked);
                blocked.append(rest.at(next));
            }
            ++next;
        }
        // The joints were edited in a local map, so they must be stored back to take effect.
        entity.setCraftValue(CraftKey::ManualMicroJoints, toVariant(joints));
    }
    entity.setFlag(KEntity::PathDirty, true);
    return blocked;
}

// The new list replaces the stored one, so pass all blocked pieces in one call.
void setInvLead(KEntity &entity, const QVector<KLeadPiece> &pieces)
{
    if (pieces.isEmpty()) {
        entity.removeCraftValue(CraftKey::InvertedLeads);
        return;
    }
    QVariantList numbers;
    for (const KLeadPiece &piece : pieces)
        numbers.append(piece.index);
    entity.setCraftValue(CraftKey::InvertedLeads, numbers);
}

KEntityTree leadWireTree()
{
    return KDocument::ins()->compensatedPathTree();
}

QVector<KLeadWireFinding> checkDrawingLeadWires()
{
    // One tree serves the whole run, so all primitives are tested against the same state of the
    // drawing.
    const KEntityTree tree = leadWireTree();
    QVector<KLeadWireFinding> out;
    for (const KEntityPtr &e : explodeEntities(KDocument::ins()->entities(), false, false)) {
        QVector<KLeadPiece> pieces = leadWireCollisions(*e, tree);
        if (pieces.isEmpty())
            setInvLead(*e, {});
        else
            out.append({e, pieces});
    }
    return out;
}
