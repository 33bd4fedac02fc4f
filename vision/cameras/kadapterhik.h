#pragma once

#include "vision/cameras/kcamera.h"
#include "vision/cameras/kframesizeguard.h"

#include <vector>

// The Hikvision family: every GigE and USB3 camera of the make that
// "exCam.txt" does not exclude, numbered in name order, opened exclusively and
// grabbing from construction. The camera library "MVCameraControl" is loaded
// by name at run time, so the program runs without it.
class KAdapterHik : public KCamera
{
public:
    KAdapterHik(int width, int height);
    ~KAdapterHik() override;

    void setGain(double value) override;
    void setGamma(double value) override;
    void open(int index, bool all) override;
    void setExposure(double value) override;
    void setContrast(int value) override;
    void close(int index, bool all) override;
    void setBrightness(int value) override;
    QStringList &cameraNames() override { return m_names; }
    void grab(unsigned char *buffer, int index, int width, int height) override;
    void setResolution(double width, double height, int index) override;
    void getResolution(double *width, double *height, int index) override;

    // The library file: "libMVCameraControl.so" beside the program unless a
    // test named another.
    static QString libraryFile();
    static void setLibraryFile(const QString &path);

private:
    void start(void *handle);
    void recover(void *handle);

    int m_frameSize; // bytes of one frame, width x height
    int m_width, m_height; // px, the frame size asked of the cameras
    QStringList m_names;
    std::vector<unsigned char> m_frame; // the SDK writes here; copied out when the size fits
    KFrameSizeGuard m_sizeGuard {QStringLiteral("海康")};
};
