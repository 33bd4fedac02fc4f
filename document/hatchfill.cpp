/*
 * Turns closed contours into fill geometry: parallel scan lines, concentric offsets, rings per
 * contour, or circle spirals. hatchFillPieces drives it. It first looks at which kinds of fill the
 * enabled sets use and prepares only the boundary forms these need: scan contours, outer and
 * island loops, or contour groups. Each enabled set is then checked by hatchFillSetProblem and
 * passed to its fill function, and the pieces are joined in the order of the sets. The prepared
 * forms are shared by the sets and stay unchanged, and a refused set is skipped with a warning
 * while the others still run.
 */
#include "document/hatchfill.h"

#include "document/kcircleentity.h"
#include "document/kgroupentity.h"
#include "geometry/offsetislands.h"
#include "geometry/paralleloffset.h"

#include <QLoggingCategory>
#include <QPainterPath>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cmath>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using BoostPoint = bg::model::d2::point_xy<double>;
using IndexPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BoostBox = bg::model::box<IndexPoint>;

const QPointF FarCorner(-1000000, -1000000); // mm, where the group order starts
// Far above the roughly 1.41e6 mm between FarCorner and the origin, so the first centre of an
// ordinary drawing already beats it.
constexpr double FirstBestDistance = 1e10;
constexpr double SpiralChord = 0.1; // mm, target segment length on the smaller spiral radius
constexpr double PointMerge = 1e-7; // mm

// Qt's fuzzy point equality: per coordinate, absolute near zero.
bool fuzzySame(double a, double b)
{
    // With a zero on one side the relative test below could pass only for two zeros, so a fixed
    // limit is used.
    if (a == 0 || b == 0)
        return std::fabs(a - b) <= 1e-12;
    // Relative test: at 100 mm the coordinates may differ by about 1e-10 mm.
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

bool fuzzySamePoint(const QPointF &a, const QPointF &b)
{
    return fuzzySame(a.x(), b.x()) && fuzzySame(a.y(), b.y());
}

bool fuzzySameRect(const QRectF &a, const QRectF &b)
{
    // qFuzzyCompare is purely relative, so a coordinate of exactly 0 matches only another exact 0.
    return qFuzzyCompare(a.x(), b.x()) && qFuzzyCompare(a.y(), b.y()) &&
        qFuzzyCompare(a.width(), b.width()) && qFuzzyCompare(a.height(), b.height());
}

double extent(const QRectF &r)
{
    // Unlike an area, the sum still ranks a horizontal or vertical line, whose box has no height
    // or no width.
    return r.width() + r.height();
}

// Boost.Geometry's point equality of ring ends.
bool boostSame(double a, double b)
{
    // The a == b test also covers equal infinities, whose difference would be NaN. The tolerance
    // grows with the coordinates but never falls below one machine epsilon.
    return a == b || std::fabs(a - b) <= std::max({1.0, std::fabs(a), std::fabs(b)}) * 2.220446049250313e-16;
}

// Shoelace sum. The ring must repeat its first point at the end, since no closing edge is added
// here. The unit square (0,0), (1,0), (1,1), (0,1), (0,0) sums to 2 and gives area 1.
double ringSignedArea(const PointRing::ring_type &ring)
{
    double s = 0;
    for (std::size_t i = 1; i < ring.size(); ++i)
        s += ring[i - 1].x() * ring[i].y() - ring[i].x() * ring[i - 1].y();
    return 0.5 * s; // counter-clockwise positive
}

// The entity's points as a closed ring running clockwise.
PointRing entityRing(const KEntityPtr &e, double tolerance)
{
    PointRing ring = copyPointsInOrder(e->toPoints(tolerance), e->testFlag(KEntity::Clockwise));
    auto &outer = ring.outer();
    // ringWithin counts the repeated first point, so a triangle left open with 3 points would be
    // rejected there.
    if (!outer.empty() && !bg::equals(outer.front(), outer.back()))
        outer.push_back(outer.front());
    return ring;
}

// Interiors meet; the inner's interior and boundary stay off the outer's exterior.
bool ringWithin(const PointRing &inner, const PointRing &outer)
{
    // A closed ring needs 4 points at least: a triangle plus its repeated start.
    if (inner.outer().size() < 4 || outer.outer().size() < 4)
        return false;
    return bg::relate(inner, outer, bg::de9im::mask("T*F**F***")) || bg::equals(inner, outer);
}

BoostBox ringBox(const PointRing &polygon)
{
    // Starts inside out, so the first point sets all four sides.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const BoostPoint &p : polygon.outer()) {
        x0 = std::min(x0, p.x());
        y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x());
        y1 = std::max(y1, p.y());
    }
    return BoostBox(IndexPoint(x0, y0), IndexPoint(x1, y1));
}

// ok is false, and the loop empty, for a ring that is too short or whose ends differ. The closed
// loop implies its last edge, so the repeated end point is dropped: a square ring of 5 points
// becomes 4 vertices. Bulge 0 makes each edge straight.
KBulgePolyline ringToLoop(const PointRing &polygon, bool &ok)
{
    KBulgePolyline loop(true);
    const auto &ring = polygon.outer();
    ok = ring.size() >= 4 &&
        fuzzySamePoint(QPointF(ring.front().x(), ring.front().y()),
                       QPointF(ring.back().x(), ring.back().y()));
    if (ok)
        for (std::size_t i = 0; i + 1 < ring.size(); ++i)
            loop.pushVertex(ring[i].x(), ring[i].y(), 0);
    return loop;
}

// Loops of the polygons, smallest first, turned the way the offset expects.
std::vector<KBulgePolyline> polygonLoops(const std::vector<PointRing> &polygons, bool outer)
{
    std::vector<KBulgePolyline> loops;
    for (const PointRing &p : polygons) {
        bool ok = false;
        KBulgePolyline loop = ringToLoop(p, ok);
        if (ok)
            loops.push_back(std::move(loop));
    }
    // Sorted by width plus height of the extents; stable, so loops of equal size keep their order.
    std::stable_sort(loops.begin(), loops.end(), [](const KBulgePolyline &a, const KBulgePolyline &b) {
        const KBox ba = polylineExtents(a), bb = polylineExtents(b);
        return (ba.xMax - ba.xMin) + (ba.yMax - ba.yMin) < (bb.xMax - bb.xMin) + (bb.yMax - bb.yMin);
    });
    // Outer loops end up with an area not below 0, islands with one not above 0. Since
    // contourPolygons delivers both turning the same way, one of the two kinds normally has to be
    // reversed here.
    for (KBulgePolyline &loop : loops) {
        const double area = polylineArea(loop);
        if (loop.size() >= 2 && (outer ? area < 0 : area > 0))
            loop = reverseBulgePolyline(std::move(loop));
    }
    return loops;
}

void warnRefused(int index, const QString &why)
{
    // index counts from 0, the message from 1. The reason is inserted last, so a percent sequence
    // inside it is not taken for a placeholder.
    qWarning().noquote() << QStringLiteral("填充参数第%1组无效，已跳过：%2").arg(index + 1).arg(why);
}

void warnCapped(const QString &why)
{
    qWarning().noquote() << QStringLiteral("填充已截断：%1").arg(why);
}

QRectF groupBox(const KEntityPtr &group)
{
    return group->boundingRect();
}

// Points of the spiral of a circle out and back, or nothing when the set
// would make more segments than the cap.
std::vector<QPointF> spiralPoints(const KEntityCircle &c, bool inward, double pitch, int turns, bool &capped)
{
    const double r = c.radius();
    double loops = turns;
    const double travel = std::fabs(turns * pitch);
    double rf = inward ? r - travel : r + travel;
    // An inward spiral stops at the centre and its turns are cut to match: radius 10, pitch 2 and
    // 8 turns would travel 16, so only 10 / 2 = 5 turns are made.
    if (rf < 0) {
        rf = 0;
        loops = std::fabs(r / pitch);
    }
    // Segments of about SpiralChord on the smaller of the two end radii, kept between 3 and 60 a
    // turn. Radius 5, pitch 0.5 and 9 turns inward end at radius 0.5: 0.5 * 2 * pi / 0.1 is 31.4,
    // so 31 a turn and 279 in all.
    const double perTurn =
        std::max(3.0, std::min(60.0, std::trunc(std::min(r, rf) * 2 * M_PI / SpiralChord)));
    // Kept as a double until it has been compared with the cap, so a huge turn count cannot
    // overflow the integer conversion below.
    const double count = std::trunc(loops * perTurn + 0.5);
    capped = count > double(KHatchCap::SpiralSegments);
    if (capped || count < 1)
        return {};
    const auto n = static_cast<long long>(count);
    // Both steps are derived from the rounded count, so the last point lands on the full angle and
    // the final radius whatever the rounding did.
    const double dTheta = (c.clockwise() ? -1 : 1) * loops * 2 * M_PI / double(n);
    const double dR = (inward ? -1 : 1) * loops * pitch / double(n);
    const double theta0 = c.startAngle();
    const QPointF centre = c.centre();
    std::vector<QPointF> points;
    // Two passes of n + 1 points each.
    points.reserve(std::size_t(2 * n + 2));
    auto add = [&](double rho, double phi) {
        points.emplace_back(centre.x() + rho * std::cos(phi), centre.y() + rho * std::sin(phi));
    };
    for (long long i = 0; i <= n; ++i)
        add(r + double(i) * dR, theta0 + double(i) * dTheta);
    const double rEnd = r + double(n) * dR;
    const double thetaEnd = theta0 + double(n) * dTheta;
    // The way back keeps turning in the same direction while the radius returns to its start. Its
    // first point repeats the last one of the way out.
    for (long long j = 0; j <= n; ++j)
        add(rEnd - double(j) * dR, thetaEnd + double(j) * dTheta);
    return points;
}

KEntityPtr polylineOnLayer(const std::vector<QPointF> &points, int layer)
{
    QList<KPolylineVertex> vertices;
    for (const QPointF &p : points)
        vertices.append({p.x(), p.y(), 0});
    KEntityPtr pl(new KEntityPolyline(vertices));
    // Only the low six bits are kept, so layers run from 0 to 63 and 64 becomes 0.
    pl->setLayer(unsigned(layer & 0x3f));
    return pl;
}

KEntityList scanLineFill(const std::vector<KHatchPolyline> &contours, const KHatchFillParams &set, int index)
{
    KHatchLineGenerator generator;
    // The sign of the distance has no meaning for scan lines; only its size is used.
    generator.spacing = std::fabs(set.distance);
    generator.angle = set.angle;
    generator.mode = set.type;
    generator.evenSpacing = set.evenSpacing;
    std::vector<KHatchPolyline> lines;
    const KHatchStatus status = generator.generateHatchLines(contours, lines);
    if (status != KHatchStatus::Ok) {
        warnRefused(index, QString::fromLatin1(hatchStatusMessage(status)));
        return {};
    }
    KEntityList out;
    for (const KHatchPolyline &line : lines)
        if (line.points.size() >= 2)
            out.append(polylineOnLayer(line.points, set.penNo));
    return out;
}

// Each pass offsets the result of the pass before, outer loops and islands together, until the
// loop count is reached or nothing is left. A loop count below 1 means no limit but the geometry.
KEntityList concentricFill(const std::vector<KBulgePolyline> &outer,
                           const std::vector<KBulgePolyline> &islands, const KHatchFillParams &set, int index)
{
    KOffsetLoopSet loops;
    for (const KBulgePolyline &pl : outer)
        loops.ccwLoops.push_back(makeOffsetLoop(pl));
    for (const KBulgePolyline &pl : islands)
        loops.cwLoops.push_back(makeOffsetLoop(pl));
    // Not zero, because hatchFillSetProblem has refused such a distance before the call; the
    // divisions below rely on that.
    const double step = std::fabs(set.distance);
    // The passes an unbounded fill takes: half the smaller side of the largest outer loop.
    double halfSide = 0;
    for (const KBulgePolyline &pl : outer) {
        const KBox box = polylineExtents(pl);
        halfSide = std::max(halfSide, 0.5 * std::min(box.xMax - box.xMin, box.yMax - box.yMin));
    }
    // Estimated up front so that a hopeless set is refused before any offsetting. A 100 x 40 loop
    // with step 0.5 gives 20 / 0.5 = 40 passes.
    const double passes =
        set.loopCount < 1 ? halfSide / step : std::min<double>(set.loopCount, halfSide / step);
    if (passes > KHatchCap::ConcentricSteps) {
        warnRefused(index, QStringLiteral("回形填充超过 %1 圈").arg(KHatchCap::ConcentricSteps));
        return {};
    }
    KEntityList out;
    for (int i = 0; set.loopCount < 1 || i < set.loopCount; ++i) {
        // The estimate rests on bounding boxes only, so the loop keeps its own limit. Reaching it
        // discards the passes already made; a set is filled completely or not at all.
        if (i >= KHatchCap::ConcentricSteps) {
            warnRefused(index, QStringLiteral("回形填充超过 %1 圈").arg(KHatchCap::ConcentricSteps));
            return {};
        }
        // Offset before the output, so the boundary itself is not among the pieces.
        loops = offsetIslands(loops, step);
        if (loops.empty())
            break;
        for (const auto *list : {&loops.ccwLoops, &loops.cwLoops})
            for (const KOffsetLoop &l : *list)
                if (KEntityPtr e = bulgePolylineToEntity(l.polyline, set.penNo))
                    out.append(e);
    }
    return out;
}

} // namespace

QList<KContourGroup> collectHatchContours(const KEntityList &entities, double tolerance)
{
    KEntityList prims = explodeEntities(entities, true);
    if (prims.isEmpty())
        return {};
    const QRectF united = entitiesBoundingRect(prims);
    // Largest first, so that a group's outer contour comes before anything lying inside it.
    std::stable_sort(prims.begin(), prims.end(), [](const KEntityPtr &a, const KEntityPtr &b) {
        return extent(a->boundingRect()) > extent(b->boundingRect());
    });

    QList<KContourGroup> groups;
    // The largest contour spans the whole drawing, so everything becomes one group on the strength
    // of the boxes alone, without comparing rings.
    if (fuzzySameRect(prims.first()->boundingRect(), united)) {
        KContourGroup group = prims;
        orientContourGroup(group);
        groups.append(group);
    } else {
        // Otherwise the largest remaining contour opens a group and takes in whatever lies within
        // it. Contours nested deeper join the same group; depth is not told apart here.
        while (!prims.isEmpty()) {
            KContourGroup group {prims.takeFirst()};
            const QRectF outerBox = group.first()->boundingRect();
            const PointRing outerRing = entityRing(group.first(), tolerance);
            for (int i = 0; i < prims.size();) {
                // The cheap box test comes first, sparing the flattening of distant contours.
                // QRectF::contains is false for a box without width or height, so a horizontal or
                // vertical line gets a group of its own.
                if (outerBox.contains(prims.at(i)->boundingRect()) &&
                    ringWithin(entityRing(prims.at(i), tolerance), outerRing)) {
                    // Taking an item moves the next one to index i, so i advances only in the
                    // other branch.
                    group.append(prims.takeAt(i));
                } else {
                    ++i;
                }
            }
            orientContourGroup(group);
            groups.append(group);
        }
    }

    QList<QPointF> centres;
    for (const KContourGroup &g : groups)
        centres.append(entitiesBoundingRect(g).center());
    QList<KContourGroup> ordered;
    // Seen from so far away along the diagonal, the distance orders the centres nearly by x + y: a
    // group at (0, 0) comes before one at (10, 20), which is about 21 mm farther. On a tie the
    // earlier group wins.
    while (!groups.isEmpty()) {
        double best = FirstBestDistance;
        int pick = 0;
        for (int i = 0; i < groups.size(); ++i) {
            const QPointF d = centres.at(i) - FarCorner;
            const double dist = std::hypot(d.x(), d.y());
            if (dist < best) {
                best = dist;
                pick = i;
            }
        }
        ordered.append(groups.takeAt(pick));
        // centres runs parallel to groups, so both must lose the same index.
        centres.removeAt(pick);
    }
    return ordered;
}

// The first member is taken as the outer contour and made counter-clockwise, the others clockwise.
// It therefore has to run after the group is complete, with its largest contour in front.
void orientContourGroup(KContourGroup &group)
{
    for (int i = 0; i < group.size(); ++i) {
        const bool clockwise = group.at(i)->testFlag(KEntity::Clockwise);
        if (i == 0 ? clockwise : !clockwise)
            group[i] = group.at(i)->reversed();
    }
}

// Gathers the closed kinds of contour in one painter path, takes the path's outline back as
// polylines, and returns these as closed clockwise rings.
std::vector<PointRing> contourPolygons(const KEntityList &entities, double tolerance)
{
    QPainterPath outline;
    for (const KEntityPtr &e : explodeEntities(entities, true)) {
        const int t = e->type();
        if (t != KEntity::PolylineType && t != KEntity::SplineType && t != KEntity::CircleType &&
            t != KEntity::EllipseType)
            continue;
        const std::vector<QPointF> pts = e->toPoints(tolerance);
        if (pts.size() < 4)
            continue;
        outline.moveTo(pts[0]);
        // The last point is left out, since in a closed contour it repeats the first.
        for (std::size_t i = 1; i + 1 < pts.size(); ++i)
            outline.lineTo(pts[i]);
    }
    std::vector<PointRing> rings;
    for (const KEntityPtr &pl : outlineToPolylines(outline, tolerance, true)) {
        const std::vector<QPointF> pts = pl->toPoints(tolerance);
        PointRing polygon;
        auto &ring = polygon.outer();
        for (const QPointF &p : pts)
            ring.emplace_back(p.x(), p.y());
        if (ring.size() >= 3 &&
            !(boostSame(ring.front().x(), ring.back().x()) && boostSame(ring.front().y(), ring.back().y())))
            ring.push_back(ring.front());
        if (ring.size() >= 4 && ringSignedArea(ring) > 0)
            std::reverse(ring.begin(), ring.end());
        // Rings too short to enclose anything are still passed on; polygonLoops drops them.
        rings.push_back(std::move(polygon));
    }
    return rings;
}

// Peels the contours layer by layer: those lying in no other are taken out, then the test is
// repeated on the rest. Even depths are outer, odd ones islands, so of three nested circles the
// outermost and innermost are outer and the middle one is an island.
void splitOuterAndIslands(const KEntityList &entities, double tolerance, std::vector<PointRing> &outer,
                          std::vector<PointRing> &islands)
{
    outer.clear();
    islands.clear();
    const std::vector<PointRing> polygons = contourPolygons(entities, tolerance);
    using Entry = std::pair<BoostBox, std::size_t>;
    // The index beside the box leads back to the polygon and keeps entries with equal boxes
    // distinct when one is removed.
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < polygons.size(); ++i)
        entries.emplace_back(ringBox(polygons[i]), i);
    bgi::rtree<Entry, bgi::rstar<16, 4>> tree(entries.begin(), entries.end());

    for (int depth = 0; !tree.empty(); ++depth) {
        std::vector<Entry> outermost;
        for (const Entry &e : tree) {
            std::vector<Entry> covering;
            // Finds boxes that contain this one without being equal to it. That leaves out the
            // entry itself and keeps two identical contours from each counting as inside the
            // other. The boxes only pick candidates; ringWithin decides.
            tree.query(bgi::contains(e.first) && !bgi::within(e.first), std::back_inserter(covering));
            const bool inside = std::any_of(covering.begin(), covering.end(), [&](const Entry &c) {
                return ringWithin(polygons[e.second], polygons[c.second]);
            });
            if (!inside)
                outermost.push_back(e);
        }
        if (outermost.empty()) // cannot happen for finite rings; never spin
            break;
        // Removed only after the whole pass, because changing the tree would invalidate the
        // iteration above, and each entry must be judged against the full layer.
        for (const Entry &e : outermost) {
            (depth % 2 == 0 ? outer : islands).push_back(polygons[e.second]);
            tree.remove(e);
        }
    }
}

std::vector<KHatchPolyline> boundariesToScanContours(const KEntityList &boundaries)
{
    std::vector<KHatchPolyline> contours;
    for (const KEntityPtr &b : boundaries) {
        const int t = b->type();
        if (t != KEntity::PolylineType && t != KEntity::SplineType && t != KEntity::CircleType &&
            t != KEntity::EllipseType)
            continue;
        const std::vector<QPointF> pts = b->toPoints(KHatchTolerance::Fill);
        // Contours whose ends do not meet are left out, as they bound no area.
        if (pts.size() < 4 || !fuzzySamePoint(pts.front(), pts.back()))
            continue;
        KHatchPolyline contour;
        contour.closed = true;
        // The end point is skipped because closed already implies it. Points closer than
        // PointMerge in both x and y to the last one kept are dropped, so no practically
        // zero-length edges reach the generator.
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const QPointF &p = pts[i];
            if (contour.points.empty() || std::fabs(p.x() - contour.points.back().x()) > PointMerge ||
                std::fabs(p.y() - contour.points.back().y()) > PointMerge)
                contour.points.push_back(p);
        }
        contours.push_back(std::move(contour));
    }
    return contours;
}

// Null for fewer than two vertices, which the callers test for. The layer keeps its low six bits.
KEntityPtr bulgePolylineToEntity(const KBulgePolyline &polyline, int layer)
{
    if (polyline.size() < 2)
        return {};
    QList<KPolylineVertex> vertices;
    for (const KBulgeVertex &v : polyline.vertices())
        vertices.append({v.x, v.y, v.bulge});
    // The entity shows that it is closed by repeating its first vertex.
    if (polyline.isClosed())
        vertices.append(vertices.first());
    KEntityPtr pl(new KEntityPolyline(vertices));
    pl->setLayer(unsigned(layer & 0x3f));
    return pl;
}

// One group per loop, holding all its rings; a loop that yields none leaves no group. Here a loop
// count of 0 or less means nothing to do, whereas concentricFill takes it as unlimited.
KEntityList contourOffsetFill(const std::vector<KBulgePolyline> &loops, const KHatchFillParams &set)
{
    KEntityList out;
    if (set.loopCount <= 0)
        return out;
    for (const KBulgePolyline &loop : loops) {
        KEntityList rings;
        // Each ring is offset from the original loop, not from the ring before, so errors do not
        // add up: distance 0.5 with 3 rings gives offsets 0.5, 1.0 and 1.5. The distance keeps its
        // sign.
        for (int j = 1; j <= set.loopCount; ++j)
            for (const KBulgePolyline &pl : offsetBulgePolyline(loop, j * set.distance))
                if (KEntityPtr e = bulgePolylineToEntity(pl, set.penNo))
                    rings.append(e);
        if (!rings.isEmpty())
            out.append(KEntityPtr(new KEntityGroup(rings)));
    }
    return out;
}

KEntityList circleSpiralFill(const QList<KContourGroup> &groups, const KHatchFillParams &set)
{
    KEntityList out;
    for (const KContourGroup &group : groups) {
        for (int k = 1; k <= group.size(); ++k) {
            // For a group of 3 the order is 1, 2, 0.
            const int i = k % group.size(); // the islands first, the outer contour last
            const auto *circle = dynamic_cast<const KEntityCircle *>(group.at(i).data());
            if (!circle)
                continue;
            bool capped = false;
            // The outer contour spirals inward and the islands outward, so both run into the area
            // between them. This relies on the outer contour being at index 0, as
            // collectHatchContours leaves it.
            const std::vector<QPointF> points =
                spiralPoints(*circle, i == 0, set.distance, set.turnCount, capped);
            if (capped)
                warnCapped(QStringLiteral("螺旋线段超过 %1").arg(KHatchCap::SpiralSegments));
            if (points.size() < 2)
                continue;
            out.append(KEntityPtr(new KEntityGroup({polylineOnLayer(points, set.penNo)})));
        }
    }
    return out;
}

// Empty when the set can be used, otherwise the first reason against it. The fill functions rely
// on this check, notably for a finite distance that is not zero. A negative distance is refused
// only for spirals: scan lines and concentric fills use its size, and contour rings its sign as
// well.
QString hatchFillSetProblem(const KHatchFillParams &set)
{
    if (!std::isfinite(set.distance) || std::fabs(set.distance) < KHatchLineGenerator::MinSpacing)
        return QStringLiteral("间距 %1 mm 小于 0.001 mm").arg(set.distance);
    if (!std::isfinite(set.angle))
        return QStringLiteral("角度无效");
    if (set.type == KHatchFillType::CircleSpiral && set.distance < 0)
        return QStringLiteral("螺旋间距 %1 mm 为负").arg(set.distance);
    if (set.type == KHatchFillType::CircleSpiral && set.turnCount < 1)
        return QStringLiteral("螺旋圈数 %1 小于 1").arg(set.turnCount);
    if (set.type == KHatchFillType::ContourRings && set.loopCount > KHatchCap::Rings)
        return QStringLiteral("环数 %1 超过 %2").arg(set.loopCount).arg(KHatchCap::Rings);
    return {};
}

KEntityList hatchFillPieces(const KEntityList &boundaries, const QList<KHatchFillParams> &sets)
{
    bool needScan = false, needLoops = false, needGroups = false;
    for (const KHatchFillParams &s : sets) {
        if (!s.enable)
            continue;
        // A range test, so it depends on the scan types standing together in the enumeration, from
        // OneWay to Bow.
        needScan |= s.type >= KHatchFillType::OneWay && s.type <= KHatchFillType::Bow;
        needLoops |= s.type == KHatchFillType::Concentric || s.type == KHatchFillType::ContourRings;
        needGroups |= s.type == KHatchFillType::CircleSpiral;
    }
    std::vector<KHatchPolyline> scanContours;
    if (needScan)
        scanContours = boundariesToScanContours(boundaries);
    std::vector<KBulgePolyline> outerLoops, islandLoops;
    if (needLoops) {
        std::vector<PointRing> outer, islands;
        splitOuterAndIslands(boundaries, KHatchTolerance::Fill, outer, islands);
        outerLoops = polygonLoops(outer, true);
        islandLoops = polygonLoops(islands, false);
    }
    QList<KContourGroup> groups;
    if (needGroups)
        groups = collectHatchContours(boundaries, KHatchTolerance::Fill);

    KEntityList pieces;
    // Disabled sets are counted too, so the number in a warning is the set's position in the list.
    for (int index = 0; index < sets.size(); ++index) {
        const KHatchFillParams &set = sets.at(index);
        if (!set.enable)
            continue;
        const QString problem = hatchFillSetProblem(set);
        if (!problem.isEmpty()) {
            warnRefused(index, problem);
            continue;
        }
        switch (set.type) {
        case KHatchFillType::Concentric:
            pieces += concentricFill(outerLoops, islandLoops, set, index);
            break;
        case KHatchFillType::ContourRings: {
            // Each ring once: the islands' and the outer loops' groups, smallest first.
            std::vector<KBulgePolyline> all = islandLoops;
            all.insert(all.end(), outerLoops.begin(), outerLoops.end());
            KEntityList rings = contourOffsetFill(all, set);
            // contourOffsetFill returns the islands' groups before the outer ones; this sorts them
            // together by the size of the finished rings, and equal sizes keep the islands first.
            std::stable_sort(rings.begin(), rings.end(), [](const KEntityPtr &a, const KEntityPtr &b) {
                return extent(groupBox(a)) < extent(groupBox(b));
            });
            pieces += rings;
            break;
        }
        case KHatchFillType::CircleSpiral:
            pieces += circleSpiralFill(groups, set);
            break;
        default: // unknown types fill like OneWay, over the contours another set needed
            pieces += scanLineFill(scanContours, set, index);
            break;
        }
    }
    return pieces;
}
