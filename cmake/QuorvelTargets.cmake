# Shared settings for every target of the project.
function(quorvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                                           -Wno-missing-field-initializers)
  if(CMAKE_UNITY_BUILD)
    # GCC takes the files of a batch for headers and warns of test fixtures in
    # anonymous namespaces that gtest's test classes derive from.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(QUORVEL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The tests' own code, lighter than the code it tests: their assertions and
# fixtures gain nothing from -O2, and line tables are enough for a failure's
# backtrace. A test batch compiles in about half the time. The libraries under
# test keep the build type's flags.
function(quorvel_test_code target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O1;-g1>")
endfunction()

# One static library per logic folder. Sources are every .cpp/.h in the folder, so
# adding a file needs no edit here. `DEPENDS` names the layers below it.
function(quorvel_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;QT" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  foreach(_qt IN LISTS ARG_QT)
    target_link_libraries(${name} PUBLIC Qt6::${_qt})
  endforeach()
  set_target_properties(${name} PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)
  # The QML module describes the objects it is handed (the app-wide view model,
  # its services) from these, so qmllint can check every binding through them.
  qt_extract_metatypes(${name})
  quorvel_warnings(${name})
endfunction()

# Each source file of TARGET compiled on its own: in a batch a file may use what
# an earlier file of the batch included, and a file that lacks an include fails
# here instead. A target this folder builds is built without batches, so that its
# own compile is the check; one it leaves out is compiled for its syntax only. On
# with QUORVEL_INCLUDE_CHECK (tools/test sets it in the sanitizer build folder).
function(quorvel_check_includes target)
  if(NOT QUORVEL_INCLUDE_CHECK)
    return()
  endif()
  get_target_property(_listed ${target} SOURCES)
  get_target_property(_folder ${target} SOURCE_DIR)
  set(_sources "")
  foreach(_source IN LISTS _listed)
    cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY ${_folder})
    list(APPEND _sources ${_source})
  endforeach()
  list(FILTER _sources INCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/.*\\.cpp$")
  if(NOT _sources)
    return()
  endif()
  get_property(_left_out DIRECTORY ${_folder} PROPERTY EXCLUDE_FROM_ALL)
  get_target_property(_target_left_out ${target} EXCLUDE_FROM_ALL)
  if(NOT _left_out AND NOT _target_left_out)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    return()
  endif()
  get_target_property(_includes ${target} INCLUDE_DIRECTORIES)
  get_target_property(_libraries ${target} LINK_LIBRARIES)
  add_library(${target}_includes OBJECT ${_sources})
  target_include_directories(${target}_includes PRIVATE ${_includes})
  target_link_libraries(${target}_includes PRIVATE ${_libraries})
  # The launcher runs the compiler with -fsyntax-only and leaves an empty object.
  set_target_properties(${target}_includes PROPERTIES AUTOMOC ON UNITY_BUILD OFF
    CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/tools/syntax-only.sh)
  quorvel_warnings(${target}_includes)
endfunction()

# One test executable per layer: every .cpp in the folder, with the shared test
# main (OWN_MAIN: the folder brings its own; UI: a GUI main that sets up the
# application's controls as the application does). With the sanitizers, the tests
# that EXCLUDE names (a gtest filter) are left out.
function(quorvel_test_suite name)
  cmake_parse_arguments(ARG "GUI;UI;OWN_MAIN" "EXCLUDE" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${_sources})
  if(ARG_OWN_MAIN)
    set(_main "")
  elseif(ARG_UI)
    set(_main quorvel_testmain_ui)
  elseif(ARG_GUI)
    set(_main quorvel_testmain_gui)
  else()
    set(_main quorvel_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${_main} quorvel_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  quorvel_warnings(${name})
  quorvel_test_code(${name})
  set(_prefix "")
  set(_filter "")
  # (The build and source folders reach the tests as compile definitions.)
  set(_environment QT_QPA_PLATFORM=offscreen)
  if(QUORVEL_ADDRESS_SANITIZER)
    # Named apart from the same tests of the main build: tools/test runs both in one go.
    set(_prefix asan/)
    if(ARG_EXCLUDE)
      set(_filter TEST_FILTER "-${ARG_EXCLUDE}")
    endif()
    list(APPEND _environment
      ASAN_OPTIONS=detect_leaks=1
      LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp
      UBSAN_OPTIONS=print_stacktrace=1)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${_prefix}"
    ${_filter}
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_discovered)
  quorvel_discovered_environment(${name}_discovered "${_environment}")
endfunction()

# Sets ENVIRONMENT (a list of NAME=VALUE) on the tests that a gtest_discover_tests
# call of this folder found and named in its TEST_LIST `list`. Not through that
# call's PROPERTIES: the discovery script writes each item of a property's list
# as a value of its own, so ENVIRONMENT would keep only its first variable. This
# file is read after the discovered tests' own, and sets the whole list.
function(quorvel_discovered_environment list environment)
  set(_settings "${CMAKE_CURRENT_BINARY_DIR}/${list}_environment.cmake")
  file(WRITE "${_settings}"
    "if(${list})\n"
    "  set_tests_properties(\${${list}} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_settings}")
endfunction()
