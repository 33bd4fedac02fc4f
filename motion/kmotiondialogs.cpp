/*
 * Answers the motion windows' property reads by working out each value on the spot from the
 * machine type, the customer and the console rule. The constructor ties the change signals of
 * those sources to this object's own three, so a bound window knows when to read again. Those
 * signals carry no value and can fire when the result is unchanged.
 */
#include "motion/kmotiondialogs.h"

#include "devices/kdualplatform.h"
#include "motion/consolerule.h"
#include "motion/iolabels.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/kmachinesetting.h"

#include <QCoreApplication>

KMotionDialogs::KMotionDialogs()
{
    // The windows bind on the GUI thread; signals of other threads arrive queued.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
    KCutterBase *cutter = &cutterSettings();
    // The customer decides both the visible sections and the label texts, so one change of name
    // raises two signals.
    connect(cutter, &KCutterBase::customerNameChanged, this, &KMotionDialogs::customerChanged);
    connect(cutter, &KCutterBase::customerNameChanged, this, &KMotionDialogs::labelsChanged);
    connect(KMachineSetting::ins(), &KMachineSetting::currentMachineTypeChanged, this,
            &KMotionDialogs::labelsChanged);
    // Bindings re-read consoleAllowed only on these four signals; a further condition in the rule
    // needs its own connect here, or the controls keep their old state.
    connect(cutter, &KCutterBase::userPermissionChanged, this, &KMotionDialogs::consoleAllowedChanged);
    connect(cutter, &KCutterBase::isRunningChanged, this, &KMotionDialogs::consoleAllowedChanged);
    connect(KDualPlatform::ins(), &KDualPlatform::isRunningChanged, this,
            &KMotionDialogs::consoleAllowedChanged);
    connect(cutter, &KCutterBase::machineBusyChanged, this, &KMotionDialogs::consoleAllowedChanged);
}

KMotionDialogs *KMotionDialogs::ins()
{
    static KMotionDialogs *instance = onApplicationThread(new KMotionDialogs);
    return instance;
}

QStringList KMotionDialogs::inputLabels() const
{
    return iolabels::generalInputs(KMachineSetting::ins()->currentMachineType(), cutterCustomer());
}

QStringList KMotionDialogs::outputLabels() const
{
    return iolabels::generalOutputs(KMachineSetting::ins()->currentMachineType(), cutterCustomer());
}

QStringList KMotionDialogs::exInputLabels() const
{
    // Takes neither machine type nor customer, which fits the property being CONSTANT.
    return iolabels::extendedInputs();
}

QStringList KMotionDialogs::exOutputLabels() const
{
    return iolabels::extendedOutputs();
}

bool KMotionDialogs::secondCard() const
{
    return cutterCustomer() == CustomerVariant::Sarquelin;
}

bool KMotionDialogs::extendedIo() const
{
    return cutterCustomer() == CustomerVariant::BexRa;
}

bool KMotionDialogs::consoleAllowed() const
{
    // The leading :: selects the free function; without it this method would call itself without
    // end.
    return ::consoleAllowed();
}
