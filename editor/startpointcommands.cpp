// Start points and manual micro-joints picked on the canvas, and the shape
// under a pick measured on its compensated outline.
#include "document/explode.h"
#include "document/kdocument.h"
#include "document/kentitytree.h"
#include "document/kpolylineentity.h"
#include "document/splinepolyline.h"
#include "editor/craftpicks.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "geometry/pointmath.h"
#include "settings/kusersetting.h"

#include <cfloat>
#include <cmath>

namespace {

// Turns points picked on the canvas into start points and micro-joints, stored as a fraction of
// the path length. A pick goes through pickPosition, which takes the nearest compensated outline
// and then the place on it; setStartPoint and manualMicojoint hand that fraction to the entity
// itself and repaint. startPointCloseTo applies no pick tolerance and measures on clones of the
// selected shapes, pushed as one edit command. A position of DBL_MAX means that the point was not
// found on the path.
constexpr double PickPixels = 5; // screen pixels, for start points and joints
constexpr double OutlineChord = 0.05; // mm
constexpr double PositionChord = 5e-4; // mm, the path positions are measured on

double pickTolerance()
{
    // Dividing by the view factor turns pixels into drawing units: at factor 2 the 5 pixels reach
    // 2.5 mm, so zooming in narrows the pick.
    return PickPixels / KDrawingView::ins()->factor();
}

// The shape under the pick and the position on its outline; false when there
// is none within the pick tolerance.
bool pickPosition(const QPointF &pick, bool closedOnly, KCompensatedHit &hit, double &position, KCutSegment &rest)
{
    hit = nearestCompensatedPath(pick);
    // The null test stands first because isClosed needs an entity.
    if (!hit.entity || (closedOnly && !hit.entity->isClosed()) || distance(hit.nearest, pick) > pickTolerance())
        return false;
    KCutSegment holding;
    // Measured on the outline that the nearest point was taken from, since the entity's
    // uncompensated path need not pass through that point.
    position = pathPositionOf(hit.outline, hit.nearest, holding, rest);
    return position != DBL_MAX;
}

} // namespace

KCompensatedHit nearestCompensatedPath(const QPointF &point)
{
    KCompensatedHit best;
    double bestDistance = DBL_MAX;
    const KEntityTree tree = KDocument::ins()->compensatedPathTree();
    const QRectF window(point.x() - PickWindow / 2, point.y() - PickWindow / 2, PickWindow, PickWindow);
    for (const KTreeEntry &entry : KDocument::queryTree(tree, window)) {
        const KEntityPtr outline = cutPathToPolyline(entry.second->compensatedPath(), OutlineChord);
        const QPointF nearest = outline->nearestPoint(point);
        const double d = distance(nearest, point);
        if (d < bestDistance) {
            bestDistance = d;
            // The flattened outline is returned with the point, so that the caller can look the
            // point up on the same geometry.
            best = {entry.second, nearest, outline};
        }
    }
    return best;
}

double pathPositionOf(const KEntityPtr &entity, const QPointF &point, KCutSegment &holding, KCutSegment &rest)
{
    const KCutPath path = entity->buildPath(PositionChord);
    const double total = path.length();
    double passed = 0;
    for (const KCutSegment &s : path.segments) {
        double d = 0;
        if (s.distanceAlong(point, d)) {
            holding = s;
            rest = s;
            if (d != 0)
                rest.splitAt(d);
            // With segments of 10 and 30 mm, a point 5 mm into the second gives (5 + 10) / 40 =
            // 0.375. A path without length gives 0 instead of a division by zero.
            return total > 0 ? (d + passed) / total : 0;
        }
        passed += s.length();
    }
    return DBL_MAX;
}

KEntityPtr splineAsPolyline(const KEntityPtr &spline)
{
    const KEntityPtr polyline = splineAsPolyline(*spline, KUserSetting::ins()->splineToPolylineTol());
    return polyline ? polyline : spline; // a spline of fewer than two points stays as it is
}

bool KActionDispatch::setStartPoint(const QList<QPointF> &pts)
{
    if (!editrule::allows("起点"))
        return false;
    if (pts.size() < 3)
        return false; // the lead origin and the pick are both needed
    // Equal first and third points mean a plain click without a lead; pts[1] is not read.
    const bool withLead = !(pts[0] == pts[2]);
    const QPointF pick = withLead ? pts[2] : pts[0];
    KCompensatedHit hit;
    double position = 0;
    KCutSegment rest;
    if (!pickPosition(pick, true, hit, position, rest))
        return false;
    KDrawingView *view = KDrawingView::ins();
    emit view->notifyDrawInfo(QString::asprintf("%lf", pickTolerance()));
    hit.entity->setStartPoint(position);
    if (withLead) {
        const QPointF origin = pts[0];
        const double theta = std::atan2(origin.y() - pick.y(), origin.x() - pick.x());
        const double h = rest.startAngle(); // the cut leaves the start point this way
        // Clockwise and Negative cancel out when both are set.
        const bool s = hit.entity->testFlag(KEntity::Clockwise) != hit.entity->testFlag(KEntity::Negative);
        // The angle is the turn between the cut direction and the line to the origin, plus half a
        // turn. With h = 0 and the origin straight above, theta is π/2: the result is 3π/2, or π/2
        // when s is set.
        hit.entity->setLeadIn(distance(origin, pick), (s ? h - theta : theta - h) + M_PI, 1, false);
    }
    emit view->notifyUpdate();
    return true;
}

void KActionDispatch::manualMicojoint(const QPointF &pt)
{
    if (!editrule::allows("手动微连"))
        return;
    KCompensatedHit hit;
    double position = 0;
    KCutSegment rest;
    if (!pickPosition(pt, false, hit, position, rest))
        return;
    hit.entity->addManualMicroJoint(position, KUserSetting::ins()->manaulMicroJointLength());
    emit KDrawingView::ins()->notifyUpdate();
}

void KActionDispatch::startPointCloseTo(const QPointF &p)
{
    if (!editrule::allows("附近为起点"))
        return;
    KEntityList before, after;
    for (const KEntityPtr &e : KDocument::ins()->selectedEntities()) {
        if (!e->isClosed())
            continue;
        KEntityPtr copy = e->clone();
        if (copy->type() == KEntity::SplineType)
            copy = splineAsPolyline(copy);
        KCutSegment holding, rest;
        const double position = pathPositionOf(copy, copy->nearestPoint(p), holding, rest);
        // Skipped before either list grows, so before and after stay paired.
        if (position == DBL_MAX)
            continue;
        copy->setStartPoint(position);
        before.append(e);
        after.append(copy);
    }
    editcommand::push(before, after, QStringLiteral("startPointCloseTo"));
}
