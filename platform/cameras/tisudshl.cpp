/*
 * Offers a grabber and frame-sink interface on top of the simulated camera world. Opening a
 * grabber writes its owner number into a device; format, frame rate and live state then go into
 * that shared device under World::mu. A sink reaches the device through the grabber it was set on,
 * renders a frame from a copy of the device's state and keeps it as a memory buffer. A snap
 * therefore needs an opened grabber, a sink set on it and startLive, in whatever order the sink
 * was set.
 */
#include "tisudshl.h"

#include "camworld.h"

#include <cstdio>
#include <cstring>

using namespace camsim;

namespace DShowLib {

namespace {

// Starts at 1 because an owner of 0 on a device means that no grabber holds it.
long long nextOwner = 1; // guarded by World::mu

std::string sizeText(int w, int h)
{
    return "(" + std::to_string(w) + "x" + std::to_string(h) + ")";
}

} // namespace

struct Grabber::Impl
{
    DevicePtr device;
    std::string name;
    // The number written into the device at opening. If the device's own number differs, this
    // grabber no longer holds it.
    long long owner = 0;
    // Stays true when the device is lost, until closeDev; valid() tells the two cases apart.
    bool open = false;
    bool live = false;
    Error lastError;

    // Runs both with and without World::mu held, so World::log must not lock that mutex itself.
    void log(const std::string &what, const std::string &args = std::string()) const
    {
        World::get().log(what + " " + (name.empty() ? std::string("-") : name) + (args.empty() ? "" : " " + args));
    }
    // Under World::mu.
    bool valid() const { return open && device && device->plugged && device->owner == owner; }
};

struct FrameHandlerSink::Impl
{
    MediaSubtype subtype = MEDIASUBTYPE_Y800;
    bool snapMode = false;
    // Weak, so a sink that outlives its grabber finds nothing here and the snap is refused.
    std::weak_ptr<Grabber::Impl> grabber;
    // Guards last alone; the device's state is under World::mu.
    std::mutex mu;
    std::shared_ptr<MemBuffer> last;
};

bool InitLibrary(const char *)
{
    World::get().log("InitLibrary");
    return true;
}

void ExitLibrary()
{
    World::get().log("ExitLibrary");
}

FrameHandlerSink::FrameHandlerSink() : d(std::make_unique<Impl>()) {}
FrameHandlerSink::~FrameHandlerSink() = default;

std::shared_ptr<FrameHandlerSink> FrameHandlerSink::create(MediaSubtype subtype, unsigned int buffers)
{
    World::get().log(std::string("FrameHandlerSink::create ") + (subtype == MEDIASUBTYPE_RGB24 ? "RGB24" : "Y800") + " "
                     + std::to_string(buffers));
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<FrameHandlerSink> sink(new FrameHandlerSink);
    sink->d->subtype = subtype;
    return sink;
}

void FrameHandlerSink::setSnapMode(bool on)
{
    d->snapMode = on;
}

Error FrameHandlerSink::snapImages(unsigned int count, unsigned int timeoutMs)
{
    // Holding the pointer keeps the grabber's state alive to the end of the snap, even if the
    // grabber is destroyed meanwhile.
    std::shared_ptr<Grabber::Impl> g = d->grabber.lock();
    if (g)
        g->log("snapImages", std::to_string(count) + " " + std::to_string(timeoutMs));
    Device snapshot;
    {
        std::lock_guard<std::mutex> lock(World::get().mu);
        // This refusal goes to the caller alone, while the failures below are also stored as the
        // grabber's last error.
        if (!g || !g->valid() || !g->live)
            return Error(-1, "the device is not live");
        Device &dev = *g->device;
        // The timeout passes at once: tests need not wait it out. The grabber
        // reports a failed snap as its last error until it opens again.
        if (take(dev.noAnswer) || dev.noFrame)
            return g->lastError = Error(-2, "no frame within " + std::to_string(timeoutMs) + " ms");
        if (take(dev.grabFail))
            return g->lastError = Error(-3, "the frame was lost on the way");
        // The copy lets the frame be rendered without World::mu, and settings changed meanwhile do
        // not touch it.
        snapshot = dev;
    }
    const cv::Mat frame = World::get().frame(snapshot);
    // A new buffer for each snap, so that one a caller still holds is not overwritten.
    auto buf = std::make_shared<MemBuffer>();
    buf->m_width = frame.cols;
    buf->m_height = frame.rows;
    if (d->subtype == MEDIASUBTYPE_RGB24) {
        buf->m_bits = 24;
        buf->m_data.resize(frame.total() * 3);
        // Runs on through all rows without padding. A grey of 200 becomes the bytes 55, 100, 200.
        unsigned char *out = buf->m_data.data();
        for (int r = 0; r < frame.rows; ++r) {
            const unsigned char *in = frame.ptr<unsigned char>(r);
            for (int c = 0; c < frame.cols; ++c, out += 3) {
                // Blue and green differ from the grey, so that only the red byte reads right.
                out[0] = (unsigned char)(255 - in[c]);
                out[1] = (unsigned char)(in[c] / 2);
                out[2] = in[c];
            }
        }
    } else {
        buf->m_bits = 8;
        buf->m_data.resize(frame.total());
        // Bottom-up: with 240 rows, the top row goes to offset 239 * cols and the last one to 0.
        for (int r = 0; r < frame.rows; ++r)
            std::memcpy(buf->m_data.data() + size_t(frame.rows - 1 - r) * frame.cols, frame.ptr(r), frame.cols);
    }
    {
        // Released before World::mu is taken again below, so the two mutexes are not held
        // together.
        std::lock_guard<std::mutex> lock(d->mu);
        d->last = buf;
    }
    std::lock_guard<std::mutex> lock(World::get().mu);
    // Counts successful snaps. closeDev leaves the device pointer in place, so it can be followed
    // here even if the grabber was closed during rendering.
    ++g->device->frames;
    return Error();
}

std::shared_ptr<MemBuffer> FrameHandlerSink::getLastAcqMemBuffer() const
{
    std::lock_guard<std::mutex> lock(d->mu);
    return d->last;
}

Grabber::Grabber() : d(std::make_shared<Impl>()) {}

Grabber::~Grabber()
{
    // Gives the device back, so that another grabber can open it; does nothing when already
    // closed.
    closeDev();
}

std::shared_ptr<std::vector<VideoCaptureDeviceItem>> Grabber::getAvailableVideoCaptureDevices()
{
    World::get().log("getAvailableVideoCaptureDevices");
    auto list = std::make_shared<std::vector<VideoCaptureDeviceItem>>();
    // The list is made before World::mu is taken, and the lock is then held for one device at a
    // time.
    for (const DevicePtr &dev : World::get().enumerate(ImagingSource)) {
        std::lock_guard<std::mutex> lock(World::get().mu);
        if (!dev->plugged)
            continue;
        VideoCaptureDeviceItem item;
        item.m_name = dev->spec.friendlyName;
        item.m_unique = dev->spec.uniqueName;
        list->push_back(item);
    }
    return list;
}

bool Grabber::openDevByUniqueName(const std::string &name)
{
    World &w = World::get();
    w.log("openDevByUniqueName " + name);
    DevicePtr found;
    for (const DevicePtr &dev : w.attached(ImagingSource)) {
        const CameraSpec &s = dev->spec;
        // The friendly name counts only for a camera without a unique name.
        if (s.uniqueName == name || (s.uniqueName.empty() && s.friendlyName == name))
            found = dev;
    }
    std::lock_guard<std::mutex> lock(w.mu);
    if (d->valid())
        return true;
    if (!found || !found->plugged || take(found->noAnswer)) {
        d->lastError = Error(-4, "device " + name + " does not answer");
        return false;
    }
    // Checked after the device has proved to be there, so a missing camera is reported as not
    // answering rather than in use.
    if (found->owner != 0) {
        d->lastError = Error(-5, "device " + name + " is in use");
        return false;
    }
    d->device = found;
    d->name = name;
    // A fresh number at each opening, so a number from an earlier one cannot match again.
    d->owner = nextOwner++;
    d->open = true;
    d->live = false;
    d->lastError = Error();
    found->owner = d->owner;
    return true;
}

bool Grabber::isDevOpen() const
{
    std::lock_guard<std::mutex> lock(World::get().mu);
    return d->open;
}

bool Grabber::isDevValid() const
{
    std::lock_guard<std::mutex> lock(World::get().mu);
    return d->valid();
}

bool Grabber::closeDev()
{
    std::lock_guard<std::mutex> lock(World::get().mu);
    if (!d->open)
        return false;
    d->log("closeDev");
    // A device that has passed to another owner is left alone; only this grabber's own hold is
    // undone.
    if (d->device && d->device->owner == d->owner) {
        d->device->owner = 0;
        d->device->grabbing = false;
    }
    d->open = false;
    d->live = false;
    return true;
}

Error Grabber::getLastError() const
{
    std::lock_guard<std::mutex> lock(World::get().mu);
    // Loss is worked out at the time of asking and hides the stored error, until closeDev clears
    // open.
    if (d->open && !d->valid())
        return Error(-6, "device " + d->name + " lost");
    return d->lastError;
}

VideoNormItem Grabber::getVideoNorm() const
{
    VideoNormItem norm;
    norm.m_text = "none";
    return norm;
}

std::shared_ptr<std::vector<VideoFormatItem>> Grabber::getAvailableVideoFormats(const VideoNormItem &) const
{
    auto list = std::make_shared<std::vector<VideoFormatItem>>();
    std::lock_guard<std::mutex> lock(World::get().mu);
    d->log("getAvailableVideoFormats");
    if (!d->valid())
        return list;
    // Grouped by kind, then by size: two sizes give six entries, such as "Y800 (640x480)".
    for (const char *kind : {"Y16", "Y800", "RGB24"}) {
        for (const auto &size : d->device->spec.sizes) {
            VideoFormatItem f;
            f.m_width = size.first;
            f.m_height = size.second;
            f.m_mono = std::strcmp(kind, "RGB24") != 0;
            f.m_text = std::string(kind) + " " + sizeText(size.first, size.second);
            list->push_back(f);
        }
    }
    return list;
}

bool Grabber::setVideoFormat(const VideoFormatItem &format)
{
    std::lock_guard<std::mutex> lock(World::get().mu);
    d->log("setVideoFormat", format.m_text);
    // Needs a held device and a size of at least 1x1; the size is not compared with the listed
    // ones.
    if (!d->valid() || format.m_width < 1 || format.m_height < 1) {
        d->lastError = Error(-7, "format " + format.m_text + " refused");
        return false;
    }
    d->device->width = format.m_width;
    d->device->height = format.m_height;
    d->device->format = format.m_text;
    return true;
}

// Ties the sink to the grabber's state and not to a device, so it can be set before opening and
// still serves after a reopening.
bool Grabber::setSinkType(const tFrameHandlerSinkPtr &sink)
{
    std::lock_guard<std::mutex> lock(World::get().mu);
    d->log("setSinkType", sink && sink->d->subtype == MEDIASUBTYPE_RGB24 ? "RGB24" : "Y800");
    if (!sink)
        return false;
    // The sink reaches this grabber's device while the grabber lives.
    sink->d->grabber = d;
    return true;
}

bool Grabber::setFPS(double fps)
{
    std::lock_guard<std::mutex> lock(World::get().mu);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", fps);
    d->log("setFPS", buf);
    // Written as a negated comparison so that a NaN is refused as well.
    if (!d->valid() || !(fps > 0))
        return false;
    d->device->fps = fps;
    return true;
}

bool Grabber::startLive(bool showVideo)
{
    std::lock_guard<std::mutex> lock(World::get().mu);
    d->log("startLive", showVideo ? "1" : "0");
    if (!d->valid()) {
        d->lastError = Error(-8, "device " + d->name + " cannot go live");
        return false;
    }
    // The grabber's flag is what a snap checks; the device's flag shows the same state to the rest
    // of the simulator.
    d->live = true;
    d->device->grabbing = true;
    return true;
}

bool Grabber::stopLive()
{
    std::lock_guard<std::mutex> lock(World::get().mu);
    d->log("stopLive");
    // Cleared even when the device is lost, whereas the device's flag is touched only while this
    // grabber holds it.
    d->live = false;
    if (d->valid())
        d->device->grabbing = false;
    return true;
}

bool Grabber::isLive() const
{
    std::lock_guard<std::mutex> lock(World::get().mu);
    // The flag alone would still say live after the camera was unplugged.
    return d->live && d->valid();
}

} // namespace DShowLib
