#include "devices/kdualplatformfunction.h"

#include "cutting/kcutter.h"
#include "motion/kmotionmanager.h"

KDualPlatFormFunction *KDualPlatFormFunction::ins()
{
    static KDualPlatFormFunction *instance = new KDualPlatFormFunction;
    return instance;
}

void KDualPlatFormFunction::stopDellIo()
{
    if (KCutter::ins()->customer() != CustomerVariant::BexRa)
        return;
    KMotionManager *card = KMotionManager::ins();
    auto generalBit = [card](int bit) { return (quint32(card->getOutputState()) >> bit) & 1u; };
    for (int output : {5, 6, 9}) {
        if (generalBit(output))
            card->setOutputPinState(output, false);
    }
    // The machine's wiring: the extended outputs follow bits of the general word.
    for (int output : {11, 12, 13}) {
        if (generalBit(output))
            card->setExOutputPinState(output, false);
    }
}

bool KDualPlatFormFunction::collectAlarmText(QString &text)
{
    Q_UNUSED(text);
    return false;
}

bool KDualPlatFormFunction::otherIoCheck()
{
    return true;
}

void KDualPlatFormFunction::setAutomationParam() { }
