/*
 * Turns the C test calls into reads and writes of the shared World. A call checks its arguments,
 * looks the camera up by make and index, and touches its fields under World::mu. Faults are only
 * stored here and take effect when a camera library next consults them. A looked-up camera stays
 * allocated through its shared pointer, even if a new scene detaches it meanwhile.
 */
#include "camsim.h"
#include "camworld.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace camsim;

namespace {

// Cuts to size - 1 characters and terminates: with size 4, "abcdef" becomes "abc". A null buffer
// or a size below 1 writes nothing.
void copyText(char *dst, int size, const std::string &src)
{
    if (!dst || size <= 0)
        return;
    const size_t n = std::min(src.size(), size_t(size - 1));
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

DevicePtr find(int make, int index)
{
    // World::device uses the make as an array index unchecked, so it is checked before the cast; a
    // bad camera index comes back as null.
    if (make < 0 || make >= MakeCount)
        return nullptr;
    return World::get().device(Make(make), index);
}

// Runs change on the camera under the world's lock.
template<class F> int withDevice(int make, int index, F change)
{
    // find takes World::mu itself and the mutex is not recursive, so the lookup must end before
    // the lock below.
    DevicePtr d = find(make, index);
    if (!d)
        return -2;
    std::lock_guard<std::mutex> lock(World::get().mu);
    change(*d);
    return 0;
}

} // namespace

int camsim_reset(void)
{
    World::get().reset();
    return 0;
}

int camsim_load_scene(const char *json, char *error, int size)
{
    if (!json)
        return -2;
    std::string message;
    const int rc = World::get().setScene(json, message);
    copyText(error, size, message);
    return rc;
}

int camsim_camera_count(int make)
{
    if (make < 0 || make >= MakeCount)
        return -2;
    // Unplugged cameras count too, so unplugging one does not shift the others' indexes.
    return int(World::get().attached(Make(make)).size());
}

int camsim_get_camera(int make, int index, camsim_camera_state *state)
{
    if (!state)
        return -2;
    return withDevice(make, index, [&](Device &d) {
        *state = {};
        state->present = d.plugged;
        state->open = d.owner != 0;
        state->stale_claim = d.staleClaim;
        state->grabbing = d.grabbing;
        state->trigger_on = d.triggerOn;
        state->grab_strategy = d.grabStrategy;
        state->width = d.width;
        state->height = d.height;
        state->exposure_us = d.exposureUs;
        state->gain_db = d.gainDb;
        state->gamma = d.gamma;
        state->brightness = d.brightness;
        state->contrast = d.contrast;
        state->fps = d.fps;
        state->frames = d.frames;
        copyText(state->format, sizeof state->format, d.format);
    });
}

int camsim_fault(int make, int index, int kind, int times)
{
    if (kind < CAMSIM_FAULT_GRAB || kind > CAMSIM_FAULT_NO_FRAME)
        return -2;
    // The first three kinds keep times as a countdown, the others as a switch: 2 fails two grabs,
    // but leaves the stream missing until 0 is set.
    return withDevice(make, index, [&](Device &d) {
        switch (kind) {
        case CAMSIM_FAULT_GRAB:
            d.grabFail = times;
            break;
        case CAMSIM_FAULT_NO_ANSWER:
            d.noAnswer = times;
            break;
        case CAMSIM_FAULT_OPEN_THROW:
            d.openThrow = times;
            break;
        case CAMSIM_FAULT_NO_STREAM:
            d.noStream = times != 0;
            break;
        case CAMSIM_FAULT_BUFFER_MODE_THROW:
            d.bufferModeThrows = times != 0;
            break;
        case CAMSIM_FAULT_NO_FRAME:
            d.noFrame = times != 0;
            break;
        }
    });
}

int camsim_frame_size(int make, int index, int width, int height)
{
    if (width < 0 || height < 0 || width > 20000 || height > 20000)
        return -2;
    // Each dimension is overridden on its own: 640 and 0 give frames 640 wide at the height the
    // camera was set to.
    return withDevice(make, index, [&](Device &d) {
        d.frameWidth = width;
        d.frameHeight = height;
    });
}

int camsim_unplug(int make, int index)
{
    // The link goes: whoever held the camera open holds nothing now.
    return withDevice(make, index, [](Device &d) {
        d.plugged = false;
        // A session opened before compares its own number with this one, so its calls fail even
        // after the camera is plugged in again.
        d.owner = 0;
        d.grabbing = false;
    });
}

int camsim_plug(int make, int index)
{
    // Powered up again: a claim left by a vanished handle is gone.
    return withDevice(make, index, [](Device &d) {
        d.plugged = true;
        d.staleClaim = false;
    });
}

int camsim_set_rate(double hz)
{
    // Written as a negation so that NaN is refused as well.
    if (!(hz > 0 && hz <= 1000))
        return -2;
    World::get().setRate(hz);
    return 0;
}

int camsim_wait_frames(int make, int index, long long count, int timeout_ms)
{
    DevicePtr d = find(make, index);
    if (!d)
        return -2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        {
            // Locked for each look only; the acquisition thread needs the same mutex to count its
            // frames.
            std::lock_guard<std::mutex> lock(World::get().mu);
            if (d->frames >= count)
                return 0;
        }
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int camsim_call_count(void)
{
    return int(World::get().calls().size());
}

int camsim_call_get(int index, char *buf, int size)
{
    // Index check and read use one copy of the log, whatever other threads append.
    const auto calls = World::get().calls();
    if (index < 0 || index >= int(calls.size()))
        return -2;
    copyText(buf, size, calls[index]);
    return 0;
}

int camsim_calls_clear(void)
{
    World::get().clearCalls();
    return 0;
}

int camsim_pixel_of(int make, int index, int width, int height, double x_mm, double y_mm, int group, double *u,
                    double *v)
{
    DevicePtr d = find(make, index);
    if (!d || !u || !v || width < 1 || height < 1)
        return -2;
    // A copy gives settings that belong together, and World::view takes the mutex itself, so it
    // must be called after the release.
    Device copy;
    {
        std::lock_guard<std::mutex> lock(World::get().mu);
        copy = *d;
    }
    const View view = World::get().view(copy, width, height);
    return pixelOf(*World::get().scene(), view, {x_mm, y_mm}, group, *u, *v) ? 0 : -3;
}
