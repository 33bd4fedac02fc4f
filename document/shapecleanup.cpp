/*
 * Cleanup steps over a list of entities, each returning a new list. Splitting and duplicate
 * removal first break polylines into segments, put the candidates into a spatial index and hand it
 * to settleAll, which takes entries out until the index is empty. Their callbacks replace a pair
 * by new entities that go back into the index, so a result is tried against its other neighbours
 * in turn. Dropping tiny entities is a plain filter on box sizes.
 */
#include "document/shapecleanup.h"

#include "document/karcentity.h"
#include "document/kentitytree.h"
#include "document/klineentity.h"
#include "document/kpolylineentity.h"
#include "geometry/overlapmerge.h"

#include <QDebug>

#include <algorithm>
#include <functional>
#include <iterator>

namespace bgi = boost::geometry::index;

namespace {

// Floor for the caller's tolerance in splitting and duplicate removal, so that zero or a negative
// value still leaves a margin.
constexpr double MinTolerance = 1e-6; // mm

// Pulls one entry after another from an index and lets merge decide, for the
// entry and the entries whose boxes meet its box, whether it is replaced (by
// new entries put back into the index) or settled.
void settleAll(KEntityTree &tree, KEntityList &result,
               const std::function<bool(const KTreeEntry &, const KTreeEntries &)> &merge)
{
    KTreeEntries hits;
    while (!tree.empty()) {
        // A copy, since the entry is removed from the tree below.
        const KTreeEntry e = *tree.begin();
        hits.clear();
        tree.query(bgi::intersects(e.first), std::back_inserter(hits));
        tree.remove(e);
        // The query ran with e still in the tree, so e is among its own hits.
        hits.erase(std::remove_if(hits.begin(), hits.end(),
                                  [&e](const KTreeEntry &h) { return h.second == e.second; }),
                   hits.end());
        // On true the callback has removed the hit it used and inserted the replacements; e itself
        // is already out of the tree.
        if (hits.empty() || !merge(e, hits))
            result.append(e.second);
    }
}

KTreeBox widened(const KEntity &e, double by)
{
    return treeBox(e.xmin - by, e.ymin - by, e.xmax + by, e.ymax + by);
}

void logCount(const char *text, int count)
{
    qInfo().noquote() << QString::fromUtf8(text) << count;
}

} // namespace

KEntityList explodePolylines(const KEntityList &list)
{
    KEntityList out;
    out.reserve(list.size());
    for (const KEntityPtr &e : list) {
        if (e->type() == KEntity::PolylineType)
            out += static_cast<const KEntityPolyline &>(*e).segmentEntities();
        else
            out.append(e);
    }
    return out;
}

KEntityList splitAtIntersections(const KEntityList &list, double tolerance)
{
    tolerance = std::max(tolerance, MinTolerance);
    KEntityList result;
    KEntityTree tree;
    for (const KEntityPtr &e : explodePolylines(list)) {
        if (e->type() == KEntity::LineType)
            tree.insert(KTreeEntry(entityTreeBox(*e), e));
        else
            result.append(e);
    }
    int splits = 0;
    settleAll(tree, result, [&](const KTreeEntry &e, const KTreeEntries &hits) {
        for (const KTreeEntry &d : hits) {
            const QList<double> line = e.second->params();
            QList<double> pieces = line;
            if (!splitLinesAtIntersection(pieces, d.second->params(), tolerance))
                continue;
            tree.remove(d);
            ++splits;
            // The pieces of e come first, then those of d: e was split when
            // its first piece stops short of its end.
            const bool eWhole = pieces[2] == line[2] && pieces[3] == line[3];
            // For two lines that cut each other, pieces 0 and 1 are e's, 2 and 3 are d's. When
            // only d was cut, piece 0 is e and the rest are d's.
            const int fromE = eWhole ? 1 : 2;
            for (int i = 0; i + 3 < pieces.size(); i += 4) {
                const KEntityPtr piece(new KEntityLine(pieces[i], pieces[i + 1], pieces[i + 2], pieces[i + 3]));
                piece->setLayer(unsigned((i / 4 < fromE ? e.second : d.second)->layer()));
                tree.insert(KTreeEntry(entityTreeBox(*piece), piece));
            }
            return true;
        }
        return false;
    });
    logCount("折断交叉图形 ", splits);
    return result;
}

KEntityList dropDuplicates(const KEntityList &list, double tolerance, int firstNewOrder)
{
    tolerance = std::max(tolerance, MinTolerance);
    KEntityList result, lines, arcs;
    KEntityTree lineTree, arcTree;
    for (const KEntityPtr &e : explodePolylines(list)) {
        const int type = e->type();
        // The box of a horizontal line has no height, so without the margin two such lines a hair
        // apart would never be paired.
        if (type == KEntity::LineType)
            lineTree.insert(KTreeEntry(widened(*e, tolerance), e));
        else if (type == KEntity::ArcType || type == KEntity::CircleType)
            arcTree.insert(KTreeEntry(entityTreeBox(*e), e));
        else
            result.append(e);
    }
    int merges = 0;
    int order = firstNewOrder;
    const auto mergeInto = [&](KEntityTree &tree, bool isLine) {
        // isLine is copied because the parameter is gone once mergeInto returns; the trees and
        // counters outlive the callback.
        return [&, isLine](const KTreeEntry &e, const KTreeEntries &hits) {
            QList<double> a = e.second->params();
            for (const KTreeEntry &f : hits) {
                if (!entitiesOverlap(a, f.second->params(), tolerance))
                    continue;
                tree.remove(f);
                const KEntityPtr merged(isLine ? static_cast<KEntity *>(new KEntityLine(a[0], a[1], a[2], a[3]))
                                               : new KEntityArc(a[0], a[1], a[2], a[3], a[4]));
                e.second->copyAttributesTo(merged);
                // Each merge uses up a number: three copies of one line with firstNewOrder 10 give
                // 10 to the first merge and 11 to the second, and only the latter stays.
                merged->cutOrder = order++;
                tree.insert(KTreeEntry(isLine ? widened(*merged, tolerance) : entityTreeBox(*merged), merged));
                ++merges;
                return true;
            }
            return false;
        };
    };
    settleAll(lineTree, lines, mergeInto(lineTree, true));
    settleAll(arcTree, arcs, mergeInto(arcTree, false));
    logCount("删除重复图形 ", merges);
    return result + lines + arcs;
}

KEntityList dropTinyEntities(const KEntityList &list, double tolerance)
{
    KEntityList kept;
    int dropped = 0;
    for (const KEntityPtr &e : list) {
        if (e->type() == KEntity::PointType || e->xmax - e->xmin > tolerance || e->ymax - e->ymin > tolerance)
            kept.append(e);
        else
            ++dropped;
    }
    logCount("删除微小图形 ", dropped);
    return kept;
}
