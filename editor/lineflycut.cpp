/*
 * Replaces the selected straight cut lines by one group of zigzag fly-cut groups. The action
 * filters and clones the selection, sorts the clones top to bottom and passes them to
 * buildLineFlyCutGroups, which splits them into single lines by angle. Each angle class is turned
 * until its lines stand along y, swept from left to right in columns, and turned back. One
 * towardMinusY flag goes by reference through all the sweeps, so the order of the classes affects
 * the direction of every later column. The input order matters too, because it settles ties in the
 * stable sorts.
 */
#include "editor/editrule.h"
#include "editor/lineflycut.h"

#include "document/explode.h"
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "document/kgroupentity.h"
#include "document/klineentity.h"
#include "document/kmodifyentitycommand.h"
#include "document/kpolylineentity.h"
#include "document/shapecleanup.h"
#include "editor/cutordering.h"
#include "editor/kactiondispatch.h"
#include "settings/kusersetting.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bgi = boost::geometry::index;

namespace {

constexpr int MaxCandidateVertices = 10;
constexpr double DegenerateExtent = 1e-4; // mm
constexpr double BinsPerDegree = 10000;
constexpr double BinFuzz = 1e-8; // degrees, keeps exact bin borders in their bin

using PieceEntry = std::pair<KTreeBox, int>;
using PieceTree = bgi::rtree<PieceEntry, bgi::quadratic<16>>;

// The piece running the other way: a new line from its end to its start.
KEntityPtr flippedLine(const KEntityPtr &piece)
{
    const auto *l = static_cast<const KEntityLine *>(piece.data());
    return KEntityPtr(new KEntityLine(l->p2().x(), l->p2().y(), l->p1().x(), l->p1().y()));
}

} // namespace

bool isFlyCutLineCandidate(const KEntityPtr &entity)
{
    if (entity->type() == KEntity::LineType)
        return true;
    if (entity->type() != KEntity::PolylineType)
        return false;
    const QList<KPolylineVertex> vertices = static_cast<const KEntityPolyline *>(entity.data())->vertices();
    if (vertices.size() > MaxCandidateVertices)
        return false;
    return std::all_of(vertices.begin(), vertices.end(),
                       [](const KPolylineVertex &v) { return v.bulge == 0.0; });
}

std::map<int, KEntityList> groupLinesByDirection(const KEntityList &entities)
{
    std::map<int, KEntityList> classes;
    for (const KEntityPtr &e : explodePolylines(entities)) {
        if (e->type() != KEntity::LineType)
            continue;
        // Both extents must be short: a level line has no y extent at all and still has to be
        // kept.
        if (e->xmax - e->xmin < DegenerateExtent && e->ymax - e->ymin < DegenerateExtent)
            continue;
        const auto *l = static_cast<const KEntityLine *>(e.data());
        QLineF line(l->p1(), l->p2());
        // A line must get the same key whichever way it was drawn. From (0, 0) to (0, 5) QLineF
        // gives 270 degrees, since it takes y as pointing down; swapped, the line measures 90.
        if (line.angle() >= 180)
            line = QLineF(line.p2(), line.p1());
        // The conversion truncates, so 30 degrees computed as 29.9999999999 would fall into bin
        // 299999; with the fuzz added it falls into 300000.
        const int key = int((line.angle() + BinFuzz) * BinsPerDegree);
        classes[key].append(
            KEntityPtr(new KEntityLine(line.p1().x(), line.p1().y(), line.p2().x(), line.p2().y())));
    }
    return classes;
}

KEntityChains sweepLineColumns(const KEntityList &pieces, bool &towardMinusY, double cornerJoinTol,
                               double disTol)
{
    KEntityChains result;
    if (pieces.isEmpty())
        return result;
    std::vector<PieceEntry> entries;
    entries.reserve(std::size_t(pieces.size()));
    for (int i = 0; i < pieces.size(); ++i)
        entries.emplace_back(entityTreeBox(*pieces.at(i)), i);
    PieceTree tree(entries.begin(), entries.end());
    const QRectF bounds = entitiesBoundingRect(pieces);
    const double left = bounds.left(), bottom = bounds.top(), top = bounds.bottom();

    // The leftmost remaining box comes from this order, skipping taken pieces,
    // so no column rescans what is left.
    std::vector<int> byLeft(std::size_t(pieces.size()));
    for (int i = 0; i < pieces.size(); ++i)
        byLeft[std::size_t(i)] = i;
    std::stable_sort(byLeft.begin(), byLeft.end(),
                     [&](int a, int b) { return pieces.at(a)->xmin < pieces.at(b)->xmin; });
    std::vector<bool> taken(std::size_t(pieces.size()), false);
    std::size_t next = 0;

    double previousEndX = 0;
    KEntityList group;
    std::vector<PieceEntry> hits;
    while (!tree.empty()) {
        // A non-empty tree means some piece is not taken, so next stays in range. This holds only
        // while tree and taken are updated together.
        while (taken[std::size_t(byLeft[next])])
            ++next;
        const double x0 = pieces.at(byLeft[next])->xmin;
        hits.clear();
        // The band is measured from the leftmost remaining piece, not from the last one added.
        // With starts at 0, 0.2 and 0.4 and disTol 0.25, the first column takes 0 and 0.2, and 0.4
        // opens the next. The box may begin at the overall left because earlier columns have left
        // the tree.
        tree.query(bgi::intersects(treeBox(left, bottom, x0 + disTol, top)), std::back_inserter(hits));
        if (hits.empty()) // only a band below zero width misses the leftmost piece; take it alone
            hits.emplace_back(entityTreeBox(*pieces.at(byLeft[next])), byLeft[next]);
        // The rtree returns hits in no promised order. Sorting by index restores the input order,
        // which the stable sort below keeps for equal keys.
        std::sort(hits.begin(), hits.end(),
                  [](const PieceEntry &a, const PieceEntry &b) { return a.second < b.second; });
        KEntityList column;
        for (const PieceEntry &hit : hits) {
            tree.remove(hit);
            taken[std::size_t(hit.second)] = true;
            const KEntityPtr &piece = pieces.at(hit.second);
            const auto *l = static_cast<const KEntityLine *>(piece.data());
            const bool runsUp = l->p2().y() > l->p1().y(), runsDown = l->p2().y() < l->p1().y();
            column.append((towardMinusY ? runsUp : runsDown) ? flippedLine(piece) : piece);
        }
        std::stable_sort(column.begin(), column.end(), orderStartYKey(towardMinusY));
        // Only x is compared, so columns join however far apart they are in y. For the first
        // column previousEndX means nothing yet, and the empty group prevents a split.
        const double gap = std::abs(column.last()->startPoint().x() - previousEndX);
        if (gap > cornerJoinTol && !group.isEmpty()) {
            result.append(group);
            group.clear();
        }
        group.append(column);
        previousEndX = column.last()->endPoint().x();
        towardMinusY = !towardMinusY;
    }
    if (!group.isEmpty())
        result.append(group);
    return result;
}

KEntityChains layOutDirectionClass(int key, const KEntityList &pieces, bool &towardMinusY,
                                   double cornerJoinTol, double disTol)
{
    const QPointF base = entitiesBoundingRect(pieces).topLeft(); // lowest x and y
    // With y up, a line that QLineF measures at t degrees points along -t, so a turn of t + 90
    // stands it at 90. Key 450000 gives t = 45 and a turn of 135. The way back must use the same
    // base and the opposite angle, or the pieces would not return to their places.
    const double angle = key / BinsPerDegree + 90; // degrees
    KEntityList upright;
    upright.reserve(pieces.size());
    for (const KEntityPtr &p : pieces)
        upright.append(p->rotated(base, angle));
    KEntityChains lists = sweepLineColumns(upright, towardMinusY, cornerJoinTol, disTol);
    for (KEntityList &list : lists)
        for (KEntityPtr &p : list)
            p = p->rotated(base, -angle);
    return lists;
}

KEntityList buildLineFlyCutGroups(const KEntityList &entities, double cornerJoinTol, double disTol)
{
    const std::map<int, KEntityList> classes = groupLinesByDirection(entities);
    std::vector<std::pair<int, KEntityList>> bySize(classes.begin(), classes.end());
    // Classes of equal size keep the map's ascending key order: sizes 3, 8, 3 become 8 and then
    // the two 3s, smaller angle first.
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const auto &a, const auto &b) { return a.second.size() > b.second.size(); });
    bool towardMinusY = true;
    KEntityList groups;
    for (const auto &cls : bySize)
        for (const KEntityList &list :
             layOutDirectionClass(cls.first, cls.second, towardMinusY, cornerJoinTol, disTol))
            groups.append(makeFlyCutGroup(list, KEntity::FlyCutLine));
    return groups;
}

void KActionDispatch::lineFlyCut()
{
    if (!editrule::allows("飞切"))
        return;
    const KEntityList selected = KDocument::ins()->selectedCutEntities();
    if (selected.isEmpty())
        return;
    const double disTol = KUserSetting::ins()->rectFlyCutDisTol();
    // The negated form also refuses a NaN tolerance, which a plain test for below zero would let
    // through.
    if (!(disTol >= 0)) {
        // A negative band never reaches the next column: the sweep would not end.
        showFlyCutRefusal(tr("直线飞切：允许距离偏差 rectFlyCutDisTol 不能为负数"));
        return;
    }
    // The command needs the original entities as the ones to replace, so sorting and layout work
    // on clones. Selected entities that are not candidates stay out of both lists.
    KEntityList before;
    for (const KEntityPtr &e : selected)
        if (isFlyCutLineCandidate(e))
            before.append(e);
    KEntityList copies = cloneEntities(before);
    if (copies.isEmpty())
        return;
    sortListTopToBottom(copies, currentOrderingSwitches());
    const KEntityList groups =
        buildLineFlyCutGroups(copies, KUserSetting::ins()->rectFlyCutCornerJoinTol(), disTol);
    if (groups.isEmpty())
        return; // nothing but degenerate lines
    push(new KModifyEntityCommand(before, {KEntityPtr(new KEntityGroup(groups))},
                                  QStringLiteral("lineFlyCut")));
}
