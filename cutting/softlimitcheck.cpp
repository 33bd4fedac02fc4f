// Whether the work to be cut fits between the machine's soft limits.

#include "cutting/softlimitcheck.h"

#include "cutting/kcutter.h"
#include "document/explode.h"
#include "document/kdocument.h"
#include "motion/kwarning.h"
#include "settings/kusersetting.h"

#include <algorithm>

namespace softlimits {

namespace {

template <typename T>
T entry(const QList<T> &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : T();
}

// The extent low .. high (mm) reaches a positive limit at or below high, or a
// negative one at or above low: the machine cannot cut there.
bool reaches(bool on, double limit, bool positive, double low, double high)
{
    if (!on || limit == 0.0)
        return false;
    return positive ? high >= limit : low <= limit;
}

} // namespace

QStringList limitsReached(const QRectF &box, const Limits &limits, int yAxis)
{
    const double left = std::min(box.left(), box.right());
    const double right = std::max(box.left(), box.right());
    const double low = std::min(box.top(), box.bottom());
    const double high = std::max(box.top(), box.bottom());
    QStringList texts;
    if (reaches(entry(limits.forwardOn, 1), entry(limits.forward, 1), true, left, right))
        texts << QStringLiteral("X轴正限位-");
    if (reaches(entry(limits.negativeOn, 1), entry(limits.negative, 1), false, left, right))
        texts << QStringLiteral("X轴负限位-");
    if (reaches(entry(limits.forwardOn, yAxis), entry(limits.forward, yAxis), true, low, high))
        texts << QStringLiteral("Y轴正限位-");
    if (reaches(entry(limits.negativeOn, yAxis), entry(limits.negative, yAxis), false, low, high))
        texts << QStringLiteral("Y轴负限位-");
    return texts;
}

} // namespace softlimits

bool softlimits::warnIfWorkOutside()
{
    const KEntityList pieces = KCuttingProcess::collectCutPrimitives();
    if (pieces.isEmpty())
        return false;
    const QString text = KCutter::ins()->softLimitProblem(entitiesBoundingRect(pieces));
    if (text.isEmpty())
        return false;
    KWarning::ins()->showWarningDelay(text, true);
    return true;
}
