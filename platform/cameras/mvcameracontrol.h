#pragma once

// The simulated camera library "MVCameraControl": eighteen functions with C
// linkage, loaded by name at run time. Our own record layouts. Every function
// returns MV_OK or one of the codes below; all but the first two take a handle
// from MV_CC_CreateHandleWithoutLog first.

#if defined(CAMSIM_BUILD)
#define MVCC_API __attribute__((visibility("default")))
#else
#define MVCC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    MV_OK = 0,
    MV_E_HANDLE = (int)0x80000000, // not a live handle
    MV_E_CALLORDER = (int)0x80000003, // not open, or not grabbing
    MV_E_PARAMETER = (int)0x80000004,
    MV_E_ACCESS = (int)0x80000005, // another handle holds the camera
    MV_E_NODATA = (int)0x80000007, // no frame within the timeout
    MV_E_BUFSIZE = (int)0x80000008, // the frame does not fit the buffer
    MV_E_NOANSWER = (int)0x80000201 // the camera does not answer
};

// Transport types, usable as a mask. A camera on a transport the library
// cannot name reports 0 and is listed whatever the mask.
enum { MV_GIGE_DEVICE = 1, MV_USB3_DEVICE = 4 };
enum { MV_ACCESS_EXCLUSIVE = 1 };
enum { MV_MAX_DEVICES = 256 };

typedef struct MvGigeInfo
{
    char modelName[32];
    char userDefinedName[16];
    char serialNumber[16];
} MvGigeInfo;

typedef struct MvUsb3Info
{
    char modelName[64];
    char userDefinedName[64];
    char serialNumber[64];
} MvUsb3Info;

typedef struct MvDeviceInfo
{
    unsigned int transportType;
    union {
        MvGigeInfo gige;
        MvUsb3Info usb3;
    } info;
    unsigned int reserved[4]; // the library's own
} MvDeviceInfo;

// Entries point into the library's storage, valid until the next enumeration.
typedef struct MvDeviceInfoList
{
    unsigned int deviceCount;
    MvDeviceInfo *devices[MV_MAX_DEVICES];
} MvDeviceInfoList;

typedef struct MvIntValue
{
    unsigned int current, max, min, inc;
} MvIntValue;

typedef struct MvFrameInfo
{
    unsigned int width, height; // px
    unsigned int frameLength; // bytes written
    unsigned int frameNumber;
} MvFrameInfo;

MVCC_API int MV_CC_EnumDevices(unsigned int transportMask, MvDeviceInfoList *list);
MVCC_API int MV_CC_CreateHandleWithoutLog(void **handle, const MvDeviceInfo *info);
MVCC_API int MV_CC_DestroyHandle(void *handle);
MVCC_API int MV_CC_OpenDevice(void *handle, unsigned int accessMode, unsigned short switchoverKey);
MVCC_API int MV_CC_CloseDevice(void *handle);
MVCC_API int MV_CC_StartGrabbing(void *handle);
MVCC_API int MV_CC_StopGrabbing(void *handle);
// Mono8, width x height of the last MV_CC_SetWidth/SetHeight.
MVCC_API int MV_CC_GetOneFrameTimeout(void *handle, unsigned char *data, unsigned int size, MvFrameInfo *info,
                                      unsigned int timeoutMs);
MVCC_API int MV_CC_SetExposureTime(void *handle, float us);
MVCC_API int MV_CC_SetWidth(void *handle, unsigned int width);
MVCC_API int MV_CC_SetHeight(void *handle, unsigned int height);
MVCC_API int MV_CC_GetWidth(void *handle, MvIntValue *value);
MVCC_API int MV_CC_GetHeight(void *handle, MvIntValue *value);
MVCC_API int MV_CC_SetTriggerMode(void *handle, unsigned int mode);
MVCC_API int MV_CC_SetGrabStrategy(void *handle, int strategy);
MVCC_API int MV_CC_SetGain(void *handle, float db);
MVCC_API int MV_CC_SetGamma(void *handle, float gamma);
MVCC_API int MV_CC_SetBrightness(void *handle, unsigned int brightness);

#ifdef __cplusplus
}
#endif
