// Path rework on the selection outside jobs, reached through the job
// controller's test slot: the curve repair ("曲线修复"), which replaces each
// selected entity by a polyline fitted through its path, and three smoothing
// variants that add a reworked copy of the first selected entity on a layer
// of its own, so that it can be compared with its source on the canvas.
// Also the gathering of a job's primitives for its range checks.

#include "cutting/kcuttingprocess.h"

#include "cutting/kcutter.h"
#include "document/explode.h"
#include "document/kdocument.h"
#include "document/splinerepair.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "geometry/splinefit.h"
#include "settings/jobgui.h"
#include "settings/kusersetting.h"

namespace {

// The layers the smoothing variants put their copies on.
constexpr int simplifiedLayer = 12;
constexpr int segmentsLayer = 13;
constexpr int splineLayer = 11;

constexpr double smoothTolerance = 0.01; // mm
constexpr double keepLongerThan2 = 1; // mm², ends of longer steps always stay
constexpr double repairSpacing = 0.01; // mm between the fitted spline's samples

const QString smoothText = QStringLiteral("样条平滑");

// The edit goes onto the undo stack on the GUI thread.
void pushEdit(const KEntityList &before, const KEntityList &after, const QString &text)
{
    jobgui::run([before, after, text] { editcommand::push(before, after, text); });
}

void withLayer(const KEntityPtr &entity, int layer)
{
    entity->setLayer(unsigned(layer));
}

// entity becomes the polyline of path on layer, added to the drawing with
// withUndo; an empty path leaves everything as it was.
void smoothedCopy(KEntityPtr &entity, const KCutPath &path, int layer, bool withUndo)
{
    if (path.segments.empty())
        return;
    const KEntityPtr copy = KCuttingProcess::pathToPolyline(path);
    withLayer(copy, layer);
    entity = copy;
    if (withUndo)
        pushEdit({}, {copy}, smoothText);
}

} // namespace

KEntityList KCuttingProcess::collectCutPrimitives()
{
    const KEntityList entities = KUserSetting::ins()->onlyCutSelected() ? KDocument::ins()->selectedCutEntities()
                                                                        : KDocument::ins()->cutEntities();
    KEntityList pieces;
    for (const KEntityPtr &e : entities)
        if (e->testFlag(KEntity::LayerColour) && e->layer() != 0)
            pieces.append(explodeEntity(e, false, false));
    return pieces;
}

void KCuttingProcess::runTestStep(int step)
{
    if (!editrule::allows("testAA5"))
        return;
    const KEntityList selected = KDocument::ins()->selectedEntities();
    if (selected.isEmpty())
        return;
    KEntityPtr first = selected.first();
    switch (step) {
    case 1:
        simplifySmoothEntity(first, true);
        break;
    case 2:
        smoothEntitySegments(first, true);
        break;
    case 3:
        smoothEntityBySpline(first, true);
        break;
    case 4:
        KActionDispatch::ins()->fixedSelected(true, false);
        break;
    case 5: {
        KEntityList before, after;
        for (const KEntityPtr &e : selected) {
            const KCutPath fitted = fitSplinePath(e->cutPath(), repairSpacing);
            if (fitted.segments.empty())
                continue;
            const KEntityPtr repaired = pathToPolyline(fitted);
            withLayer(repaired, e->layer());
            before.append(e);
            after.append(repaired);
        }
        if (!after.isEmpty())
            pushEdit(before, after, QStringLiteral("曲线修复"));
        break;
    }
    default:
        break;
    }
}

void KCuttingProcess::simplifySmoothEntity(KEntityPtr &entity, bool withUndo)
{
    smoothedCopy(entity, simplifyPath(entity->cutPath(), smoothTolerance, keepLongerThan2), simplifiedLayer, withUndo);
}

void KCuttingProcess::smoothEntitySegments(KEntityPtr &entity, bool withUndo)
{
    smoothedCopy(entity, densifyLongSegments(entity->cutPath(), smoothTolerance), segmentsLayer, withUndo);
}

void KCuttingProcess::smoothEntityBySpline(const KEntityPtr &entity, bool withUndo)
{
    const KCutPath flat = flattenCutPath(entity->cutPath(), smoothTolerance);
    std::vector<SplinePoint> points;
    for (const KCutSegment &s : flat.segments)
        points.push_back({s.startPoint().x(), s.startPoint().y(), 0});
    if (!flat.segments.empty())
        points.push_back({flat.segments.back().endPoint().x(), flat.segments.back().endPoint().y(), 0});
    const int count = int(points.size()) + 1;
    Spline spline;
    spline.setPoints(std::move(points), count);
    const std::vector<SplinePoint> samples = spline.fitAndSample(Spline::ClampedEnds);
    // Nothing to fit: the entity stays as it is.
    if (samples.size() < 2) {
        qInfo("样条平滑：路径点不足两个，不处理");
        return;
    }
    QList<KPolylineVertex> vertices;
    for (const SplinePoint &p : samples)
        vertices.append({p.x, p.y, 0});
    const KEntityPtr copy(new KEntityPolyline(vertices));
    withLayer(copy, splineLayer);
    if (withUndo)
        pushEdit({}, {copy}, smoothText);
}
