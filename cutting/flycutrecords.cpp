// The flying cut's records from the entities: circle chains, rectangle edge
// lists and runway orders.

#include "cutting/flycut.h"

#include "cutting/entityorder.h"

#include <algorithm>
#include <cmath>

namespace flycut {

namespace {

// Both bounds are inclusive: an offset of exactly 0.5 mm in x or y already gives commonTangent a
// direction.
constexpr double directionStep = 0.5; // mm: centres closer than this in x and y are concentric
constexpr double rowTolerance = 0.1; // mm: start points of one row or column

// Equal within a relative 1e-12; against zero, within 1e-12.
bool fuzzyEqual(double a, double b)
{
    // A relative bound shrinks with the values and can't match a tiny number against an exact
    // zero, so zero gets an absolute bound.
    if (a == 0.0 || b == 0.0)
        return std::fabs(a - b) <= 1e-12;
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

bool fuzzyEqual(const QPointF &a, const QPointF &b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y());
}

// What buildCircleFlyGroups needs of one circle, read once so that its neighbour in the chain can
// look at it without building the path again.
struct CircleShape
{
    KEntityPtr entity;
    QPointF centre;
    double r = 0; // mm
    QPointF start;
};

// Takes centre and radius from the first arc of the path; later arcs are not looked at. On false,
// shape is left as it was.
bool circleShape(const KEntityPtr &e, double tolerance, CircleShape &shape)
{
    const KCutPath path = e->cutPathWithTolerance(tolerance);
    for (const KCutSegment &s : path.segments) {
        if (s.isArc()) {
            shape = {e, QPointF(s.cx, s.cy), s.r, e->startPoint()};
            return true;
        }
    }
    return false;
}

// The tangent on which a head running round a (in its direction) leaves for
// b: its end on a (exit) and on b (next entry). False when the centres are
// too close to tell a side.
bool commonTangent(const CircleShape &a, const CircleShape &b, bool clockwise, QPointF &exit, QPointF &nextEntry)
{
    const double dx = b.centre.x() - a.centre.x();
    const double dy = b.centre.y() - a.centre.y();
    // Counter-clockwise: going up leaves on the right, going down on the
    // left, going right at the bottom, going left at the top. Clockwise mirrors it.
    const double side = clockwise ? -1.0 : 1.0;
    // dy is tested before dx, so a diagonal step counts as up or down even when dx is the larger.
    // Counter-clockwise from centre (0, 0) to (0, 20), both with radius 5: dy = 20 gives unit (1,
    // 0), exit (5, 0) and next entry (5, 20).
    QPointF unit;
    if (dy >= directionStep)
        unit = QPointF(side, 0);
    else if (dy <= -directionStep)
        unit = QPointF(-side, 0);
    else if (dx >= directionStep)
        unit = QPointF(0, -side);
    else if (dx <= -directionStep)
        unit = QPointF(0, side);
    else
        return false;
    // One unit vector serves both circles, each scaled by its own radius, so exit and next entry
    // lie on the same side of their centres.
    exit = a.centre + unit * a.r;
    nextEntry = b.centre + unit * b.r;
    return true;
}

// Recognises the four axis points, which are the only ones commonTangent produces: leftmost pi,
// topmost pi/2, rightmost 0, bottommost -pi/2. Any other entry point gives 0.
double entryAngle(const QPointF &entry, const QPointF &c, double r)
{
    if (fuzzyEqual(entry, QPointF(c.x() - r, c.y())))
        return M_PI;
    if (fuzzyEqual(entry, QPointF(c.x(), c.y() + r)))
        return M_PI / 2;
    if (fuzzyEqual(entry, QPointF(c.x() + r, c.y())))
        return 0;
    if (fuzzyEqual(entry, QPointF(c.x(), c.y() - r)))
        return -M_PI / 2;
    return 0;
}

// The list index is the layer number, so walking the result visits layers in ascending order.
// Empty layers keep their empty bucket, which callers have to skip. Every layer() must lie in 0 ..
// LayerCount - 1, because it is used as an index directly.
QList<KEntityList> byLayer(const KEntityList &entities)
{
    QList<KEntityList> buckets;
    for (int i = 0; i < KEntity::LayerCount; ++i)
        buckets.append(KEntityList());
    for (const KEntityPtr &e : entities)
        buckets[e->layer()].append(e);
    return buckets;
}

} // namespace

bool validCorner(int startCutIndex)
{
    return startCutIndex >= 0 && startCutIndex <= 3;
}

void sortFlyCutByStartCorner(KEntityList &columns, KEntityList &rows, int startCutIndex)
{
    if (!validCorner(startCutIndex))
        return;
    const bool rowsDown = startCutIndex <= 1; // rows from the largest y
    const bool columnsLeft = startCutIndex == 0 || startCutIndex == 2; // columns from the smallest x
    const entityorder::Rule rowRule = entityorder::rowRule(startCutIndex);
    const entityorder::Rule columnRule = entityorder::columnRule(startCutIndex);

    // Start points are read once: each read builds the cut path.
    auto keyed = [](const KEntityList &list) {
        std::vector<std::pair<QPointF, KEntityPtr>> out;
        out.reserve(size_t(list.size()));
        for (const KEntityPtr &e : list)
            out.emplace_back(e->startPoint(), e);
        return out;
    };
    auto sorted = [](std::vector<std::pair<QPointF, KEntityPtr>> &items, auto less) {
        // Stable, so entities that tie on both keys keep the order in which they came in.
        std::stable_sort(items.begin(), items.end(), [&](const auto &a, const auto &b) { return less(a.first, b.first); });
        KEntityList out;
        for (const auto &item : items)
            out.append(item.second);
        return out;
    };

    auto rowItems = keyed(rows);
    // The first key is compared exactly because a tolerance would break the strict ordering
    // std::stable_sort requires: with 0.1, y values 0, 0.08 and 0.16 would tie pairwise, yet the
    // outer two would differ.
    rows = sorted(rowItems, [&](const QPointF &a, const QPointF &b) {
        if (a.y() != b.y())
            return rowsDown ? a.y() > b.y() : a.y() < b.y();
        return entityorder::before(rowRule, a, b);
    });
    auto columnItems = keyed(columns);
    columns = sorted(columnItems, [&](const QPointF &a, const QPointF &b) {
        if (a.x() != b.x())
            return columnsLeft ? a.x() < b.x() : a.x() > b.x();
        return entityorder::before(columnRule, a, b);
    });
}

QList<CircleFlyGroup> buildCircleFlyGroups(const KEntityList &circles, double tolerance, double maxCircleDistance)
{
    QList<CircleFlyGroup> groups;
    for (const KEntityList &bucket : byLayer(circles)) {
        std::vector<CircleShape> shapes;
        for (const KEntityPtr &e : bucket) {
            CircleShape shape;
            if (circleShape(e, tolerance, shape))
                shapes.push_back(shape);
            else
                qInfo("飞切圆 %d 的路径没有圆弧，跳过", int(e->cutOrder));
        }
        // A layer without usable circles adds no group, so a group's index is not its layer; read
        // the layer from the records.
        if (shapes.empty())
            continue;
        CircleFlyGroup group;
        for (size_t i = 0; i < shapes.size(); ++i) {
            const CircleShape &c = shapes[i];
            CircleFlyRecord rec;
            rec.centre = c.centre;
            rec.layer = c.entity->layer();
            rec.clockwise = c.entity->testFlag(KEntity::Clockwise);
            // This links the chain: a circle is entered exactly where the record before it said
            // the head would arrive, whether by tangent or at the circle's own start point.
            rec.entry = i == 0 ? c.start : group.back().nextEntry;
            rec.exit = rec.entry;
            if (i + 1 < shapes.size()) {
                const CircleShape &n = shapes[i + 1];
                rec.nextCentre = n.centre;
                // Default for the case without a tangent; overwritten below when one is taken.
                rec.nextEntry = n.start;
                QPointF exit, nextEntry;
                const QPointF d = n.centre - c.centre;
                // Rim to rim: centres 30 mm apart with radii 5 and 10 leave a gap of 15.
                // Overlapping circles give a negative gap.
                const double gap = std::hypot(d.x(), d.y()) - c.r - n.r;
                // Beyond the gap, or with no side to leave by, the circle is
                // left where it was entered, straight for the next start.
                if (!(gap > maxCircleDistance) && commonTangent(c, n, rec.clockwise, exit, nextEntry)) {
                    rec.exit = exit;
                    rec.nextEntry = nextEntry;
                }
            }
            // Nothing leads into the first circle, so its entry moves to the point where it is
            // left. This has to follow the tangent step, which settles exit, and the angle has to
            // follow the moved entry.
            if (i == 0) {
                rec.entry = rec.exit;
                rec.entryAngle = entryAngle(rec.entry, c.centre, c.r);
            }
            group.append(rec);
        }
        groups.append(group);
    }
    return groups;
}

KCutSegment leadingEdge(const QRectF &box, EdgeKind kind, int startCutIndex)
{
    // QRectF names its sides for y pointing down. Drawing y points up, so top() is the lowest y
    // and bottom() the highest.
    const double lowY = box.top(), highY = box.bottom(), left = box.left(), right = box.right();
    if (kind == Horizontal) {
        const double y = startCutIndex <= 1 ? highY : lowY;
        const bool rightwards = startCutIndex == 0 || startCutIndex == 2;
        return rightwards ? KCutSegment(QPointF(left, y), QPointF(right, y))
                          : KCutSegment(QPointF(right, y), QPointF(left, y));
    }
    const double x = startCutIndex == 0 || startCutIndex == 2 ? left : right;
    const bool upwards = startCutIndex <= 1;
    return upwards ? KCutSegment(QPointF(x, lowY), QPointF(x, highY)) : KCutSegment(QPointF(x, highY), QPointF(x, lowY));
}

// For a box from (0, 0) to (10, 4) and corner 0, the horizontal lead runs (0, 4) to (10, 4) and
// the return (10, 0) to (0, 0).
KCutSegment returnEdge(const QRectF &box, EdgeKind kind, int startCutIndex)
{
    // The opposite side, run the other way.
    const KCutSegment lead = leadingEdge(box, kind, startCutIndex);
    QPointF a = lead.endPoint(), b = lead.startPoint();
    if (kind == Horizontal) {
        // The exact comparison works because leadingEdge takes this coordinate straight from the
        // box.
        const double y = a.y() == box.top() ? box.bottom() : box.top();
        a.setY(y);
        b.setY(y);
    } else {
        const double x = a.x() == box.left() ? box.right() : box.left();
        a.setX(x);
        b.setX(x);
    }
    return KCutSegment(a, b);
}

// Walking backwards starts the return at the rectangle where the way out ended. An empty row adds
// nothing.
void appendReturnEdges(const KEntityList &row, FlySegmentList &out, EdgeKind kind, int startCutIndex)
{
    for (int i = row.size() - 1; i >= 0; --i)
        out.append({returnEdge(row.at(i)->boundingRect(), kind, startCutIndex), row.at(i)->layer()});
}

std::pair<QList<FlySegmentList>, QList<FlySegmentList>> buildRectangleFlySegments(const KEntityList &rectangles,
                                                                                  int startCutIndex)
{
    QList<FlySegmentList> horizontal, vertical;
    if (!validCorner(startCutIndex))
        return {horizontal, vertical};

    // Out along the leading sides, back along the return sides, row by row.
    auto pass = [startCutIndex](const KEntityList &order, EdgeKind kind) {
        FlySegmentList out;
        KEntityList row;
        auto coordinate = [kind](const KEntityPtr &e) {
            const QPointF p = e->startPoint();
            return kind == Horizontal ? p.y() : p.x();
        };
        // t stays at the first start point of the row and doesn't follow its neighbours, so small
        // steps can't add up. With y values 10, 9.95 and 9.88 the third is 0.12 from 10 and opens
        // a new row.
        double t = order.isEmpty() ? 0.0 : coordinate(order.first());
        for (const KEntityPtr &e : order) {
            const double c = coordinate(e);
            if (std::fabs(c - t) > rowTolerance) {
                t = c;
                // The finished row must be flown back before the first edge of the new row is
                // appended.
                appendReturnEdges(row, out, kind, startCutIndex);
                row.clear();
            }
            row.append(e);
            out.append({leadingEdge(e->boundingRect(), kind, startCutIndex), e->layer()});
        }
        // No later entity closes the last row, so it is flown back here.
        appendReturnEdges(row, out, kind, startCutIndex);
        return out;
    };

    for (const KEntityList &bucket : byLayer(rectangles)) {
        if (bucket.isEmpty())
            continue;
        // Two copies, since each is put into its own order.
        KEntityList columns = bucket, rows = bucket;
        sortFlyCutByStartCorner(columns, rows, startCutIndex);
        // Both lists grow together, so the same index in each means the same layer.
        horizontal.append(pass(rows, Horizontal));
        vertical.append(pass(columns, Vertical));
    }
    return {horizontal, vertical};
}

bool runwayCorners(const KCutPath &path, bool clockwise, RunwayCorners &corners)
{
    if (path.segments.size() < 4)
        return false;
    std::array<QPointF, 4> p;
    auto it = path.segments.begin();
    for (int i = 0; i < 4; ++i, ++it)
        p[size_t(i)] = it->startPoint();
    // NaN would slip through the equality test below, as it compares unequal to everything.
    for (const QPointF &q : p)
        if (!std::isfinite(q.x()) || !std::isfinite(q.y()))
            return false;
    const QPointF p0 = p[0], p2 = p[2];
    if (p0.x() == p2.x() || p0.y() == p2.y())
        return false;
    // P0 and P2 are opposite corners, so comparing them places P0; the direction then tells which
    // neighbour is P1. Clockwise with P0 (40, 0) and P2 (0, 10): P0 is bottom right, P1 bottom
    // left, P2 top left and P3 top right, hence {2, 3, 0, 1}.
    const bool left = p0.x() < p2.x();
    const bool above = p0.y() > p2.y();
    // Index of the path point at TL, TR, BR, BL.
    std::array<int, 4> at;
    if (left && above)
        at = clockwise ? std::array<int, 4> {0, 1, 2, 3} : std::array<int, 4> {0, 3, 2, 1};
    else if (!left && above)
        at = clockwise ? std::array<int, 4> {3, 0, 1, 2} : std::array<int, 4> {1, 0, 3, 2};
    else if (!left && !above)
        at = clockwise ? std::array<int, 4> {2, 3, 0, 1} : std::array<int, 4> {2, 1, 0, 3};
    else
        at = clockwise ? std::array<int, 4> {1, 2, 3, 0} : std::array<int, 4> {3, 2, 1, 0};
    for (int i = 0; i < 4; ++i)
        corners[size_t(i)] = p[size_t(at[size_t(i)])];
    return true;
}

void orientRunwayRecord(RunwayFlyRecord &record, const RunwayCorners &corners, int row, int startCutIndex)
{
    // The order must match RunwayCorners, as these values index it.
    enum { TL, TR, BR, BL };
    struct Visit
    {
        // The corner taken by each of Q0 .. Q3.
        std::array<int, 4> corner;
        bool clockwise;
    };
    // Per start corner: the odd rows, then the even rows.
    static const Visit visits[4][2] = {
        {{{BR, TR, TL, BL}, false}, {{BL, TL, TR, BR}, true}},
        {{{BL, TL, TR, BR}, true}, {{BR, TR, TL, BL}, false}},
        {{{TR, BR, BL, TL}, true}, {{TL, BL, BR, TR}, false}},
        {{{TL, BL, BR, TR}, false}, {{TR, BR, BL, TL}, true}},
    };
    if (!validCorner(startCutIndex))
        return;
    const bool odd = row % 2 != 0;
    const Visit &v = visits[startCutIndex][odd ? 0 : 1];
    for (int i = 0; i < 4; ++i)
        record.q[size_t(i)] = corners[size_t(v.corner[size_t(i)])];
    record.rowParity = odd ? 1 : 0;
    record.clockwise = v.clockwise;
}

// Works across all layers at once, unlike the circle and rectangle builders; the layer is only
// carried in each record.
QList<RunwayFlyRecord> buildRunwayFlyRecords(const KEntityList &runways, double tolerance, int startCutIndex,
                                             double distanceOffset)
{
    QList<RunwayFlyRecord> out;
    if (!validCorner(startCutIndex))
        return out;
    // Only the row order is wanted, so the column list stays empty.
    KEntityList columns, rows = runways;
    sortFlyCutByStartCorner(columns, rows, startCutIndex);

    QList<RunwayFlyRecord> numbered;
    int n = 1;
    for (const KEntityPtr &e : qAsConst(rows)) {
        RunwayCorners corners;
        if (!runwayCorners(e->cutPathWithTolerance(tolerance), e->testFlag(KEntity::Clockwise), corners)) {
            qInfo("跑道 %d 的路径不足四段或对角点同行同列，没有确定的角点，跳过", int(e->cutOrder));
            continue;
        }
        RunwayFlyRecord rec;
        rec.layer = e->layer();
        orientRunwayRecord(rec, corners, n, startCutIndex);
        // Q0 must be known before the row can be decided, so the record is first oriented for the
        // current row and again if a new one starts. Both orientations of a start corner put Q0 on
        // the same side, bottom for 0 and 1, top for 2 and 3. The comparison is with the runway
        // just before, so a row may drift by more than distanceOffset in total.
        if (!numbered.isEmpty() && std::fabs(rec.q[0].y() - numbered.back().q[0].y()) > distanceOffset) {
            ++n;
            orientRunwayRecord(rec, corners, n, startCutIndex);
        }
        numbered.append(rec);
    }

    // Every even row is flown back: its records go in reverse behind the odd row before it.
    int insertAt = 0;
    for (const RunwayFlyRecord &rec : qAsConst(numbered)) {
        // insertAt stays behind the last odd record while an even row is placed, so each insertion
        // pushes the earlier ones back. Row 1 with A, B, row 2 with C, D and row 3 with E come out
        // as A, B, D, C, E. Rows start at 1, so an odd record has set insertAt before the first
        // even one.
        if (rec.rowParity == 1) {
            out.append(rec);
            insertAt = out.size();
        } else {
            out.insert(insertAt, rec);
        }
    }
    return out;
}

} // namespace flycut
