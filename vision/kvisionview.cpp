/*
 * Runs the camera side of the vision module: a loop on its own thread grabs a frame, orients it,
 * corrects its gamma, publishes it and, in refresh mode 1, recognises the mark in it. init loads
 * the settings, creates the camera and starts the loop; deInit ends the loop and saves the
 * settings. grabAndRecognize does one such round on the caller's thread, and m_measureMutex keeps
 * the two from mixing. Camera, pictures, result, transform and overlay have separate locks, so a
 * slow grab does not hold up readers of the last picture.
 */
#include "vision/kvisionview.h"

#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"
#include "settings/applicationthread.h"
#include "settings/jobcontrol.h"
#include "settings/jsonfile.h"
#include "vision/cameras/kcamera.h"
#include "vision/cameras/kcamerafactory.h"
#include "vision/drawingregistration.h"
#include "vision/framepipeline.h"
#include "vision/hexsight/kadapterhs.h"
#include "vision/kcontourview.h"
#include "vision/visionframes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>

#include <cmath>
#include <thread>

namespace {

const QString settingsFile = QStringLiteral("PranixVision.json");
constexpr int previewPeriodMs = 20;
// deInit waits this long for the preview loop to end.
constexpr int previewEndWaitMs = 3000;

// A value that would break the view is refused, keeping the one it has.
bool accepted(const char *key, bool ok, double value, double kept)
{
    // The caller has already decided ok; this only logs a refusal and passes the answer on, so a
    // check stays one expression.
    if (!ok)
        qWarning("视觉参数 %s = %g 不可用，保留 %g", key, value, kept);
    return ok;
}

bool imageSide(int px)
{
    return px >= KVisionView::minImageSide && px <= KVisionView::maxImageSide;
}

bool positiveFinite(double value)
{
    // Infinity would pass value > 0, hence isfinite; NaN fails both tests.
    return std::isfinite(value) && value > 0;
}

bool fraction(double value)
{
    // 0 is refused and 1 accepted; NaN fails the comparisons and is refused too.
    return value > 0 && value <= 1;
}

} // namespace

// The checks change nothing, so autoSetResolution can also ask them before it touches the camera.
bool KVisionViewBase::check_imgWidth(int value) const
{
    return accepted("imgWidth", imageSide(value), value, imgWidth());
}

bool KVisionViewBase::check_imgHeight(int value) const
{
    return accepted("imgHeight", imageSide(value), value, imgHeight());
}

bool KVisionViewBase::check_pixelsPerMM(double value) const
{
    return accepted("pixelsPerMM", positiveFinite(value), value, pixelsPerMM());
}

bool KVisionViewBase::check_rangeW(double value) const
{
    return accepted("rangeW", fraction(value), value, rangeW());
}

bool KVisionViewBase::check_rangeH(double value) const
{
    return accepted("rangeH", fraction(value), value, rangeH());
}

bool KVisionViewBase::check_gamma(double value) const
{
    return accepted("gamma", positiveFinite(value), value, gamma());
}

KVisionView *KVisionView::ins()
{
    static KVisionView *instance = onApplicationThread(new KVisionView);
    return instance;
}

// Three members are initialised from the frame store, so m_frameStore must stay declared ahead of
// them in the class: members are initialised in declaration order, not in the order of this list.
KVisionView::KVisionView()
    : m_frameStore(new FrameStore)
    , cameraFrames(m_frameStore->cameraFrames)
    , testImage(m_frameStore->testImage)
    , recognitionImage(m_frameStore->recognitionImage)
{
    // A result found with one recognition type must not stand as the result of the next.
    connect(this, &KVisionViewBase::typeIndexChanged, this, &KVisionView::clearLastResult);
    // applicationDirPath needs an application object; without one the model path keeps its
    // default.
    if (QCoreApplication::instance())
        set_modelPath(QCoreApplication::applicationDirPath() + QStringLiteral("/LocatorModel_MARKRECOG.hdb"));
}

KVisionView::~KVisionView() = default;

void KVisionView::init()
{
    // A second call while the loop runs changes nothing, so there is one preview thread at a time.
    if (m_loopRunning.load())
        return;
    // Reset before the thread starts, or a loop started after a deInit would end at once.
    m_exit = false;
    // Comes before the camera and the empty picture are made, because both are built from
    // properties read below.
    loadSetup();
    KAdapterHS::ins()->checkParameters();
    KContourView::ins()->openStore();
    {
        std::lock_guard<std::mutex> lock(m_cameraMutex);
        // reconnect can have created a camera while no loop was running; it is released here
        // before a new one is made.
        delete m_camera;
        m_camera = nullptr;
        createCamera(cameraTypeIndex());
    }
    {
        settingsstore::Lock lock(imageMutex);
        recognitionImage = cv::Mat::zeros(imgHeight(), imgWidth(), CV_8UC1);
    }
    // Set here and not inside the thread: a deInit right after init would otherwise see no loop
    // and skip its wait while the thread is still starting.
    m_loopRunning = true;
    // A thread of its own: the loop lasts as long as the program, and on the
    // shared pool it would keep one of its threads (of two, on two cores)
    // from the stop's and every other task for good. deInit waits for it.
    std::thread([this] { previewLoop(); }).detach();
}

void KVisionView::deInit()
{
    m_exit = true;
    {
        std::unique_lock<std::mutex> lock(m_loopMutex);
        // The condition is tested before waiting, so without a running loop this returns at once.
        if (!m_loopEnded.wait_for(lock, std::chrono::milliseconds(previewEndWaitMs),
                                  [this] { return !m_loopRunning.load(); }))
            qWarning("视觉预览 %d ms 内未结束", previewEndWaitMs);
    }
    // Without a preview loop (never started, or stuck) the camera goes here.
    if (!m_loopRunning.load())
        destroyCamera();
    saveSetup();
}

void KVisionView::previewLoop()
{
    QElapsedTimer grabTimer, recognitionTimer;
    while (!m_exit.load()) {
        // Sleeps without holding a lock, which gives grabAndRecognize its chance at m_measureMutex
        // between rounds. The real period is therefore 20 ms plus the work of the round.
        QThread::msleep(previewPeriodMs);
        // deInit may have asked for the end during the sleep; this saves one more grab.
        if (m_exit.load())
            break;
        std::lock_guard<std::mutex> measuring(m_measureMutex);
        // 0 only refreshes the picture, 1 also recognises, and other values leave the last picture
        // and result standing.
        switch (refreshIndex()) {
        case 0:
            grabFrame(cameraIndex());
            break;
        case 1:
            // The grab time in milliseconds includes orientation, gamma and image conversion,
            // since grabFrame does them all.
            grabTimer.start();
            grabFrame(cameraIndex());
            m_grabTime = double(grabTimer.elapsed());
            recognitionTimer.start();
            recognize();
            m_recognitionTime = double(recognitionTimer.elapsed());
            break;
        default:
            break;
        }
    }
    // Done before m_loopRunning falls, so the wait in deInit also covers the release of the
    // camera.
    destroyCamera();
    {
        // The flag must change under the mutex that deInit waits with; otherwise the notification
        // could fall between its test and its sleep and be lost.
        std::lock_guard<std::mutex> lock(m_loopMutex);
        m_loopRunning = false;
    }
    m_loopEnded.notify_all();
}

// The caller holds m_cameraMutex and has deleted the old camera: this overwrites the pointer
// without freeing it, and locking here would deadlock because the mutex is not recursive.
void KVisionView::createCamera(int type)
{
    // With the cameras switched off no make may claim a device (the external
    // vision link may be using it).
    m_camera = noUseCamera() ? nullptr : createCameraOfType(type, imgWidth(), imgHeight());
    // No camera of an unknown type: the list is read from no destroyed object.
    set_cameraName(m_camera ? m_camera->cameraNames() : QStringList());
}

void KVisionView::reconnect()
{
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    // The old object releases its devices before the new one enumerates them.
    delete m_camera;
    m_camera = nullptr;
    createCamera(cameraTypeIndex());
}

void KVisionView::destroyCamera()
{
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    delete m_camera;
    m_camera = nullptr;
}

// Delivers the picture as the camera gives it: no orientation, no gamma, no test picture, and
// nothing stored for the preview. The result is empty for a bad index or a missing camera; a grab
// that writes nothing leaves a black picture, not an empty one.
cv::Mat KVisionView::grabCameraFrame(int index)
{
    if (index < 0 || index > 3)
        return cv::Mat();
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    if (!m_camera || index >= m_camera->cameraNames().size())
        return cv::Mat();
    // Read once, so the buffer and the size passed to grab agree even if another thread changes
    // the properties meanwhile.
    const int w = imgWidth(), h = imgHeight();
    cv::Mat frame = cv::Mat::zeros(h, w, CV_8UC1);
    m_camera->grab(frame.data, index, w, h);
    return frame;
}

void KVisionView::grabFrame(int index)
{
    if (index < 0 || index > 3)
        return;
    cv::Mat frame;
    bool virtualCamera = false;
    {
        settingsstore::Lock lock(imageMutex);
        // A loaded test picture takes the camera's place for every index. It is cloned because the
        // frame is oriented and gamma-corrected below, while a plain cv::Mat copy would share its
        // pixels with testImage.
        if (!testImage.empty()) {
            virtualCamera = true;
            frame = testImage.clone();
        }
    }
    if (!virtualCamera) {
        std::lock_guard<std::mutex> lock(m_cameraMutex);
        // Without a camera object the stored pictures stay as they are. A camera that lacks this
        // index leaves frame empty instead, and the empty frame then replaces the stored one.
        if (!m_camera)
            return;
        if (index < m_camera->cameraNames().size()) {
            const int w = imgWidth(), h = imgHeight();
            frame = cv::Mat::zeros(h, w, CV_8UC1);
            m_camera->grab(frame.data, index, w, h);
        }
    }
    if (!frame.empty()) {
        // Each camera has its own mounting: index 2 takes mirrorX3, mirrorY3 and angle3. The gamma
        // is common to all four.
        const framepipeline::Orientation orientations[4] = {
            {mirrorX(), mirrorY(), angle()},
            {mirrorX2(), mirrorY2(), angle2()},
            {mirrorX3(), mirrorY3(), angle3()},
            {mirrorX4(), mirrorY4(), angle4()},
        };
        framepipeline::orient(frame, orientations[index]);
        framepipeline::applyGamma(frame, gamma());
    }
    // Converted before the lock is taken; the lock covers just the two assignments, so image and
    // matrix of one index change together.
    QImage image = framepipeline::greyImage(frame);
    settingsstore::Lock lock(imageMutex);
    cameraImages[size_t(index)] = std::move(image);
    cameraFrames[size_t(index)] = frame;
}

// Holding m_measureMutex from grab to return keeps the preview loop from replacing the frame or
// the result in between; the result is copied before the lock is released. The caller may first
// have to wait for the loop's current round.
KVisionView::RecognitionResult KVisionView::grabAndRecognize()
{
    std::lock_guard<std::mutex> measuring(m_measureMutex);
    grabFrame(cameraIndex());
    recognize();
    return recognitionResult();
}

QImage KVisionView::cameraImage(int index) const
{
    if (index < 0 || index > 3)
        return QImage();
    settingsstore::Lock lock(imageMutex);
    return cameraImages[size_t(index)];
}

cv::Mat KVisionView::cameraFrame(int index) const
{
    if (index < 0 || index > 3)
        return cv::Mat();
    settingsstore::Lock lock(imageMutex);
    // Copies of a cv::Mat share pixels, so the caller gets a clone; the QImage above detaches on
    // writing and needs none.
    return cameraFrames[size_t(index)].clone();
}

cv::Mat KVisionView::testPicture() const
{
    settingsstore::Lock lock(imageMutex);
    return testImage.clone();
}

// Copies all fields under one lock, so a reader never gets the point of one recognition with the
// angle of another.
KVisionView::RecognitionResult KVisionView::recognitionResult() const
{
    settingsstore::Lock lock(resultMutex);
    RecognitionResult r;
    r.point = resultPoint;
    r.exact = resultExact;
    r.size = resultSize;
    r.scale = resultScale;
    r.angle = resultAngle;
    r.refPoints = resultRefPoints;
    r.edgeLine = resultEdgeLine;
    return r;
}

void KVisionView::setRecognitionResult(const RecognitionResult &result)
{
    settingsstore::Lock lock(resultMutex);
    resultPoint = result.point;
    resultExact = result.exact;
    resultSize = result.size;
    resultScale = result.scale;
    resultAngle = result.angle;
    resultRefPoints = result.refPoints;
    resultEdgeLine = result.edgeLine;
}

// Resets point, exact point, size and angle; scale, reference points and edge line keep their last
// values.
void KVisionView::clearLastResult()
{
    settingsstore::Lock lock(resultMutex);
    resultSize = 0;
    resultAngle = 0;
    resultPoint = QPoint(0, 0);
    resultExact = QPointF(0, 0);
}

QTransform KVisionView::drawingTransform() const
{
    settingsstore::Lock lock(m_transformMutex);
    return m_drawingTransform;
}

void KVisionView::setDrawingTransform(const QTransform &transform)
{
    settingsstore::Lock lock(m_transformMutex);
    m_drawingTransform = transform;
}

void KVisionView::loadSetup()
{
    const jsonfile::ReadResult read = jsonfile::readObject(settingsFile);
    // The properties keep the values they have, so a start without a settings file runs on the
    // defaults.
    if (read.status == jsonfile::ReadStatus::Missing || read.status == jsonfile::ReadStatus::Unreadable) {
        qInfo("load PranixVision.json error");
        return;
    }
    // A damaged file was logged by the reader; the next save moves it aside.
    if (read.status == jsonfile::ReadStatus::Ok)
        readStoredJson(read.object);
}

bool KVisionView::saveSetup()
{
    QJsonObject object;
    writeStoredJson(object);
    return jsonfile::writeObject(settingsFile, object);
}

void KVisionView::connectByIndex(int ci, bool isAll, bool isOn)
{
    // The pointer can be null, so this and the camera setters below test it and do nothing without
    // a camera.
    withCamera([&](KCamera *camera) {
        if (!camera)
            return;
        if (isOn)
            camera->open(ci, isAll);
        else
            camera->close(ci, isAll);
    });
}

void KVisionView::setExposure(double value)
{
    withCamera([value](KCamera *camera) {
        if (camera)
            camera->setExposure(value);
    });
}

void KVisionView::setGain(double gval)
{
    withCamera([gval](KCamera *camera) {
        if (camera)
            camera->setGain(gval);
    });
}

// Goes to the camera itself; the gamma property that grabFrame applies to the picture is a
// separate value and stays as it is.
void KVisionView::setGamma(double gval)
{
    withCamera([gval](KCamera *camera) {
        if (camera)
            camera->setGamma(gval);
    });
}

void KVisionView::setContrast(int gval)
{
    withCamera([gval](KCamera *camera) {
        if (camera)
            camera->setContrast(gval);
    });
}

void KVisionView::setBrightness(int gval)
{
    withCamera([gval](KCamera *camera) {
        if (camera)
            camera->setBrightness(gval);
    });
}

void KVisionView::autoSetResolution(int cameraId)
{
    if (cameraTypeIndex() != 0)
        return;
    double w = 0, h = 0;
    bool present = false;
    withCamera([&](KCamera *camera) {
        present = camera != nullptr;
        if (camera)
            camera->getResolution(&w, &h, cameraId);
    });
    // Sizes arrive as double and are truncated, so 0.5 counts as 0 and ends the call.
    const int width = int(w), height = int(h);
    if (!present || width == 0 || height == 0)
        return;
    // A size the view cannot take is refused (logged) before the camera changes.
    if (!check_imgWidth(width) || !check_imgHeight(height))
        return;
    qInfo("Set Successfully!");
    set_imgWidth(width);
    set_imgHeight(height);
    withCamera([&](KCamera *camera) {
        if (camera)
            camera->setResolution(w, h, cameraId);
    });
}

// Looks for the first camera whose reported size is cw by ch and makes it the current one. Asked
// for 640 by 480 with cameras reporting 1280 by 960 and 640 by 480, it skips index 0 and selects
// 1; without a match nothing changes.
void KVisionView::autoSetResolution(int cw, int ch)
{
    if (cameraTypeIndex() != 0)
        return;
    for (int i = 0; i < cameraName().size(); ++i) {
        double w = 0, h = 0;
        bool present = false;
        withCamera([&](KCamera *camera) {
            present = camera != nullptr;
            if (camera)
                camera->getResolution(&w, &h, i);
        });
        // No camera object means no later index can answer either, so the search ends.
        if (!present)
            return;
        if (int(w) != cw || int(h) != ch)
            continue;
        if (!check_imgWidth(int(w)) || !check_imgHeight(int(h)))
            return;
        set_cameraIndex(i);
        set_imgWidth(int(w));
        set_imgHeight(int(h));
        withCamera([&](KCamera *camera) {
            if (camera)
                camera->setResolution(w, h, i);
        });
        return;
    }
}

void KVisionView::regulateRight()
{
    // A value of 50 goes out as "EPWM 5000,50.000000".
    KMotionManager::ins()->getResponse(QString::asprintf("EPWM 5000,%f", visionRightValue()));
}

void KVisionView::moveTo(int index)
{
    const QList<QPointF> marks = getMarkCenters();
    // Refreshed from the drawing even when the index turns out to be invalid and no move follows.
    set_theory(marks);
    if (index < 0 || index >= marks.size())
        return;
    JobControl &jobs = JobControl::ins();
    // The second platform's Y axis is motor 4, the first one's is motor 2; X is motor 1 for both.
    // The ticket has to name the motors that will turn.
    const int yAxis = KDualPlatform::ins()->isPlatform2() ? 4 : 2;
    const quint64 ticket = jobs.beginOperatorMove("移动到Mark点", JobControl::moveHold(),
                                                  JobControl::motorBit(1) | JobControl::motorBit(yAxis));
    // A ticket of 0 means the move was refused; the current mark index then stays unchanged.
    if (!ticket)
        return;
    set_markIndex(index);
    // The camera sits beside the head, so the head stops short by the offset: mark (100, 50) with
    // offset (30, -5) gives the target (70, 55).
    const QPointF target = marks.at(index) - QPointF(offsetX(), offsetY());
    jobs.door({QStringLiteral("移动到Mark点"), JobControl::Door::Moves, ticket,
               [target] { KMotionManager::ins()->moveToXY(target); }, true});
}

// Makes both lists the drawing's mark centres. The order matters to whoever reacts between the two
// calls: going from 4 marks to 2, actual shrinks first, and from 2 to 4 theory grows first, so
// lists that were equally long never show more actual than theory entries.
void KVisionView::resetActual()
{
    const QList<QPointF> marks = getMarkCenters();
    // Without marks there is nothing to fit, so the identity replaces the old transform.
    if (marks.isEmpty())
        setDrawingTransform(QTransform());
    if (marks.size() < theory().size()) {
        set_actual(marks);
        set_theory(marks);
    } else {
        set_theory(marks);
        set_actual(marks);
    }
}

void KVisionView::calTransForm()
{
    // The fit runs before the setter takes its lock, so readers of the transform do not wait for
    // the calculation.
    setDrawingTransform(fitDrawingTransform(theory().toVector(), actual().toVector()));
}

// Replaces the whole overlay; an empty list clears it.
void KVisionView::drawPath(const QList<QPolygonF> &path)
{
    settingsstore::Lock lock(m_overlayMutex);
    m_overlayPaths = path;
}

// Kept for the dialogs that call them; they have nothing to do.
void KVisionView::genModel() {}
void KVisionView::getTransForm() {}
void KVisionView::genModelFromMainView() {}
void KVisionView::updateVisionView() {}
