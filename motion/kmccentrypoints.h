#pragma once

#include "platform/mccdll/mccdll.h"

#include <QString>

#include <atomic>
#include <shared_mutex>

// Bytes of the buffer a reply of mcc_get_response is read into.
constexpr int MccReplySize = 256;

// The 24 names in the order the loader resolves them.
#define KMCC_ENTRY_POINTS(X)                                                                                 \
    X(mcc_config)                                                                                            \
    X(mcc_open)                                                                                              \
    X(mcc_close)                                                                                             \
    X(mcc_get_response)                                                                                      \
    X(mcc_send_line)                                                                                         \
    X(mcc_data_download)                                                                                     \
    X(mcc_data_upload)                                                                                       \
    X(mcc_get_version)                                                                                       \
    X(mcc_buffer_open)                                                                                       \
    X(mcc_buffer_close)                                                                                      \
    X(mcc_buffer_getcmdcnt)                                                                                  \
    X(mcc_gpin_read)                                                                                         \
    X(mcc_gpout_read)                                                                                        \
    X(mcc_gpout_write)                                                                                       \
    X(mcc_l32exin_read)                                                                                      \
    X(mcc_l32exout_read)                                                                                     \
    X(mcc_l32exout_write)                                                                                    \
    X(mcc_h24exin_read)                                                                                      \
    X(mcc_h24exout_read)                                                                                     \
    X(mcc_h24exout_write)                                                                                    \
    X(mcc_file_download)                                                                                     \
    X(mcc_file_upload)                                                                                       \
    X(mcc_do_cpwm)                                                                                           \
    X(mcc_gm_load_corfile)

// The process-wide table of the card library's 24 entry points. The library
// is loaded from the program's own folder by absolute path, never through the
// search path. Calls go through mccCall, which holds the unload lock shared,
// so the library is never unmapped under a call in flight.
struct KMccEntryPoints
{
    std::atomic<void *> handle {nullptr};
#define KMCC_DECLARE(name) std::atomic<decltype(&::name)> name {nullptr};
    KMCC_ENTRY_POINTS(KMCC_DECLARE)
#undef KMCC_DECLARE
};

KMccEntryPoints &mccEntryPoints();
std::shared_mutex &mccUnloadLock();

// 0 when all 24 entry points are resolved, -2 when the library is already
// loaded, -1 on failure (a missing file shows one warning box).
int loadMccLibrary();
// Frees the library when it is loaded and forgets every entry point.
void unloadMccLibrary();
// The file the loader opens: libmccdll.so beside the program.
QString mccLibraryPath();

// Calls one entry point; -1 when it is not resolved (the card counts as not
// answering, so nothing calls a missing name).
template<class Fn, class... Args> int mccCall(std::atomic<Fn> KMccEntryPoints::*entry, Args... args)
{
    std::shared_lock<std::shared_mutex> lock(mccUnloadLock());
    const Fn fn = (mccEntryPoints().*entry).load();
    return fn ? fn(args...) : -1;
}

// Where the loader's warning goes; tests and the headless shell replace it.
using KMccMessageBox = void (*)(const QString &title, const QString &text);
void setMccMessageBox(KMccMessageBox box);
