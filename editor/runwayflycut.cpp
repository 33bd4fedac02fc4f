/*
 * Arranges the selected runways, polylines with a straight level edge at both top and bottom, into
 * rows for flying cuts. Rows are collected from the lowest y upwards, and each runway in a row is
 * rebuilt to start at the chosen corner and run the row's way. Rows whose ends lie close are then
 * joined into runs, the runs are split by spacing, and pieces of several runways become fly-cut
 * groups. The settings must be checked before the layout starts, because the row sweep divides by
 * disTol and advances by it.
 */
#include "editor/editrule.h"
#include "editor/runwayflycut.h"

#include "document/explode.h"
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "document/kgroupentity.h"
#include "document/kmodifyentitycommand.h"
#include "editor/cutordering.h"
#include "editor/kactiondispatch.h"
#include "settings/kusersetting.h"

#include <QLineF>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace bgi = boost::geometry::index;

namespace {

constexpr double EdgeTolerance = 0.001; // mm

using RunwayEntry = std::pair<KTreeBox, int>;
using RunwayTree = bgi::rtree<RunwayEntry, bgi::quadratic<16>>;

double segmentLength(const KCutSegment &s)
{
    return QLineF(s.startPoint(), s.endPoint()).length();
}

KEntityPtr restartRunwayAt(const KEntityPtr &runway, bool clockwise, bool topEdge, bool beginWithEdge)
{
    const KEntityPtr turned = runway->testFlag(KEntity::Clockwise) == clockwise ? runway : runway->reversed();
    // The edges are looked up after the turn, because reversing the path changes the segment
    // indices.
    const KRunwayEdges edges = findRunwayEdges(turned);
    const std::vector<KCutSegment> segments = turned->cutPath().segments();
    const int edge = topEdge ? edges.topIndex : edges.bottomIndex;
    if (edge < 0)
        return runway->clone(); // not a runway: nothing to start at
    // With four segments and the edge at index 1, beginning with the edge gives 1, 2, 3, 0, and
    // ending with it gives 2, 3, 0, 1. If the edge is the last segment, first equals count and the
    // modulo wraps it to 0.
    const int first = beginWithEdge ? edge : edge + 1;
    const int count = int(segments.size());
    KCutPath path(clockwise, turned->isClosed(), false);
    for (int i = 0; i < count; ++i)
        path.segments.push_back(segments.at(std::size_t((first + i) % count)));
    return cutPathToEntity(path)->clone();
}

} // namespace

KRunwayFlyCutSettings KRunwayFlyCutSettings::current()
{
    const KUserSetting *u = KUserSetting::ins();
    KRunwayFlyCutSettings s;
    s.startType = u->rectFlyCutStartType();
    s.disTol = u->rectFlyCutDisTol();
    s.cornerJoinTol = u->rectFlyCutCornerJoinTol();
    s.maxSpacing = u->circleFlyCutMaxSpacing();
    return s;
}

KRunwayEdges findRunwayEdges(const KEntityPtr &entity)
{
    KRunwayEdges edges;
    double topLength = 0, bottomLength = 0;
    int index = 0;
    for (const KCutSegment &s : entity->cutPath().segments) {
        // The index advances before anything is skipped, so arcs are counted too and it matches
        // the positions that restartRunwayAt uses.
        const int i = index++;
        if (s.isArc() || (s.flags & KCutSegment::isRing))
            continue;
        const QPointF a = s.startPoint(), b = s.endPoint();
        if (!(std::abs(a.y() - b.y()) < EdgeTolerance))
            continue;
        const double length = segmentLength(s);
        // The longest level segment on the border wins, and the first one on equal length. The
        // test for a negative index admits the first find even if its length is 0. Top and bottom
        // are tested separately, so in a nearly flat shape one segment can be both.
        if (std::abs(a.y() - entity->ymax) < EdgeTolerance && (edges.topIndex < 0 || length > topLength)) {
            edges.topIndex = i;
            edges.top = s;
            topLength = length;
        }
        if (std::abs(a.y() - entity->ymin) < EdgeTolerance &&
            (edges.bottomIndex < 0 || length > bottomLength)) {
            edges.bottomIndex = i;
            edges.bottom = s;
            bottomLength = length;
        }
    }
    return edges;
}

bool isRunway(const KEntityPtr &entity)
{
    if (entity->type() != KEntity::PolylineType)
        return false;
    const KRunwayEdges edges = findRunwayEdges(entity);
    return edges.topIndex >= 0 && edges.bottomIndex >= 0;
}

KEntityPtr restartRunwayClockwise(const KEntityPtr &runway, bool topEdge, bool beginWithEdge)
{
    return restartRunwayAt(runway, true, topEdge, beginWithEdge);
}

KEntityPtr restartRunwayCounterClockwise(const KEntityPtr &runway, bool topEdge, bool beginWithEdge)
{
    return restartRunwayAt(runway, false, topEdge, beginWithEdge);
}

KEntityPtr restartRunway(const KEntityPtr &runway, bool towardPlusX, int startType)
{
    // Start at the named corner with the horizontal edge on that side running
    // the row's way: a left corner toward +x begins with that edge, a right
    // corner ends with it; toward -x the other way round.
    const bool topEdge = startType == 0 || startType == 1;
    const bool leftCorner = startType == 0 || startType == 2;
    const bool beginWithEdge = leftCorner == towardPlusX;
    // With y up, a clockwise path runs toward +x along the top and toward -x along the bottom. For
    // type 3, bottom right, in a row toward +x this gives a counter-clockwise path that ends with
    // the bottom edge and so starts at its right end.
    const bool clockwise = topEdge == towardPlusX;
    return clockwise ? restartRunwayClockwise(runway, topEdge, beginWithEdge)
                     : restartRunwayCounterClockwise(runway, topEdge, beginWithEdge);
}

KEntityChains buildRunwayRows(const KEntityList &runways, const KRunwayFlyCutSettings &settings)
{
    KEntityChains rows;
    if (runways.isEmpty())
        return rows;
    std::vector<RunwayEntry> entries;
    for (int i = 0; i < runways.size(); ++i)
        entries.emplace_back(entityTreeBox(*runways.at(i)), i);
    RunwayTree tree(entries.begin(), entries.end());
    const QRectF bounds = entitiesBoundingRect(runways);
    double top = bounds.top(); // the band's upper edge, growing from the lowest y
    // DBL_MIN is the smallest normal positive double, so the first row runs toward +x if its
    // centre has a positive x, and toward -x if that x is zero or negative.
    double previousEndX = DBL_MIN; // neither 0 nor the most negative value
    std::vector<RunwayEntry> hits;
    while (!tree.empty()) {
        // The bands are steps from the lowest y, not from the lowest runway left. With disTol 5
        // and the lowest y at 0, runways starting at 4.9 and 5.1 fall into different rows.
        top += settings.disTol;
        hits.clear();
        tree.query(bgi::intersects(treeBox(bounds.left(), bounds.top(), bounds.right(), top)),
                   std::back_inserter(hits));
        if (hits.empty()) {
            // Empty bands up to the lowest runway left are skipped in one go,
            // and a step too small to move the band at all takes it there:
            // a tiny tolerance must not stall the sweep.
            const double lowest = boost::geometry::get<1>(tree.bounds().min_corner());
            // With top 5, disTol 5 and the lowest runway at 103, steps is 19 and top jumps by 18
            // steps to 95. The loop then tries 100 and finds the runway at 105. Jumping whole
            // steps keeps the band borders where single steps would put them, apart from rounding.
            const double steps = std::floor((lowest - top) / settings.disTol);
            if (steps > 1)
                top += (steps - 1) * settings.disTol;
            if (!(top + settings.disTol > top))
                top = lowest;
            continue;
        }
        std::sort(hits.begin(), hits.end(),
                  [](const RunwayEntry &a, const RunwayEntry &b) { return a.second < b.second; });
        KEntityList row;
        for (const RunwayEntry &hit : hits) {
            tree.remove(hit);
            row.append(runways.at(hit.second));
        }
        // The direction is not simply alternated: a row runs toward +x only if its centre lies
        // right of where the previous row ended.
        const bool towardPlusX = entitiesBoundingRect(row).center().x() > previousEndX;
        std::stable_sort(row.begin(), row.end(), orderStartXKey(towardPlusX));
        // This replaces only the row's own pointers. The caller's list keeps the original runways,
        // which the command later needs as the entities to replace.
        for (KEntityPtr &runway : row)
            runway = restartRunway(runway, towardPlusX, settings.startType);
        rows.append(row);
        previousEndX = row.last()->endPoint().x();
    }
    return rows;
}

KEntityChains joinRunwayRows(const KEntityChains &rows, double cornerJoinTol)
{
    KEntityChains runs;
    if (rows.isEmpty())
        return runs;
    KEntityList current = rows.first();
    for (int i = 1; i < rows.size(); ++i) {
        const double gap =
            QLineF(rows.at(i - 1).last()->endPoint(), rows.at(i).first()->startPoint()).length();
        // The gap is the straight distance from the end of one row to the start of the next. A gap
        // equal to the tolerance already splits, so a tolerance of 0 joins nothing.
        if (!(cornerJoinTol > gap) && !current.isEmpty()) {
            runs.append(current);
            current.clear();
        }
        current.append(rows.at(i));
    }
    if (!current.isEmpty())
        runs.append(current);
    return runs;
}

KEntityList buildRunwayFlyCutGroups(const KEntityList &runways, const KRunwayFlyCutSettings &settings)
{
    KEntityList members;
    const KEntityChains runs = joinRunwayRows(buildRunwayRows(runways, settings), settings.cornerJoinTol);
    for (const KEntityList &piece : splitChainsBySpacing(runs, settings.maxSpacing)) {
        // A runway left alone by the split has no neighbour to fly to, so it stays a plain entity.
        if (piece.size() == 1)
            members.append(piece.first());
        else
            members.append(makeFlyCutGroup(piece, KEntity::FlyCutRunway));
    }
    return members;
}

void KActionDispatch::runwayFlyCut()
{
    if (!editrule::allows("飞切"))
        return;
    const KEntityList selected = KDocument::ins()->selectedCutEntities();
    if (selected.isEmpty())
        return;
    const KRunwayFlyCutSettings settings = KRunwayFlyCutSettings::current();
    // A band that does not climb never reaches the higher rows, and a corner
    // outside the four has no restart: refuse rather than hang or guess.
    if (!(settings.disTol > 0)) {
        showFlyCutRefusal(tr("跑道飞切：允许距离偏差 rectFlyCutDisTol 必须大于0"));
        return;
    }
    if (settings.startType < 0 || settings.startType > 3) {
        showFlyCutRefusal(tr("跑道飞切：类型 rectFlyCutStartType 必须是0到3"));
        return;
    }
    KEntityList runways;
    for (const KEntityPtr &e : selected)
        if (isRunway(e))
            runways.append(e);
    if (runways.isEmpty())
        return;
    const KEntityList members = buildRunwayFlyCutGroups(runways, settings);
    push(new KModifyEntityCommand(runways, {KEntityPtr(new KEntityGroup(members))},
                                  QStringLiteral("runwayFlyCut")));
}
