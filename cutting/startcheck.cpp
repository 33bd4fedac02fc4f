// The checks a cut job passes before anything moves. Every start ("开始",
// the pendant, the exchange table) runs the job frame, so each meets them.

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "cutting/sphereface.h"
#include "devices/klaseralltyep.h"
#include "document/explode.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"

#include <QSet>

#include <cmath>

namespace {

// The layers the cut works, in the order first met: as the per-layer
// dispatch splits the entities.
QList<int> workedLayers(const KEntityList &entities)
{
    const KLayerParameter *layers = KLayerParameter::ins();
    QList<int> out;
    for (const KEntityPtr &e : entities) {
        if (!e->testFlag(KEntity::LayerColour) || e->layer() == 0)
            continue;
        // The layers are taken from the exploded parts, since a part's own layer decides whether
        // it is cut. Parts on layers 2, 1 and 2 give the list 2, 1.
        for (const KEntityPtr &part : explodeEntity(e, false, false)) {
            const int layer = part->layer();
            // value() answers false for a layer without an entry, so such a layer counts as
            // worked.
            if (!layers->noCutter().value(layer) && !out.contains(layer))
                out.append(layer);
        }
    }
    return out;
}

// Asks the laser whether the pulse timing can be used and, if not, wraps its answer in a text
// naming the layer and the parameter set. An empty string means no problem, here and in the checks
// below.
QString pulseProblem(int layer, const char *set, double frequency, double speed, int psoType)
{
    const QString problem = KLaserAllTyep::ins()->pulseLineProblem(layer, frequency, speed, psoType);
    if (problem.isEmpty())
        return problem;
    return QStringLiteral("图层 %1 的%2参数不能使用：%3，必须大于0")
        .arg(layer)
        .arg(QString::fromUtf8(set), problem);
}

// The splitting pass's laser values of layer, as the splitting programs read them.
QString splittingProblem(int layer)
{
    const KLayerParameter *layers = KLayerParameter::ins();
    const KProcessParameter *process = KProcessParameter::ins();
    if (layers->noLaser().value(layer))
        return QString();
    // This case comes before the power curve test, so an enabled curve does not exempt a layer
    // split by the galvo. Its frequency and speed come from the layer settings, those of the other
    // layers from the process settings.
    if (layers->ceasmaTypeIndex().value(layer) == galvoSplitting)
        return pulseProblem(layer, "裂片", layers->s_mM_laserFreq().value(layer),
                            layers->s_mM_lineSpeed().value(layer), psoSplitting);
    if (process->isEnablePowerCurse().value(layer))
        return QString();
    return pulseProblem(layer, "裂片", process->laserFreq1().value(layer), process->lineSpeed1().value(layer),
                        psoSplitting);
}

// The ink removal's pulse timing of layer.
QString inkRemovalProblem(int layer)
{
    const KLayerParameter *layers = KLayerParameter::ins();
    // A layer without an entry for the number of passes reads as 0 and is skipped like one with
    // the removal switched off.
    if (layers->noInkRemoval().value(layer) || layers->inkRemovalNumber().value(layer) < 1 ||
        KProcessParameter::ins()->isEnablePowerCurse().value(layer))
        return QString();
    const double frequency = layers->inkRemovalFreq().value(layer); // Hz
    // Put as a negated condition so that NaN is refused along with infinity, 0 and negative
    // values.
    if (!(std::isfinite(frequency) && frequency > 0))
        return QStringLiteral("图层 %1 的 inkRemovalFreq 必须大于 0").arg(layer);
    if (!std::isfinite(layers->inkRemovalDuty().value(layer)))
        return QStringLiteral("图层 %1 的 inkRemovalDuty 不是有限数值").arg(layer);
    return pulseProblem(layer, "除墨", frequency, layers->inkRemovalSpeed().value(layer), psoInkRemoval);
}

} // namespace

// Answers the first problem that forbids the start, or an empty string when the job may run. The
// order is the serial port, the sphere, then the worked layers in the order met; once a problem is
// set, the later checks are passed over.
QString KCuttingProcess::startRefusal(const KEntityList &entities)
{
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    QString problem;
    if (laser->serialPortClosed())
        problem = QStringLiteral("激光器串口 %1 未连接").arg(laser->currentPortName());
    // The call does more than check: it stores the cap that getRefeltZ reads during the job, so
    // the face is derived afresh here from the current settings.
    if (problem.isEmpty() && KUserSetting::ins()->circleFace_Enable() &&
        !sphereface::getRadiusAngle())
        problem = QStringLiteral("球面参数（circleFace_ChordHeight、起点、生效区域）不可用");
    const bool splitting = KMachineSetting::ins()->existCracks();
    const bool inkRemoval =
        KCutter::ins()->customer() == CustomerVariant::BexRa && KMachineSetting::ins()->existInkRemoval();
    // For one layer the cut is checked first, then splitting and ink removal, the last two only
    // where the machine has them.
    for (int layer : workedLayers(entities)) {
        if (problem.isEmpty())
            problem = layerLaserProblem(layer);
        if (problem.isEmpty() && splitting)
            problem = splittingProblem(layer);
        if (problem.isEmpty() && inkRemoval)
            problem = inkRemovalProblem(layer);
    }
    return problem.isEmpty() ? problem : problem + QStringLiteral("，不能加工");
}
