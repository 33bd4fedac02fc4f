# The reader of ".zkc" document files.
pranix_add_fuzzer(zkcfile
  SOURCES ${CMAKE_SOURCE_DIR}/document/fuzz/zkcfile_fuzz.cpp
  LIBS pranixcore)
