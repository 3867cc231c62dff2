# Which builds count as release builds and where test switches may exist:
# cmake -P tests/build_kind_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/VelmorBuildKind.cmake")

# build type | switches asked | release | refused
set(cases
  "Debug|OFF|OFF|OFF"
  "Debug|ON|OFF|OFF"
  "|ON|OFF|OFF"
  "Release|OFF|ON|OFF"
  "MinSizeRel|OFF|ON|OFF"
  "RelWithDebInfo|OFF|ON|OFF"
  "RelWithDebInfo|ON|ON|ON"
  "Release|ON|ON|ON"
)
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 type)
  list(GET fields 1 switches)
  list(GET fields 2 want_release)
  list(GET fields 3 want_refused)
  velmor_build_kind("${type}" ${switches} release error)
  if(error STREQUAL "")
    set(refused OFF)
  else()
    set(refused ON)
  endif()
  if(NOT release STREQUAL want_release OR NOT refused STREQUAL want_refused)
    message(SEVERE_ERROR "build type '${type}', switches ${switches}: release ${release} (want ${want_release}), refused ${refused} (want ${want_refused})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
message(STATUS "all build kinds as expected")
