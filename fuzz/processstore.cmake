# The reader of process store files (".zpp") of one layer.
pranix_add_fuzzer(processstore
  SOURCES ${CMAKE_SOURCE_DIR}/settings/fuzz/processstore_fuzz.cpp
  LIBS pranixcore)
