# The readers of the range finder's registers and of the scanner's codes.
pranix_add_fuzzer(peripherals
  SOURCES ${CMAKE_SOURCE_DIR}/devices/fuzz/peripherals_fuzz.cpp
  LIBS pranixcore)
