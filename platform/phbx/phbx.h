#pragma once

// The pendant driver's five functions. XGetInput reports up to two key codes
// that are down (bytes 0 and 1, 0 for none).

#if defined(PHBX_BUILD)
#define PHBX_API __attribute__((visibility("default")))
#else
#define PHBX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

PHBX_API int Xinit(void);
// 0 = the pendant is open; anything else: try again later.
PHBX_API int XOpen(void *hwnd);
PHBX_API int XClose(void);
PHBX_API int XSendOutput(const unsigned char *data, unsigned char len);
// 0 = success; *cap holds the buffer's size on entry and 2 on return.
PHBX_API int XGetInput(unsigned char *buf32, unsigned char *cap);

#ifdef __cplusplus
}
#endif
