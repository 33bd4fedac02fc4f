// Micro-joints where horizontal and vertical cuts of a grid cross, so that
// the grid holds together until it is broken apart.
#include "document/explode.h"
#include "document/kdocument.h"
#include "editor/craftpicks.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "settings/kusersetting.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include <algorithm>
#include <cmath>

namespace bg = boost::geometry;

namespace {

constexpr double ClassChord = 0.05; // mm, the path a direction is read from
constexpr double CrossingChord = 0.05; // mm
constexpr double EndExtension = 0.01; // mm, so that a cut stopping just short still crosses

using Point = bg::model::d2::point_xy<double>;
using Chain = bg::model::linestring<Point>;

// The intersection works on linestrings, so curves enter it as chords, and a crossing found on
// them can lie slightly off the true curve.
Chain chainOf(const KCutPath &path)
{
    Chain chain;
    for (const QPointF &p : cutPathToPoints(path, CrossingChord))
        bg::append(chain, Point(p.x(), p.y()));
    return chain;
}

void info(const char *format, int count)
{
    emit KDrawingView::ins()->notifyDrawInfo(QString::asprintf(format, count));
}

} // namespace

KCutPath extendPathEnds(const KCutPath &path, double d)
{
    KCutPath out = path;
    if (out.segments.empty())
        return out;
    auto along = [](const KCutSegment &s) {
        const QPointF v = s.endPoint() - s.startPoint();
        const double len = std::hypot(v.x(), v.y());
        return len > 0 ? v / len : QPointF();
    };
    KCutSegment &first = out.segments.front();
    first = KCutSegment(first.startPoint() - along(first) * d, first.endPoint());
    // In a path of one segment this is the segment just rebuilt; its direction is the same, so the
    // second step adds the other end to the first.
    KCutSegment &last = out.segments.back();
    last = KCutSegment(last.startPoint(), last.endPoint() + along(last) * d);
    return out;
}

// Sorts by the start direction, regardless of which way the cut runs: 30 and 170 degrees are
// horizontal, 90 is vertical, and exactly 45 counts as horizontal. Shapes whose path is not a
// single segment are skipped. The lists receive clones, so joints can be added to them while the
// originals stay as undo needs them.
void splitByDirection(const KEntityList &entities, KEntityList &horizontal, KEntityList &vertical)
{
    for (const KEntityPtr &e : entities) {
        const KCutPath path = e->buildPath(ClassChord);
        if (path.segments.size() != 1)
            continue;
        double a = std::remainder(path.segments.front().startAngle(), 2 * M_PI); // [-pi, pi]
        if (a <= -M_PI)
            a += 2 * M_PI;
        const bool flat = std::fabs(a) <= M_PI / 4 || std::fabs(a) >= 3 * M_PI / 4;
        (flat ? horizontal : vertical).append(e->clone());
    }
}

// Adds joints to entity only; other merely supplies the crossings. Returns false, with entity
// unchanged, when no crossing lies on its path.
bool microJointAtCrossings(const KEntityPtr &entity, const KEntityPtr &other, double length)
{
    const KCutPath p = entity->compensatedPath();
    const KCutPath q = other->cutPath();
    bg::model::multi_point<Point> crossings;
    bg::intersection(chainOf(extendPathEnds(p, EndExtension)), chainOf(extendPathEnds(q, EndExtension)), crossings);
    info("tmpIncs count : %d", int(crossings.size()));
    if (crossings.empty())
        return false;
    const double total = p.length();
    QList<double> positions;
    for (const Point &x : crossings) {
        // Each crossing is found on the path on its own; one in the end
        // extension lies on no segment and is dropped.
        const QPointF at(x.x(), x.y());
        double passed = 0;
        for (const KCutSegment &s : p.segments) {
            double d = 0;
            if (s.distanceAlong(at, d)) {
                // The position is a fraction of the whole path and lies half a joint before the
                // crossing: 40 mm along a 100 mm path with a 2 mm joint gives (40 - 1) / 100 =
                // 0.39. The clamp sets a crossing 0.5 mm from the start to 0. The break lets a
                // crossing at the meeting point of two segments count once.
                positions.append(std::clamp((d + passed - length / 2) / total, 0.0, 1.0));
                break;
            }
            passed += s.length();
        }
    }
    if (positions.isEmpty() || !(total > 0))
        return false;
    for (double position : qAsConst(positions))
        entity->addManualMicroJoint(position, length);
    return true;
}

void KActionDispatch::microJointIntersect(bool isRow)
{
    if (!editrule::allows("交叉微连"))
        return;
    const KEntityList selected = KDocument::ins()->selectedEntities();
    KEntityList horizontal, vertical;
    splitByDirection(selected, horizontal, vertical);
    const KEntityList &receiving = isRow ? horizontal : vertical;
    const KEntityList &crossed = isRow ? vertical : horizontal;
    // Shapes of neither direction stay in the drawing as they are.
    KEntityList before;
    // This must be the same test, with the same chord, as in splitByDirection. The originals in
    // before are replaced by their clones in after; if the two tests differed, a shape would
    // vanish or appear twice.
    for (const KEntityPtr &e : selected)
        if (e->buildPath(ClassChord).segments.size() == 1)
            before.append(e);
    // The crossed clones get no joints, but they must go back in because before takes their
    // originals out.
    KEntityList after = crossed;
    info("beMjEnts count : %d", receiving.size());
    info("ents count : %d", crossed.size());
    const double length = KUserSetting::ins()->manaulMicroJointLength();
    // Each receiving shape is tried against each crossed one, so 3 rows and 4 columns make 12
    // intersections, and joints from several crossings add up on the same clone.
    for (const KEntityPtr &p : receiving) {
        for (const KEntityPtr &k : crossed)
            microJointAtCrossings(p, k, length);
        after.append(p);
    }
    editcommand::push(before, after, tr("编辑"));
}
