#pragma once

// The attached cameras of the three simulated makes, shared by their libraries
// and the camsim_* test control: the scene, each camera's state and faults,
// the call log, and frames rendered where the simulated card stands.

#include "camexport.h"
#include "camrender.h"
#include "camscene.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camsim {

// A fault's count: 0 off, n the next n times, -1 for ever.
CAMSIM_EXPORT bool take(int &count);

// One attached camera. Fields are guarded by World::mu.
struct Device
{
    Make make = Hikvision;
    int index = 0;
    CameraSpec spec;
    bool plugged = true; // false once unplugged or once its scene was replaced

    // What the camera holds.
    int width = 0, height = 0; // px, the frame size set
    double exposureUs = 0, gainDb = 0;
    bool triggerOn = true; // a camera starts waiting for triggers
    int grabStrategy = 0;
    double gamma = 1;
    int brightness = 0, contrast = 0;
    std::string format; // Imaging Source video format
    double fps = 0;
    long long owner = 0; // the handle that holds it open, 0 none
    bool staleClaim = false; // its handle went away while open: nobody can open it
    bool grabbing = false;
    long long frames = 0; // frames delivered

    // Faults.
    int grabFail = 0; // grabs and snaps that fail
    int noAnswer = 0; // opens and grabs that get no answer
    int openThrow = 0; // Daheng: opening throws
    bool noStream = false; // Daheng: the device has no stream
    bool bufferModeThrows = false; // Daheng: the stream's buffer mode throws
    bool noFrame = false; // frames stop coming
    int frameWidth = 0, frameHeight = 0; // frames of this size, whatever was set

    // The size of the frames it delivers.
    int deliveredWidth() const { return frameWidth > 0 ? frameWidth : width; }
    int deliveredHeight() const { return frameHeight > 0 ? frameHeight : height; }
};

using DevicePtr = std::shared_ptr<Device>;

class CAMSIM_EXPORT World
{
public:
    static World &get();

    std::mutex mu;

    // The make's cameras in enumeration order; reads the scene file first
    // unless a test gave the scene. Takes mu.
    std::vector<DevicePtr> enumerate(Make make);
    // The cameras attached now, without reading the scene file. Takes mu.
    std::vector<DevicePtr> attached(Make make);
    // The camera now attached at index, or null. Takes mu.
    DevicePtr device(Make make, int index);
    // Appends to the call log. Never takes mu.
    void log(const std::string &line);
    // A frame of the camera at the card's position with its settings now;
    // size w x h (the delivered size). Takes mu briefly, renders without it.
    cv::Mat frame(const Device &device);
    // The same frame's view, for oracles.
    View view(const Device &device, int width, int height);
    std::shared_ptr<const Scene> scene();
    double rateHz();

    // Test control (camsim.h).
    int setScene(const std::string &json, std::string &error);
    void reset();
    std::vector<std::string> calls();
    void clearCalls();
    void setRate(double hz);

private:
    World();
    void readSceneFile(); // under mu
    void install(std::shared_ptr<const Scene> scene); // under mu

    std::shared_ptr<const Scene> m_scene;
    std::vector<DevicePtr> m_devices[MakeCount];
    bool m_fromTest = false;
    std::string m_fileBytes;
    bool m_fileSeen = false;
    double m_rateHz = 10;
    std::mutex m_logMu;
    std::vector<std::string> m_calls;
    unsigned long long m_frames = 0;
};

// Where the simulated card's axes stand: card 1, motors 1 and 2, machine mm.
// (0, 0) when the card library is not loaded in this process.
CAMSIM_EXPORT void machinePosition(double &x, double &y);

// The laser-on track of the simulated card 1 (both laser channels) as strokes
// of width kerf (mm) and grey level, in machine mm; a piece of one point is a
// dot of that diameter. None when the card library is not loaded in this process.
CAMSIM_EXPORT std::vector<Mark> machineCuts(double kerf, double level);

} // namespace camsim
