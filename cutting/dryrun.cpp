// The dry run ("空走"): every cut path of the job travelled with the laser
// off at its layer's cutting speed, piece by piece, in drawing coordinates.
// With the accuracy measurement requested the card gathers its positions
// along each piece; the gathered path is drawn into the document and a
// circle's roundness goes to the measurement results.

#include "cutting/kcuttingprocess.h"

#include "cutting/kcutter.h"
#include "cutting/motionlines.h"
#include "document/explode.h"
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/jobgui.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "vision/measureresults.h"

void KCuttingProcess::addMeasurementTrace(const KEntityPtr &piece, bool roundness)
{
    KMotionManager *mm = KMotionManager::ins();
    mm->getResponse(QStringLiteral("endgat"));
    qInfo(" 分析采集数据中 ");
    const QByteArray data = mm->getDiffMeasure();
    if (data.isEmpty()) {
        qInfo(" 采集数据空 ");
        return;
    }
    QList<QPointF> real, post;
    MeasureResults::ins().analyErrorMeasureData(data, real, post);
    QList<KPolylineVertex> vertices;
    for (const QPointF &p : qAsConst(real))
        vertices.append({p.x(), p.y(), 0});
    if (vertices.size() < 2)
        return;
    // The trace is shown, never cut; the GUI thread adds it to the drawing.
    const int order = KDocument::ins()->count() + 1;
    auto *trace = new KEntityPolyline(vertices);
    trace->setLayer(0);
    trace->setFlag(KEntity::Auxiliary, true);
    trace->cutOrder = order;
    emit KActionDispatch::ins()->notifyAddEntity(trace);
    emit KDrawingView::ins()->notifyUpdate();

    if (!roundness || piece->type() != KEntity::CircleType || real.size() != post.size())
        return;
    const KCutPath path = piece->cutPath();
    if (path.segments.empty() || !path.segments.front().isArc())
        return;
    const KCutSegment &circle = path.segments.front();
    MeasureResults::ins().addErrorMeasurPa(real, post, QPointF(circle.cx, circle.cy), order, circle.r);
}

void KCuttingProcess::runTrack()
{
    qInfo("空走");
    KCutter *cutter = KCutter::ins();
    KMotionManager *mm = KMotionManager::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    const KProcessParameter *process = KProcessParameter::ins();

    // Layer 0 is never worked; a piece that is not marked for cutting is
    // still travelled.
    KEntityList pieces;
    for (const KEntityPtr &e : qAsConst(jobEntities))
        if (e->layer() != 0)
            pieces.append(explodeEntity(e, false, false));
    if (!showJobInRange(pieces))
        return;
    MachineControls::ins().moveSafeHeightZ();

    // No registration: the dry run shows the drawing where it lies.
    motionlines::PathStyle style;
    style.laserless = true;
    style.tolerance = KUserSetting::ins()->splineToPolylineTol();
    style.scaleX = scaleX(1.0);
    style.scaleY = scaleY(1.0);

    int previousLayer = -1;
    for (const KEntityPtr &piece : qAsConst(pieces)) {
        const int layer = piece->layer();
        const double jumpSpeed = layers->layerJumpSpeed();
        const double speed = process->lineSpeed().value(layer);
        const double lineAccelerate = process->lineAccelerate().value(layer);
        const double arcAccelerate = process->arcAccelerate().value(layer);
        if (!finiteOrFail(jumpSpeed, "layerJumpSpeed") || !finiteOrFail(speed, "lineSpeed") ||
            !finiteOrFail(lineAccelerate, "lineAccelerate") || !finiteOrFail(arcAccelerate, "arcAccelerate"))
            return;
        const KCutPath path = piece->cutPathWithTolerance(style.tolerance);
        const QPointF start = path.segments.empty() ? piece->startPoint() : path.segments.front().startPoint();
        if (!finiteOrFail(start.x(), "图形坐标") || !finiteOrFail(start.y(), "图形坐标") || !jobGoesOn())
            return;

        if (layer != previousLayer)
            mm->sendLine(QString::asprintf("G07X%fY%f", lineAccelerate, arcAccelerate));
        previousLayer = layer;
        mm->sendLine(QString::asprintf("G06D%f", jumpSpeed));
        mm->sendLine(QString::asprintf("G01X%fY%f", scaleX(start.x()), scaleY(start.y())));
        mm->getResponse(QStringLiteral("G04D0"));
        mm->sendLine(QString::asprintf("G06D%f", speed));
        const bool measure = cutter->errorMeasure();
        if (measure)
            mm->getResponse(QStringLiteral("gatgat"));

        QString text = QStringLiteral("$");
        motionlines::CardSink sink(stopRequest);
        motionlines::Builder builder(style, sink);
        if (builder.appendPath(path, text) == motionlines::Result::Failed) {
            failJob(builder.error());
            return;
        }
        if (text.size() > 1)
            mm->sendLine(text);
        MachineControls::ins().sendM2Change();
        if (!waitBufferDrained())
            return;
        piece->setFlag(KEntity::AlreadyCut, true);
        if (measure)
            addMeasurementTrace(piece, true);
        emit KActionDispatch::ins()->notifyReset();
        if (!waitWhilePaused())
            return;
    }
}
