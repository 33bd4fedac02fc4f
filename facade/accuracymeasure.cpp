// The accuracy measurement ("误差测定"): the card's gathered samples become
// positions, each measured circle's roundness figures go to the job
// controller's e_m_ lists, and the console finds the traces and the extremes
// on the drawing.

#include "facade/accuracymeasure.h"
#include "facade/kaddnewfunction.h"

#include "editor/editrule.h"

#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "document/kpointentity.h"
#include "editor/kdrawingview.h"
#include "settings/jobgui.h"
#include "settings/kdeviceconfig.h"

#include <climits>
#include <cmath>

namespace {

// A sample field without its two prefix characters; 0 unless a finite number.
double fieldValue(const QByteArray &field)
{
    bool ok = false;
    const double value = field.mid(2).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

bool usableCountsPerMm(double counts, const char *axis)
{
    if (std::isfinite(counts) && counts >= 1)
        return true;
    qWarning("误差测定：%s 轴每毫米脉冲数 %g 不可用（须为不小于 1 的有限数），采集数据未解析", axis, counts);
    return false;
}

// The entities that are not auxiliary; empty unless all holds both kinds, since
// a drawing of only traces keeps them.
KEntityList withoutAuxiliary(const KEntityList &all)
{
    KEntityList others;
    for (const KEntityPtr &e : all)
        if (!e->testFlag(KEntity::Auxiliary))
            others.append(e);
    return others.size() < all.size() ? others : KEntityList();
}

double rounded4(double value)
{
    return KAddNewFunction::ins()->getFixedN(value, 4);
}

} // namespace

bool parseErrorMeasureSamples(const QByteArray &data, double countsPerMmX, double countsPerMmY,
                              QList<QPointF> &real, QList<QPointF> &post)
{
    if (!usableCountsPerMm(countsPerMmX, "X") || !usableCountsPerMm(countsPerMmY, "Y"))
        return false;
    double last[4] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX}; // no line before the first
    for (const QByteArray &line : data.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() < 4)
            continue;
        const double v[4] = {fieldValue(fields[0]), fieldValue(fields[1]), fieldValue(fields[2]),
                             fieldValue(fields[3])};
        if (v[0] != last[0] || v[1] != last[1] || v[2] != last[2] || v[3] != last[3]) {
            real.append(QPointF(v[1] / countsPerMmX, v[3] / countsPerMmY));
            post.append(QPointF(v[0] / countsPerMmX, v[2] / countsPerMmY));
        }
        std::copy(v, v + 4, last);
    }
    return true;
}

bool circleFigures(const QList<QPointF> &samples, const QPointF &centre, double radius, KCircleFigures &out)
{
    if (samples.isEmpty())
        return false;
    double sum = 0;
    double maxR = 0, minR = 0, maxE = 0, minE = 0;
    for (int i = 0; i < samples.size(); ++i) {
        const QPointF &p = samples.at(i);
        const double d = std::hypot(p.x() - centre.x(), p.y() - centre.y());
        const double e = std::fabs(d - radius);
        sum += d;
        // Strict comparisons: the earlier sample keeps a tie.
        if (i == 0 || d > maxR) {
            maxR = d;
            out.maxRadiusAt = p;
        }
        if (i == 0 || d < minR) {
            minR = d;
            out.minRadiusAt = p;
        }
        if (i == 0 || e > maxE) {
            maxE = e;
            out.maxErrorAt = p;
        }
        if (i == 0 || e < minE) {
            minE = e;
            out.minErrorAt = p;
        }
    }
    out.averageRadius = rounded4(sum / samples.size());
    out.maxRadius = rounded4(maxR);
    out.minRadius = rounded4(minR);
    out.maxError = rounded4(maxE);
    out.minError = rounded4(minE);
    return true;
}

void KAddNewFunction::analyErrorMeasureData(const QByteArray &data, QList<QPointF> &real, QList<QPointF> &post)
{
    const QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    parseErrorMeasureSamples(data, counts.value(1), counts.value(2), real, post);
}

void KAddNewFunction::addErrorMeasurPa(QList<QPointF> real, QList<QPointF> post, QPointF center, int order, double r)
{
    Q_UNUSED(real)
    KCircleFigures f;
    if (!circleFigures(post, center, r, f))
        return;
    KCutter *cutter = KCutter::ins();
    settingsstore::Lock lock(m_errorMeasureMutex);
    const auto append = [](auto list, const auto &value) {
        list.append(value);
        return list;
    };
    cutter->set_e_m_circleOrder(append(cutter->e_m_circleOrder(), order));
    cutter->set_e_m_averageRadius(append(cutter->e_m_averageRadius(), f.averageRadius));
    cutter->set_e_m_maxRadius(append(cutter->e_m_maxRadius(), f.maxRadius));
    cutter->set_e_m_minRadius(append(cutter->e_m_minRadius(), f.minRadius));
    cutter->set_e_m_maxError(append(cutter->e_m_maxError(), f.maxError));
    cutter->set_e_m_minError(append(cutter->e_m_minError(), f.minError));
    cutter->set_e_m_maxRadiusPostP(append(cutter->e_m_maxRadiusPostP(), f.maxRadiusAt));
    cutter->set_e_m_minRadiusPostP(append(cutter->e_m_minRadiusPostP(), f.minRadiusAt));
    cutter->set_e_m_maxErrorPostP(append(cutter->e_m_maxErrorPostP(), f.maxErrorAt));
    cutter->set_e_m_minErrorPostP(append(cutter->e_m_minErrorPostP(), f.minErrorAt));
    // Only now may a reader index the new entries.
    cutter->set_e_m_circleNumb(cutter->e_m_circleNumb() + 1);
}

void KAddNewFunction::clearErrorMeasurPa()
{
    KCutter *cutter = KCutter::ins();
    settingsstore::Lock lock(m_errorMeasureMutex);
    // The count first: no reader indexes a list that is being emptied.
    cutter->set_e_m_circleNumb(0);
    cutter->set_e_m_circleOrder({});
    cutter->set_e_m_averageRadius({});
    cutter->set_e_m_maxRadius({});
    cutter->set_e_m_minRadius({});
    cutter->set_e_m_maxError({});
    cutter->set_e_m_minError({});
    cutter->set_e_m_maxRadiusPostP({});
    cutter->set_e_m_minRadiusPostP({});
    cutter->set_e_m_maxErrorPostP({});
    cutter->set_e_m_minErrorPostP({});
}

void KAddNewFunction::clearErrorMeasurResual()
{
    // The operator's "清除误差测定结果"; a job's own clearing at its start
    // runs as the program's edit (editrule::ProgramEdit on its thread).
    if (!editrule::allows("清除误差测定结果"))
        return;
    clearErrorMeasurPa();
    // The job thread calls this at every start while the GUI thread may be
    // editing and painting the drawing: the drawing and the undo stack change
    // on the GUI thread only. The document's reads lock, so the look whether
    // there is anything to take out runs here and spares the job the wait.
    if (withoutAuxiliary(KDocument::ins()->entities()).isEmpty())
        return;
    jobgui::run([] {
        const KEntityList all = KDocument::ins()->entities();
        const KEntityList others = withoutAuxiliary(all);
        if (!others.isEmpty())
            pushEdit(all, others, QStringLiteral("清除误差测定结果"));
    });
}

void KAddNewFunction::selectErrorMeasureEnt(int order)
{
    KCutter *cutter = KCutter::ins();
    const QList<int> orders = cutter->e_m_circleOrder();
    if (order < 0 || order >= orders.size() || order >= cutter->e_m_circleNumb())
        return;
    const int cutOrder = orders.at(order);
    for (const KEntityPtr &e : KDocument::ins()->entities()) {
        if (e->cutOrder == cutOrder && e->testFlag(KEntity::Auxiliary)) {
            KDrawingView::ins()->fitRect(entitiesBoundingRect({e}));
            return;
        }
    }
}

void KAddNewFunction::fitRectPoint(int circleIndex, int type)
{
    KCutter *cutter = KCutter::ins();
    QList<QPointF> positions;
    switch (type) {
    case 0: positions = cutter->e_m_maxRadiusPostP(); break;
    case 1: positions = cutter->e_m_minRadiusPostP(); break;
    case 2: positions = cutter->e_m_maxErrorPostP(); break;
    case 3: positions = cutter->e_m_minErrorPostP(); break;
    default: return;
    }
    if (circleIndex < 0 || circleIndex >= positions.size() || circleIndex >= cutter->e_m_circleNumb()
        || !editrule::allows("定位"))
        return;

    KDocument *document = KDocument::ins();
    KEntityList markers;
    for (const KEntityPtr &e : document->entities())
        if (e->type() == KEntity::PointType && e->testFlag(KEntity::Auxiliary))
            markers.append(e);

    const QPointF p = positions.at(circleIndex);
    const KEntityPtr marker(new KEntityPoint(p.x(), p.y()));
    marker->setLayer(0);
    marker->setFlag(KEntity::Auxiliary, true);
    marker->cutOrder = document->count() + 1;
    pushEdit(markers, {marker}, QStringLiteral("定位到坐标点"));
    KDrawingView::ins()->fitRect(entitiesBoundingRect({marker}));
}
