// Mark identification: one mark measured where the head stands, the camera
// position at which a mark is expected, the camera move to a measured mark,
// and the small slots of the vision page around them.

#include "vision/kmodifyfunction.h"

#include "devices/kdualplatform.h"
#include "editor/kactiondispatch.h"
#include "editor/kmarknumbers.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/customervariant.h"
#include "settings/cuttersettings.h"
#include "settings/facadesettings.h"
#include "settings/fixedn.h"
#include "settings/jobcontrol.h"
#include "settings/jobgui.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"
#include "settings/listentry.h"
#include "settings/pooltasks.h"
#include "vision/cprojection.h"
#include "vision/kcontourview.h"
#include "vision/koutcprojection.h"
#include "vision/kvisionview.h"
#include "vision/markflow.h"
#include "vision/marklists.h"

#include <QThread>

#include <cmath>

namespace {

constexpr double degToRad = 0.017453292519943295;
constexpr int handMovePollMs = 30;
constexpr int handMoveHandOverMs = 50;
// mm: a scale calibration move must lie between these to be trusted.
constexpr double scaleMoveMin = 2, scaleMoveMax = 20;

QString pointText(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 4).arg(p.y(), 0, 'f', 4);
}

// With one bound model per mark, the contour store shows the mark's own.
void selectMarkModel(int index)
{
    KVisionView *view = KVisionView::ins();
    KContourView *store = KContourView::ins();
    const QStringList names = store->contourNames();
    if (view->typeIndex() != UserModelType || !view->useMuiltModel() || names.isEmpty())
        return;
    const int model = entryOf(facadeSettings().modelNumb(), index, 0);
    if (model >= 0 && model < names.size())
        store->set_currentName(names.at(model));
}

} // namespace

bool KModifyFunction::identifyAt(int index, int groupIndex, bool manual)
{
    MarkStore &facade = MarkStore::ins();
    KVisionView *view = KVisionView::ins();
    const MarkLists marks = facade.markSnapshot();
    const int n = marks.actualNew.size();
    if (index >= n) {
        qInfo("识别点编号大于mark点个数");
        qInfo("index= %d actualNew== %d", index, n);
        return true;
    }
    if (index < 0 || groupIndex < 0 || groupIndex >= MarkGroupCount) {
        qInfo("识别点编号 %d 或组号 %d 超出范围，不识别", index, groupIndex);
        return false;
    }
    selectMarkModel(index);

    QPointF offset(0, 0); // mm, mark from the camera centre
    if (!view->getResult(offset)) {
        qInfo("%d识别失败", index);
        return false;
    }
    qInfo("%d识别成功", index);
    const QPointF theory = entryOf(marks.theoryNew, index);
    qInfo("定位前 实际值=%s 理论值==%s", qUtf8Printable(pointText(marks.actualNew.at(index))),
          qUtf8Printable(pointText(theory)));
    // The Y of the table that works: motor 4 for the second table.
    const QList<double> axes = KMotionManager::ins()->axisPos();
    const QPointF head(entryOf(axes, 1), entryOf(axes, KDualPlatform::ins()->isPlatform2() ? 4 : 2)); // mm
    const QPointF measured = QPointF(view->offsetX(), view->offsetY()) + head + offset;
    qInfo("定位后 mark编号=%d 偏差==%s  理论值==%s 实际值=%s 当前坐标=%s", index, qUtf8Printable(pointText(offset)),
          qUtf8Printable(pointText(theory)), qUtf8Printable(pointText(measured)), qUtf8Printable(pointText(head)));

    const QPointF d = measured - theory;
    if (manual && index == 0) {
        // Found by hand: every mark is expected where the drawing has it,
        // shifted as the first one is.
        facade.shiftMarkActuals(d);
        if (cutterCustomer() != CustomerVariant::BexRaPunch) {
            // The zero moves the drawing: that is the editor's, on the GUI thread.
            const QPointF zeroShift = d - offset;
            jobgui::run([zeroShift] {
                KActionDispatch::ins()->setRelativeZero(KUserSetting::ins()->currentRelativeZero() + zeroShift);
                MarkStore::ins().resetMarkDisplay();
            });
        }
    } else {
        facade.setMarkActual(index, measured);
    }
    emit facadeSettings().actualNewChanged();

    facade.setGroupOneMark(groupIndex, view->typeIndex(), view->getResultAng() * degToRad, d.x(), d.y(), theory);
    actAndThreadOffset(index);
    if (KLayerParameter::ins()->useIdentifySuWarn())
        KWarning::ins()->contryBuzzerDelay();
    return true;
}

bool KModifyFunction::handleIdentifyAt(int index, int groupIndex, bool manual)
{
    // A second identification while one runs would measure the same frame twice.
    int idle = 0;
    if (!m_isIdentify.compare_exchange_strong(idle, 1)) {
        qInfo("正在识别中");
        return true;
    }
    emit isIdentifyChanged();
    // Its moves carry the flow it belongs to, or its own acceptance.
    flowticket::Carry identification(JobControl::ins().flowTicket(), flowticket::Flow::Identification);
    settingsstore::startPooled([this, index, groupIndex, manual] {
        qInfo("开始进行识别");
        identifyAt(index, groupIndex, manual);
        set_isIdentify(0);
    });
    return true;
}

QPointF KModifyFunction::markCameraPosition(int groupOrdinal, int markIndex)
{
    const MarkLists marks = MarkStore::ins().markSnapshot();
    QPointF q = entryOf(marks.actualNew, markIndex);
    if (groupOrdinal > 0) {
        // The group measured before predicts where this one's marks lie.
        const int before = entryOf(marks.groupN, groupOrdinal - 1, -1);
        const QSharedPointer<CProjection> projection = KOutCProjection::ins()->projection(before);
        if (projection && markIndex >= 0 && markIndex < marks.theoryNew.size())
            q = projection->mapPoint(marks.theoryNew.at(markIndex));
    }
    const KVisionView *view = KVisionView::ins();
    return q - QPointF(view->offsetX(), view->offsetY());
}

void KModifyFunction::moveTo(int index)
{
    if (KVisionView::ins()->isAutoMarkLoc()) {
        qInfo("自动识别 中，不允许点动");
        return;
    }
    // The move holds the machine from now until the card reports the head at
    // rest, so that nothing starts before its task has sent it.
    const int yAxis = KDualPlatform::ins()->isPlatform2() ? 4 : 2;
    const quint64 ticket = JobControl::ins().beginOperatorMove(
        "移动到Mark点", JobControl::moveHold(), JobControl::motorBit(1) | JobControl::motorBit(yAxis));
    if (!ticket)
        return;
    settingsstore::startPooled([index, ticket] {
        KCutterBase *cutter = &cutterSettings();
        KVisionView *view = KVisionView::ins();
        KMotionManager *mm = KMotionManager::ins();
        // A move under way gives way: its wait ends when the flag drops.
        if (cutter->isHandleMoveS()) {
            cutter->set_isHandleMoveS(false);
            QThread::msleep(handMoveHandOverMs);
        }
        cutter->set_isHandleMoveS(true);
        KModifyFunction::ins()->setIdentifyParame(index);
        view->applyHsParas();
        selectMarkModel(index);
        const QPointF target = entryOf(MarkStore::ins().markSnapshot().actualNew, index);
        // A stop since the press drops the move.
        if (!JobControl::ins().door({QStringLiteral("移动到Mark点"), JobControl::Door::Moves, ticket,
                                     [&] { mm->moveToXY(target - QPointF(view->offsetX(), view->offsetY())); },
                                     true})) {
            cutter->set_isHandleMoveS(false);
            return;
        }
        view->set_markIndex(index);
        while (cutter->isHandleMoveS()) {
            QThread::msleep(handMovePollMs);
            const QList<int> state = mm->motorState();
            if ((entryOf(state, 1) & markflow::inPositionBit) && (entryOf(state, 2) & markflow::inPositionBit))
                break;
        }
        cutter->set_isHandleMoveS(false);
    });
}

void KModifyFunction::finishAutoIdentify()
{
    JobControl::ins().stop();
}

bool KModifyFunction::actAndThreadOffset(int indexs)
{
    const MarkLists marks = MarkStore::ins().markSnapshot();
    if (marks.theoryNew.size() != marks.actualNew.size()) {
        qInfo("理论值跟实际值个数不一致");
        return false;
    }
    const KVisionView *view = KVisionView::ins();
    if (view->useMuiltModel() || view->typeIndex() == UserModelType)
        return true;
    if (indexs < 0 || indexs >= marks.actualNew.size())
        return true;
    const QPointF d = marks.actualNew.at(indexs) - marks.theoryNew.at(indexs);
    qInfo("%d号mark点X理论值和实际值偏差：%g", indexs, getFixedN(d.x(), 3));
    qInfo("%d号mark点Y理论值和实际值偏差：%g", indexs, getFixedN(d.y(), 3));
    return true;
}

void KModifyFunction::calculatePixelsPerMMTT()
{
    KVisionView *view = KVisionView::ins();
    if (view->handlePixelsPerMMT()) {
        const QString text = view->pixelsPerMMTNoCut()
            ? QStringLiteral("请确保相机视野范围内只存在一个可识别的图形")
            : QStringLiteral("请先计算相机偏移量，并且确认零点位置是否允许切割半径为0.5mm的图形");
        // A stop while the question is open cancels the cut its Yes starts.
        const quint64 ticket = JobControl::ins().taskTicket();
        // Asked off the GUI thread: the question waits for the interface's answer.
        settingsstore::startPooled([text, ticket] {
            KWarning *warning = KWarning::ins();
            if (warning->waitOperatorAnswer(KWarning::yesNoButtons, text) == KWarning::yesButton)
                settingsstore::postToThreadOf(&cutterSettings(),
                                              [ticket] { JobControl::ins().handleCaPixeMT(ticket); });
        });
        return;
    }
    KAddNewFunctionBase &facade = facadeSettings();
    KMotionManager *mm = KMotionManager::ins();
    const QPointF zero = KUserSetting::ins()->currentRelativeZero();
    const double dx = std::fabs(mm->currentX() - zero.x()); // mm
    const double dy = std::fabs(mm->currentY() - zero.y());
    double value = 0; // px per mm
    if (dx > scaleMoveMin && dx < scaleMoveMax)
        value = facade.imgWidthT() / dx;
    else if (dy > scaleMoveMin && dy < scaleMoveMax)
        value = facade.imgHeightT() / dy;
    else
        return;
    facade.set_pixelsPerMMT(getFixedN(value, 3));
}
