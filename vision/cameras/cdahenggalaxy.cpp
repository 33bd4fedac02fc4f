/*
 * Drives up to four cameras through the Galaxy SDK and hands out the latest processed image of
 * each. The constructor initialises the factory, lists the devices and opens them. From then on
 * the SDK calls DoOnImageCaptured, which passes the frame to receive; receive processes it and
 * swaps it into the front buffer, from which grab copies. The setters reach only the cameras open
 * at that moment and keep no copy of the value. The destructor closes the cameras before it
 * releases the factory.
 */
#include "vision/cameras/cdahenggalaxy.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

void logFailure(const QString &what, const std::exception &e)
{
    qInfo().noquote() << QStringLiteral("大恒相机%1失败：%2").arg(what, QString::fromLocal8Bit(e.what()));
}

} // namespace

void CSampleCaptureEventHandler::DoOnImageCaptured(GXSmartPtr<IImageData> &image, void *)
{
    if (image)
        m_owner->receive(m_index, *image);
}

CDahengGalaxy::CDahengGalaxy(int width, int height) : m_width(width), m_height(height)
{
    // The handlers exist before any device is opened, because openCamera registers them by raw
    // pointer. Each carries its own index, which tells receive whose frame it has.
    for (int i = 0; i < MaxCameras; ++i)
        m_handlers[size_t(i)] = std::make_unique<CSampleCaptureEventHandler>(this, i);
    try {
        IGXFactory::GetInstance().Init();
        // Set before the listing, so that the destructor still calls Uninit when Init succeeded
        // but UpdateDeviceList threw.
        m_factoryReady = true;
        IGXFactory::GetInstance().UpdateDeviceList(1000, m_deviceInfo);
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("列举"), e);
        m_deviceInfo.clear();
    }
    const int found = int(m_deviceInfo.size());
    m_count = std::min(found, int(MaxCameras));
    for (int i = MaxCameras; i < found; ++i)
        qInfo().noquote() << QStringLiteral("大恒相机超过%1台，第%2台未使用：%3")
                                 .arg(MaxCameras)
                                 .arg(i + 1)
                                 .arg(QString::fromUtf8(m_deviceInfo[size_t(i)].GetDisplayName().c_str()));
    m_names.clear();
    for (int i = 0; i < m_count; ++i) {
        openCamera(i);
        // The name is added even when openCamera failed, so a position in m_names stays equal to
        // the camera index.
        m_names.append(QString::fromUtf8(m_deviceInfo[size_t(i)].GetDisplayName().c_str()));
    }
}

CDahengGalaxy::~CDahengGalaxy()
{
    for (int i = 0; i < m_count; ++i) {
        if (m_open[size_t(i)])
            closeCamera(i);
    }
    if (m_factoryReady) {
        try {
            IGXFactory::GetInstance().Uninit();
        } catch (const std::exception &e) {
            logFailure(QStringLiteral("释放"), e);
        }
    }
}

bool CDahengGalaxy::openCamera(int i)
{
    const size_t k = size_t(i);
    if (m_open[k])
        return true;
    // The buffers must be in place before the callback is registered, since receive drops frames
    // that have none. Both get the same size, so the swap never changes how many bytes a copy
    // moves.
    m_frames[k] = std::make_unique<FrameBuffers>();
    m_frames[k]->front.resize(size_t(m_width) * size_t(m_height));
    m_frames[k]->back.resize(size_t(m_width) * size_t(m_height));
    try {
        m_device[k] = IGXFactory::GetInstance().OpenDeviceBySN(m_deviceInfo[k].GetSN(), GX_ACCESS_EXCLUSIVE);
        m_remote[k] = m_device[k]->GetRemoteFeatureControl();
        m_config[k] = m_device[k]->CreateImageProcessConfig();
        m_remote[k]->GetEnumFeature("AcquisitionMode")->SetValue("Continuous");
        m_remote[k]->GetEnumFeature("TriggerMode")->SetValue("Off");
        if (m_device[k]->GetStreamCount() < 1) {
            qInfo().noquote() << QStringLiteral("大恒相机%1没有数据流，未打开")
                                     .arg(QString::fromUtf8(m_deviceInfo[k].GetDisplayName().c_str()));
            closeCamera(i);
            return false;
        }
        m_stream[k] = m_device[k]->OpenStream(0);
        m_streamControl[k] = m_stream[k]->GetFeatureControl();
        if (m_deviceInfo[k].GetDeviceClass() == GX_DEVICE_CLASS_GEV && m_remote[k]->IsImplemented("GevSCPSPacketSize"))
            m_remote[k]->GetIntFeature("GevSCPSPacketSize")->SetValue(m_stream[k]->GetOptimalPacketSize());
        try {
            m_streamControl[k]->GetEnumFeature("StreamBufferHandlingMode")->SetValue("OldestFirst");
        } catch (const std::exception &) {
            // Cameras without the setting keep their own order.
        }
        // The callback comes first, then the host's stream, and the camera's own start last, so
        // that nothing is sent before something can receive it.
        m_stream[k]->RegisterCaptureCallback(m_handlers[k].get(), this);
        m_stream[k]->StartGrab();
        m_remote[k]->GetCommandFeature("AcquisitionStart")->Execute();
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("%1打开").arg(QString::fromUtf8(m_deviceInfo[k].GetDisplayName().c_str())), e);
        closeCamera(i);
        return false;
    }
    // Set only once everything runs: closeCamera sends AcquisitionStop just to cameras with this
    // flag.
    m_open[k] = 1;
    return true;
}

// Undoes whatever part of an open exists, so that no device stays claimed.
void CDahengGalaxy::closeCamera(int i)
{
    const size_t k = size_t(i);
    // Each step has its own catch, so a failure in stopping a half-opened stream does not keep the
    // later steps from releasing the device.
    auto step = [&](const char *what, auto &&f) {
        try {
            f();
        } catch (const std::exception &e) {
            logFailure(QString::fromLatin1(what), e);
        }
    };
    if (m_open[k] && m_remote[k])
        step("停止采集", [&] { m_remote[k]->GetCommandFeature("AcquisitionStop")->Execute(); });
    if (m_stream[k]) {
        step("停止数据流", [&] { m_stream[k]->StopGrab(); });
        step("注销回调", [&] { m_stream[k]->UnregisterCaptureCallback(); });
        step("关闭数据流", [&] { m_stream[k]->Close(); });
    }
    if (m_device[k])
        step("关闭", [&] { m_device[k]->Close(); });
    m_open[k] = 0;
    m_stream[k].reset();
    m_streamControl[k].reset();
    m_remote[k].reset();
    m_config[k].reset();
    m_device[k].reset();
}

void CDahengGalaxy::receive(int index, IImageData &image)
{
    if (index < 0 || index >= MaxCameras || !m_frames[size_t(index)] || image.GetStatus() != 0)
        return;
    FrameBuffers &f = *m_frames[size_t(index)];
    if (!f.sizeGuard.fits(index, (long long)image.GetWidth(), (long long)image.GetHeight(), m_width, m_height))
        return;
    const void *pixels = nullptr;
    try {
        pixels = image.ImageProcess(m_config[size_t(index)]);
        f.processLogged = false;
    } catch (const std::exception &e) {
        // Logged once per run of failures, so that a lasting fault does not fill the log at frame
        // rate.
        if (!f.processLogged)
            logFailure(QStringLiteral("图像处理"), e);
        f.processLogged = true;
    }
    if (!pixels)
        return;
    // The copy runs without the lock, as grab never touches the back buffer; the mutex covers just
    // the swap, so grab waits only briefly.
    std::memcpy(f.back.data(), pixels, f.back.size());
    settingsstore::Lock lock(f.mutex);
    f.front.swap(f.back);
    f.hasFrame = true;
}

void CDahengGalaxy::grab(unsigned char *buffer, int index, int width, int height)
{
    if (index < 0 || index >= m_count || !buffer || !m_frames[size_t(index)])
        return;
    if (width != m_width || height != m_height) {
        m_bufferGuard.fits(index, m_width, m_height, width, height);
        return;
    }
    FrameBuffers &f = *m_frames[size_t(index)];
    settingsstore::Lock lock(f.mutex);
    // Before the first frame the buffer stays as it was. The front buffer is not used up, so two
    // calls between frames return the same image.
    if (f.hasFrame)
        std::memcpy(buffer, f.front.data(), f.front.size());
}

template<class F> void CDahengGalaxy::forOpenCameras(const char *what, F apply)
{
    for (int i = 0; i < m_count; ++i) {
        if (!m_open[size_t(i)])
            continue;
        // Caught per camera, so one that rejects the setting does not keep the others from getting
        // it.
        try {
            apply(size_t(i));
        } catch (const std::exception &e) {
            logFailure(QString::fromLatin1(what), e);
        }
    }
}

void CDahengGalaxy::setExposure(double value)
{
    // Held to 288..1000000: 0.01 gives 5000, 0 gives 288, and anything from 2 up gives 1000000.
    const double us = std::min(1000000.0, std::max(288.0, value * 500000));
    forOpenCameras("ExposureTime", [&](size_t k) { m_remote[k]->GetFloatFeature("ExposureTime")->SetValue(us); });
}

void CDahengGalaxy::setGain(double value)
{
    // A percentage of 63: 50 gives 31.5. Negative values become 0; no upper limit is applied here.
    const double gain = std::max(0.0, value / 100 * 63);
    forOpenCameras("Gain", [&](size_t k) { m_remote[k]->GetFloatFeature("Gain")->SetValue(gain); });
}

void CDahengGalaxy::setGamma(double value)
{
    const double gamma = std::max(0.1, value / 10);
    forOpenCameras("Gamma", [&](size_t k) { m_config[k]->SetGammaParam(gamma); });
}

void CDahengGalaxy::setBrightness(int value)
{
    // Maps 0..100 onto -150..150: 50 gives 0 and 75 gives 75. Negative input counts as 0.
    const int brightness = value < 0 ? -150 : int(value * 300.0 / 100 - 150);
    forOpenCameras("Brightness", [&](size_t k) { m_config[k]->SetBrightnessParam(brightness); });
}

void CDahengGalaxy::setContrast(int value)
{
    // Maps 0..100 onto -50..100. The cast cuts towards zero: 33 gives 49.5 - 50 = -0.5, hence 0.
    const int contrast = value < 0 ? -50 : int(value * 150.0 / 100 - 50);
    forOpenCameras("Contrast", [&](size_t k) { m_config[k]->SetContrastParam(contrast); });
}
