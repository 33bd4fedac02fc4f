# The readers of the main settings file and of "processParameter" with "EX".
pranix_add_fuzzer(processparameter
  SOURCES ${CMAKE_SOURCE_DIR}/settings/fuzz/processparameter_fuzz.cpp
  LIBS pranixcore)
