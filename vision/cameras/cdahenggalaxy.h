#pragma once

#include "platform/cameras/gxiapicppex.h"
#include "settings/propertystore.h"
#include "vision/cameras/kcamera.h"
#include "vision/cameras/kframesizeguard.h"

#include <array>
#include <memory>
#include <vector>

class CDahengGalaxy;

// Receives camera index's frames on the SDK's acquisition thread.
class CSampleCaptureEventHandler : public ICaptureEventHandler
{
public:
    CSampleCaptureEventHandler(CDahengGalaxy *owner, int index) : m_owner(owner), m_index(index) {}
    void DoOnImageCaptured(GXSmartPtr<IImageData> &image, void *userParam) override;

private:
    CDahengGalaxy *m_owner;
    int m_index;
};

// The Daheng family: up to four cameras opened exclusively at construction;
// frames arrive by callback into a double buffer per camera. Brightness,
// contrast and gamma go to the SDK's image processing, exposure and gain to
// the camera's features. Opening, closing and resolution are fixed.
class CDahengGalaxy : public KCamera
{
public:
    CDahengGalaxy(int width, int height);
    ~CDahengGalaxy() override;

    void setGain(double value) override;
    void setGamma(double value) override;
    void open(int, bool) override {}
    void setExposure(double value) override;
    void setContrast(int value) override;
    void close(int, bool) override {}
    void setBrightness(int value) override;
    QStringList &cameraNames() override { return m_names; }
    void grab(unsigned char *buffer, int index, int width, int height) override;
    void setResolution(double, double, int) override {}
    void getResolution(double *, double *, int) override {}

    static constexpr int MaxCameras = 4;

private:
    friend class CSampleCaptureEventHandler;

    // Frames pass from the acquisition thread to grab: the thread fills the
    // back buffer, then swaps it to the front under the mutex; grab copies the
    // front under the mutex.
    struct FrameBuffers
    {
        settingsstore::Mutex mutex;
        std::vector<unsigned char> front, back;
        bool hasFrame = false; // guarded by mutex
        KFrameSizeGuard sizeGuard {QStringLiteral("大恒")}; // acquisition thread only
        bool processLogged = false; // acquisition thread only
    };

    bool openCamera(int i);
    void closeCamera(int i);
    void receive(int index, IImageData &image);
    template<class F> void forOpenCameras(const char *what, F apply);

    QStringList m_names;
    std::array<int, MaxCameras> m_open {};
    int m_count = 0;
    int m_width, m_height; // px
    std::array<std::unique_ptr<FrameBuffers>, MaxCameras> m_frames;
    std::array<std::unique_ptr<CSampleCaptureEventHandler>, MaxCameras> m_handlers;
    TList_vector<CGXDeviceInfo> m_deviceInfo;
    std::array<GXSmartPtr<IGXDevice>, MaxCameras> m_device;
    std::array<GXSmartPtr<IGXStream>, MaxCameras> m_stream;
    std::array<GXSmartPtr<IGXFeatureControl>, MaxCameras> m_remote;
    std::array<GXSmartPtr<IGXFeatureControl>, MaxCameras> m_streamControl;
    std::array<GXSmartPtr<IImageProcessConfig>, MaxCameras> m_config;
    KFrameSizeGuard m_bufferGuard {QStringLiteral("大恒")};
    bool m_factoryReady = false;
};
