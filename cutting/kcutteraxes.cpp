// The machine's axes as the job controller sees them: the homing groups of
// the machine variant, the motor definitions and soft limits on card 1, the
// limit alarm and the soft-limit clamp of manual jogs; and which general
// inputs are inverted before use.

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "settings/listentry.h"

#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"

namespace {

// Motor variables switched off above the machine's axes: up to 13, one past
// the card's motors, as the card's own set-up does.
constexpr int softLimitOffUpTo = 13;
constexpr int generalInputCount = 16;

// The pairs are {axis, card}. The zeros leave each record's state and done at 0, so a homing takes
// every axis from its first step.
KHomingGroup groupOf(std::initializer_list<std::pair<int, int>> motors)
{
    KHomingGroup group;
    for (const auto &[axis, card] : motors)
        group.append(KHomingAxis {0, axis, 0, card});
    return group;
}

// A level of 0 or below is refused and logged; callers ask this before the interlock, so a press
// without permission logs this one refusal.
bool operatorMay(int level, const char *what)
{
    if (level > 0)
        return true;
    qWarning("%s被拒绝（需要权限）", what);
    return false;
}

} // namespace

// Returns a snapshot: the homing task publishes its stepped records from a pool thread, so the
// stored group may change right after the copy.
KHomingGroup KCutter::homingGroup1() const
{
    return settingsstore::lockedCopy(m_homingMutex, m_homingGroup1);
}

KHomingGroup KCutter::homingGroup2() const
{
    return settingsstore::lockedCopy(m_homingMutex, m_homingGroup2);
}

void KCutter::initAxis()
{
    // A running homing steps copies taken at its start and stores them back after every step, so
    // groups rebuilt now would be overwritten.
    if (KMotionManager::ins()->homing()) {
        qWarning("回零进行中，轴配置未更新");
        return;
    }
    KHomingGroup first;
    KHomingGroup second;
    // The homing task steps the second group only once every axis of the first is done. An empty
    // first group counts as done at once, so BexRaPunch homes its four axes straight away.
    switch (customer()) {
    case CustomerVariant::Sarquelin:
        first = groupOf({{3, 1}, {1, 2}, {2, 2}, {4, 2}});
        second = groupOf({{1, 1}, {2, 1}, {4, 1}, {3, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 2}, {11, 2}});
        break;
    case CustomerVariant::BexRaPunch:
        second = groupOf({{1, 1}, {2, 1}, {3, 1}, {4, 1}});
        break;
    default:
        if (KLayerParameter::ins()->useAxisZ())
            first = groupOf({{3, 1}});
        second = groupOf({{1, 1}, {2, 1}});
        if (KMachineSetting::ins()->useDoublePlat())
            second.append(KHomingAxis {0, 4, 0, 1});
        break;
    }
    {
        settingsstore::Lock lock(m_homingMutex);
        m_homingGroup1 = first;
        m_homingGroup2 = second;
    }
    // The sum covers both groups and both cards, and becomes the highest motor number in the
    // soft-limit loops, the limit alarm and the jog clamp. With Z and the double table it is 1 + 3
    // = 4.
    set_limitAxsiNumb(first.size() + second.size());
}

void KCutter::writeCountPerUnit()
{
    const QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    KMotionManager *mm = KMotionManager::ins();
    // Motors count from 1, and int() drops any fraction: 1000.9 goes out as 1000.
    for (int motor = 1; motor <= KMotionManager::Motors; ++motor)
        mm->getResponse(QString::asprintf("#%d->%dJ", motor, int(entryOf(counts, motor))));
}

// The homing tasks call this directly to put back the limits they switched off. They still count
// as busy then, so the interlock in setSoftLimits would refuse them.
void KCutter::writeSoftLimits()
{
    const int n = limitAxsiNumb();
    const QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    const QList<double> forward = forwardSoftLimitV();
    const QList<bool> forwardOn = forwardSoftLimitS();
    const QList<double> negative = negativeSoftLimitV();
    const QList<bool> negativeOn = negativeSoftLimitS();
    KMotionManager *mm = KMotionManager::ins();
    for (int motor = 1; motor <= n; ++motor) {
        // The limit goes out in counts: 1000 counts per unit and a limit of 50 send 50000, to I314
        // for motor 3. 0.0 switches a limit off, so an enabled limit of exactly 0 sends the same
        // as a disabled one.
        if (entryOf(forwardOn, motor))
            mm->getResponse(QString::asprintf("I%d14=%lf", motor, entryOf(counts, motor) * entryOf(forward, motor)));
        else
            mm->getResponse(QString::asprintf("I%d14=0.0", motor));
    }
    for (int motor = 1; motor <= n; ++motor) {
        if (entryOf(negativeOn, motor))
            mm->getResponse(QString::asprintf("I%d13=%lf", motor, entryOf(counts, motor) * entryOf(negative, motor)));
        else
            mm->getResponse(QString::asprintf("I%d13=0.0", motor));
    }
    // With n = 4 this clears motors 5 to 13; from n = 13 on it does nothing. std::max keeps a
    // negative n from starting below motor 1.
    for (int motor = std::max(n, 0) + 1; motor <= softLimitOffUpTo; ++motor) {
        mm->getResponse(QString::asprintf("I%d13=0.0", motor));
        mm->getResponse(QString::asprintf("I%d14=0.0", motor));
    }
}

// Homing calls this before its first move, since a soft limit could otherwise end the jog towards
// the negative limit early.
void KCutter::writeSoftLimitsOff()
{
    KMotionManager *mm = KMotionManager::ins();
    for (int motor = 1; motor <= limitAxsiNumb(); ++motor) {
        mm->getResponse(QString::asprintf("I%d13=0.0", motor));
        mm->getResponse(QString::asprintf("I%d14=0.0", motor));
    }
}

void KCutter::setUpCountPerUnit()
{
    if (operatorMay(userPermission(), "电机定义") && !operatorActionRefused("电机定义"))
        writeCountPerUnit();
}

void KCutter::setSoftLimits()
{
    if (operatorMay(userPermission(), "软限位设置") && !operatorActionRefused("软限位设置"))
        writeSoftLimits();
}

// The limits stay off until writeSoftLimits runs again, through setSoftLimits or at the end of a
// homing.
void KCutter::disableSoftLimit()
{
    if (operatorMay(userPermission(), "关闭软限位") && !operatorActionRefused("关闭软限位"))
        writeSoftLimitsOff();
}

void KCutter::setInputNegation(int input, bool inverted)
{
    // The emergency stop and the doors are inputs too: not while the machine is busy.
    if (input < 0 || input >= generalInputCount || operatorActionRefused("通用IO取反"))
        return;
    QList<bool> negation = generalIoNegation();
    // A stored list may be shorter than the inputs: one of 3 entries grows to 16, the new ones not
    // inverted, so the index below is always valid.
    while (negation.size() < generalInputCount)
        negation.append(false);
    negation[input] = inverted;
    set_generalIoNegation(negation);
}

void KCutter::getSoftLimitBitV()
{
    const int n = limitAxsiNumb();
    if (n <= 0)
        return;
    const QList<int> states = KMotionManager::ins()->motorState();
    QString text = QStringLiteral("报警");
    bool any = false;
    for (int motor = 1; motor <= n; ++motor) {
        // These are card 1's status words as last polled; nothing is asked of the card here.
        const int state = entryOf(states, motor);
        const bool positive = state & positiveLimitBit;
        const bool negative = state & negativeLimitBit;
        if (positive && negative)
            text += QStringLiteral(":%1号轴正负限位").arg(motor);
        else if (positive)
            text += QStringLiteral(":%1号轴正限位").arg(motor);
        else if (negative)
            text += QStringLiteral(":%1号轴负限位").arg(motor);
        any = any || positive || negative;
    }
    // With the alarm flag off, a limit neither warns nor stops anything.
    if (!any || !limitAramFlag())
        return;
    text += QStringLiteral("报警");
    KWarning::ins()->showWarningDelay(text, true);
    // A running job is stopped outright. The table's own run is looked at only when no job runs,
    // and just has its flag cleared.
    if (isRunning()) {
        set_isRunning(false);
        stop();
    } else if (KDualPlatform::ins()->isRunning()) {
        KDualPlatform::ins()->set_isRunning(false);
    }
}

// Returns the signed distance a jog may travel: direct gives the sign, and the result is cut so
// that the target stays within the enabled soft limit on that side.
double KCutter::getActualValue(double length, int direct, int contryAxi)
{
    const double value = direct * length;
    if (length == 0)
        return value;
    double fwd = entryOf(forwardSoftLimitV(), contryAxi);
    bool fwdOn = entryOf(forwardSoftLimitS(), contryAxi);
    double neg = entryOf(negativeSoftLimitV(), contryAxi);
    bool negOn = entryOf(negativeSoftLimitS(), contryAxi);
    // An axis that counts the other way has its limits the other way round.
    if (entryOf(KDeviceConfig::ins()->countPerUnit(), contryAxi) < 0) {
        std::swap(fwd, neg);
        std::swap(fwdOn, negOn);
    }
    // Axes numbered above the limit count are not clamped.
    if (limitAxsiNumb() < contryAxi)
        return value;
    const double pos = entryOf(KMotionManager::ins()->axisPos(), contryAxi);
    // At 95 with a forward limit of 100, a jog of 10 becomes 5. At or past the limit it becomes 0,
    // while a jog back is judged only by the other limit.
    if (value > 0 && fwdOn) {
        if (pos >= fwd)
            return 0;
        return value >= fwd - pos ? fwd - pos : value;
    }
    // The mirror case, where both differences are negative: at 3 with a limit of 0, -10 becomes
    // -3.
    if (value <= 0 && negOn) {
        if (neg >= pos)
            return 0;
        return value <= neg - pos ? neg - pos : value;
    }
    return value;
}
