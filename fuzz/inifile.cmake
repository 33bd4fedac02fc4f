# The INI reader of the drilling library.
if(TARGET OrvTolvaneObjects)
  pranix_add_fuzzer(inifile
    SOURCES ${CMAKE_SOURCE_DIR}/drilling/fuzz/inifile_fuzz.cpp
    LIBS OrvTolvaneObjects)
endif()
