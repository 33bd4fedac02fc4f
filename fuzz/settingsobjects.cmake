# The readers of the user settings, the device configuration and the
# recent-file list.
pranix_add_fuzzer(settingsobjects
  SOURCES ${CMAKE_SOURCE_DIR}/settings/fuzz/settingsobjects_fuzz.cpp
  LIBS pranixcore)
