# velmor_build_kind(<build type> <test switches> <out release> <out error>)
#
# What a build is: a release build is every optimised build type (Release,
# MinSizeRel, RelWithDebInfo); Debug and an empty type are development
# builds. Test switches (VELMOR_TEST_FAIL, VELMOR_TEST_BUNDLE_TYPE, the
# development server's capture origin) exist only when the build asks for
# them with VELMOR_TEST_SWITCHES, and never in a release build: <out error>
# is then the reason, else empty.
function(velmor_build_kind build_type test_switches out_release out_error)
  if(build_type MATCHES "^(Release|MinSizeRel|RelWithDebInfo)$")
    set(release ON)
  else()
    set(release OFF)
  endif()
  set(error "")
  if(release AND test_switches)
    set(error "VELMOR_TEST_SWITCHES cannot be enabled in a release build (${build_type})")
  endif()
  set(${out_release} ${release} PARENT_SCOPE)
  set(${out_error} "${error}" PARENT_SCOPE)
endfunction()
