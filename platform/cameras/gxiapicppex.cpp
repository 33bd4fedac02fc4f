/*
 * Answers the Daheng camera interface from the cameras in World. After Init, OpenDeviceBySN claims
 * a camera by writing a fresh owner number into it and wraps the claim in a Session, which the
 * device, its controls, streams and processing configurations share. Feature access that goes
 * through Session::change throws once the session is closed or the claim is lost. Frames need
 * three things together: StartGrab for the thread, AcquisitionStart, and trigger mode Off. Calls
 * that are logged are logged before they are checked, so refused ones show in the log too.
 */
#include "gxiapicppex.h"

#include "camworld.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <thread>

using namespace camsim;

CGalaxyException::CGalaxyException(int code, const std::string &text) : m_code(code), m_text(text) {}
CGalaxyException::~CGalaxyException() = default;
const char *CGalaxyException::what() const noexcept
{
    return m_text.c_str();
}

namespace {

enum { ErrorNotFound = -8, ErrorAccess = -9, ErrorTimeout = -14, ErrorNotImplemented = -5, ErrorCallOrder = -6 };

std::string number(double v)
{
    // Six significant digits: 0.5 is logged as "0.5" and 1000000 as "1e+06", which a test
    // comparing log lines must expect.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Only counts up, so the number of an earlier open never matches a later claim; 0 is kept for "not
// open".
long long nextOwner = 1; // guarded by World::mu

// One open of a device: what its controls, stream and configuration share.
struct Session
{
    // Keeps the camera's state alive after a new scene has dropped it; it is then unplugged but
    // still readable.
    DevicePtr device;
    long long owner = 0;
    std::string sn;
    bool gige = false;
    // Written by the acquisition commands outside World::mu and read by the stream's thread, hence
    // atomic.
    std::atomic<bool> acquiring {false};
    std::atomic<bool> closed {false};

    void log(const std::string &what) const { World::get().log(what + " " + sn); }
    void log(const std::string &what, const std::string &args) const { World::get().log(what + " " + sn + " " + args); }
    // Runs change on the camera under the world's lock; throws when the device
    // is closed or gone.
    template<class F> void change(F f) const
    {
        std::lock_guard<std::mutex> lock(World::get().mu);
        // closed covers the session's own Close; the owner comparison covers an unplugged camera
        // and one claimed anew since. f runs with World::mu held, so it must not call World
        // methods that lock it.
        if (closed || device->owner != owner)
            throw CGalaxyException(ErrorCallOrder, "device " + sn + " is not open");
        f(*device);
    }
};
using SessionPtr = std::shared_ptr<Session>;

// Implements a feature interface with two stored functions. SetValue carries no override here
// because the enum interface takes a const reference where V is a plain value; the small classes
// below supply the overrides and forward to it.
template<class Base, class V> class Feature : public Base
{
public:
    Feature(std::function<void(V)> set, std::function<V()> get) : m_set(std::move(set)), m_get(std::move(get)) {}
    void SetValue(V v) { m_set(v); }
    V GetValue() override { return m_get(); }

private:
    std::function<void(V)> m_set;
    std::function<V()> m_get;
};

class EnumFeature : public Feature<IEnumFeature, gxstring>
{
public:
    using Feature::Feature;
    void SetValue(const gxstring &v) override { Feature::SetValue(v); }
};
class FloatFeature : public Feature<IFloatFeature, double>
{
public:
    using Feature::Feature;
    void SetValue(double v) override { Feature::SetValue(v); }
};
class IntFeature : public Feature<IIntFeature, int64_t>
{
public:
    using Feature::Feature;
    void SetValue(int64_t v) override { Feature::SetValue(v); }
};
class CommandFeature : public ICommandFeature
{
public:
    explicit CommandFeature(std::function<void()> run) : m_run(std::move(run)) {}
    void Execute() override { m_run(); }

private:
    std::function<void()> m_run;
};

// Feature control with a fixed table of named features.
class FeatureControl : public IGXFeatureControl
{
public:
    // The tables are filled before the control is handed out and only searched afterwards, so they
    // need no lock.
    std::map<std::string, GXSmartPtr<IEnumFeature>> enums;
    std::map<std::string, GXSmartPtr<IFloatFeature>> floats;
    std::map<std::string, GXSmartPtr<IIntFeature>> ints;
    std::map<std::string, GXSmartPtr<ICommandFeature>> commands;

    bool IsImplemented(const gxstring &name) override
    {
        const std::string n = name.c_str();
        // True for a name in whichever table, yet the getters search only their own: asking for
        // "Gain" as an enum feature throws.
        return enums.count(n) || floats.count(n) || ints.count(n) || commands.count(n);
    }
    GXSmartPtr<IEnumFeature> GetEnumFeature(const gxstring &name) override { return get(enums, name); }
    GXSmartPtr<IFloatFeature> GetFloatFeature(const gxstring &name) override { return get(floats, name); }
    GXSmartPtr<IIntFeature> GetIntFeature(const gxstring &name) override { return get(ints, name); }
    GXSmartPtr<ICommandFeature> GetCommandFeature(const gxstring &name) override { return get(commands, name); }

private:
    template<class M> typename M::mapped_type get(M &map, const gxstring &name)
    {
        const auto it = map.find(name.c_str());
        // An unknown name throws instead of giving a null feature, so callers that want to avoid
        // the exception ask IsImplemented first.
        if (it == map.end())
            throw CGalaxyException(ErrorNotImplemented, std::string("feature not implemented: ") + name.c_str());
        return it->second;
    }
};

template<class T, class... A> GXSmartPtr<T> smart(A &&...a)
{
    return GXSmartPtr<T>(std::make_shared<T>(std::forward<A>(a)...));
}

// The features capture the session by value. One that outlives its device object therefore still
// has a valid session, and its writes throw because that session is closed.
GXSmartPtr<IGXFeatureControl> remoteControl(const SessionPtr &s)
{
    auto c = std::make_shared<FeatureControl>();
    // Builds an enum feature from its allowed entries. The first entry is the initial reading and
    // also the one for which apply receives true.
    auto choice = [s](const char *name, std::vector<std::string> values, std::function<void(Device &, bool)> apply) {
        auto current = std::make_shared<std::string>(values[0]);
        return GXSmartPtr<IEnumFeature>(std::make_shared<EnumFeature>(
            [s, name, values, apply, current](gxstring v) {
                s->log("SetEnum", std::string(name) + " " + v.c_str());
                // The entry must match exactly, including case.
                const auto it = std::find(values.begin(), values.end(), std::string(v.c_str()));
                if (it == values.end())
                    throw CGalaxyException(ErrorNotImplemented, std::string(name) + " has no entry " + v.c_str());
                // Comes before the new text is remembered, so a write refused by change leaves the
                // reading as it was.
                s->change([&](Device &d) { apply(d, it == values.begin()); });
                *current = v.c_str();
            },
            [current] { return gxstring(*current); }));
    };
    // The empty apply still passes through change, so setting the mode on a closed device throws.
    c->enums["AcquisitionMode"] = choice("AcquisitionMode", {"Continuous", "SingleFrame"}, [](Device &, bool) {});
    // "Off" stands first, so choosing it passes true and clears triggerOn; "On" passes false and
    // sets it.
    c->enums["TriggerMode"] = choice("TriggerMode", {"Off", "On"}, [](Device &d, bool off) { d.triggerOn = !off; });
    auto real = [s](const char *name, double low, double high, std::function<void(Device &, double)> apply,
                    std::function<double(const Device &)> read) {
        return GXSmartPtr<IFloatFeature>(std::make_shared<FloatFeature>(
            [=](double v) {
                s->log("SetFloat", std::string(name) + " " + number(v));
                // Both limits are allowed; the negated form also turns NaN away.
                if (!(v >= low && v <= high))
                    throw CGalaxyException(ErrorNotImplemented, std::string(name) + " out of range");
                s->change([&](Device &d) { apply(d, v); });
            },
            [=] {
                double v = 0;
                // Reads the camera itself rather than a remembered value, and like a write it
                // throws when the device is not open.
                s->change([&](Device &d) { v = read(d); });
                return v;
            }));
    };
    c->floats["ExposureTime"] = real(
        "ExposureTime", 20, 1e6, [](Device &d, double v) { d.exposureUs = v; }, [](const Device &d) { return d.exposureUs; });
    c->floats["Gain"] = real(
        "Gain", 0, 63, [](Device &d, double v) { d.gainDb = v; }, [](const Device &d) { return d.gainDb; });
    auto command = [s](const char *name, bool start) {
        return GXSmartPtr<ICommandFeature>(std::make_shared<CommandFeature>([s, name, start] {
            s->log("Execute", name);
            // Called only for its check: without an open device it throws here and acquiring stays
            // unchanged.
            s->change([](Device &) {});
            // Starts no thread; it only lets the thread made by StartGrab deliver frames, so the
            // two calls may come in either order.
            s->acquiring = start;
        }));
    };
    c->commands["AcquisitionStart"] = command("AcquisitionStart", true);
    c->commands["AcquisitionStop"] = command("AcquisitionStop", false);
    // On other transports the feature is absent: IsImplemented answers false and GetIntFeature
    // throws.
    if (s->gige) {
        // Shared by the two functions below, so the value lives as long as the feature does.
        auto packet = std::make_shared<int64_t>(1500);
        c->ints["GevSCPSPacketSize"] = GXSmartPtr<IIntFeature>(std::make_shared<IntFeature>(
            [s, packet](int64_t v) {
                s->log("SetInt", "GevSCPSPacketSize " + std::to_string(v));
                *packet = v;
            },
            [packet] { return *packet; }));
    }
    return GXSmartPtr<IGXFeatureControl>(c);
}

// Holds the image-processing settings and turns them into a lookup table for
// ImageData::ImageProcess. The values are atomic because the table may be built in the capture
// callback while another thread changes them.
class ProcessConfig : public IImageProcessConfig
{
public:
    explicit ProcessConfig(SessionPtr s) : m_s(std::move(s)) {}
    void SetValidBit(int bit) override { m_s->log("SetValidBit", std::to_string(bit)); }
    void SetBrightnessParam(int v) override
    {
        m_s->log("SetBrightness", std::to_string(v));
        // The log keeps the value asked for, while the value stored is limited: 200 is logged as
        // 200 and becomes 150.
        m_brightness = std::max(-150, std::min(150, v));
        mirror();
    }
    int GetBrightnessParam() override { return m_brightness; }
    void SetContrastParam(int v) override
    {
        m_s->log("SetContrast", std::to_string(v));
        m_contrast = std::max(-50, std::min(100, v));
        mirror();
    }
    int GetContrastParam() override { return m_contrast; }
    void SetGammaParam(double v) override
    {
        m_s->log("SetGamma", number(v));
        // The lower limit keeps the exponent 1 / gamma in table() finite.
        m_gamma = std::max(0.1, std::min(10.0, v));
        mirror();
    }
    double GetGammaParam() override { return m_gamma; }

    // The lookup table of the three settings.
    cv::Mat table()
    {
        cv::Mat lut(1, 256, CV_8U);
        for (int i = 0; i < 256; ++i) {
            // Gamma first, on the 0 to 1 scale: with gamma 2, grey 64 becomes 255 x sqrt(64 / 255)
            // = 127.7.
            double v = 255 * std::pow(i / 255.0, 1 / double(m_gamma));
            // Contrast stretches about grey 128, which stays in place: -50 halves the distance
            // from it and 100 doubles it. Brightness is added after that and so is not scaled.
            v = (v - 128) * (100 + m_contrast) / 100.0 + 128 + m_brightness;
            // Rounds and limits to 0..255; a plain cast could not represent results outside that
            // range.
            lut.at<uchar>(i) = cv::saturate_cast<uchar>(v);
        }
        return lut;
    }

private:
    // Copies the settings to the Device, where camsim_get_camera reads them; table() uses the
    // members here.
    void mirror()
    {
        std::lock_guard<std::mutex> lock(World::get().mu);
        m_s->device->brightness = m_brightness;
        m_s->device->contrast = m_contrast;
        m_s->device->gamma = m_gamma;
    }
    SessionPtr m_s;
    std::atomic<int> m_brightness {0}, m_contrast {0};
    std::atomic<double> m_gamma {1};
};

// One delivered frame. The pointers it hands out lead into its own matrices, so they are valid
// only while the image object lives.
class ImageData : public IImageData
{
public:
    explicit ImageData(cv::Mat frame) : m_frame(std::move(frame)) {}
    int GetStatus() override { return 0; }
    uint64_t GetWidth() override { return uint64_t(m_frame.cols); }
    uint64_t GetHeight() override { return uint64_t(m_frame.rows); }
    void *GetBuffer() override { return m_frame.data; }
    void *ImageProcess(const GXSmartPtr<IImageProcessConfig> &config) override
    {
        // table() is not part of the interface, so the concrete class is needed; a null
        // configuration fails the cast as well and throws.
        auto *c = dynamic_cast<ProcessConfig *>(config.get());
        if (!c)
            throw CGalaxyException(ErrorNotImplemented, "no image-processing configuration");
        // Writes to a second matrix, so GetBuffer still shows the raw frame. Another call on the
        // same image reuses that matrix and overwrites the earlier result.
        cv::LUT(m_frame, c->table(), m_processed);
        return m_processed.data;
    }

private:
    cv::Mat m_frame, m_processed;
};

// Delivers frames from a thread of its own. m_runMu guards the thread and its run flag,
// m_callbackMu the handler. World::mu may be taken while m_runMu is held, so never take them the
// other way round.
class Stream : public IGXStream
{
public:
    explicit Stream(SessionPtr s) : m_s(std::move(s)) {}
    // The thread works on this object through a bare this, so it must have ended before the
    // members go.
    ~Stream() override { halt(); }

    GXSmartPtr<IGXFeatureControl> GetFeatureControl() override
    {
        auto c = std::make_shared<FeatureControl>();
        // The feature captures the session and not the stream, so the control may outlive the
        // stream.
        SessionPtr s = m_s;
        auto mode = std::make_shared<std::string>("NewestOnly");
        c->enums["StreamBufferHandlingMode"] = GXSmartPtr<IEnumFeature>(std::make_shared<EnumFeature>(
            [s, mode](gxstring v) {
                s->log("StreamSetEnum", std::string("StreamBufferHandlingMode ") + v.c_str());
                bool throws = false;
                // Only the flag is fetched under the lock. A refusal is thrown before the new mode
                // is remembered, so the old one remains readable.
                s->change([&](Device &d) { throws = d.bufferModeThrows; });
                if (throws)
                    throw CGalaxyException(ErrorNotImplemented, "StreamBufferHandlingMode refused");
                *mode = v.c_str();
            },
            [mode] { return gxstring(*mode); }));
        return GXSmartPtr<IGXFeatureControl>(c);
    }
    int64_t GetOptimalPacketSize() override { return 8164; }
    void RegisterCaptureCallback(ICaptureEventHandler *handler, void *userParam) override
    {
        m_s->log("RegisterCaptureCallback");
        std::lock_guard<std::mutex> lock(m_callbackMu);
        m_handler = handler;
        m_param = userParam;
    }
    void UnregisterCaptureCallback() override
    {
        m_s->log("UnregisterCaptureCallback");
        // Waits for a callback under way: the handler may go right after.
        std::lock_guard<std::mutex> lock(m_callbackMu);
        m_handler = nullptr;
    }
    void StartGrab() override
    {
        m_s->log("StartGrab");
        // Throws when the device is not open, before a thread exists.
        m_s->change([](Device &d) { d.grabbing = true; });
        std::lock_guard<std::mutex> lock(m_runMu);
        // A second StartGrab keeps the running thread; assigning over a joinable std::thread would
        // terminate the program.
        if (m_thread.joinable())
            return;
        // Must be set before the thread waits for the first time, as acquire ends when it finds
        // this false.
        m_run = true;
        m_thread = std::thread([this] { acquire(); });
    }
    void StopGrab() override
    {
        m_s->log("StopGrab");
        // Done before World::mu is taken: the thread needs that mutex to finish its frame, and
        // joining with it held would deadlock.
        halt();
        std::lock_guard<std::mutex> lock(World::get().mu);
        // After an unplug or a new claim the flag is no longer this session's to clear. Unlike
        // change, this does not throw, so stopping works on a camera that is gone.
        if (m_s->device->owner == m_s->owner)
            m_s->device->grabbing = false;
    }
    void Close() override
    {
        m_s->log("CloseStream");
        halt();
    }

private:
    // Ends the thread and waits for it, including a callback under way, so it must not be called
    // from the capture handler. A repeated call finds nothing to join, which lets StopGrab, Close
    // and the destructor follow one another.
    void halt()
    {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(m_runMu);
            m_run = false;
            // Moved out under the lock but joined after it, because acquire needs m_runMu again to
            // leave its wait.
            t = std::move(m_thread);
        }
        m_wake.notify_all();
        if (t.joinable())
            t.join();
    }

    // The acquisition thread: one frame per period while the camera runs
    // free and acquisition was started.
    void acquire()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_runMu);
                // Asked anew each turn, so a changed rate applies from the next wait: 25 Hz gives
                // 40000 µs. Rendering and callback time come on top.
                const auto period = std::chrono::microseconds(static_cast<long long>(1e6 / World::get().rateHz()));
                // True only when the stream was halted; a timeout gives false and goes on to a
                // frame. The first frame thus comes one period after StartGrab.
                if (m_wake.wait_for(lock, period, [this] { return !m_run; }))
                    return;
            }
            Device snapshot;
            {
                std::lock_guard<std::mutex> lock(World::get().mu);
                const Device &d = *m_s->device;
                // A failed condition skips this period but keeps the thread, so frames begin or
                // resume without another StartGrab once all conditions hold.
                if (!d.plugged || d.owner != m_s->owner || !m_s->acquiring || d.triggerOn || d.noFrame)
                    continue;
                // The copy lets the frame be rendered without World::mu, which World::frame takes
                // itself.
                snapshot = d;
            }
            GXSmartPtr<IImageData> image(std::make_shared<ImageData>(World::get().frame(snapshot)));
            {
                // Held for the whole callback, which is what makes UnregisterCaptureCallback wait.
                // A handler that unregistered itself from inside the callback would therefore
                // block for ever.
                std::lock_guard<std::mutex> lock(m_callbackMu);
                if (m_handler)
                    m_handler->DoOnImageCaptured(image, m_param);
            }
            // Counted after the callback, so when camsim_wait_frames sees the count, the handler
            // has returned from that frame. Frames without a handler count as well.
            std::lock_guard<std::mutex> lock(World::get().mu);
            ++m_s->device->frames;
        }
    }

    SessionPtr m_s;
    std::mutex m_callbackMu;
    ICaptureEventHandler *m_handler = nullptr;
    void *m_param = nullptr;
    std::mutex m_runMu;
    std::condition_variable m_wake;
    bool m_run = false;
    std::thread m_thread;
};

class GxDevice : public IGXDevice
{
public:
    GxDevice(SessionPtr s, CGXDeviceInfo info) : m_s(std::move(s)), m_info(std::move(info)) {}
    ~GxDevice() override { release(); }

    const CGXDeviceInfo &GetDeviceInfo() override { return m_info; }
    GXSmartPtr<IGXFeatureControl> GetRemoteFeatureControl() override
    {
        m_s->log("GetRemoteFeatureControl");
        return remoteControl(m_s);
    }
    GXSmartPtr<IImageProcessConfig> CreateImageProcessConfig() override
    {
        m_s->log("CreateImageProcessConfig");
        return GXSmartPtr<IImageProcessConfig>(std::make_shared<ProcessConfig>(m_s));
    }
    uint32_t GetStreamCount() override
    {
        bool none = false;
        m_s->change([&](Device &d) { none = d.noStream; });
        return none ? 0 : 1;
    }
    GXSmartPtr<IGXStream> OpenStream(uint32_t index) override
    {
        m_s->log("OpenStream", std::to_string(index));
        // Only index 0 passes, and not even that under the no-stream fault. GetStreamCount itself
        // throws if the device is not open.
        if (index >= GetStreamCount())
            throw CGalaxyException(ErrorNotImplemented, "no stream " + std::to_string(index));
        auto stream = std::make_shared<Stream>(m_s);
        m_stream = stream;
        return GXSmartPtr<IGXStream>(stream);
    }
    void Close() override
    {
        m_s->log("CloseDevice");
        release();
    }

private:
    // Gives up the claim but does not stop a stream. A stream still running finds the owner
    // changed and delivers nothing more; its thread ends when the stream is stopped, closed or
    // destroyed.
    void release()
    {
        // The exchange lets just one caller go on, so the destructor after an explicit Close does
        // nothing.
        if (m_s->closed.exchange(true))
            return;
        std::lock_guard<std::mutex> lock(World::get().mu);
        // If the camera was unplugged and opened by another session meanwhile, that session's
        // claim must stay.
        if (m_s->device->owner == m_s->owner) {
            m_s->device->owner = 0;
            m_s->device->grabbing = false;
        }
    }
    SessionPtr m_s;
    CGXDeviceInfo m_info;
    std::weak_ptr<Stream> m_stream;
};

GX_DEVICE_CLASS classOf(const CameraSpec &spec)
{
    if (spec.transport == "gige")
        return GX_DEVICE_CLASS_GEV;
    if (spec.transport == "usb3")
        return GX_DEVICE_CLASS_U3V;
    return GX_DEVICE_CLASS_USB2;
}

CGXDeviceInfo infoOf(const CameraSpec &spec)
{
    CGXDeviceInfo info;
    info.m_sn = spec.serial;
    info.m_model = spec.model;
    info.m_display = spec.displayName;
    info.m_class = classOf(spec);
    return info;
}

// A flag and not a count: one Uninit ends the factory's use however often Init was called.
std::atomic<bool> initialised {false};

} // namespace

IGXFactory &IGXFactory::GetInstance()
{
    // Never deleted, so the reference stays usable while statics are destroyed at exit.
    static IGXFactory *factory = new IGXFactory;
    return *factory;
}

void IGXFactory::Init()
{
    World::get().log("Init");
    initialised = true;
}

void IGXFactory::Uninit()
{
    World::get().log("Uninit");
    initialised = false;
}

void IGXFactory::UpdateDeviceList(uint32_t timeoutMs, TList_vector<CGXDeviceInfo> &devices)
{
    World::get().log("UpdateDeviceList " + std::to_string(timeoutMs));
    if (!initialised)
        throw CGalaxyException(ErrorCallOrder, "factory not initialised");
    devices.clear();
    // enumerate reads the scene file, unless a test gave the scene, and releases World::mu before
    // returning; the loop therefore locks again for each camera.
    for (const DevicePtr &d : World::get().enumerate(Daheng)) {
        std::lock_guard<std::mutex> lock(World::get().mu);
        // Unplugged cameras stay in World's list and are left out only here.
        if (d->plugged)
            devices.push_back(infoOf(d->spec));
    }
}

GXSmartPtr<IGXDevice> IGXFactory::OpenDeviceBySN(const gxstring &sn, GX_ACCESS_MODE mode)
{
    World &w = World::get();
    w.log(std::string("OpenDeviceBySN ") + sn.c_str() + " " + std::to_string(int(mode)));
    if (!initialised)
        throw CGalaxyException(ErrorCallOrder, "factory not initialised");
    auto s = std::make_shared<Session>();
    s->sn = sn.c_str();
    // Uses the cameras attached now without reading the scene file, so a changed file takes effect
    // only through UpdateDeviceList. If two cameras share a serial, the last one is taken.
    for (const DevicePtr &d : w.attached(Daheng)) {
        if (d->spec.serial == s->sn)
            s->device = d;
    }
    // Held from the checks to the claim, so two threads cannot both open the camera.
    std::lock_guard<std::mutex> lock(w.mu);
    Device *d = s->device.get();
    if (!d || !d->plugged)
        throw CGalaxyException(ErrorNotFound, "no device " + s->sn);
    // Each failed open uses up one count, and noAnswer is reached only when openThrow is 0: with 1
    // in both, the next two opens fail.
    if (take(d->openThrow) || take(d->noAnswer))
        throw CGalaxyException(ErrorTimeout, "device " + s->sn + " does not answer");
    if (d->owner != 0)
        throw CGalaxyException(ErrorAccess, "device " + s->sn + " is open elsewhere");
    s->owner = nextOwner++;
    s->gige = classOf(d->spec) == GX_DEVICE_CLASS_GEV;
    d->owner = s->owner;
    // A camera starts on the sensor's full frame.
    d->width = d->spec.width;
    d->height = d->spec.height;
    return GXSmartPtr<IGXDevice>(std::make_shared<GxDevice>(s, infoOf(d->spec)));
}
