// Short machine actions of the facade that the job thread, the job
// controller and the main panel share.

#include "facade/kaddnewfunction.h"

#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "document/explode.h"
#include "document/kdocument.h"
#include "motion/ksecondmotionmanager.h"
#include "motion/kwarning.h"
#include "motion/kmotionmanager.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"
#include "vision/kvisionview.h"

#include <QThread>

#include <cmath>

namespace {

constexpr int zAxis = 3;
constexpr int pollMs = 20;
constexpr int heightPollMs = 10;
constexpr double heightDockedMm = 0.03;
constexpr double heightArrivedMm = 0.1;
constexpr int inPositionBit = 0x10;
constexpr int specialAirPin = 12;
constexpr int specialVacuumPin = 8;
constexpr int airSettleMs = 500;

bool jobStopRequested()
{
    return KCutter::ins()->cuttingProcess().stopRequest;
}

bool dolvemar()
{
    return KCutter::ins()->customerName() == QLatin1String("dolvemar");
}

bool zInPosition()
{
    const QList<int> states = KMotionManager::ins()->motorState();
    return zAxis < states.size() && (states.at(zAxis) & inPositionBit);
}

} // namespace

bool KAddNewFunction::moveSafeHeightZ()
{
    KLayerParameter *layers = KLayerParameter::ins();
    KMotionManager *mm = KMotionManager::ins();
    KCutter *cutter = KCutter::ins();
    if (layers->useAxisZ()) {
        const double safe = layers->layerSecureHeight();
        if (mm->currentZ() == safe)
            return true;
        if (jobStopRequested()) {
            mm->moveTo(zAxis, safe);
        } else if (KVisionView::ins()->isAutoMarkLoc()) {
            mm->moveTo(zAxis, safe);
            QThread::msleep(pollMs);
            while (!zInPosition()) {
                if (jobStopRequested())
                    return false;
                QThread::msleep(pollMs);
            }
        } else {
            const QList<double> speeds = cutter->jogRunSpeed();
            mm->sendLine(QString::asprintf("G06D%f", zAxis < speeds.size() ? speeds.at(zAxis) : 0.0));
            mm->sendLine(QStringLiteral("G04D10"));
            mm->sendLine(QString::asprintf("G01Z%f", safe));
            mm->getResponse(QStringLiteral("G04D0"));
            while (mm->getBufferCount() >= 1 && !mm->linkLost())
                QThread::msleep(pollMs);
        }
        qInfo("已经到达安全高度");
        return true;
    }
    if (!cutter->existHeightControl() || !layers->useHeightContry())
        return true;
    KHeightController *height = KHeightController::ins();
    const double dock = height->dockHeight();
    if (std::abs(dock - height->currentHeight()) < heightDockedMm)
        return true;
    qInfo("开始移到安全高度");
    height->moveTo(dock, height->jumpSpeed());
    do {
        QThread::msleep(heightPollMs);
        if (jobStopRequested())
            return false;
    } while (std::abs(dock - height->currentHeight()) >= heightArrivedMm);
    qInfo("已经到达安全高度");
    return true;
}

void KAddNewFunction::set_airIO(bool open_cloase, bool isCut, bool isForce)
{
    KUserSetting *user = KUserSetting::ins();
    const bool crackAir = user->crackWithAir();
    if (!((KLayerParameter::ins()->useAir() && isCut) || (crackAir && !isCut) || isForce))
        return;
    if (!open_cloase)
        KCutter::ins()->sendAirPressCmd(0);
    int pin = KDualPlatform::ins()->airNoticeIo();
    if (dolvemar() ||
        (KMachineSetting::ins()->currentMachineType() == 0 && crackAir && !isCut &&
         !KMachineSetting::ins()->useDoublePlat()))
        pin = specialAirPin;
    KMotionManager::ins()->setOutputPinState(pin, open_cloase);
}

void KAddNewFunction::set_adsorIO(bool open_cloase)
{
    if (!KLayerParameter::ins()->useAdsorb())
        return;
    const int pin = dolvemar() ? specialVacuumPin : KDualPlatform::ins()->adsorNoticeIo();
    KMotionManager::ins()->setOutputPinState(pin, open_cloase);
}

void KAddNewFunction::openAir()
{
    KLayerParameter *layers = KLayerParameter::ins();
    if (!layers->useAir())
        return;
    KCutter::ins()->sendAirPressCmd(layers->defualtAir());
    QThread::msleep(airSettleMs);
    KMotionManager::ins()->setOutputPinState(dolvemar() ? specialAirPin : KDualPlatform::ins()->airNoticeIo(), true);
}

void KAddNewFunction::moveToSelectEnt(int selectFlag)
{
    const KEntityList selected = KDocument::ins()->selectedCutEntities();
    const int n = selected.size();
    if (n == 0)
        return;
    int index = m_selectStep.load();
    if (selectFlag == 1)
        index = 0;
    else if (selectFlag == 2)
        index = index <= 0 ? n - 1 : index - 1;
    else if (selectFlag == 3)
        index = index >= n - 1 ? 0 : index + 1;
    m_selectStep = index;
    if (index < 0 || index >= n)
        return;
    const KEntityPtr entity = selected.at(index);
    QPointF p = moveToArcCenterT() ? entity->boundingRect().center() : entity->startPoint();
    KCutter::ins()->getMappingPoint(p);
    const KVisionView *view = KVisionView::ins();
    p -= QPointF(view->offsetX(), view->offsetY());
    KMotionManager::ins()->moveToXY(p);
}

void KAddNewFunction::stopAllAxis()
{
    KCutter *cutter = KCutter::ins();
    const bool bufferOpen = cutter->bufferIsOpen();
    const int yAxis = KDualPlatform::ins()->isPlatform2() ? 4 : 2;
    for (int motor = 1; motor <= KMotionManager::Motors; ++motor) {
        if (bufferOpen && (motor == 1 || motor == zAxis || motor == yAxis))
            continue;
        KMotionManager::ins()->getResponse(QStringLiteral("#%1JS").arg(motor));
    }
    if (cutter->boardCardNumb() == 2)
        for (int motor = 1; motor <= KMotionManager::Motors; ++motor)
            KSecondMotionManager::ins()->second_getResponse(QStringLiteral("#%1JS").arg(motor));
}

bool KAddNewFunction::checkOutSoftLimit()
{
    const KEntityList entities = KUserSetting::ins()->onlyCutSelected() ? KDocument::ins()->selectedCutEntities()
                                                                        : KDocument::ins()->cutEntities();
    KEntityList pieces;
    for (const KEntityPtr &e : entities)
        if (e->testFlag(KEntity::LayerColour) && e->layer() != 0)
            pieces.append(explodeEntity(e, false, false));
    if (pieces.isEmpty())
        return false;
    const QString text = KCutter::ins()->softLimitProblem(entitiesBoundingRect(pieces));
    if (text.isEmpty())
        return false;
    KWarning::ins()->showWarningDelay(text, true);
    return true;
}
