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

# One test executable per layer: every .cpp in the folder, with the shared test
# main (OWN_MAIN: the folder brings its own; UI: a GUI main that sets up the
# application's controls as the application does).
function(quorvel_test_suite name)
  cmake_parse_arguments(ARG "GUI;UI;OWN_MAIN" "" "LIBS" ${ARGN})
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
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORVEL_BUILD_DIR=${CMAKE_BINARY_DIR};QUORVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
