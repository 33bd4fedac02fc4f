#include "vision/kvisionview.h"

#include "vision/cameras/kcamera.h"
#include "vision/cameras/kcamerafactory.h"

#include <opencv2/core.hpp>

KVisionView *KVisionView::ins()
{
    static KVisionView *instance = new KVisionView;
    return instance;
}

void KVisionView::set_isAutoMarkLoc(bool value)
{
    if (settingsstore::exchangeIfChanged(m_isAutoMarkLoc, value))
        emit isAutoMarkLocChanged();
}

void KVisionView::set_offsetX(double value)
{
    if (settingsstore::exchangeIfChanged(m_offsetX, value))
        emit offsetXChanged();
}

void KVisionView::set_offsetY(double value)
{
    if (settingsstore::exchangeIfChanged(m_offsetY, value))
        emit offsetYChanged();
}

void KVisionView::set_useAutoResult(bool value)
{
    if (settingsstore::exchangeIfChanged(m_useAutoResult, value))
        emit useAutoResultChanged();
}

void KVisionView::set_cameraTypeIndex(int value)
{
    if (settingsstore::exchangeIfChanged(m_cameraTypeIndex, value))
        emit cameraTypeIndexChanged();
}

void KVisionView::set_imgWidth(int value)
{
    if (settingsstore::exchangeIfChanged(m_imgWidth, value))
        emit imgWidthChanged();
}

void KVisionView::set_imgHeight(int value)
{
    if (settingsstore::exchangeIfChanged(m_imgHeight, value))
        emit imgHeightChanged();
}

void KVisionView::set_noUseCamera(bool value)
{
    if (settingsstore::exchangeIfChanged(m_noUseCamera, value))
        emit noUseCameraChanged();
}

void KVisionView::set_cameraHeight(double value)
{
    if (settingsstore::exchangeIfChanged(m_cameraHeight, value))
        emit cameraHeightChanged();
}

void KVisionView::set_useSGvision(bool value)
{
    if (settingsstore::exchangeIfChanged(m_useSGvision, value))
        emit useSGvisionChanged();
}

QStringList KVisionView::cameraName() const
{
    return settingsstore::lockedCopy(m_cameraNameMutex, m_cameraName);
}

void KVisionView::set_cameraName(const QStringList &value)
{
    if (settingsstore::replaceIfChanged(m_cameraNameMutex, m_cameraName, value))
        emit cameraNameChanged();
}

void KVisionView::createCamera(int type)
{
    m_camera = createCameraOfType(type, imgWidth(), imgHeight());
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

cv::Mat KVisionView::grabCameraFrame(int index)
{
    if (index < 0 || index > 3)
        return cv::Mat();
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    if (!m_camera || index >= m_camera->cameraNames().size())
        return cv::Mat();
    const int w = imgWidth(), h = imgHeight();
    cv::Mat frame = cv::Mat::zeros(h, w, CV_8UC1);
    m_camera->grab(frame.data, index, w, h);
    return frame;
}

void KVisionView::set_typeIndex(int value)
{
    if (settingsstore::exchangeIfChanged(m_typeIndex, value))
        emit typeIndexChanged();
}

void KVisionView::set_isAutoMarkLocFail(bool value)
{
    if (settingsstore::exchangeIfChanged(m_isAutoMarkLocFail, value))
        emit isAutoMarkLocFailChanged();
}

void KVisionView::set_useStackShrinkage(bool value)
{
    if (settingsstore::exchangeIfChanged(m_useStackShrinkage, value))
        emit useStackShrinkageChanged();
}

void KVisionView::set_useMuiltModel(bool value)
{
    if (settingsstore::exchangeIfChanged(m_useMuiltModel, value))
        emit useMuiltModelChanged();
}

void KVisionView::set_thresholdValue(double value)
{
    if (settingsstore::exchangeIfChanged(m_thresholdValue, value))
        emit thresholdValueChanged();
}
