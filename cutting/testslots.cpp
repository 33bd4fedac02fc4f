// The job controller's test slots: path experiments on the selection that
// no control is bound to, each one undo step, asked of the edit rule.

#include "cutting/kcutter.h"

#include "cutting/segmentsampling.h"
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// At this step a 10 mm line comes to about 10,000 points, so testAA7 on a long path costs memory
// and time in proportion.
constexpr double resampleStep = 0.001; // mm between the resampled points

// The samples of the whole path, each segment's first left out after the first segment.
std::vector<QPointF> resampledPath(const KCutPath &path)
{
    std::vector<QPointF> points;
    for (const KCutSegment &s : path.segments) {
        const std::vector<QPointF> samples = sampleSegment(s, resampleStep);
        // The offset stays 0 for a segment without samples, because begin() + 1 would point past
        // the end of an empty vector. Three segments of 5 samples each give 5 + 4 + 4 = 13 points,
        // with no joint doubled.
        points.insert(points.end(), samples.begin() + (points.empty() || samples.empty() ? 0 : 1), samples.end());
    }
    return points;
}

} // namespace

void KCutter::testAA5(int stepType)
{
    m_process.runTestStep(stepType);
}

// Makes one spline from each selected polyline that has corners and hands them over together after
// the loop, so a selection of many entities is still a single undo step.
void KCutter::testAA6()
{
    if (!editrule::allows("testAA6"))
        return;
    KEntityList made;
    for (const KEntityPtr &e : KDocument::ins()->selectedEntities()) {
        // Only polylines have corners to round; the others stay as they are.
        if (e->type() != KEntity::PolylineType)
            continue;
        const KCutPath cut = e->cutPath();
        // A single segment has no joint with a next one, so there is nothing to round.
        if (cut.segments.size() < 2)
            continue;
        const std::vector<KCutSegment> segments = cut.segments();
        QPainterPath path(segments.front().startPoint());
        // A false result ends the whole slot, not just this entity: splines collected so far are
        // dropped with the local list and no undo step is pushed.
        if (!roundSharpCorners(segments, path))
            return;
        KEntityPtr spline(new KEntitySpline(path));
        spline->setLayer(unsigned(e->layer()));
        made.append(spline);
        qInfo("  cu.size==%d", int(made.size()));
    }
    if (!made.isEmpty())
        editcommand::push({}, made, QStringLiteral("splineHorn"));
}

// Takes entities of every type, unlike testAA6: each path is resampled, pruned by pruneSharpPoints
// and rebuilt as a polyline on the layer of its source.
void KCutter::testAA7()
{
    if (!editrule::allows("testAA7"))
        return;
    KEntityList made;
    for (const KEntityPtr &e : KDocument::ins()->selectedEntities()) {
        const std::vector<QPointF> all = resampledPath(e->cutPath());
        qInfo("allPoints.size111==%d", int(all.size()));
        const std::vector<QPointF> kept = pruneSharpPoints(all);
        qInfo("allPoints.size2222==%d", int(kept.size()));
        // Two points are the least that make a line. This also skips an entity whose path gave no
        // samples.
        if (kept.size() < 2)
            continue;
        QList<KPolylineVertex> vertices;
        for (const QPointF &p : kept)
            vertices.append({p.x(), p.y(), 0});
        KEntityPtr polyline(new KEntityPolyline(vertices));
        polyline->setLayer(unsigned(e->layer()));
        made.append(polyline);
    }
    if (!made.isEmpty())
        editcommand::push({}, made, QStringLiteral("testspline"));
}

// Asks the document for the same point in four ways and logs the answers for comparison; it
// changes no entity and needs no undo step.
void KCutter::testNera(QPointF p)
{
    const KDocument *document = KDocument::ins();
    const QPointF nearest = document->nearestPoint(p);
    const QPointF nearestSelected = document->nearestPointSelected(p);
    const QPointF snapped = document->snapPoint(p);
    const QPointF snappedSelected = document->snapPointSelected(p);
    qInfo("P111===============%f,%f", nearest.x(), nearest.y());
    qInfo("P222===============%f,%f", nearestSelected.x(), nearestSelected.y());
    qInfo("P333===============%f,%f", snapped.x(), snapped.y());
    qInfo("P444===============%f,%f", snappedSelected.x(), snappedSelected.y());
}
