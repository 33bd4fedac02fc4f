/*
 * Plays cameras behind a C interface: a handle is an address looked up in a map, and a camera's
 * state sits in a Device that several handles can share. MV_CC_EnumDevices writes camera records,
 * MV_CC_CreateHandleWithoutLog turns one into a handle, and the later calls go through withHandle,
 * which locks, looks up, logs and then runs the call's lambda. Opening claims the camera through
 * Device::owner; grabbing and frame delivery require that claim, while settings need just a live
 * handle. The usual order is enumerate, create, open, start, get frames, stop, close, destroy.
 */
#include "mvcameracontrol.h"

#include "camworld.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

using namespace camsim;

namespace {

struct Handle
{
    // Compared with Device::owner to tell who has the camera open. Ids are not reused, whereas a
    // new Handle may land on a freed one's address.
    long long id = 0;
    DevicePtr device;
};

// Guarded by World::mu.
std::map<void *, std::unique_ptr<Handle>> &handles()
{
    // Allocated once and not deleted, so the map still exists for calls made while static objects
    // are being destroyed at exit.
    static auto *map = new std::map<void *, std::unique_ptr<Handle>>;
    return *map;
}
// Starts at 1 because an owner of 0 means that nobody has the camera open.
long long nextId = 1;
// The lists filled by MV_CC_EnumDevices point in here, so a second enumeration overwrites the
// records seen through the first list too.
MvDeviceInfo infoStore[MV_MAX_DEVICES];

// The name used in the log: a camera with index 2 and no serial number appears as "#2".
std::string who(const Device &d)
{
    return d.spec.serial.empty() ? "#" + std::to_string(d.index) : d.spec.serial;
}

// A null device is logged as "?", so setting width 640 on a dead handle gives "MV_CC_SetWidth ?
// 640".
void logCall(const char *fn, const Device *d, const std::string &args = std::string())
{
    std::string line = fn;
    line += ' ';
    line += d ? who(*d) : std::string("?");
    if (!args.empty())
        line += ' ' + args;
    World::get().log(line);
}

std::string number(double v)
{
    char buf[64];
    // Six significant digits without trailing zeros: 10000 gives "10000", 0.5 gives "0.5" and
    // 1234567 gives "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

unsigned int transportOf(const CameraSpec &spec)
{
    if (spec.transport == "gige")
        return MV_GIGE_DEVICE;
    if (spec.transport == "usb3")
        return MV_USB3_DEVICE;
    return 0;
}

void copyField(char *dst, size_t size, const std::string &src)
{
    // Clearing first and copying at most size - 1 bytes keeps the field terminated. A serial of 20
    // characters in a 16-byte field keeps its first 15; the log still shows it whole.
    std::memset(dst, 0, size);
    std::memcpy(dst, src.data(), std::min(src.size(), size - 1));
}

// Runs call on the handle's camera under the world's lock; MV_E_HANDLE for a
// handle that is not live.
template<class F> int withHandle(void *handle, const char *fn, const std::string &args, F call)
{
    // The lock is held while call runs. The mutex is not recursive, so call must not lock it
    // again, and it must not erase the handle it is working on.
    World &w = World::get();
    std::lock_guard<std::mutex> lock(w.mu);
    // The address is only compared with the map's keys, so a stale or foreign pointer is turned
    // down without being dereferenced.
    auto it = handles().find(handle);
    if (it == handles().end()) {
        logCall(fn, nullptr, args);
        return MV_E_HANDLE;
    }
    Handle &h = *it->second;
    logCall(fn, h.device.get(), args);
    return call(h, *h.device);
}

bool holds(const Handle &h, const Device &d)
{
    // False for a camera nobody has open: its owner is 0 and handle ids start at 1.
    return d.owner == h.id;
}

} // namespace

extern "C" {

int MV_CC_EnumDevices(unsigned int transportMask, MvDeviceInfoList *list)
{
    World &w = World::get();
    w.log("MV_CC_EnumDevices - " + std::to_string(transportMask));
    if (!list)
        return MV_E_PARAMETER;
    const std::vector<DevicePtr> devices = w.enumerate(Hikvision);
    // Taken after enumerate has returned; the plugged state is then read under the lock.
    std::lock_guard<std::mutex> lock(w.mu);
    list->deviceCount = 0;
    for (const DevicePtr &d : devices) {
        const unsigned int type = transportOf(d->spec);
        // With mask 1 a USB3 camera is skipped, since 4 & 1 is 0; mask 5 lists both transports.
        // Cameras beyond MV_MAX_DEVICES are left out without an error.
        if (!d->plugged || (type != 0 && !(type & transportMask)) || list->deviceCount >= MV_MAX_DEVICES)
            continue;
        MvDeviceInfo &info = infoStore[list->deviceCount];
        // Wipes what the previous enumeration left in the slot. A camera of type 0 fills neither
        // layout below, so its names stay empty.
        std::memset(&info, 0, sizeof info);
        info.transportType = type;
        if (type == MV_GIGE_DEVICE) {
            copyField(info.info.gige.modelName, sizeof info.info.gige.modelName, d->spec.model);
            copyField(info.info.gige.userDefinedName, sizeof info.info.gige.userDefinedName, d->spec.userName);
            copyField(info.info.gige.serialNumber, sizeof info.info.gige.serialNumber, d->spec.serial);
        } else if (type == MV_USB3_DEVICE) {
            copyField(info.info.usb3.modelName, sizeof info.info.usb3.modelName, d->spec.model);
            copyField(info.info.usb3.userDefinedName, sizeof info.info.usb3.userDefinedName, d->spec.userName);
            copyField(info.info.usb3.serialNumber, sizeof info.info.usb3.serialNumber, d->spec.serial);
        }
        // The camera's index plus one, which ties the record to its camera: index 0 is stored as
        // 1, leaving 0 to mark a record that did not come from here.
        info.reserved[0] = unsigned(d->index) + 1;
        list->devices[list->deviceCount++] = &info;
    }
    return MV_OK;
}

// Creating a handle does not claim the camera. Several handles may refer to the same one, and
// MV_CC_OpenDevice decides which of them gets it.
int MV_CC_CreateHandleWithoutLog(void **handle, const MvDeviceInfo *info)
{
    if (!handle || !info || info->reserved[0] == 0)
        return MV_E_PARAMETER;
    DevicePtr d = World::get().device(Hikvision, int(info->reserved[0]) - 1);
    logCall("MV_CC_CreateHandleWithoutLog", d.get());
    if (!d)
        return MV_E_PARAMETER;
    std::lock_guard<std::mutex> lock(World::get().mu);
    auto h = std::make_unique<Handle>();
    h->id = nextId++;
    h->device = d;
    *handle = h.get();
    // The handle given to the caller is also the map key. std::move is only a cast, so h.get()
    // still yields the address; ownership passes in the assignment itself.
    handles()[h.get()] = std::move(h);
    return MV_OK;
}

int MV_CC_DestroyHandle(void *handle)
{
    const int rc = withHandle(handle, "MV_CC_DestroyHandle", "", [](Handle &h, Device &d) {
        // A camera whose handle goes while it is open stays claimed: nobody
        // opens it again until it is power-cycled.
        if (holds(h, d)) {
            d.owner = 0;
            d.grabbing = false;
            d.staleClaim = true;
        }
        return MV_OK;
    });
    // Erased under a second lock, after withHandle has returned: inside the lambda it would
    // destroy the Handle still in use, and locking there would deadlock.
    if (rc == MV_OK) {
        std::lock_guard<std::mutex> lock(World::get().mu);
        handles().erase(handle);
    }
    return rc;
}

// The access mode and the key are only logged; an open is exclusive whatever they say. The checks
// run in order: no answer, already open through this handle, then claimed elsewhere. If handle 1
// has the camera open, a second open by 1 gives MV_E_CALLORDER and one by handle 2 gives
// MV_E_ACCESS.
int MV_CC_OpenDevice(void *handle, unsigned int accessMode, unsigned short switchoverKey)
{
    return withHandle(handle, "MV_CC_OpenDevice", std::to_string(accessMode) + " " + std::to_string(switchoverKey),
                      [](Handle &h, Device &d) {
                          if (!d.plugged || take(d.noAnswer))
                              return int(MV_E_NOANSWER);
                          if (holds(h, d))
                              return int(MV_E_CALLORDER);
                          if (d.owner != 0 || d.staleClaim)
                              return int(MV_E_ACCESS);
                          d.owner = h.id;
                          return int(MV_OK);
                      });
}

int MV_CC_CloseDevice(void *handle)
{
    return withHandle(handle, "MV_CC_CloseDevice", "", [](Handle &h, Device &d) {
        if (!holds(h, d))
            return int(MV_E_CALLORDER);
        // Frees the claim without setting staleClaim, so the camera can be opened again. Close
        // before destroying the handle to keep it that way. Grabbing ends too, and the next owner
        // has to start it anew.
        d.owner = 0;
        d.grabbing = false;
        return int(MV_OK);
    });
}

int MV_CC_StartGrabbing(void *handle)
{
    return withHandle(handle, "MV_CC_StartGrabbing", "", [](Handle &h, Device &d) {
        if (!holds(h, d))
            return int(MV_E_CALLORDER);
        // Starting again while already grabbing succeeds, whereas stopping when not grabbing is a
        // call order error.
        d.grabbing = true;
        return int(MV_OK);
    });
}

int MV_CC_StopGrabbing(void *handle)
{
    return withHandle(handle, "MV_CC_StopGrabbing", "", [](Handle &h, Device &d) {
        if (!holds(h, d) || !d.grabbing)
            return int(MV_E_CALLORDER);
        d.grabbing = false;
        return int(MV_OK);
    });
}

int MV_CC_GetOneFrameTimeout(void *handle, unsigned char *data, unsigned int size, MvFrameInfo *info,
                             unsigned int timeoutMs)
{
    // A copy of the camera's state, taken under the lock. The frame is made from it after the lock
    // is released, so settings changed meanwhile do not affect this frame.
    Device snapshot;
    const int rc = withHandle(handle, "MV_CC_GetOneFrameTimeout", std::to_string(size) + " " + std::to_string(timeoutMs),
                              [&](Handle &h, Device &d) {
                                  if (!holds(h, d) || !d.grabbing)
                                      return int(MV_E_CALLORDER);
                                  // The timeout passes at once: tests need not wait it out.
                                  if (!d.plugged || take(d.noAnswer))
                                      return int(MV_E_NOANSWER);
                                  // A camera in trigger mode delivers nothing here. This test
                                  // comes before take(d.grabFail), which is therefore not reached
                                  // while it holds.
                                  if (d.triggerOn || d.noFrame)
                                      return int(MV_E_NODATA);
                                  if (take(d.grabFail))
                                      return int(MV_E_NODATA);
                                  // One byte per pixel: a delivered size of 640 x 480 needs a size
                                  // of at least 307200.
                                  if (unsigned(d.deliveredWidth()) * unsigned(d.deliveredHeight()) > size)
                                      return int(MV_E_BUFSIZE);
                                  snapshot = d;
                                  return int(MV_OK);
                              });
    if (rc != MV_OK)
        return rc;
    if (!data)
        return MV_E_PARAMETER;
    const cv::Mat frame = World::get().frame(snapshot);
    // total() counts pixels, which equals bytes because the frames are 8-bit mono.
    const size_t bytes = frame.total();
    std::memcpy(data, frame.data, bytes);
    long long number = 0;
    {
        std::lock_guard<std::mutex> lock(World::get().mu);
        // Looked up again because the handle may have been destroyed while the lock was free; the
        // frame is still returned then, with number 0. The counter belongs to the camera, so it
        // runs on across handles and reopening.
        auto it = handles().find(handle);
        if (it != handles().end())
            number = ++it->second->device->frames;
    }
    if (info) {
        info->width = unsigned(frame.cols);
        info->height = unsigned(frame.rows);
        info->frameLength = unsigned(bytes);
        info->frameNumber = unsigned(number);
    }
    return MV_OK;
}

int MV_CC_SetExposureTime(void *handle, float us)
{
    return withHandle(handle, "MV_CC_SetExposureTime", number(us), [&](Handle &, Device &d) {
        // Written as a negation so that NaN is refused along with zero and negative values.
        if (!(us > 0))
            return int(MV_E_PARAMETER);
        d.exposureUs = us;
        return int(MV_OK);
    });
}

int MV_CC_SetWidth(void *handle, unsigned int width)
{
    // From 1 up to the sensor width in the spec: with 1280, widths 1 and 1280 pass while 0 and
    // 1281 are refused and the old width stays.
    return withHandle(handle, "MV_CC_SetWidth", std::to_string(width), [&](Handle &, Device &d) {
        if (width < 1 || width > unsigned(d.spec.width))
            return int(MV_E_PARAMETER);
        d.width = int(width);
        return int(MV_OK);
    });
}

int MV_CC_SetHeight(void *handle, unsigned int height)
{
    return withHandle(handle, "MV_CC_SetHeight", std::to_string(height), [&](Handle &, Device &d) {
        if (height < 1 || height > unsigned(d.spec.height))
            return int(MV_E_PARAMETER);
        d.height = int(height);
        return int(MV_OK);
    });
}

int MV_CC_GetWidth(void *handle, MvIntValue *value)
{
    // The order follows MvIntValue: current, max, min, inc. A 1280-wide camera set to 640 reports
    // 640, 1280, 1, 1.
    return withHandle(handle, "MV_CC_GetWidth", "", [&](Handle &, Device &d) {
        if (!value)
            return int(MV_E_PARAMETER);
        *value = {unsigned(d.width), unsigned(d.spec.width), 1, 1};
        return int(MV_OK);
    });
}

int MV_CC_GetHeight(void *handle, MvIntValue *value)
{
    return withHandle(handle, "MV_CC_GetHeight", "", [&](Handle &, Device &d) {
        if (!value)
            return int(MV_E_PARAMETER);
        *value = {unsigned(d.height), unsigned(d.spec.height), 1, 1};
        return int(MV_OK);
    });
}

int MV_CC_SetTriggerMode(void *handle, unsigned int mode)
{
    return withHandle(handle, "MV_CC_SetTriggerMode", std::to_string(mode), [&](Handle &, Device &d) {
        // Any nonzero mode turns the trigger on, after which MV_CC_GetOneFrameTimeout reports
        // MV_E_NODATA until it is set to 0.
        d.triggerOn = mode != 0;
        return int(MV_OK);
    });
}

int MV_CC_SetGrabStrategy(void *handle, int strategy)
{
    return withHandle(handle, "MV_CC_SetGrabStrategy", std::to_string(strategy), [&](Handle &, Device &d) {
        d.grabStrategy = strategy;
        return int(MV_OK);
    });
}

int MV_CC_SetGain(void *handle, float db)
{
    return withHandle(handle, "MV_CC_SetGain", number(db), [&](Handle &, Device &d) {
        // Zero is a valid gain; negative values and NaN are refused, and there is no upper limit.
        if (!(db >= 0))
            return int(MV_E_PARAMETER);
        d.gainDb = db;
        return int(MV_OK);
    });
}

int MV_CC_SetGamma(void *handle, float gamma)
{
    // Gamma, like brightness below, is stored with no range check, so a live handle gets MV_OK for
    // any value.
    return withHandle(handle, "MV_CC_SetGamma", number(gamma), [&](Handle &, Device &d) {
        d.gamma = gamma;
        return int(MV_OK);
    });
}

int MV_CC_SetBrightness(void *handle, unsigned int brightness)
{
    return withHandle(handle, "MV_CC_SetBrightness", std::to_string(brightness), [&](Handle &, Device &d) {
        d.brightness = int(brightness);
        return int(MV_OK);
    });
}

} // extern "C"
