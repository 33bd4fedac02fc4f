# The DXF import: the library's reader with our receiver.
pranix_add_fuzzer(dxfimport
  SOURCES ${CMAKE_SOURCE_DIR}/document/fuzz/dxfimport_fuzz.cpp
  LIBS pranixcore)
