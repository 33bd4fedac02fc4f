// The simulation ("模拟加工"): the job played on the canvas in real time, the
// card left alone. A simulated cutter jumps to each piece and runs along its
// cut path at the layer's speed, one published position per tick.

#include "cutting/kcuttingprocess.h"

#include "cutting/kcutter.h"
#include "document/explode.h"
#include "editor/kactiondispatch.h"
#include "geometry/curves.h"
#include "motion/kmotionmanager.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int tickMs = 20;
constexpr double tickSeconds = tickMs * 0.001;

using BoostPoint = boost::geometry::model::d2::point_xy<double>;

// The points at every step mm along the polyline, its start excluded; none
// for a step that is not positive or a polyline without length.
QList<QPointF> pointsAlong(const QList<QPointF> &polyline, double step)
{
    QList<QPointF> out;
    if (!(step > 0) || polyline.size() < 2)
        return out;
    boost::geometry::model::linestring<BoostPoint> line;
    for (const QPointF &p : polyline)
        line.push_back(BoostPoint(p.x(), p.y()));
    const double length = boost::geometry::length(line);
    if (!(length > 0) || !std::isfinite(length))
        return out;
    boost::geometry::model::multi_point<BoostPoint> points;
    boost::geometry::line_interpolate(line, step, points);
    for (const BoostPoint &p : points)
        out.append(QPointF(p.x(), p.y()));
    return out;
}

// first, the points at every step along the polyline, then last; a point
// that repeats the one before it is left out.
QList<QPointF> playedMove(const QPointF &first, const QList<QPointF> &polyline, double step, const QPointF &last)
{
    QList<QPointF> played {first};
    auto add = [&played](const QPointF &p) {
        if (played.last() != p)
            played.append(p);
    };
    for (const QPointF &p : pointsAlong(polyline, step))
        add(p);
    add(last);
    return played;
}

// The cut path as the cutter runs it: arcs as their polygons, every other
// segment by its two points.
QList<QPointF> pathPolyline(const KCutPath &path, double tolerance)
{
    QList<QPointF> out;
    for (const KCutSegment &s : path.segments) {
        if (s.isArc()) {
            for (const QPointF &p : arcToPolygon(s.cx, s.cy, s.r, s.arcStart, s.arcStart + s.sweep, tolerance))
                out.append(p);
        } else {
            out.append(s.startPoint());
            out.append(s.endPoint());
        }
    }
    return out;
}

} // namespace

bool KCuttingProcess::stepSimulatedPath(int interval, QList<QPointF> points)
{
    KCutter *cutter = KCutter::ins();
    KMotionManager *mm = KMotionManager::ins();
    for (const QPointF &p : qAsConst(points)) {
        cutter->set_simulateX(p.x());
        cutter->set_simulateY(p.y());
        emit mm->notifyCutterPosition(p);
        QThread::msleep(std::max(0, interval));
        if (stopRequest)
            return false;
    }
    return true;
}

void KCuttingProcess::simulate()
{
    qInfo("模拟加工");
    KMotionManager *mm = KMotionManager::ins();
    const KProcessParameter *process = KProcessParameter::ins();
    const double tolerance = std::max(KUserSetting::ins()->splineToPolylineTol(), 0.001);

    // Only what is marked for cutting, off layer 0.
    KEntityList pieces;
    for (const KEntityPtr &e : qAsConst(jobEntities))
        if (e->testFlag(KEntity::LayerColour) && e->layer() != 0)
            pieces.append(explodeEntity(e, false, false));

    QPointF at(mm->currentX(), mm->currentY());
    for (const KEntityPtr &piece : qAsConst(pieces)) {
        const double jumpSpeed = KLayerParameter::ins()->layerJumpSpeed();
        const double speed = process->lineSpeed().value(piece->layer());
        if (!finiteOrFail(jumpSpeed, "layerJumpSpeed") || !finiteOrFail(speed, "lineSpeed"))
            return;
        const KCutPath path = piece->cutPathWithTolerance(tolerance);
        // Where the cutter really enters and leaves: a lead's end, not the figure's.
        const QPointF start = path.segments.empty() ? piece->startPoint() : path.segments.front().startPoint();
        const QPointF end = path.segments.empty() ? piece->endPoint() : path.segments.back().endPoint();

        if (!stepSimulatedPath(tickMs, playedMove(at, {at, start}, jumpSpeed * tickSeconds, start)))
            return;
        if (!stepSimulatedPath(tickMs, playedMove(start, pathPolyline(path, tolerance), speed * tickSeconds, end)))
            return;
        at = end;
        piece->setFlag(KEntity::AlreadyCut, true);
        emit KActionDispatch::ins()->notifyReset();
    }
}
