#pragma once

#include "platform/cameras/tisudshl.h"
#include "vision/cameras/kcamera.h"
#include "vision/cameras/kframesizeguard.h"

// The Imaging Source family: up to four cameras, each with a process-wide
// record and grabber that keep it open and live between objects; camera 0 is
// opened at construction, in Y800 for models named "DMK..." and in RGB24
// otherwise, and each grab snaps one frame. The picture settings only log.
class KImagingCamera : public KCamera
{
public:
    KImagingCamera(int width, int height);
    ~KImagingCamera() override = default;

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
    bool enumerate();
    bool openCamera(int index, int width, int height);

    int m_width, m_height; // px
    int m_current = 0;
    int m_count = 0;
    DShowLib::Grabber m_enumGrabber;
    bool m_initialised = false;
    QStringList m_names;
    KFrameSizeGuard m_sizeGuard {QStringLiteral("ImagingSource")};
};
