# veyra_library(<name> [LIBS ...])
# Builds one static library from every source, header, form and resource bundle
# in the calling folder (and its sub-folders) and links the given libraries publicly.
function(veyra_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(_compiled ${_srcs})
  list(FILTER _compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(NOT _compiled)
    # A folder without sources yet: an interface target keeps its users linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
endfunction()

# The limit of one test program's run: only a guard against a hang. Each wait on real work
# in the tests has a limit of minutes (tests/common/testutil.h), and a sanitizer build on a
# loaded machine runs a folder's tests many times slower than a quiet plain build does, so
# the guard leaves room for that (and for a few of those waits failing in one run). Under a
# sanitizer, the window and controller tests alone take some twenty minutes on a machine
# busy with two such runs: there the guard is an hour.
if(VEYRA_SANITIZE)
  set(VEYRA_TEST_TIMEOUT 3600)
else()
  set(VEYRA_TEST_TIMEOUT 1800)
endif()

# veyra_test(<folder> [LIBS ...])
# One GoogleTest executable per test folder, made of every .cpp in it, registered with CTest.
function(veyra_test folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(_compiled ${_srcs})
  list(FILTER _compiled INCLUDE REGEX "\\.cpp$")
  if(NOT _compiled)
    return()
  endif()
  set(_name test_${folder})
  add_executable(${_name} ${_srcs} ${CMAKE_SOURCE_DIR}/tests/common/testmain.cpp)
  target_include_directories(${_name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${_name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt5::Test Threads::Threads ${CMAKE_DL_LIBS})
  target_compile_definitions(${_name} PRIVATE
      VEYRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VEYRA_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  add_test(NAME ${folder} COMMAND ${_name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${folder} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${VEYRA_TEST_TIMEOUT})
endfunction()

# veyra_picture_target(<target> <folder> COMMENT <text> SOURCES ... [INCLUDES ...] [LIBS ...])
# A picture tool for a person to look at, not built by default: the tool <target>_tool is
# built from SOURCES and run under a virtual X server (the xcb platform, so OpenGL views
# draw), writing its PNG files into <build dir>/<folder>.
function(veyra_picture_target target folder)
  cmake_parse_arguments(ARG "" "COMMENT" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_executable(${target}_tool EXCLUDE_FROM_ALL ${ARG_SOURCES})
  # The tools share the tests' fixtures, and with them the tests' common helpers.
  target_include_directories(${target}_tool PRIVATE ${CMAKE_SOURCE_DIR}/tests/common ${ARG_INCLUDES})
  target_link_libraries(${target}_tool PRIVATE ${ARG_LIBS})
  add_custom_target(${target}
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
            $<TARGET_FILE:${target}_tool> ${CMAKE_BINARY_DIR}/${folder}
    DEPENDS ${target}_tool
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
endfunction()
