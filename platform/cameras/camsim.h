#pragma once

// Test control of the simulated cameras of the three makes (makes numbered as
// the view's camera types). Every function returns 0 or a negative code
// (-2 bad argument, -3 refused) and may be called from any thread.
//
// The scene (camscene.cpp documents its form) comes from camsim_load_scene,
// else from the file PRANIX_CAMERA_SCENE names, else "CameraScene.json" in the
// working folder, read again at every enumeration. Frames show the scene at
// the actual X and Y of the simulated card (card 1, motors 1 and 2) when its
// library is loaded in the process.

#include "camexport.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { CAMSIM_HIKVISION = 0, CAMSIM_IMAGING_SOURCE = 1, CAMSIM_DAHENG = 2 };

enum {
    CAMSIM_FAULT_GRAB = 1, // grabs (Hikvision) and snaps (Imaging Source) fail
    CAMSIM_FAULT_NO_ANSWER, // opens fail and grabs time out
    CAMSIM_FAULT_OPEN_THROW, // Daheng: opening the device throws
    CAMSIM_FAULT_NO_STREAM, // Daheng: the device has no stream (times: 0 off, else on)
    CAMSIM_FAULT_BUFFER_MODE_THROW, // Daheng: the stream's buffer mode throws (0 off, else on)
    CAMSIM_FAULT_NO_FRAME // no frame arrives (0 off, else on)
};

typedef struct camsim_camera_state
{
    int present; // attached and plugged in
    int open; // some handle holds it open
    int stale_claim; // its handle went away while open
    int grabbing;
    int trigger_on;
    int grab_strategy;
    int width, height; // px, the frame size set
    double exposure_us, gain_db, gamma;
    int brightness, contrast;
    double fps;
    long long frames; // frames delivered
    char format[64];
} camsim_camera_state;

CAMSIM_EXPORT int camsim_reset(void);
// The scene from a JSON text; -3 (message in error) when it does not parse.
CAMSIM_EXPORT int camsim_load_scene(const char *json, char *error, int size);
CAMSIM_EXPORT int camsim_camera_count(int make);
CAMSIM_EXPORT int camsim_get_camera(int make, int index, camsim_camera_state *state);
// times: 0 off, n the next n times, -1 for ever.
CAMSIM_EXPORT int camsim_fault(int make, int index, int kind, int times);
// Frames of this size whatever the camera was set to; 0, 0 ends it.
CAMSIM_EXPORT int camsim_frame_size(int make, int index, int width, int height);
CAMSIM_EXPORT int camsim_unplug(int make, int index);
CAMSIM_EXPORT int camsim_plug(int make, int index);
// Daheng's acquisition rate, frames per second (10 after a reset).
CAMSIM_EXPORT int camsim_set_rate(double hz);
// Waits until the camera has delivered at least count frames; -1 on timeout.
CAMSIM_EXPORT int camsim_wait_frames(int make, int index, long long count, int timeout_ms);
// The call log: one line per library call, "<function> <camera> <arguments>".
CAMSIM_EXPORT int camsim_call_count(void);
CAMSIM_EXPORT int camsim_call_get(int index, char *buf, int size);
CAMSIM_EXPORT int camsim_calls_clear(void);
// Where drawing point (x, y) of a mark group shows in the camera's next frame
// of width x height, at the card's position now.
CAMSIM_EXPORT int camsim_pixel_of(int make, int index, int width, int height, double x_mm, double y_mm, int group,
                                  double *u, double *v);

#ifdef __cplusplus
}
#endif
