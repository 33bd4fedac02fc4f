# Outside libraries, all from Debian packages (scripts/setup.sh installs them).
find_package(Threads REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS
  Core Gui Widgets Qml Quick QuickControls2 Network Sql SerialPort SerialBus
  Concurrent Test)
find_package(Boost 1.74 REQUIRED)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(GMP REQUIRED IMPORTED_TARGET gmp)
pkg_check_modules(GMPXX REQUIRED IMPORTED_TARGET gmpxx)

# OpenCV is large; only the folders that use it link it.
find_package(OpenCV 4 QUIET COMPONENTS core imgproc imgcodecs calib3d)

find_path(DXFLIB_INCLUDE_DIR dl_dxf.h PATH_SUFFIXES dxflib)
find_library(DXFLIB_LIBRARY NAMES dxflib)
if(DXFLIB_INCLUDE_DIR AND DXFLIB_LIBRARY)
  add_library(dxflib::dxflib UNKNOWN IMPORTED)
  set_target_properties(dxflib::dxflib PROPERTIES
    IMPORTED_LOCATION ${DXFLIB_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${DXFLIB_INCLUDE_DIR})
else()
  message(FATAL_ERROR "dxflib not found: run scripts/setup.sh")
endif()

if(PRANIX_BENCH)
  find_package(benchmark REQUIRED)
endif()
