#pragma once

#include <QStringList>

// One object stands for every attached camera of one make; camera indices
// address the make's cameras in the order of cameraNames(). Every call arrives
// under the vision view's camera mutex. Failures are logged, never returned:
// an output the family could not fill stays as it was.
class KCamera
{
public:
    virtual ~KCamera() = default;
    virtual void setGain(double value) = 0;
    virtual void setGamma(double value) = 0;
    // Opens and starts camera index, or every camera when all is true.
    virtual void open(int index, bool all) = 0;
    virtual void setExposure(double value) = 0;
    virtual void setContrast(int value) = 0;
    virtual void close(int index, bool all) = 0;
    virtual void setBrightness(int value) = 0;
    // Lives as long as the object.
    virtual QStringList &cameraNames() = 0;
    // Copies the newest frame of camera index into buffer, which the caller
    // allocated for width x height grey bytes, rows top-down. A frame of
    // another size writes nothing.
    virtual void grab(unsigned char *buffer, int index, int width, int height) = 0;
    virtual void setResolution(double width, double height, int index) = 0;
    virtual void getResolution(double *width, double *height, int index) = 0;
};
