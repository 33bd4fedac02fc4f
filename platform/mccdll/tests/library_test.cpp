// The library as the loader sees it: one instance, and the variants with a
// name missing.
#include "mccsim.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <dlfcn.h>

namespace {

// Gives a full path beside the test program, so dlopen does not search the library path. Qt needs
// a QCoreApplication object to exist before it can tell the directory.
std::string binFile(const char *name)
{
    return QCoreApplication::applicationDirPath().toStdString() + "/" + name;
}

TEST(Library, LoadedByPathIsTheLinkedInstance)
{
    void *h = dlopen(binFile("libmccdll.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto id = reinterpret_cast<unsigned long long (*)()>(dlsym(h, "mccsim_instance_id"));
    ASSERT_NE(id, nullptr);
    // Opening a library that is already loaded must yield the same copy. A second copy would have
    // its own state, and the simulation calls of a test would then miss the machine that a host
    // drives through dlopen.
    EXPECT_EQ(id(), mccsim_instance_id());
    dlclose(h);
}

TEST(Library, VariantsLackExactlyTheirName)
{
    const char *all[] = {"mcc_config",
                         "mcc_open",
                         "mcc_close",
                         "mcc_get_response",
                         "mcc_send_line",
                         "mcc_data_download",
                         "mcc_data_upload",
                         "mcc_get_version",
                         "mcc_buffer_open",
                         "mcc_buffer_close",
                         "mcc_buffer_getcmdcnt",
                         "mcc_gpin_read",
                         "mcc_gpout_read",
                         "mcc_gpout_write",
                         "mcc_l32exin_read",
                         "mcc_l32exout_read",
                         "mcc_l32exout_write",
                         "mcc_h24exin_read",
                         "mcc_h24exout_read",
                         "mcc_h24exout_write",
                         "mcc_file_download",
                         "mcc_file_upload",
                         "mcc_do_cpwm",
                         "mcc_gm_load_corfile"};
    for (const char *missing : {"", "mcc_get_version", "mcc_gm_load_corfile"}) {
        // An empty name selects the plain library; no entry in the list equals it, so every symbol
        // must be found there.
        const std::string file = *missing ? std::string("libmccdll_omit_") + missing + ".so" : "libmccdll.so";
        void *h = dlopen(binFile(file.c_str()).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << dlerror();
        // Comparing the two conditions catches both errors: a name lost by accident and an omitted
        // name that is still exported.
        for (const char *name : all)
            EXPECT_EQ(dlsym(h, name) == nullptr, std::string(name) == missing) << file << ": " << name;
        EXPECT_EQ(dlsym(h, "mccsim_world"), nullptr) << "inner names stay hidden";
        dlclose(h);
    }
}

} // namespace
