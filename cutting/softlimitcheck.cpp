// Whether the work to be cut fits between the machine's soft limits.

#include "cutting/softlimitcheck.h"

#include "cutting/kcutter.h"
#include "document/explode.h"
#include "document/kdocument.h"
#include "motion/kwarning.h"
#include "settings/kusersetting.h"
#include "settings/listentry.h"

#include <algorithm>

namespace softlimits {

namespace {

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
    if (reaches(entryOf(limits.forwardOn, 1), entryOf(limits.forward, 1), true, left, right))
        texts << QStringLiteral("X轴正限位-");
    if (reaches(entryOf(limits.negativeOn, 1), entryOf(limits.negative, 1), false, left, right))
        texts << QStringLiteral("X轴负限位-");
    if (reaches(entryOf(limits.forwardOn, yAxis), entryOf(limits.forward, yAxis), true, low, high))
        texts << QStringLiteral("Y轴正限位-");
    if (reaches(entryOf(limits.negativeOn, yAxis), entryOf(limits.negative, yAxis), false, low, high))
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
