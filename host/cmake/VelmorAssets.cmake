# velmor_add_asset_table(<target> DIST <folder> FUNCTION <name> [QUALITY <0-11>])
#
# Compresses every file of <folder> into a generated C++ source and a blob that
# the source pulls in with `.incbin`, and wraps both in the static library
# <target>. The library defines `const velmor::EmbeddedAssets& <name>()`.
# The file list is globbed with CONFIGURE_DEPENDS, so adding, removing or
# changing any file of the folder regenerates the table on the next build.
function(velmor_add_asset_table target)
  cmake_parse_arguments(ARG "" "DIST;FUNCTION;QUALITY" "" ${ARGN})
  if(NOT ARG_QUALITY)
    set(ARG_QUALITY 11)
  endif()
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_DIST}/*")

  set(_out_dir "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}")
  set(_cpp "${_out_dir}/${ARG_FUNCTION}.cpp")
  set(_blob "${_out_dir}/${ARG_FUNCTION}.bin")
  add_custom_command(
    OUTPUT "${_cpp}" "${_blob}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_out_dir}"
    COMMAND velmor-asset-gen
            --dist "${ARG_DIST}"
            --out-cpp "${_cpp}"
            --out-blob "${_blob}"
            --function "${ARG_FUNCTION}"
            --quality "${ARG_QUALITY}"
    DEPENDS velmor-asset-gen ${_files}
    COMMENT "Compressing the web client in ${ARG_DIST} into ${target}"
    VERBATIM)
  # The object embeds the blob through .incbin, which the compiler's own
  # dependency scan does not see.
  set_source_files_properties("${_cpp}" PROPERTIES OBJECT_DEPENDS "${_blob}")
  add_library(${target} STATIC "${_cpp}")
  target_link_libraries(${target} PUBLIC velmor_core)
endfunction()
