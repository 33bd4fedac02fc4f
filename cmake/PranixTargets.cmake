# One place for the flags of every target of ours, so that none drifts.
function(pranix_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # __FILE__ (in every test assertion) names files relative to the tree: a
  # batch includes its files by absolute path, and a clone elsewhere would
  # otherwise miss the compiler cache for every unit that expands it.
  target_compile_options(${target} PRIVATE -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
  target_compile_definitions(${target} PRIVATE
    QT_NO_FOREACH QT_DEPRECATED_WARNINGS QT_DISABLE_DEPRECATED_BEFORE=0x050F00
    BOOST_ALLOW_DEPRECATED_HEADERS BOOST_BIND_GLOBAL_PLACEHOLDERS)
endfunction()

# Precompiled headers: the heavy, stable headers most units include, compiled
# once per family of targets. GCC takes a precompiled header only where the
# flags that shape code (-fPIC or -fPIE, the sanitizers) match, so a family
# is one kind of target; -Winvalid-pch names a unit that falls back to parsing.
# Every unit of a family loads the whole set, so a set holds only what most of
# its units include: Boost.Geometry only where most units use it (the kernel,
# the drilling library), not in the core library's set.
set(PRANIX_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring>
  <functional> <limits> <map> <memory> <mutex> <string> <thread> <utility> <vector>)
set(PRANIX_PCH_QTCORE <QByteArray> <QDebug> <QHash> <QLineF> <QList> <QPointF>
  <QPolygonF> <QRectF> <QString> <QStringList> <QVector> <QPainterPath> <QTransform>)
set(PRANIX_PCH_QT ${PRANIX_PCH_QTCORE} <QCoreApplication> <QDir> <QElapsedTimer> <QFile>
  <QFileInfo> <QJsonArray> <QJsonDocument> <QJsonObject> <QMutex> <QObject> <QRegularExpression>
  <QThread> <QTimer> <QVariant> <QImage> <QPainter> <QMessageBox> <QQmlComponent> <QQmlContext>
  <QQmlEngine> <QQuickItem> <QQuickWindow>)
set(PRANIX_PCH_BOOSTGEOMETRY <boost/geometry.hpp> <boost/geometry/index/rtree.hpp>)
set(PRANIX_PCH_GTEST <gtest/gtest.h>)

# pranix_precompile(<target> <headers>...): the target's own precompiled set.
function(pranix_precompile target)
  if(PRANIX_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
endfunction()

# Executables that link pranixcore share one precompiled set, made by an
# object library of one empty unit compiled as they are (-fPIE, not -fPIC).
function(pranix_core_program_pch target)
  if(NOT PRANIX_PCH)
    return()
  endif()
  if(NOT TARGET pranixprogrampch)
    set(_empty ${CMAKE_BINARY_DIR}/pranixprogrampch.cpp)
    file(GENERATE OUTPUT ${_empty} CONTENT "// The precompiled headers of the programs that link pranixcore.\n")
    add_library(pranixprogrampch OBJECT ${_empty})
    set_target_properties(pranixprogrampch PROPERTIES POSITION_INDEPENDENT_CODE OFF AUTOMOC OFF)
    target_compile_options(pranixprogrampch PRIVATE -fPIE)
    target_link_libraries(pranixprogrampch PRIVATE pranixcore GTest::gtest)
    pranix_target_flags(pranixprogrampch)
    pranix_precompile(pranixprogrampch ${PRANIX_PCH_STD} ${PRANIX_PCH_QT} ${PRANIX_PCH_GTEST})
  endif()
  target_precompile_headers(${target} REUSE_FROM pranixprogrampch)
  # The set holds GoogleTest, made with its definitions: a program that does
  # not link it (a benchmark, a fuzz replay) takes them too, or GCC would parse
  # the whole set again in each of its units.
  target_compile_options(${target} PRIVATE -Winvalid-pch
    $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
endfunction()

# moc only for a program whose own files declare a Qt class: the others would
# compile an empty moc unit, which loads the whole precompiled set for nothing.
function(pranix_automoc_if_needed target)
  set(_qt FALSE)
  foreach(_src ${ARGN})
    if(NOT IS_ABSOLUTE ${_src})
      set(_src ${CMAKE_CURRENT_SOURCE_DIR}/${_src})
    endif()
    file(STRINGS ${_src} _decl REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(_decl)
      set(_qt TRUE)
      break()
    endif()
  endforeach()
  if(NOT _qt)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()

# Whether a target links pranixcore (directly), which picks its family.
function(pranix_links_core out)
  set(_core FALSE)
  foreach(_lib ${ARGN})
    if(_lib STREQUAL "pranixcore")
      set(_core TRUE)
    endif()
  endforeach()
  set(${out} ${_core} PARENT_SCOPE)
endfunction()

# Many small units of one target compiled in batches; a batch stays small so
# that a failure still points at few files (and each file keeps its own name in
# messages). Clashes between the files of a batch are fixed, not excluded.
set(PRANIX_UNITY_BATCH 8 CACHE STRING "Files per batch (a large number puts a folder's files in one unit, which shows every clash)")
function(pranix_unity target)
  if(PRANIX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PRANIX_UNITY_BATCH})
    # A batch includes .cpp files, which GCC then takes for headers and warns
    # of every class that derives from one of a file's own anonymous classes.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# A library whose sources come from several folders: its batches never mix two
# folders, so that a file meets only its own folder's files, and adding a file
# to one folder leaves the other folders' batches as they were. Only the .cpp
# files given here are batched; the others (moc's, generated ones) stay alone.
#   pranix_unity_folder(<target> <folder name> <sources>...)
function(pranix_unity_folder target folder)
  if(NOT PRANIX_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  set(_i 0)
  foreach(_src ${ARGN})
    if(_src MATCHES "\\.cpp$")
      math(EXPR _batch "${_i} / ${PRANIX_UNITY_BATCH}")
      set_source_files_properties(${_src} TARGET_DIRECTORY ${target}
        PROPERTIES UNITY_GROUP "${folder}_${_batch}")
      math(EXPR _i "${_i} + 1")
    endif()
  endforeach()
endfunction()

# A shared library made from the objects of another target, exporting all of
# them but the named functions: the loader tests' library that lacks a name,
# without compiling the objects again.
#   pranix_library_without(<name> OBJECTS <object library> HIDE <function>... [LIBS ...])
function(pranix_library_without name)
  cmake_parse_arguments(W "" "OBJECTS" "HIDE;LIBS" ${ARGN})
  set(_script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  list(JOIN W_HIDE "; " _hidden)
  file(GENERATE OUTPUT ${_script} CONTENT "{ global: *; local: ${_hidden}; };\n")
  add_library(${name} SHARED $<TARGET_OBJECTS:${W_OBJECTS}>)
  target_link_libraries(${name} PRIVATE ${W_LIBS})
  target_link_options(${name} PRIVATE -Wl,--version-script=${_script})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${_script})
  pranix_target_flags(${name})
endfunction()

# The sources of a folder of ours: every .cpp/.h beside the CMakeLists.txt.
# Subfolders (tests/, generated/ ...) are not taken.
function(pranix_folder_sources out)
  file(GLOB _srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# The test programs that run longest, longest first. They start before the
# others: a fresh clone has no timings of ctest's own yet, and one of them
# started last would hold up the whole run on a machine with two cores.
set(PRANIX_LONG_TESTS app_started_tests_census_extended app_started_tests_census
  app_started_tests_census_plain app_started_tests_census_lasers app_tests app_tests_window app_tests_program app_started_tests
  vision_tests cutting_tests document_tests devices_tests motion_tests facade_tests)

# TRUE in out when a line of one of the sources matches regex.
function(pranix_sources_match out regex)
  set(_found FALSE)
  foreach(_src ${ARGN})
    file(STRINGS ${_src} _uses REGEX "${regex}")
    if(_uses)
      set(_found TRUE)
    endif()
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per folder, registered with CTest.
#   pranix_add_test(NAME <name> [GUI] [UNITY] SOURCES ... LIBS ...)
# Without SOURCES it takes every tests/*.cpp of the calling folder.
# GUI tests get a QApplication (offscreen), as the program runs; the others a
# QCoreApplication. UNITY compiles the files in batches (pranix_unity).
function(pranix_add_test)
  # SPLIT: groups of suites that run as entries of their own, each
  # "suffix=gtest filter"; the main entry runs the rest. A long program in
  # one entry would run past ctest's time limit on a crowded machine.
  cmake_parse_arguments(T "GUI;UNITY" "NAME" "SOURCES;LIBS;SPLIT" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  pranix_automoc_if_needed(${T_NAME} ${T_SOURCES})
  if(T_GUI)
    set(_main pranixtestmain_gui)
  else()
    set(_main pranixtestmain)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${_main} ${T_LIBS} GTest::gtest GTest::gmock)
  pranix_target_flags(${T_NAME})
  if(T_UNITY)
    pranix_unity(${T_NAME})
  endif()
  pranix_links_core(_core ${T_LIBS})
  if(_core)
    # A warning a test left shown ends with it (testsupport/testend.h).
    target_sources(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/testsupport/coretestend.cpp)
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/testsupport)
    pranix_core_program_pch(${T_NAME})
  elseif(pranixgeometry IN_LIST T_LIBS)
    # The kernel's tests: Boost.Geometry in most units.
    pranix_precompile(${T_NAME} ${PRANIX_PCH_STD} ${PRANIX_PCH_QTCORE}
      ${PRANIX_PCH_BOOSTGEOMETRY} ${PRANIX_PCH_GTEST})
  endif()
  # Suites named "Started..." run on the program started once per process
  # (testsupport/startedprogram.h): they get a process of their own, so that
  # the other tests keep running on services nobody started. (An executable
  # made only of such tests, as app_started_tests, names its suites freely.)
  pranix_sources_match(_started "TEST(_F)?\\(Started" ${T_SOURCES})
  # The census of the window's controls walks every control idle and busy:
  # its parts get processes of their own, so that what a walk leaves behind
  # never meets another test, and they run beside them and each other.
  pranix_sources_match(_census "TEST_F\\((Scratch)?Census," ${T_SOURCES})
  set(_groups)
  if(_started)
    list(APPEND T_SPLIT "started=Started*")
  elseif(_census)
    list(APPEND T_SPLIT "census=Census.Idle*:ScratchCensus.*" "census_plain=Census.BusyPlain*"
      "census_extended=Census.BusyExtended*" "census_lasers=Census.BusyLaser*")
  endif()
  set(_entries)
  foreach(_group ${T_SPLIT})
    string(REGEX MATCH "^([^=]+)=(.+)$" _parts "${_group}")
    add_test(NAME ${T_NAME}_${CMAKE_MATCH_1} COMMAND ${T_NAME} --gtest_filter=${CMAKE_MATCH_2})
    list(APPEND _entries ${T_NAME}_${CMAKE_MATCH_1})
    string(APPEND _groups ":${CMAKE_MATCH_2}")
  endforeach()
  if(_groups)
    string(SUBSTRING "${_groups}" 1 -1 _groups)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_filter=-${_groups})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  list(INSERT _entries 0 ${T_NAME})
  foreach(_entry ${_entries})
    set_tests_properties(${_entry} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
    list(FIND PRANIX_LONG_TESTS ${_entry} _rank)
    if(_rank GREATER_EQUAL 0)
      math(EXPR _cost "100 - ${_rank}")
      set_tests_properties(${_entry} PROPERTIES COST ${_cost})
    endif()
    pranix_sanitizer_environment(${_entry})
  endforeach()
endfunction()

# Under the sanitizers: leaks of Qt's one-time allocations are suppressed by
# name (the fuzz build's list, matched on whole allocation stacks), and so are
# the thread reports that ThreadSanitizer makes inside Qt.
function(pranix_sanitizer_environment test)
  if(PRANIX_ASAN)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/fuzz/lsan.supp:print_suppressions=0"
      "ASAN_OPTIONS=fast_unwind_on_malloc=0")
  endif()
  if(PRANIX_TSAN)
    # Reports inside Qt, which is not built with the sanitizer, are listed with
    # their reasons in the suppressions file; the first report fails the test.
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp:halt_on_error=1:second_deadlock_stack=1")
  endif()
endfunction()

# A benchmark of bench/: built with the tests, never run by them.
function(pranix_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  pranix_target_flags(${name})
  pranix_automoc_if_needed(${name} ${B_SOURCES})
  pranix_links_core(_core ${B_LIBS})
  if(_core)
    pranix_core_program_pch(${name})
  endif()
endfunction()

# A folder whose code belongs to pranixcore: its .cpp/.h join the library and
# its tests/ (when there are any) become <folder>_tests, compiled in batches
# with UNITY (pranix_unity).
#   pranix_core_folder([GUI] [UNITY] [EXCLUDE files...] [TEST_LIBS libs...])
function(pranix_core_folder)
  cmake_parse_arguments(F "GUI;UNITY" "" "EXCLUDE;TEST_LIBS" ${ARGN})
  pranix_folder_sources(_srcs)
  foreach(_x ${F_EXCLUDE})
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_x})
  endforeach()
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(_srcs)
    target_sources(pranixcore PRIVATE ${_srcs})
    pranix_unity_folder(pranixcore ${_folder} ${_srcs})
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(_tests)
    set(_kind)
    if(F_GUI)
      list(APPEND _kind GUI)
    endif()
    if(F_UNITY)
      list(APPEND _kind UNITY)
    endif()
    pranix_add_test(NAME ${_folder}_tests ${_kind} LIBS pranixcore ${F_TEST_LIBS})
  endif()
endfunction()

# Property classes declared in tables: the generator turns each <class>.table
# into <class>base.h/.cpp in <current build folder>/generated, built as the
# object library lib (so that moc sees the generated headers) that pranixcore
# links; the hand-written <class>.h derives from the generated base.
#   pranix_property_tables(<lib> <tables>...)
function(pranix_property_tables lib)
  set(_gen_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(_generator ${CMAKE_SOURCE_DIR}/settings/generator/settingsgen.py)
  set(_generated)
  foreach(_table ${ARGN})
    get_filename_component(_stem ${_table} NAME_WE)
    set(_out ${_gen_dir}/${_stem}base.h ${_gen_dir}/${_stem}base.cpp)
    add_custom_command(OUTPUT ${_out}
      COMMAND /usr/bin/python3 ${_generator} ${_table} ${_gen_dir}
      COMMAND ${CMAKE_COMMAND} -E touch ${_out}
      DEPENDS ${_generator} ${_table}
      COMMENT "Generating the properties of ${_stem}"
      VERBATIM)
    list(APPEND _generated ${_out})
  endforeach()
  add_library(${lib} OBJECT ${_generated})
  target_include_directories(${lib} PUBLIC ${_gen_dir} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC Qt5::Core)
  pranix_target_flags(${lib})
  target_link_libraries(pranixcore PUBLIC ${lib})
endfunction()

# The settings pages' accessors of a table with pages (settingsgen.py --pages):
# <class>basepages.cpp, built into pranixcore with the owners it reaches.
#   pranix_page_accessors(<table>)
function(pranix_page_accessors table)
  set(_gen_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(_generator ${CMAKE_SOURCE_DIR}/settings/generator/settingsgen.py)
  get_filename_component(_stem ${table} NAME_WE)
  set(_out ${_gen_dir}/${_stem}basepages.cpp)
  add_custom_command(OUTPUT ${_out}
    COMMAND /usr/bin/python3 ${_generator} --pages ${table} ${_gen_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${_out}
    DEPENDS ${_generator} ${table}
    COMMENT "Generating the settings pages of ${_stem}"
    VERBATIM)
  # pranixcore lives in the top folder: the file is made by a target of this
  # folder that pranixcore waits for.
  add_custom_target(${_stem}pages DEPENDS ${_out})
  set_source_files_properties(${_out} DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTIES GENERATED TRUE)
  target_sources(pranixcore PRIVATE ${_out})
  add_dependencies(pranixcore ${_stem}pages)
endfunction()
