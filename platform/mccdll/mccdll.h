#pragma once

// Client library of the motion card: the 24 functions the program resolves by
// name. Every function returns 0 on success or a negative code:
//   -1 link (not configured, not open, dropped, timed out)
//   -2 bad argument, -3 input refused, -4 unsupported kind or mode,
//   -5 file unreadable or unwritable.
// Texts are NUL-terminated bytes; file names are used byte for byte.

#if defined(MCCDLL_BUILD)
#define MCCDLL_API __attribute__((visibility("default")))
#else
#define MCCDLL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

MCCDLL_API int mcc_config(int card, int mode, int timeout_ms, const char *ip);
MCCDLL_API int mcc_open(int card);
MCCDLL_API int mcc_close(int card);
MCCDLL_API int mcc_get_response(int card, const char *cmd, char *reply, int reply_size);
MCCDLL_API int mcc_send_line(int card, const char *line);
MCCDLL_API int mcc_data_download(int card, const char *data, int len, int r1, int r2);
MCCDLL_API int mcc_data_upload(int card, const char **data, int *len, int kind, int r1, int r2);
MCCDLL_API int mcc_get_version(int card, char *buf, int size);
MCCDLL_API int mcc_buffer_open(int card, int buffer);
MCCDLL_API int mcc_buffer_close(int card, int buffer);
MCCDLL_API int mcc_buffer_getcmdcnt(int card, int buffer, int *count);
MCCDLL_API int mcc_gpin_read(int card, int index, unsigned int *word);
MCCDLL_API int mcc_gpout_read(int card, int index, unsigned int *word);
MCCDLL_API int mcc_gpout_write(int card, int index, unsigned short value);
MCCDLL_API int mcc_l32exin_read(int card, int index, unsigned int *word);
MCCDLL_API int mcc_l32exout_read(int card, int index, unsigned int *word);
MCCDLL_API int mcc_l32exout_write(int card, int index, unsigned int value);
MCCDLL_API int mcc_h24exin_read(int card, int index, unsigned int *word);
MCCDLL_API int mcc_h24exout_read(int card, int index, unsigned int *word);
MCCDLL_API int mcc_h24exout_write(int card, int index, unsigned int value);
MCCDLL_API int mcc_file_download(int card, const char *path, int r1, int r2);
MCCDLL_API int mcc_file_upload(int card, const char *path, int mode, int r1, int r2);
MCCDLL_API int mcc_do_cpwm(int card, int channel, double freq_hz, double duty);
MCCDLL_API int mcc_gm_load_corfile(int card, const char *path, int table, int r1, int r2);

#ifdef __cplusplus
}
#endif
