// The camera's scale in pixels per mm, measured on the machine: the laser
// cuts a small cross or circle at the relative zero (or a mark already on the
// sheet is used), the camera finds it, the machine moves 1 mm in X and the
// camera finds it again; the shift in pixels over the distance the machine
// really travelled is the scale.

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "devices/klaseralltyep.h"
#include "editor/kactiondispatch.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "motion/machinecontrols.h"
#include "settings/facadesettings.h"
#include "settings/fixedn.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"
#include "vision/kvisionview.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double figureMm = 0.5; // mm: the cross's arms from its centre, the circle's radius
constexpr double stepMm = 1.0; // mm, the move in X between the two recognitions
constexpr double leastScale = 100; // px/mm: a smaller figure means the camera saw something else
constexpr int settleMs = 1000; // after a move, before the camera looks
constexpr int retryMs = 100;
constexpr int sleepStepMs = 20;

// Figures the calibration can cut (selectModel); the test pattern's square is not one.
enum Figure { CrossFigure = 0, CircleFigure = 1 };

void jumpSpeed()
{
    sendLine(QString::asprintf("G06D%f", KLayerParameter::ins()->layerJumpSpeed()));
}

// The figure's lines about (x, y), the laser switched with the motion.
void sendFigure(int figure, double x, double y)
{
    const QString on = QStringLiteral("M1S1");
    const QString off = QStringLiteral("M2S1");
    const double r = figureMm;
    if (figure == CrossFigure) {
        moveLine(x + r, y);
        sendLine(on);
        moveLine(x - r, y);
        sendLine(off);
        moveLine(x, y + r);
        sendLine(on);
        moveLine(x, y - r);
        sendLine(off);
    } else {
        moveLine(x + r, y);
        sendLine(on);
        // A full clockwise turn back to its start about (x, y).
        sendLine(QString::asprintf("G02X%fY%fI%fJ0", KCuttingProcess::scaleX(x + r),
                                   KCuttingProcess::scaleY(y), KCuttingProcess::scaleX(-r)));
        sendLine(off);
    }
}

// The machine's X and Y (mm) read from the card now, not from the last poll.
QPointF machineXY()
{
    KMotionManager *mm = KMotionManager::ins();
    mm->getState_axisPos();
    return QPointF(mm->currentX(), mm->currentY());
}

class Calibration
{
public:
    explicit Calibration(KCuttingProcess &job)
        : m_job(job)
    { }

    // The values every move needs are numbers; otherwise the job ends naming one.
    bool movesUsable()
    {
        return m_job.finiteOrFail(KLayerParameter::ins()->layerJumpSpeed(), "layerJumpSpeed") &&
            m_job.finiteOrFail(KVisionView::ins()->cameraHeight(), "cameraHeight");
    }

    // Waits ms; false when the job must end meanwhile.
    bool settle(int ms)
    {
        for (int waited = 0; waited < ms; waited += sleepStepMs) {
            if (!m_job.jobGoesOn())
                return false;
            QThread::msleep(unsigned(std::min(sleepStepMs, ms - waited)));
        }
        return m_job.jobGoesOn();
    }

    // The program's last line answered, then the card's buffer run empty.
    bool drained()
    {
        KMotionManager::ins()->getResponse(QStringLiteral("G04D0"));
        return m_job.waitBufferDrained();
    }

    bool toCameraHeight()
    {
        KCuttingProcess::sendZSpeed();
        sendLine(QString::asprintf("G01Z%f", KVisionView::ins()->cameraHeight()));
        return drained();
    }

    // Recognises until the mark is found; false when the operator gives up
    // or the job must end.
    bool recognize(QPointF &offset)
    {
        for (;;) {
            if (KVisionView::ins()->getResult(offset))
                return true;
            if (!m_job.jobGoesOn())
                return false;
            if (KWarning::ins()->waitSelect(KWarning::yesNoButtons,
                                            QStringLiteral("识别失败,是否继续识别")) != KWarning::yesButton) {
                qInfo("计算失败");
                return false;
            }
            if (!settle(retryMs))
                return false;
        }
    }

    // The camera over a mark already on the sheet. False when the job ends
    // here, the end steps not run.
    bool centreOnMark()
    {
        if (!toCameraHeight() || !settle(settleMs))
            return false;
        QPointF offset;
        if (!recognize(offset))
            return false;
        const QPointF at = machineXY() + offset;
        jumpSpeed();
        moveLine(at.x(), at.y());
        return drained() && settle(settleMs);
    }

    // The figure cut at the relative zero and the camera over it. False when
    // the job ends here, the end steps not run.
    bool cutFigure()
    {
        KCutter *cutter = KCutter::ins();
        const int figure = cutter->selectModel();
        // Refused before anything moves: the head stays where it is and the
        // laser keeps its settings.
        if (figure != CrossFigure && figure != CircleFigure) {
            KWarning::ins()->waitSelect(KWarning::okButton, QStringLiteral("不支持该模型"));
            return false;
        }
        const QPointF zero = KUserSetting::ins()->currentRelativeZero();
        KLayerParameter *layers = KLayerParameter::ins();
        KLaserAllTyep *laser = KLaserAllTyep::ins();
        KVisionView *view = KVisionView::ins();
        if (!m_job.finiteOrFail(zero.x(), "currentRelativeZero") ||
            !m_job.finiteOrFail(zero.y(), "currentRelativeZero") ||
            !m_job.finiteOrFail(view->offsetX(), "offsetX") ||
            !m_job.finiteOrFail(view->offsetY(), "offsetY"))
            return false;

        MachineControls::ins().moveSafeHeightZ();
        jumpSpeed();
        moveLine(zero.x(), zero.y());
        if (!drained())
            return false;

        if (!m_job.laserReached(laser->laserOneSendCmd(laser->j_moPaPlusWidth(), laser->plusFreq(),
                                                       laser->plusDuty(), laser->contryLaserPower(),
                                                       laser->j_moPapower(), laser->j_workModleInde(), 1),
                                QStringLiteral("标定图形")))
            return false;
        cutter->sendLaserPowrCmd(laser->contryLaserPower());
        cutter->sendAirPressCmd(layers->defualtAir());
        m_job.moveToTestFocus();
        if (!m_job.waitBufferDrained())
            return false;

        jumpSpeed();
        sendFigure(figure, zero.x(), zero.y());
        moveLine(zero.x() - view->offsetX(), zero.y() - view->offsetY());
        if (!drained())
            return false;
        return toCameraHeight();
    }

    // The two recognitions 1 mm apart; false when the job must end at once.
    // The scale is stored only when it is a finite figure of at least
    // leastScale px/mm: a machine that did not move, or a camera that saw no
    // shift, leaves the old one.
    bool measure()
    {
        KVisionView *view = KVisionView::ins();
        const double wait = view->identifyWaitTime();
        const int waitMs = std::isfinite(wait) && wait > 0 ? int(std::min(wait, 3600e3)) : 0;
        bool first = true;
        QPointF pinStart;
        double distance = 0; // mm
        for (;;) {
            if (!settle(waitMs))
                return false;
            qInfo("开始识别");
            QPointF offset;
            if (!recognize(offset))
                return m_job.jobGoesOn();
            if (first) {
                first = false;
                pinStart = view->pixP();
                const QPointF start = machineXY();
                jumpSpeed();
                moveLine(start.x() - stepMm, start.y());
                if (!drained() || !settle(settleMs))
                    return false;
                distance = std::abs(machineXY().x() - start.x());
                continue;
            }
            const QPointF pinEnd = view->pixP();
            qInfo().noquote() << QStringLiteral("pinStart==") << pinStart.x() << pinStart.y();
            qInfo().noquote() << QStringLiteral("pinEnd==") << pinEnd.x();
            qInfo().noquote() << QStringLiteral("distance==") << distance;
            const double shift = std::abs(pinEnd.x() - pinStart.x()); // px
            const double scale = distance > 0 ? getFixedN(shift / distance, 4)
                                              : std::numeric_limits<double>::quiet_NaN();
            qInfo().noquote() << QStringLiteral("pinMMT=") << scale;
            if (std::isfinite(scale) && scale >= leastScale)
                facadeSettings().set_pixelsPerMMT(scale);
            else
                qInfo("计算失败");
            return true;
        }
    }

private:
    KCuttingProcess &m_job;
};

} // namespace

void KCuttingProcess::cutMarkFigure()
{
    qInfo("切割mark点图形");
    const bool noCut = KVisionView::ins()->pixelsPerMMTNoCut();
    Calibration calibration(*this);
    if (!calibration.movesUsable())
        return;
    if (!(noCut ? calibration.centreOnMark() : calibration.cutFigure()))
        return;
    if (!calibration.measure())
        return;
    KCutter *cutter = KCutter::ins();
    emit KActionDispatch::ins()->notifyReset();
    cutter->cutEndPinChange();
    cutter->sendLaserPowrCmd(0);
    if (!noCut)
        MachineControls::ins().moveSafeHeightZ();
}
