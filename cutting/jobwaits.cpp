// The waits every job program shares, and the moves of Z to a focus height.

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/kmodbusserialport.h"
#include "editor/kdrawingview.h"
#include "motion/kmotionmanager.h"
#include "settings/facadesettings.h"
#include "settings/jobgui.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "settings/listentry.h"

namespace {

constexpr int pausePollMs = 1;
// Counted from zero, so the Z speed is the fourth entry of the jog speeds.
constexpr int zSpeedIndex = 3;

} // namespace

// Both focus moves call this just before their G01Z line, so the speed reaches the card ahead of
// the move.
void KCuttingProcess::sendZSpeed()
{
    KMotionManager *mm = KMotionManager::ins();
    mm->sendLine(QString::asprintf("G06D%f", entryOf(KCutter::ins()->jogRunSpeed(), zSpeedIndex)));
    mm->sendLine(QStringLiteral("G04D10"));
}

// A pause does not count as an end here; waitWhilePaused handles that itself.
bool KCuttingProcess::jobGoesOn() const
{
    return !stopRequest && !KCutter::ins()->mainThreadStop() && !KMotionManager::ins()->linkLost();
}

bool KCuttingProcess::waitWhilePaused()
{
    KCutter *cutter = KCutter::ins();
    while (cutter->isPaused()) {
        if (!jobGoesOn())
            return false;
        QThread::msleep(pausePollMs);
    }
    // KCutter::stop sets the stop request before it clears the pause, so the loop can end through
    // a stop; this second look keeps that from passing as a resume.
    return jobGoesOn();
}

// There is no time limit: false means the job was stopped or the link was lost, not that the wait
// ran out.
bool KCuttingProcess::waitBufferDrained()
{
    KMotionManager *mm = KMotionManager::ins();
    while (jobGoesOn()) {
        if (mm->getBufferCount() < 1)
            return true;
        QThread::msleep(bufferPollMs);
    }
    return false;
}

bool KCuttingProcess::showJobInRange(const KEntityList &entities)
{
    const QRectF box = entitiesBoundingRect(entities);
    if (!insideCutRange(box))
        return false;
    jobgui::run([box] { KDrawingView::ins()->fitRect(box); });
    QThread::msleep(fitSettleMs);
    return true;
}

void KCuttingProcess::moveToFocus(int layer, double descend, double extra)
{
    // The range finder's check before the job found the sheet this far off.
    const double offset = descend + KModBusSerialPort::ins()->cutDistance();
    if (!KLayerParameter::ins()->useAxisZ())
        return;
    qInfo("开始移到焦点位置");
    KMotionManager *mm = KMotionManager::ins();
    sendZSpeed();
    // With a focus height of 10, descend 0.5 and a cut distance of 0.2, z is 9.3 on either
    // platform.
    double z = (KDualPlatform::ins()->isPlatform2() ? entryOf(KLayerParameter::ins()->plat2_focusHeight(), layer)
                                                    : entryOf(KProcessParameter::ins()->focusHeight(), layer)) -
        offset;
    KUserSetting *user = KUserSetting::ins();
    if (user->circleFace_Enable() && user->useMicroStep()) {
        z += user->circleFace_StartZ();
        // Stored before extra is added: from 9.3, a start Z of 2 and an extra of 1 store 11.3 but
        // send 12.3.
        facadeSettings().set_currentFocusHeight(z);
        z += extra;
    }
    mm->sendLine(QString::asprintf("G01Z%f", z));
    mm->sendLine(QStringLiteral("G04D0"));
    // A stop ends the wait without the arrival message, and the caller gets no result to tell it
    // so.
    if (waitBufferDrained())
        qInfo("已经到达焦点位置");
}

// Unlike moveToFocus, this applies no offset and does not wait for the buffer to drain; with
// neither a Z axis nor a height controller it does nothing.
void KCuttingProcess::moveToTestFocus()
{
    if (KLayerParameter::ins()->useAxisZ()) {
        KMotionManager *mm = KMotionManager::ins();
        sendZSpeed();
        mm->sendLine(QString::asprintf("G01Z%f", KCutter::ins()->testModelFocusZ()));
    } else if (KCutter::ins()->existHeightControl()) {
        followOnAtTestHeight();
    }
}
