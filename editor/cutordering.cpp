/*
 * Reorders entity lists for cutting by asking a spatial index of bounding boxes which entities
 * come next. The band and ring orderings peel batches off the index, append each batch to a result
 * and let chainNearest arrange it there; the size orderings hand it runs of equal size. The
 * reference point links these chains: ring and size orderings pass the end of one chain on as the
 * start of the next, while each band sets its own. Index entries hold positions in the list the
 * tree was built from, so that list must stay unchanged until the tree has been emptied.
 */
#include "editor/cutordering.h"

#include "document/kentitytree.h"
#include "document/kgroupentity.h"
#include "geometry/pointmath.h"
#include "settings/cuttersettings.h"
#include "settings/kusersetting.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <vector>

namespace bgi = boost::geometry::index;

namespace {

// An entity's box and its position in the list being ordered.
using OrderEntry = std::pair<KTreeBox, int>;
using OrderTree = bgi::rtree<OrderEntry, bgi::rstar<16, 4>>;
using OrderEntries = std::vector<OrderEntry>;

OrderTree indexOf(const KEntityList &list)
{
    OrderEntries entries;
    entries.reserve(std::size_t(list.size()));
    for (int i = 0; i < list.size(); ++i)
        entries.emplace_back(entityTreeBox(*list.at(i)), i);
    return OrderTree(entries.begin(), entries.end()); // packed: the same list gives the same tree
}

// The union of the boxes, points included (mm, y up).
QRectF listBounds(const KEntityList &list)
{
    // Seeding from the first entity needs a list that is not empty; both callers return early on
    // an empty one.
    double x0 = list.first()->xmin, y0 = list.first()->ymin, x1 = list.first()->xmax, y1 = list.first()->ymax;
    for (const KEntityPtr &e : list) {
        x0 = std::min(x0, e->xmin);
        y0 = std::min(y0, e->ymin);
        x1 = std::max(x1, e->xmax);
        y1 = std::max(y1, e->ymax);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

double boxArea(const KTreeBox &b)
{
    return (b.max_corner().x() - b.min_corner().x()) * (b.max_corner().y() - b.min_corner().y());
}

// Where the chain looks after a cluster in bow mode: rows of m clusters,
// right, up, left, up, and again. counter is the cluster's number, 1 on.
QPointF bowPoint(const KEntityList &cluster, int &counter, int m)
{
    // With m = 3, clusters 1 and 2 lead on to the right edge, 3 to the top, 4 and 5 to the left
    // edge, and 6 to the top again. Cluster 6 also sets counter to 0, so the caller's next
    // increment starts a new row at 1.
    const QRectF r = entitiesBoundingRect(cluster);
    const QPointF c = r.center();
    if (counter < m)
        return QPointF(c.x() + r.width() / 2, c.y());
    if (counter == m)
        return QPointF(c.x(), c.y() + r.height() / 2);
    if (counter == 2 * m) {
        counter = 0;
        return QPointF(c.x(), c.y() + r.height() / 2);
    }
    return QPointF(c.x() - r.width() / 2, c.y());
}

// Removes what the index still holds and appends it, so that no entity is
// lost should a box defeat the windows (a box that is not a number).
void appendLeft(OrderTree &tree, const KEntityList &list, KEntityList &result)
{
    OrderEntries rest(tree.begin(), tree.end());
    // The tree is not walked in list order, so sorting by position gives the leftovers back the
    // sequence they had in the list.
    std::sort(rest.begin(), rest.end(), [](const OrderEntry &a, const OrderEntry &b) { return a.second < b.second; });
    for (const OrderEntry &e : rest)
        result.append(list.at(e.second));
    tree.clear();
}

// Moves the entries from the index to the end of result and chains them there.
void takeAndChain(OrderTree &tree, const OrderEntries &taken, const KEntityList &list, KEntityList &result,
                  QPointF &reference, const KOrderingSwitches &switches)
{
    // Only the part from start on is chained, so batches placed earlier keep their order. The
    // reference is updated in place, which lets a caller continue the next batch from where this
    // one ended.
    const int start = result.size();
    for (const OrderEntry &e : taken) {
        tree.remove(e);
        result.append(list.at(e.second));
    }
    chainNearest(result, start, result.size(), reference, switches);
}

enum class Band { BottomToTop, TopToBottom, LeftToRight, RightToLeft };

// Takes the boxes touching a thin strip along one edge of what remains, chains them, and repeats.
// The bounds are read again each round, so the strip moves to the new extreme edge: for
// LeftToRight, boxes starting at x = 0, 0.005 and 3 give the strip 0 to 0.01 with two entities,
// then 3 to 3.01 with the third. An empty list skips the loop.
void bandOrder(KEntityList &list, Band band, const KOrderingSwitches &switches)
{
    OrderTree tree = indexOf(list);
    KEntityList result;
    result.reserve(list.size());
    OrderEntries taken;
    bool fromLowerLeft = band != Band::RightToLeft;
    while (!tree.empty()) {
        const auto r = tree.bounds();
        namespace bg = boost::geometry;
        const double x0 = bg::get<0>(r.min_corner()), y0 = bg::get<1>(r.min_corner());
        const double x1 = bg::get<0>(r.max_corner()), y1 = bg::get<1>(r.max_corner());
        KTreeBox strip;
        switch (band) {
        case Band::BottomToTop: strip = treeBox(x0, y0, x1, y0 + cutorder::BandHeight); break;
        case Band::TopToBottom: strip = treeBox(x0, y1 - cutorder::BandHeight, x1, y1); break;
        case Band::LeftToRight: strip = treeBox(x0, y0, x0 + cutorder::BandHeight, y1); break;
        case Band::RightToLeft: strip = treeBox(x1 - cutorder::BandHeight, y0, x1, y1); break;
        }
        taken.clear();
        tree.query(bgi::intersects(strip), std::back_inserter(taken));
        if (taken.empty())
            break;
        // Alternating between opposite far corners makes one band run up or right and the next run
        // back, instead of returning to the same side each time. RightToLeft begins from the upper
        // right.
        QPointF reference = fromLowerLeft ? cutorder::FarLowerLeft : cutorder::FarUpperRight;
        takeAndChain(tree, taken, list, result, reference, switches);
        fromLowerLeft = !fromLowerLeft;
    }
    appendLeft(tree, list, result);
    list = result;
    layerPass(list, switches.sortByLayer);
}

// The ring orderings take an entity at the first step whose window touches
// (growing) or leaves (shrinking) its box. Where a step would take nothing,
// the loop jumps to just before the step of the next threshold, which gives
// the same sequence as stepping through every empty window.
struct RingThresholds
{
    std::vector<std::pair<double, int>> sorted; // (threshold mm, list position), ascending
    std::vector<bool> taken;
    std::size_t next = 0;

    // The step from which a window query may find something again.
    long long nextStep(long long step)
    {
        // Advances to the smallest threshold not yet taken; next never moves back, so all calls
        // together pass over the list once. A threshold of 5.005 mm is 500.5 steps, so from step 1
        // the loop resumes at 499, finds nothing there or at 500, and takes the box at 501.
        // Resuming early leaves room for rounding, and step + 1 as the minimum keeps the loop
        // moving.
        while (next < sorted.size() && taken[std::size_t(sorted[next].second)])
            ++next;
        if (next == sorted.size())
            return step + 1;
        const double t = sorted[next].first / cutorder::RingStep;
        if (!std::isfinite(t))
            return step + 1;
        return std::max(step + 1, static_cast<long long>(std::floor(t)) - 1);
    }
};

template<typename Window, typename Query>
void ringOrder(KEntityList &list, RingThresholds thresholds, QPointF reference, Window window, Query query,
               const KOrderingSwitches &switches)
{
    // nextStep relies on ascending thresholds. The pairs keep their list positions through the
    // sort, and taken is indexed by those positions, not by rank.
    std::sort(thresholds.sorted.begin(), thresholds.sorted.end());
    thresholds.taken.assign(std::size_t(list.size()), false);
    OrderTree tree = indexOf(list);
    KEntityList result;
    result.reserve(list.size());
    OrderEntries taken;
    // Past this many steps every box has been reached; the bound only stops a
    // drawing whose boxes are not numbers.
    long long lastStep = 1;
    // A largest threshold of 2 mm gives 200 + 3 = 203 steps. The spare steps cover rounding and
    // the shrinking window, whose edge must pass strictly beyond a box before the box counts as
    // left.
    for (const auto &t : thresholds.sorted)
        if (std::isfinite(t.first))
            lastStep = std::max(lastStep, static_cast<long long>(t.first / cutorder::RingStep) + 3);
    for (long long step = 1; !tree.empty() && step <= lastStep;) {
        taken.clear();
        query(tree, window(cutorder::RingStep * double(step)), taken);
        if (taken.empty()) {
            step = thresholds.nextStep(step);
            continue;
        }
        for (const OrderEntry &e : taken)
            thresholds.taken[std::size_t(e.second)] = true;
        takeAndChain(tree, taken, list, result, reference, switches);
        ++step;
    }
    appendLeft(tree, list, result);
    list = result;
    layerPass(list, switches.sortByLayer);
}

void sizeOrder(KEntityList &list, bool ascending, const KOrderingSwitches &switches)
{
    std::vector<std::pair<double, int>> sizes;
    sizes.reserve(std::size_t(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const KEntity &e = *list.at(i);
        sizes.emplace_back((e.xmax - e.xmin) + (e.ymax - e.ymin), i);
    }
    std::stable_sort(sizes.begin(), sizes.end(), [ascending](const auto &a, const auto &b) {
        return ascending ? a.first < b.first : a.first > b.first;
    });
    KEntityList sorted;
    sorted.reserve(list.size());
    for (const auto &s : sizes)
        sorted.append(list.at(s.second));
    QPointF reference = cutorder::FarLowerLeft;
    std::size_t run = 0;
    // Sizes are compared exactly, so 5, 5, 8 gives the runs [0, 2) and [2, 3). chainNearest
    // rearranges entities only inside the run it is given, which keeps sizes and sorted in step by
    // index. A run of one is still passed on, because its entity may need reversing.
    while (run < sizes.size()) {
        std::size_t end = run + 1;
        while (end < sizes.size() && sizes[end].first == sizes[run].first)
            ++end;
        chainNearest(sorted, int(run), int(end), reference, switches);
        run = end;
    }
    list = sorted;
    layerPass(list, switches.sortByLayer);
}

} // namespace

KOrderingSwitches currentOrderingSwitches()
{
    // The settings are copied by value, so an ordering works with the same switches from start to
    // end even if a setting changes meanwhile.
    KOrderingSwitches s;
    s.sortByLayer = KUserSetting::ins()->sortByLayer();
    s.useBowType = cutterSettings().useBowType();
    s.oneLineNumber = cutterSettings().oneLineNumber();
    return s;
}

void chainNearest(KEntityList &list, int first, int last, QPointF &reference, const KOrderingSwitches &switches)
{
    first = std::max(first, 0);
    last = std::min(last, int(list.size()));
    if (last - first <= 0)
        return;
    // Entities are read from this copy while list is overwritten from first on. Positions in the
    // tree therefore count from 0 within the range, whereas o counts within list.
    const KEntityList range = list.mid(first, last - first);
    OrderTree tree = indexOf(range);
    QPointF p = reference;
    int o = first;
    int clusters = 0;
    OrderEntries found, cluster;
    while (!tree.empty()) {
        found.clear();
        tree.query(bgi::nearest(KTreePoint(p.x(), p.y()), 1), std::back_inserter(found));
        if (found.empty())
            break;
        const OrderEntry nearest = found.front();
        found.clear();
        tree.query(bgi::intersects(nearest.first), std::back_inserter(found));
        // The query finds the nearest entry itself as well, so a count of one means that no other
        // remaining box meets it.
        if (found.size() <= 1) {
            tree.remove(nearest);
            KEntityPtr e = range.at(nearest.second);
            const std::vector<QPointF> outline = e->toPoints(cutorder::OutlineTolerance);
            if (!outline.empty()) {
                const QPointF f = outline.front(), l = outline.back();
                // The direction is kept unless the far end is clearly nearer. With the first point
                // 10 mm away, a last point at 9.995 gives 10.005 > 10 and stays forward, while one
                // at 9.9 gives 9.91 and reverses. A closed outline has equal distances, so the
                // margin keeps it forward.
                if (distance(p, l) + cutorder::ReverseMargin > distance(p, f)) {
                    p = l;
                } else {
                    if (const KEntityPtr r = e->reversed())
                        e = r;
                    p = f;
                }
            }
            list[o++] = e;
            continue;
        }
        // The union grows once only. With boxes spanning 0 to 10, 8 to 20, 19 to 30 and 29 to 40
        // in x on the same row, starting at the first gives a union of 0 to 20. That draws in the
        // third box but not the fourth, which waits for a later pass.
        KTreeBox u = nearest.first;
        for (const OrderEntry &e : found)
            boost::geometry::expand(u, e.first);
        cluster.clear();
        tree.query(bgi::intersects(u), std::back_inserter(cluster));
        // Ordering by area puts a contour lying inside another ahead of the one around it. Boxes
        // without width or height have area 0 and come first.
        std::stable_sort(cluster.begin(), cluster.end(),
                         [](const OrderEntry &a, const OrderEntry &b) { return boxArea(a.first) < boxArea(b.first); });
        KEntityList members;
        members.reserve(int(cluster.size()));
        for (const OrderEntry &e : cluster) {
            tree.remove(e);
            members.append(range.at(e.second));
            list[o++] = members.last();
        }
        // The count starts at 0 in each call, so every band, ring step or size run begins its own
        // rows, and lone entities do not count towards them. Without bow mode the chain goes on
        // from the end of the last, largest member.
        if (switches.useBowType) {
            ++clusters;
            p = bowPoint(members, clusters, switches.oneLineNumber);
        } else {
            p = members.last()->endPoint();
        }
    }
    reference = p;
}

void sortListLeftToRight(KEntityList &list, const KOrderingSwitches &switches)
{
    bandOrder(list, Band::LeftToRight, switches);
}

void sortListRightToLeft(KEntityList &list, const KOrderingSwitches &switches)
{
    bandOrder(list, Band::RightToLeft, switches);
}

void sortListTopToBottom(KEntityList &list, const KOrderingSwitches &switches)
{
    bandOrder(list, Band::TopToBottom, switches);
}

void sortListBottomToTop(KEntityList &list, const KOrderingSwitches &switches)
{
    bandOrder(list, Band::BottomToTop, switches);
}

void sortListInToOut(KEntityList &list, const KOrderingSwitches &switches)
{
    if (list.isEmpty())
        return;
    const QPointF c = listBounds(list).center();
    RingThresholds thresholds; // Chebyshev distance from the centre to the box
    for (int i = 0; i < list.size(); ++i) {
        const KEntity &e = *list.at(i);
        // A gap is 0 on an axis where the box spans the centre. The window must close the gaps on
        // both axes to touch the box, hence the larger one: centre (50, 50) and a box from (60,
        // 52) to (70, 55) give gaps of 10 and 2, so a threshold of 10.
        const double dx = std::max({0.0, e.xmin - c.x(), c.x() - e.xmax});
        const double dy = std::max({0.0, e.ymin - c.y(), c.y() - e.ymax});
        thresholds.sorted.emplace_back(std::max(dx, dy), i);
    }
    const auto window = [c](double h) { return treeBox(c.x() - h, c.y() - h, c.x() + h, c.y() + h); };
    const auto query = [](const OrderTree &tree, const KTreeBox &w, OrderEntries &out) {
        tree.query(bgi::intersects(w), std::back_inserter(out));
    };
    ringOrder(list, std::move(thresholds), c, window, query, switches);
}

void sortListOutToIn(KEntityList &list, const KOrderingSwitches &switches)
{
    if (list.isEmpty())
        return;
    const QRectF r = listBounds(list);
    const double x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom(); // y0 <= y1
    RingThresholds thresholds; // how far the window must shrink to leave the box
    for (int i = 0; i < list.size(); ++i) {
        const KEntity &e = *list.at(i);
        // Clearing the box on one side is enough, hence the smallest of the four. In bounds of 0
        // to 100 both ways, a box from 20 to 30 on both axes is left once the window's lower edges
        // pass 30.
        thresholds.sorted.emplace_back(std::min({e.xmax - x0, x1 - e.xmin, e.ymax - y0, y1 - e.ymin}), i);
    }
    // The window may turn inside out; the test is applied as written all the same.
    const auto window = [=](double h) {
        KTreeBox w;
        w.min_corner() = KTreePoint(x0 + h, y0 + h);
        w.max_corner() = KTreePoint(x1 - h, y1 - h);
        return w;
    };
    const auto query = [](const OrderTree &tree, const KTreeBox &w, OrderEntries &out) {
        const double wx0 = w.min_corner().x(), wy0 = w.min_corner().y();
        const double wx1 = w.max_corner().x(), wy1 = w.max_corner().y();
        const auto leaves = [=](const OrderEntry &e) {
            const KTreeBox &b = e.first;
            return b.max_corner().x() < wx0 || b.min_corner().x() > wx1 || b.max_corner().y() < wy0
                || b.min_corner().y() > wy1;
        };
        // A 100 by 40 drawing shrunk by 25 has its lower y edge at 25 and its upper at 15, no
        // longer a valid box for disjoint. The plain comparisons still work there, though they
        // test every remaining entry. An outline filling the whole drawing is reached only this
        // way, after more than 40 mm, and so comes last.
        if (wx0 <= wx1 && wy0 <= wy1)
            tree.query(bgi::disjoint(w), std::back_inserter(out));
        else
            tree.query(bgi::satisfies(leaves), std::back_inserter(out));
    };
    ringOrder(list, std::move(thresholds), cutorder::FarLowerLeft, window, query, switches);
}

void sortListSmallToBig(KEntityList &list, const KOrderingSwitches &switches)
{
    sizeOrder(list, true, switches);
}

void sortListBigToSmall(KEntityList &list, const KOrderingSwitches &switches)
{
    sizeOrder(list, false, switches);
}

void sortListNearest(KEntityList &list, const KOrderingSwitches &switches)
{
    QPointF reference = cutorder::FarLowerLeft;
    chainNearest(list, 0, list.size(), reference, switches);
    layerPass(list, switches.sortByLayer);
}

void layerPass(KEntityList &list, bool sortByLayer)
{
    // The chain is not rebuilt after this sort, so neighbours on different layers are separated
    // and only the sequence within a layer survives.
    if (sortByLayer)
        std::stable_sort(list.begin(), list.end(),
                         [](const KEntityPtr &a, const KEntityPtr &b) { return a->layer() < b->layer(); });
}

bool sortListByType(KEntityList &list, int sortType, const KOrderingSwitches &switches)
{
    using Ordering = void (*)(KEntityList &, const KOrderingSwitches &);
    // The position in this table is the sort code, so moving or inserting an entry changes what
    // existing codes select: 0 is left to right, 8 nearest.
    static const Ordering byCode[] = {sortListLeftToRight, sortListRightToLeft, sortListSmallToBig,
                                      sortListTopToBottom, sortListBottomToTop, sortListBigToSmall,
                                      sortListInToOut,     sortListOutToIn,     sortListNearest};
    if (sortType < 0 || sortType >= int(std::size(byCode)))
        return false;
    byCode[sortType](list, switches);
    return true;
}

KEntityList rebuildGroups(const KEntityList &list)
{
    KEntityList out;
    out.reserve(list.size());
    for (const KEntityPtr &e : list) {
        if (e->type() != KEntity::GroupType) {
            out.append(e);
            continue;
        }
        // The cast relies on the type test above. The new group is built from the members alone,
        // so the attributes have to be copied over separately.
        const KEntityPtr group(new KEntityGroup(static_cast<const KEntityGroup &>(*e).members()));
        e->copyAttributesTo(group);
        out.append(group);
    }
    return out;
}

bool orderStartRowKey::operator()(const KEntityPtr &a, const KEntityPtr &b) const
{
    const QPointF pa = a->startPoint(), pb = b->startPoint();
    return pa.y() < pb.y() - tolerance || (pa.y() < pb.y() + tolerance && pa.x() < pb.x());
}

bool orderStartColumnKey::operator()(const KEntityPtr &a, const KEntityPtr &b) const
{
    const QPointF pa = a->startPoint(), pb = b->startPoint();
    return pa.x() < pb.x() - tolerance || (pa.x() < pb.x() + tolerance && pa.y() < pb.y());
}

bool orderStartXKey::operator()(const KEntityPtr &a, const KEntityPtr &b) const
{
    const double xa = a->startPoint().x(), xb = b->startPoint().x();
    return ascending ? xa < xb : xa > xb;
}

bool orderStartYKey::operator()(const KEntityPtr &a, const KEntityPtr &b) const
{
    // The flag runs opposite to the one in orderStartXKey: true puts the highest y first. Equal
    // values compare false either way, as sorting requires.
    const double ya = a->startPoint().y(), yb = b->startPoint().y();
    return descending ? ya > yb : ya < yb;
}
