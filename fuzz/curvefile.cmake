# The reader of ".zcp" speed-curve files.
pranix_add_fuzzer(curvefile
  SOURCES ${CMAKE_SOURCE_DIR}/settings/fuzz/curvefile_fuzz.cpp
  LIBS pranixcore)
