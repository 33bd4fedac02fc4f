# The drill-file reader of the drilling library.
if(TARGET OrvTolvaneObjects)
  pranix_add_fuzzer(drillfile
    SOURCES ${CMAKE_SOURCE_DIR}/drilling/fuzz/drillfile_fuzz.cpp
    LIBS OrvTolvaneObjects)
endif()
