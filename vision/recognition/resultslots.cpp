// Where the mark is, for the mark flows and the cutting thread: fresh frames
// recognised over a short exposure ladder, the result in millimetres from the
// camera centre, in pixels, or as the machine position of a mark.
#include "vision/kvisionview.h"

#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/koperatornotice.h"
#include "vision/recognition/resultunits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

namespace {

constexpr int releaseWaitMs = 3000; // how long a measurement waits for the running task
constexpr int releasePollMs = 20;

// Grabs and recognises at the exposures of the ladder until the mark is
// found; the exposure, of the property and of the camera, is back at its
// entry value afterwards. A retry at the same exposure would see the same.
KVisionView::RecognitionResult recognizeOverExposures(KVisionView &view)
{
    const double entry = view.exposure();
    KVisionView::RecognitionResult r;
    for (double value : exposureLadder(entry)) {
        view.set_exposure(value);
        view.setExposure(value);
        r = view.grabAndRecognize();
        if (r.size > 0)
            break;
    }
    view.set_exposure(entry);
    view.setExposure(entry);
    return r;
}

// The three-point circle picked on the view, when its tool holds one: its
// centre (world coordinates, y against the rows) in mm from the camera centre.
bool threePointOffset(const KVisionView &view, QPointF &offset)
{
    if (!view.enableThreePoinToCircle() || view.genCirRadius() == 0)
        return false;
    const QPointF c = view.cirCenter();
    offset = pixelToCameraMM(QPointF(c.x(), -c.y()), view.imgWidth(), view.imgHeight(), view.pixelsPerMM());
    return true;
}

double resultAngleOf(const KVisionView &view, const KVisionView::RecognitionResult &r)
{
    // Circles and the image centre have no angle; an older one may linger.
    return view.typeIndex() == 0 || view.typeIndex() == 3 ? 0 : r.angle;
}

} // namespace

bool KVisionView::getResult(QPointF &offset)
{
    set_visionThreadRunning(false);
    QElapsedTimer waited;
    waited.start();
    while (currenTaskFinished()) {
        QThread::msleep(releasePollMs);
        if (waited.elapsed() >= releaseWaitMs && currenTaskFinished()) {
            set_visionThreadRunning(true);
            qInfo("等待线程释放视觉识别失败");
            return false;
        }
    }
    const RecognitionResult r = recognizeOverExposures(*this);
    if (threePointOffset(*this, offset)) {
        set_pixP(cirCenter());
        set_enableThreePoinToCircle(false);
        return true;
    }
    if (r.size < 1) {
        set_visionThreadRunning(true);
        return false;
    }
    offset = pixelToCameraMM(r.exact, imgWidth(), imgHeight(), pixelsPerMM());
    set_pixP(QPointF(r.point));
    return true;
}

bool KVisionView::getResult(QPointF &offset, double &rAng)
{
    // The preview keeps recognising until the mark is found.
    set_refreshIndex(1);
    const RecognitionResult r = recognizeOverExposures(*this);
    if (threePointOffset(*this, offset)) {
        set_enableThreePoinToCircle(false);
        return true;
    }
    if (r.size < 1)
        return false;
    rAng = resultAngleOf(*this, r);
    offset = pixelToCameraMM(r.exact, imgWidth(), imgHeight(), pixelsPerMM());
    set_refreshIndex(0);
    return true;
}

bool KVisionView::getResultPixel(QPointF &pix, double &rAng)
{
    const RecognitionResult r = recognizeOverExposures(*this);
    if (r.size < 1)
        return false;
    rAng = resultAngleOf(*this, r);
    pix = pixelFromBottom(QPointF(r.point), imgHeight());
    return true;
}

double KVisionView::getResultAng()
{
    return recognitionResult().angle;
}

void KVisionView::identifyAt(int index)
{
    if (index < 0 || index >= actual().size())
        return;
    QPointF offset;
    double angle = 0;
    if (getResult(offset, angle)) {
        KMotionManager *motion = KMotionManager::ins();
        const QPointF at(offsetX() + motion->currentX() + offset.x(), offsetY() + motion->currentY() + offset.y());
        QList<QPointF> marks = actual();
        if (index < marks.size()) {
            marks[index] = at;
            set_actual(marks);
        }
        return;
    }
    if (isAutoMarkLoc()) {
        set_isAutoMarkLoc(false);
        set_isAutoMarkLocFail(true);
        qWarning("识别失败");
        return;
    }
    // Measured on a pool task too: the box opens on the GUI thread.
    QMetaObject::invokeMethod(
        KWarning::ins(),
        [] { KOperatorNotice::current()->questionBox(QString(), QStringLiteral("识别失败"), KWarning::okButton); },
        Qt::AutoConnection);
}
