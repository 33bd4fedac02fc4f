// The descent of the cutting height over repeated cycles and passes: the
// operator's steps, "0.1/0.2/0.3/", each applied after every n cycles or
// passes and measured from the focus height.

#include "cutting/kcutter.h"
#include "cutting/kcuttingprocess.h"
#include "settings/klayerparameter.h"

#include <cmath>

namespace {

struct Step
{
    bool ok = false; // false: the part is empty, a format fault
    bool finite = true; // false: "nan", "inf" and the like, which no line may carry
    double value = 0; // mm
};

// Part index of the steps text: "0.1/0.2/" has the parts 0.1 and 0.2; the
// final empty part after the last "/" is no step, so once the steps are used
// up the last one stays. An empty part elsewhere is a fault of the text.
Step stepAt(const QString &text, int &index)
{
    QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    if (index >= parts.size())
        index = parts.size() - 1;
    const QString part = parts.value(index);
    Step step;
    if (part.isEmpty())
        return step;
    step.ok = true;
    step.value = part.toDouble();
    step.finite = std::isfinite(step.value);
    return step;
}

// The count fields hold one plain integer; anything else counts as 0.
int countOf(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

// One kind of step (cycles or passes): after every n of count the next step
// of steps. False when the job must end.
struct StepRule
{
    QString steps; // "0.1/0.2/"
    QString every; // n as text
    const char *countMessage;
    const char *formatMessage;
    const char *setting; // named when a step is not finite
};

} // namespace

void KCuttingProcess::descendForRepeat(bool &changed, int cycle, int pass, double &descent, int &stepIndex,
                                       int &previousLayer, KEntityPtr entity)
{
    KCutter *cutter = KCutter::ins();
    const KLayerParameter *layers = KLayerParameter::ins();
    const int layer = entity->layer();
    if (layer != previousLayer)
        changed = true;

    auto apply = [&](const StepRule &rule, int count) {
        int index = stepIndex;
        const Step step = stepAt(rule.steps, index);
        const int n = countOf(rule.every);
        if (n == 0) {
            qInfo("%s", rule.countMessage);
        } else if (!step.ok) {
            qInfo("%s", rule.formatMessage);
        } else if (!step.finite) {
            failJob(QStringLiteral("%1 不是有限数值，加工结束").arg(QLatin1String(rule.setting)));
        } else if (count % n == 0) {
            descent = step.value;
            stepIndex += 1;
            changed = true;
        }
    };

    if (cutter->isCirculateCut() && cycle != cutter->lastcycleN()) {
        cutter->set_lastcycleN(cycle);
        if (cycle != 0)
            apply({layers->cycleDescendValue(), layers->hasCycleN(), "循环每切割 次数数值输入错误",
                   " 循环下降值输入格式错误", "cycleDescendValue"},
                  cycle);
        return;
    }
    if (cutter->isCirculateCut() || !layers->uselayerHeightChange().value(layer))
        return;
    if (pass == 0) {
        // The first pass of an entity always sends the focus height.
        changed = true;
        return;
    }
    apply({layers->layerDescendValue().value(layer), layers->layerHasCutN().value(layer), "层每切割 次数数值输入错误",
           " 层下降值输入格式错误", "layerDescendValue"},
          pass);
}
