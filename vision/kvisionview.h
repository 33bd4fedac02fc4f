#pragma once

#include "kvisionviewbase.h"
#include "settings/propertystore.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QSizeF>
#include <QQmlParserStatus>
#include <QTransform>
#include <QVector>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class KCamera;
namespace cv {
class Mat;
}
class QPainter;
class QWidget;

// The recognition type (typeIndex) of user models, the only one that gives a
// mark's angle.
constexpr int UserModelType = 2;

// The vision view: one painted QML item ("visionView") and the vision
// settings at once. It owns the current camera, runs the preview loop that
// grabs frames (and recognises the mark in them) on the global pool, keeps
// the frames and the recognition result, and paints them with the cross-hair,
// the search range, overlays and the three-point circle tool.
//
// Locks: the camera mutex guards the current camera and every call through
// it and is never held together with imageMutex; resultMutex is taken before
// imageMutex. The change signals reach their receivers on the GUI thread,
// whichever thread writes a property.
class KVisionView : public KVisionViewBase
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    static KVisionView *ins();

    // Start-up: the settings file, the camera of cameraTypeIndex, the
    // recognition image and the preview loop. Once; a second call does nothing.
    void init();
    // Exit: ends the preview loop (waiting a bounded time for it to destroy
    // the camera) and saves the settings. Also from the crash handler.
    void deInit();
    // The preview loop runs (between init and the end of deInit).
    bool previewRunning() const { return m_loopRunning.load(); }

    // Grabs camera index (0 to 3) into its image slot through the orientation
    // and gamma table of that camera.
    void grabFrame(int index);
    // Runs the recognizer of typeIndex on the frame of cameraIndex.
    void recognize();
    // mm, drawing positions of the marks: the centres of the bounding boxes
    // of the document's marked entities, in their order.
    QList<QPointF> getMarkCenters() const;
    // mm, machine positions of the num x num dots of a grid under the camera,
    // padded at the camera centre; found: how many dots were really seen.
    QList<QPointF> getGridResult(int num, int &found);

    // One frame of camera index (0 to 3) from the current camera, imgHeight
    // rows of imgWidth grey bytes, as the camera gives it; empty when there is
    // no camera or no such camera index.
    cv::Mat grabCameraFrame(int index);
    // Destroys the current camera, leaving none (the end of the preview loop).
    void destroyCamera();
    // Runs f with the current camera (possibly null) under the camera mutex.
    template<class F> void withCamera(F f)
    {
        std::lock_guard<std::mutex> lock(m_cameraMutex);
        f(m_camera);
    }

    // Copies of the image slot index (null outside 0 to 3) and its frame.
    QImage cameraImage(int index) const;
    cv::Mat cameraFrame(int index) const;
    // The virtual camera's picture; empty when the live camera shows.
    cv::Mat testPicture() const;

    // The map of the whole drawing to the machine fitted from the marks;
    // the identity until one is fitted.
    QTransform drawingTransform() const;
    void setDrawingTransform(const QTransform &transform);

    // Screen pixels per image pixel, and the screen position of the world origin.
    double viewScale() const { return m_viewScale.load(); }
    QPointF viewOffset() const { return QPointF(m_viewOffsetX.load(), m_viewOffsetY.load()); }
    // The three picked points of the circle tool, world coordinates.
    std::array<QPointF, 3> circlePoints() const;
    // ms of the last grab and the last recognition of the preview loop.
    double grabTime() const { return m_grabTime.load(); }
    double recognitionTime() const { return m_recognitionTime.load(); }
    // The first line of the last information overlay.
    QString informationText() const;

    // Paints the view into painter over an item of size, as the item paints itself.
    void paintView(QPainter *painter, const QSizeF &size);
    void paint(QPainter *painter) override;

    // The recognition result as one copy, read and written under resultMutex.
    struct RecognitionResult
    {
        QPoint point; // px, image column and row
        QPointF exact; // px, the same to a fraction of a pixel, for measurements
        int size = 0; // px; 0: nothing found
        double scale = 0;
        double angle = 0; // degrees
        QVector<QPointF> refPoints; // px
        std::array<double, 4> edgeLine {{0, 0, 0, 0}}; // px, x1 y1 x2 y2
    };
    RecognitionResult recognitionResult() const;
    void setRecognitionResult(const RecognitionResult &result);
    // A measurement: a frame grabbed now, recognised, and its result, with
    // no preview grab or recognition between them (a preview grab begun
    // while the head still moved would otherwise land in between).
    RecognitionResult grabAndRecognize();

    // The checks of the values that would break the view (the setters refuse them).
    static constexpr int minImageSide = 16; // px
    static constexpr int maxImageSide = 20000; // px

public slots:
    bool getResult(QPointF &offset);
    bool getResult(QPointF &offset, double &rAng);
    bool getResultPixel(QPointF &pix, double &rAng);
    void loadSetup();
    bool saveSetup();
    void setExposure(double value);
    void openTestFile();
    void genNormal();
    void genModel();
    void resetActual();
    void moveTo(int index);
    void identifyAt(int index);
    void calTransForm();
    void getTransForm();
    void execAutoMarkLoc();
    void reconnect();
    void connectByIndex(int ci, bool isAll, bool isOn);
    QPointF worldToScreen(QPointF pt) const;
    QPointF screenToWorld(QPointF pt) const;
    void zoomIn(QPointF ref);
    void zoomOut(QPointF ref);
    void pan(QPointF offset);
    void fitAll();
    QList<QPolygonF> genContours();
    void getEixtCamera();
    double getResultAng();
    void regulateRight();
    void lightControlFunc();
    void createModel();
    void applyHsParas();
    void saveImage();
    void drawBackAll();
    void openVTK();
    void autoSetResolution(int cameraId);
    void autoSetResolution(int cw, int ch);
    void detectStatus(int stat, QPointF pt);
    double getSharpness();
    void clearLastResult();
    void setGain(double gval);
    void setGamma(double gval);
    void setContrast(int gval);
    void setBrightness(int gval);
    void genModelFromMainView();
    QList<QPointF> getGridResult(int num);
    QList<QPointF> getGridResult();
    void drawPath(const QList<QPolygonF> &path);
    void updateVisionView();

private:
    KVisionView();
    ~KVisionView() override;

    // Creates the family of type and makes it the current camera; under the camera mutex.
    void createCamera(int type);
    void previewLoop();
    // Zooms to scale s' about the screen point ref, clamped to 0.1..100.
    void zoomTo(double scale, QPointF ref);
    void paintAllCameras(QPainter *painter, const QSizeF &size);
    void paintSingleCamera(QPainter *painter, const QSizeF &size);

    // Set by deInit; ends the preview loop.
    std::atomic<bool> m_exit {false};
    // Cleared (under m_loopMutex) when the preview loop has destroyed the camera and ends.
    std::atomic<bool> m_loopRunning {false};
    std::mutex m_loopMutex;
    std::condition_variable m_loopEnded;

    // Held by the preview loop's grab and recognition, and by a measurement
    // from its grab to its result; taken before m_cameraMutex.
    std::mutex m_measureMutex;
    // Guards the current camera and every call through it.
    std::mutex m_cameraMutex;
    KCamera *m_camera = nullptr;

    // The recognition result, under resultMutex (taken before imageMutex).
    mutable settingsstore::Mutex resultMutex;
    QPoint resultPoint; // px, image column and row of the last mark found
    QPointF resultExact; // px, resultPoint to a fraction of a pixel
    int resultSize = 0; // px; 0: nothing found
    double resultScale = 0;
    double resultAngle = 0; // degrees
    QVector<QPointF> resultRefPoints; // px, reference points of the last model hit
    std::array<double, 4> resultEdgeLine {{0, 0, 0, 0}}; // px, x1 y1 x2 y2 of the last edge

    // The frames, under imageMutex: per camera index the last processed
    // frame as a grey image and as a matrix (null / empty when none), the
    // virtual camera's picture and the copy recognition works on.
    mutable settingsstore::Mutex imageMutex;
    std::array<QImage, 4> cameraImages;
    // The matrices live in the frame store (vision/visionframes.h), so that
    // users of this header need no image library.
    struct FrameStore;
    std::unique_ptr<FrameStore> m_frameStore;
    std::array<cv::Mat, 4> &cameraFrames;
    cv::Mat &testImage;
    cv::Mat &recognitionImage;

private:
    // The view transform: written on the GUI thread, read while painting.
    std::atomic<double> m_viewScale {1};
    std::atomic<double> m_viewOffsetX {0};
    std::atomic<double> m_viewOffsetY {0};
    std::atomic<double> m_grabTime {0}; // ms
    std::atomic<double> m_recognitionTime {0}; // ms

    mutable settingsstore::Mutex m_transformMutex;
    QTransform m_drawingTransform;
    mutable settingsstore::Mutex m_overlayMutex;
    QList<QPolygonF> m_overlayPaths; // mm, machine coordinates
    mutable settingsstore::Mutex m_circleMutex;
    std::array<QPointF, 3> m_circlePoints; // world px; (0, 0) not picked
    mutable settingsstore::Mutex m_infoMutex;
    QString m_informationText;

    // What painting last read of the result: a recognition that holds the
    // result while painting runs shows the one before.
    RecognitionResult m_shown;

    // One window of each editor kind; replaced with a deferred deletion.
    QPointer<QWidget> m_buildModelWindow;
    QPointer<QWidget> m_createModelWindow;
    QPointer<QWidget> m_toolKitsWindow;
};
