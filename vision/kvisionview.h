#pragma once

#include "settings/propertystore.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <mutex>

class KCamera;
namespace cv {
class Mat;
}

// The vision view. So far: the flags of the running automatic mark location
// and of its failure, the camera's offset and working height, the use of stored group
// registrations, the two settings of the group registration, and the current
// camera with its factory, reconnect and frame grab; the preview loop,
// pipeline and recognition come with the vision service.
class KVisionView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAutoMarkLoc READ isAutoMarkLoc WRITE set_isAutoMarkLoc NOTIFY isAutoMarkLocChanged)
    Q_PROPERTY(double offsetX READ offsetX WRITE set_offsetX NOTIFY offsetXChanged)
    Q_PROPERTY(double offsetY READ offsetY WRITE set_offsetY NOTIFY offsetYChanged)
    Q_PROPERTY(bool useAutoResult READ useAutoResult WRITE set_useAutoResult NOTIFY useAutoResultChanged)
    Q_PROPERTY(int cameraTypeIndex READ cameraTypeIndex WRITE set_cameraTypeIndex NOTIFY cameraTypeIndexChanged)
    Q_PROPERTY(int imgWidth READ imgWidth WRITE set_imgWidth NOTIFY imgWidthChanged)
    Q_PROPERTY(int imgHeight READ imgHeight WRITE set_imgHeight NOTIFY imgHeightChanged)
    Q_PROPERTY(bool noUseCamera READ noUseCamera WRITE set_noUseCamera NOTIFY noUseCameraChanged)
    Q_PROPERTY(QStringList cameraName READ cameraName WRITE set_cameraName NOTIFY cameraNameChanged)
    Q_PROPERTY(int typeIndex READ typeIndex WRITE set_typeIndex NOTIFY typeIndexChanged)
    Q_PROPERTY(bool useStackShrinkage READ useStackShrinkage WRITE set_useStackShrinkage NOTIFY useStackShrinkageChanged)
    Q_PROPERTY(double thresholdValue READ thresholdValue WRITE set_thresholdValue NOTIFY thresholdValueChanged)
    Q_PROPERTY(bool isAutoMarkLocFail READ isAutoMarkLocFail WRITE set_isAutoMarkLocFail NOTIFY isAutoMarkLocFailChanged)
    Q_PROPERTY(double cameraHeight READ cameraHeight WRITE set_cameraHeight NOTIFY cameraHeightChanged)
    Q_PROPERTY(bool useSGvision READ useSGvision WRITE set_useSGvision NOTIFY useSGvisionChanged)
    Q_PROPERTY(bool useMuiltModel READ useMuiltModel WRITE set_useMuiltModel NOTIFY useMuiltModelChanged)

public:
    static KVisionView *ins();

    // Automatic mark location runs: single-axis moves take the run speeds.
    bool isAutoMarkLoc() const { return m_isAutoMarkLoc; }
    void set_isAutoMarkLoc(bool value);
    // mm: the camera centre's offset from the laser.
    double offsetX() const { return m_offsetX; }
    void set_offsetX(double value);
    double offsetY() const { return m_offsetY; }
    void set_offsetY(double value);
    // 0 Hikvision, 1 Imaging Source, 2 Daheng; takes effect at the next reconnect.
    int cameraTypeIndex() const { return m_cameraTypeIndex; }
    void set_cameraTypeIndex(int value);
    // px, the frame size asked of the cameras.
    int imgWidth() const { return m_imgWidth; }
    void set_imgWidth(int value);
    int imgHeight() const { return m_imgHeight; }
    void set_imgHeight(int value);
    bool noUseCamera() const { return m_noUseCamera; }
    void set_noUseCamera(bool value);
    // Least forms until the vision settings carry them: mm, the Z height at
    // which the camera is in focus; the external vision link replaces the camera.
    double cameraHeight() const { return m_cameraHeight; }
    void set_cameraHeight(double value);
    bool useSGvision() const { return m_useSGvision; }
    void set_useSGvision(bool value);
    QStringList cameraName() const;
    void set_cameraName(const QStringList &value);

    // One frame of camera index (0 to 3) from the current camera, imgHeight
    // rows of imgWidth grey bytes; empty when there is no camera or no such
    // camera index.
    cv::Mat grabCameraFrame(int index);
    // Destroys the current camera, leaving none (the end of the preview loop).
    void destroyCamera();
    // Runs f with the current camera (possibly null) under the camera mutex.
    template<class F> void withCamera(F f)
    {
        std::lock_guard<std::mutex> lock(m_cameraMutex);
        f(m_camera);
    }

    // Jobs use the stored group registrations instead of positioning anew ("应用自动结果").
    bool useAutoResult() const { return m_useAutoResult; }
    void set_useAutoResult(bool value);
    // The mark recognition type that new mark groups start with.
    int typeIndex() const { return m_typeIndex; }
    void set_typeIndex(int value);
    // Every group is registered by its first two marks only.
    bool useStackShrinkage() const { return m_useStackShrinkage; }
    void set_useStackShrinkage(bool value);
    // "启用绑定模型": with the user-model type, each mark is bound to a contour model of its own.
    bool useMuiltModel() const { return m_useMuiltModel; }
    void set_useMuiltModel(bool value);
    // %, the largest scale error a group registration may show.
    double thresholdValue() const { return m_thresholdValue; }
    void set_thresholdValue(double value);
    // The last automatic mark location failed.
    bool isAutoMarkLocFail() const { return m_isAutoMarkLocFail; }
    void set_isAutoMarkLocFail(bool value);

public slots:
    void reconnect();

signals:
    void isAutoMarkLocChanged();
    void offsetXChanged();
    void offsetYChanged();
    void useAutoResultChanged();
    void cameraTypeIndexChanged();
    void imgWidthChanged();
    void imgHeightChanged();
    void noUseCameraChanged();
    void cameraNameChanged();
    void typeIndexChanged();
    void useStackShrinkageChanged();
    void thresholdValueChanged();
    void isAutoMarkLocFailChanged();
    void cameraHeightChanged();
    void useSGvisionChanged();
    void useMuiltModelChanged();

private:
    KVisionView() = default;
    // Creates the family of type and makes it the current camera; under the camera mutex.
    void createCamera(int type);

    std::atomic<bool> m_isAutoMarkLoc {false};
    std::atomic<double> m_offsetX {0};
    std::atomic<double> m_offsetY {0};
    std::atomic<bool> m_useAutoResult {false};
    std::atomic<int> m_cameraTypeIndex {0};
    std::atomic<int> m_imgWidth {1280};
    std::atomic<int> m_imgHeight {960};
    std::atomic<bool> m_noUseCamera {false};
    mutable settingsstore::Mutex m_cameraNameMutex;
    QStringList m_cameraName;
    // Guards the current camera and every call through it.
    std::mutex m_cameraMutex;
    KCamera *m_camera = nullptr;
    std::atomic<int> m_typeIndex {0};
    std::atomic<bool> m_useStackShrinkage {false};
    std::atomic<bool> m_useMuiltModel {false};
    std::atomic<double> m_thresholdValue {2};
    std::atomic<bool> m_isAutoMarkLocFail {false};
    std::atomic<double> m_cameraHeight {0};
    std::atomic<bool> m_useSGvision {false};
};
